#pragma once
// The player's settings, read once at start-up from
// "Data/SKSE/Plugins/Brindlewick.toml". Each setting is an object with static
// storage that registers itself on construction and reads its own value out
// of the parsed document; the rest of the plugin reads `value` directly.

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Only the declarations: the parser itself is compiled in Settings.cpp.
#include <toml++/impl/forward_declarations.h>

#include "SourceLocation.h"

namespace Config
{
    class ISetting
    {
    public:
        ISetting(std::string section, std::string key);
        virtual ~ISetting() = default;
        ISetting(const ISetting&) = delete;
        ISetting& operator=(const ISetting&) = delete;

        // Takes the value from the document's top-level table; throws
        // std::runtime_error naming the section and key when it is missing or
        // of another type.
        virtual void read_from(const toml::table& document) = 0;

        // The node type the setting expects (never used by the plugin).
        [[nodiscard]] virtual toml::node_type node_kind() const noexcept = 0;

        std::string section;
        std::string key;
    };

    namespace details
    {
        template <class T, toml::node_type NodeKind>
        class tSetting final : public ISetting
        {
        public:
            tSetting(std::string section_name, std::string key_name, T default_value) :
                ISetting(std::move(section_name), std::move(key_name)), value(default_value)
            {}

            void read_from(const toml::table& document) override;
            [[nodiscard]] toml::node_type node_kind() const noexcept override { return NodeKind; }

            T value;
        };

        using BoolSetting = tSetting<bool, toml::node_type::boolean>;
        using IntegerSetting = tSetting<std::int64_t, toml::node_type::integer>;

        extern template class tSetting<bool, toml::node_type::boolean>;
        extern template class tSetting<std::int64_t, toml::node_type::integer>;
    }

    // Every setting in the order of construction; made on first use, never
    // shrinks, lives until the process ends.
    [[nodiscard]] std::vector<ISetting*>& setting_registry();

    // Append the owning quest's form ID to the warning's argument.
    extern details::BoolSetting printQuestFormID;
    // Number of wordings the translation data holds for the warning.
    extern details::IntegerSetting totalMessageCount;
    // Draw the wording at random instead of always using the first.
    extern details::BoolSetting useRandomMessages;

    // Parses the settings file (relative to the current directory) and gives
    // every registered setting its value, in registry order. A file that
    // cannot be parsed is logged at error level and raises
    // std::runtime_error("failed to load settings"); a missing or mistyped
    // key raises the setting's own error and leaves the later settings alone.
    void load();

    namespace details
    {
        // The file `load` reads, relative to the current folder: the game's.
        inline constexpr std::string_view SettingsPath = "Data/SKSE/Plugins/Brindlewick.toml";

        // The error `load` raises, a standard runtime error with the texts
        // above, knowing where the file went wrong, for a tool to point a
        // player at it: for a file that cannot be parsed ("failed to load
        // settings") the parser's description and position; for a setting
        // (`parsed`) the position of a value of the wrong type, or line 0
        // for a key that is absent.
        class SettingsError : public std::runtime_error
        {
        public:
            SettingsError(const std::string& what, bool parsed_file, std::string_view why, std::uint32_t at_line,
                          std::uint32_t at_column) :
                std::runtime_error(what), parsed(parsed_file), description(why), line(at_line), column(at_column)
            {}

            bool parsed;
            std::string description;
            std::uint32_t line;
            std::uint32_t column;
        };

        // What `load` does once the file is open: the checks before parsing,
        // the parse, and every setting read from the document, with the same
        // log line and errors. `path` names the file in the parse error.
        void load_from(std::FILE* in, const std::string& path);

        // `load` on the file at `path`, in UTF-8, which the messages name
        // `name`: for a tool that finds the file under another letter case
        // than the plugin's own spelling, with the plugin's own messages. A
        // path that is not UTF-8 is refused as a file that cannot be opened. A parse
        // error is logged as raised at `where`, `load` for the plugin.
        void load_file(const std::string& path, const std::string& name,
                       const SourceLocation& where = SourceLocation::current());
    }
}
