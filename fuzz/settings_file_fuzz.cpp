// The settings file's bytes, read as `load` reads the opened file: the
// checks before parsing, toml++'s parse, and the three settings taken from
// the document. Every input must end in the three values taken, in a
// setting's own error, or in the logged parse error and "failed to load
// settings", and never need more stack than the game's thread has.

#include <cstdlib>
#include <cstdio>
#include <stdexcept>
#include <string>

#include <toml++/toml.h>

#include "FuzzSupport.h"
#include "Settings.h"

namespace
{
    constexpr const char* SettingsPath = "Data/SKSE/Plugins/Brindlewick.toml";

    // The plugin reads its settings on the game's loading thread, whose
    // stack is 1 MiB. The sanitizers take many times the stack of the DLL's
    // build (toml++'s deepest nesting needs under 128 KiB there, over 1 MiB
    // here), so a stack of 2 MiB catches recursion that has no bound; the
    // settings tests check the deepest files on a 1 MiB thread of Windows.
    constexpr std::size_t StackBytes = 2 * 1024 * 1024;

    std::string logged;

    void reset_settings()
    {
        Config::printQuestFormID.value = false;
        Config::totalMessageCount.value = 5;
        Config::useRandomMessages.value = false;
    }

    // "[General] <key>: value is not found" or "... of expected type" for a
    // key the plugin has, or the parse failure.
    bool known_error(const std::string& message)
    {
        if (message == "failed to load settings") {
            return true;
        }
        for (const char* key : { "printQuestFormID", "totalMessageCount", "useRandomMessages" }) {
            const std::string head = std::string{ "[General] " } + key + ": value is not ";
            if (message == head + "found" || message == head + "of expected type") {
                return true;
            }
        }
        return false;
    }

    // One error record: the parse error's message with the file, the
    // parser's description and the position.
    void expect_parse_error_logged()
    {
        const std::string head = std::string{ "error|Error parsing file '" } + SettingsPath + "':\n\t";
        fuzz::expect(logged.compare(0, head.size(), head) == 0, "the parse error logged with the file's path", logged);
        const auto position = logged.rfind("\n\t\t(line ");
        fuzz::expect(position != std::string::npos, "the parse error's position logged", logged);
        fuzz::expect(logged.size() >= 2 && logged.compare(logged.size() - 2, 2, ")\n") == 0, "one record", logged);
        fuzz::expect(logged.find("\nerror|") == std::string::npos, "one record only", logged);
    }

    // After a load that returned, the values are the document's own.
    void expect_values_of(const std::string& text)
    {
        const toml::table document = toml::parse(std::string_view{ text }, std::string_view{ SettingsPath });
        const auto general = document["General"];
        fuzz::expect(general["printQuestFormID"].value<bool>() == Config::printQuestFormID.value, "printQuestFormID read");
        fuzz::expect(general["useRandomMessages"].value<bool>() == Config::useRandomMessages.value, "useRandomMessages read");
        const auto* count = general["totalMessageCount"].as_integer();
        fuzz::expect(count && count->get() == Config::totalMessageCount.value, "totalMessageCount read");
    }
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::capture_log(logged);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    reset_settings();
    logged.clear();
    std::string error;
    fuzz::run_with_stack(StackBytes, [&] {
        // The bytes as an open file, as `load` hands the file on.
        std::string bytes = text;
        std::FILE* in = bytes.empty() ? std::fopen("/dev/null", "rb") : ::fmemopen(bytes.data(), bytes.size(), "rb");
        fuzz::expect(in != nullptr, "the bytes opened as a file");
        try {
            Config::details::load_from(in, SettingsPath);
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
        std::fclose(in);
    });
    if (error.empty()) {
        fuzz::expect(logged.empty(), "nothing logged for a file that loads", logged);
        expect_values_of(text);
        return 0;
    }
    fuzz::expect(known_error(error), "an error of the settings' own", error);
    if (error == "failed to load settings") {
        expect_parse_error_logged();
    } else {
        fuzz::expect(logged.empty(), "nothing logged for a missing or mistyped key", logged);
    }
    return 0;
}
