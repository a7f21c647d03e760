// brindlewick-check: tells a player, before the game starts, whether the
// plugin will work with their game, from the game folder's files alone.
// Exit code 0 when it will, 1 when it will not, 2 for a usage error, 3 when
// the report could not be written.

#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "Arguments.h"
#include "checks/Checks.h"
#include "system/FileSystem.h"
#include "installation/GameLocation.h"
#include "installation/GamePaths.h"
#include "system/Platform.h"
#include "checks/PluginRun.h"
#include "REL/ModuleImage.h"
#include "report/ReportText.h"
#include "TextConversion.h"
#include "system/WideText.h"

namespace
{
    using namespace Checker;

    // Exit code for a report that could not be written: closed output, a full disk.
    constexpr int NotWritten = 3;

    // False when the text did not reach the stream whole.
    bool Print(std::FILE* stream, const std::string& text)
    {
        const bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
        return std::fflush(stream) == 0 && written && !std::ferror(stream);
    }

    int UsageError(const std::string& error)
    {
        Print(stderr, "brindlewick-check: " + error + "\n\n" + UsageText());
        return 2;
    }

    // The same choice as the plugin's: SKSE_RUNTIME when it is set and not
    // empty, otherwise the game's own name.
    void ChooseExecutable(const Arguments& arguments, CheckOptions& options)
    {
        if (arguments.executable) {
            options.executable = *arguments.executable;
            options.nameSource = NameSource::option;
            return;
        }
        const auto variable = Environment(utf16_to_utf8(REL::details::RuntimeVariable).value_or("").c_str());
        const bool set = variable && !variable->empty();
        options.executable = set ? *variable : utf16_to_utf8(REL::details::DefaultRuntimeFileName).value_or("");
        options.nameSource = set ? NameSource::environment : NameSource::game;
    }

    // Where Mod Organizer 2 keeps its global instances, when this system says.
    std::optional<Path> LocalAppData()
    {
        const auto localAppData = Environment("LOCALAPPDATA");
        return localAppData && !localAppData->empty() ? std::optional{ PathFromUtf8(*localAppData) } : std::nullopt;
    }

    // The folder named, or the game's executable itself, as when a player
    // drops it onto the checker, in its normal form: "Skyrim/" and "." name
    // the same folder as "Skyrim" and the current one, and what is found
    // from it (the Steam library above it) is found the same way.
    std::optional<std::string> NamedFolder(const Arguments& arguments, CheckOptions& options, GameSearch& search)
    {
        const Path named = PathFromUtf8(*arguments.folder);
        if (IsFile(named)) {
            if (!arguments.executable) {
                options.executable = Utf8(named.filename());
                options.nameSource = NameSource::file;
            }
            search.named = Normal(named).parent();
        } else if (IsFolder(named)) {
            search.named = Normal(named);
        } else {
            return "there is no folder \"" + *arguments.folder + "\"; name the game folder, the one that holds " +
                   options.executable;
        }
        return std::nullopt;
    }

    // The folder named; without a name, where the game should be. A Mod
    // Organizer 2 instance, named or found, gives the game folder from its
    // settings.
    std::optional<std::string> ChooseFolder(const Arguments& arguments, CheckOptions& options)
    {
        GameSearch search;
        search.localAppData = LocalAppData();
        search.checkerFolder = OwnFolder();
        search.modOrganizer = !arguments.noModOrganizer;
        if (!arguments.folder) {
            options.currentFolder = Normal(CurrentFolder());
            search.current = *options.currentFolder;
        } else if (auto error = NamedFolder(arguments, options, search)) {
            return error;
        }
        search.executable = options.executable;
        GameLocation location = LocateGame(search);
        options.folder = location.game;
        options.gameFrom = location.from;
        options.player = FindPlayerFolders(location, search.localAppData, DocumentsFolder());
        options.instance = std::move(location.instance);
        return std::nullopt;
    }

    int Run(const Arguments& arguments)
    {
        if (arguments.help) {
            Print(stdout, UsageText());
            return 0;
        }
        if (!arguments.error.empty()) {
            return UsageError(arguments.error);
        }
        CheckOptions options;
        ChooseExecutable(arguments, options);
        if (const auto error = ChooseFolder(arguments, options)) {
            return UsageError(*error);
        }
        const Report report = RunChecks(options);
        if (!Print(stdout, arguments.json ? JsonReport(report) : PlainReport(report))) {
            Print(stderr, "brindlewick-check could not write its report (is the disk full?). Run it again with "
                          "room for the report, or without redirecting its output.\n");
            return NotWritten;
        }
        return report.works() ? 0 : 1;
    }

    // A window that Windows opened for the checker alone (a double-click)
    // closes as soon as it ends, whatever it printed: it waits for Enter on
    // every way out. JSON is for programs, which read it and wait for no one.
    void KeepWindowOpen(bool json)
    {
        if (!json && OwnsConsoleWindow()) {
            Print(stdout, "\nPress Enter to close this window.");
            (void)std::getchar();
        }
    }

    int Guarded(const std::vector<std::string>& words)
    {
        int code = 1;
        bool json = false;
        try {
            PrepareConsole();
            CapturePluginLog();
            const Arguments arguments = ParseArguments(words);
            json = arguments.json;
            code = Run(arguments);
        } catch (const std::exception& e) {
            Print(stderr, std::string{ "brindlewick-check could not finish the check: " } + e.what() +
                              "\nRun it again; if this stays, report it on the plugin's mod page with this message.\n");
        }
        KeepWindowOpen(json);
        return code;
    }
}

#ifdef _WIN32
int wmain(int argc, wchar_t** argv)
{
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        // Each word as it was given: "\\?\C:\Games" and "\\server\share" name
        // other folders once their separators are rewritten.
        words.push_back(Checker::details::Utf8FromUtf16({ reinterpret_cast<const char16_t*>(argv[i]) }));
    }
    return Guarded(words);
}
#else
int main(int argc, char** argv)
{
    return Guarded({ argv + 1, argv + argc });
}
#endif
