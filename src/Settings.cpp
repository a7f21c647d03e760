#include "Settings.h"

#include <cstddef>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <utility>

#include <sys/stat.h>

#include <toml++/toml.h>

#include "SKSE/Logger.h"
#include "SettingsGuard.h"

namespace Config
{
    namespace
    {
        constexpr std::string_view SettingsPath = "Data/SKSE/Plugins/Brindlewick.toml";

        // "Error parsing file '<path>':\n\t<description>\n\t\t(line L, column C)"
        std::string describe(const toml::parse_error& error)
        {
            const toml::source_region& where = error.source();
            std::string text = "Error parsing file '";
            text += where.path ? *where.path : std::string{};
            text += "':\n";
            text += '\t';
            text += error.description();
            text += '\n';
            text += "\t\t(";
            text += "line " + std::to_string(where.begin.line) + ", column " + std::to_string(where.begin.column);
            text += ")";
            return text;
        }

        [[noreturn]] void refuse(const details::Refusal& refusal, const std::string& path)
        {
            // The error copies the text; the temporary may go after this line.
            throw toml::parse_error{ std::string{ refusal.description }.c_str(),
                                     toml::source_position{ refusal.line, refusal.column },
                                     std::make_shared<const std::string>(path) };
        }

        bool is_folder(const std::string& path)
        {
            struct stat status{};
            return ::stat(path.c_str(), &status) == 0 && (status.st_mode & S_IFMT) == S_IFDIR;
        }

        // The file's bytes, refused before toml++ sees them when they could
        // hurt it (see SettingsGuard.h). Opened through the C library with
        // its narrow path: std::filesystem and file streams would bring the
        // run-time library's locale code into the DLL for this ASCII path.
        std::string read_settings_text(const std::string& path)
        {
            if (is_folder(path)) {
                refuse({ details::FolderNotFile }, path);
            }
            const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file{ std::fopen(path.c_str(), "rb"), &std::fclose };
            if (!file) {
                refuse({ details::CannotOpen }, path);
            }
            std::string text;
            if (auto refusal = details::read_bounded(file.get(), text)) {
                refuse(*refusal, path);
            }
            if (auto refusal = details::check_key_depth(text)) {
                refuse(*refusal, path);
            }
            return text;
        }

        toml::table parse_settings_file(const std::string& path)
        {
            std::string text = read_settings_text(path);
            return toml::parse(std::string_view{ text }, std::string{ path });
        }
    }

    ISetting::ISetting(std::string section_name, std::string key_name) :
        section(std::move(section_name)), key(std::move(key_name))
    {
        setting_registry().push_back(this);
    }

    namespace detail
    {
        template <class T, toml::node_type NodeKind>
        void tSetting<T, NodeKind>::read_from(const toml::table& document)
        {
            const toml::node* node = nullptr;
            if (const toml::table* table = document.get_as<toml::table>(section)) {
                node = table->get(key);
            }
            if (node) {
                // Exact type only: a float is no integer and an integer no boolean.
                if (const auto* typed = node->as<T>()) {
                    value = typed->get();
                    return;
                }
            }
            throw std::runtime_error("[" + section + "] " + key + ": value is not " +
                                     (node ? "of expected type" : "found"));
        }

        template class tSetting<bool, toml::node_type::boolean>;
        template class tSetting<std::int64_t, toml::node_type::integer>;
    }

    std::vector<ISetting*>& setting_registry()
    {
        // Made by the first setting's constructor, so it outlives them all.
        static std::vector<ISetting*> registry;
        return registry;
    }

    // Constructed in this order, so they are read in this order.
    detail::BoolSetting printQuestFormID{ "General", "printQuestFormID", false };
    detail::IntegerSetting totalMessageCount{ "General", "totalMessageCount", 5 };
    detail::BoolSetting useRandomMessages{ "General", "useRandomMessages", false };

    void load()
    {
        toml::table document;
        try {
            document = parse_settings_file(std::string{ SettingsPath });
        } catch (const toml::parse_error& error) {
            SKSE::log::error("{}", describe(error));
            throw std::runtime_error("failed to load settings");
        }
        for (ISetting* setting : setting_registry()) {
            setting->read_from(document);
        }
    }
}
