#include "Settings.h"

#include <cstddef>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

#include <toml++/toml.h>

#include "REL/BinaryFile.h"
#include "SKSE/Logger.h"
#include "SettingsGuard.h"
#include "TextConversion.h"

namespace Config
{
    namespace
    {
        using details::SettingsPath;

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

        // The path is UTF-8. A Windows C library reads a narrow path in the
        // ANSI code page, so a folder named beyond ASCII (a full path the
        // checker gives, "C:\Users\José\...") would name no file, or
        // another one: Windows is asked in UTF-16. No result for text that is
        // not UTF-8, which names no file.
        std::optional<binfile::native_path> native_path(const std::string& path)
        {
#ifdef _WIN32
            return utf8_to_utf16(path);
#else
            return path;
#endif
        }

        using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

        // The file opened for reading; a folder or a file that cannot be
        // opened is refused as the parser would refuse it. Opened through the
        // C library: std::filesystem and file streams would bring the
        // run-time library's locale code into the DLL.
        // `name` is the path as the messages give it.
        File open_settings_file(const std::string& path, const std::string& name)
        {
            const auto native = native_path(path);
            if (native && binfile::is_folder(*native)) {
                refuse({ details::FolderNotFile }, name);
            }
            File file{ native ? binfile::open_for_reading(*native) : nullptr, &std::fclose };
            if (!file) {
                refuse({ details::CannotOpen }, name);
            }
            return file;
        }

        // The file's bytes, refused before toml++ sees them when they could
        // hurt it (see SettingsGuard.h), then parsed.
        toml::table parse_settings(std::FILE* in, const std::string& path)
        {
            std::string text;
            if (auto refusal = details::read_bounded(in, text)) {
                refuse(*refusal, path);
            }
            if (auto refusal = details::check_text(text)) {
                refuse(*refusal, path);
            }
            return toml::parse(std::string_view{ text }, std::string{ path });
        }

        // The document that `parse` gives, every setting read from it. A
        // parse error is logged as raised at `where` (in `load`) and becomes
        // "failed to load settings".
        template <class Parse>
        void load_with(Parse&& parse, const SourceLocation& where)
        {
            toml::table document;
            try {
                document = parse();
            } catch (const toml::parse_error& error) {
                SKSE::log::details::log(SKSE::log::level::error, where, "{}", describe(error));
                const toml::source_position at = error.source().begin;
                throw details::SettingsError("failed to load settings", false, error.description(), at.line, at.column);
            }
            for (ISetting* setting : setting_registry()) {
                setting->read_from(document);
            }
        }
    }

    ISetting::ISetting(std::string section_name, std::string key_name) :
        section(std::move(section_name)), key(std::move(key_name))
    {
        setting_registry().push_back(this);
    }

    namespace details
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
            const std::string what = "[" + section + "] " + key + ": value is not " + (node ? "of expected type" : "found");
            const toml::source_position at = node ? node->source().begin : toml::source_position{};
            throw details::SettingsError(what, true, what, at.line, at.column);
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
    details::BoolSetting printQuestFormID{ "General", "printQuestFormID", false };
    details::IntegerSetting totalMessageCount{ "General", "totalMessageCount", 5 };
    details::BoolSetting useRandomMessages{ "General", "useRandomMessages", false };

    namespace details
    {
        void load_from(std::FILE* in, const std::string& path)
        {
            load_with([&] { return parse_settings(in, path); }, SourceLocation::current());
        }
    }

    void load()
    {
        const std::string path{ SettingsPath };
        details::load_file(path, path);
    }

    namespace details
    {
        void load_file(const std::string& path, const std::string& name, const SourceLocation& where)
        {
            load_with(
                [&] {
                    const File file = open_settings_file(path, name);
                    return parse_settings(file.get(), name);
                },
                where);
        }
    }
}
