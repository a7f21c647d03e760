// brindlewick-check: tells a player, before the game starts, whether the
// plugin will work with their game, from the game folder's files alone.
// Exit code 0 when it will, 1 when it will not, 2 for a usage error.

#include <cstdio>
#include <exception>
#include <string>
#include <system_error>
#include <vector>

#include "Arguments.h"
#include "Checks.h"
#include "GameLocation.h"
#include "GamePaths.h"
#include "Platform.h"
#include "PluginRun.h"
#include "REL/ModuleImage.h"
#include "Report.h"

namespace
{
    using namespace Checker;

    void Print(std::FILE* stream, const std::string& text)
    {
        std::fwrite(text.data(), 1, text.size(), stream);
        std::fflush(stream);
    }

    int UsageError(const std::string& error)
    {
        Print(stderr, "brindlewick-check: " + error + "\n\n" + UsageText());
        return 2;
    }

    // The same choice as the plugin's: SKSE_RUNTIME when it is set and not
    // empty, otherwise the game's own name.
    std::string ExecutableName(const Arguments& arguments)
    {
        if (arguments.executable) {
            return *arguments.executable;
        }
        const auto variable = Environment(Utf8(std::filesystem::path{ REL::details::RuntimeVariable }).c_str());
        return variable && !variable->empty() ? *variable : Utf8(std::filesystem::path{ REL::details::DefaultRuntimeFileName });
    }

    int Run(const std::vector<std::string>& words)
    {
        const Arguments arguments = ParseArguments(words);
        if (arguments.help) {
            Print(stdout, UsageText());
            return 0;
        }
        if (!arguments.error.empty()) {
            return UsageError(arguments.error);
        }
        const std::string executable = ExecutableName(arguments);
        std::error_code ec;
        const auto localAppData = Environment("LOCALAPPDATA");
        const std::optional<std::filesystem::path> appData =
            localAppData && !localAppData->empty() ? std::optional{ PathFromUtf8(*localAppData) } : std::nullopt;
        GameLocation location = LocateGame(arguments.folder ? std::optional{ PathFromUtf8(*arguments.folder) } : std::nullopt,
                                           std::filesystem::current_path(ec), OwnFolder(), executable, appData);
        const std::filesystem::path folder = location.game;
        if (!std::filesystem::is_directory(folder, ec)) {
            return UsageError("there is no folder " + Utf8(folder) + "; name the game folder, the one that holds " + executable);
        }
        const PlayerFolders player = FindPlayerFolders(location, appData, DocumentsFolder());
        const Report report = RunChecks({ folder, executable, std::move(location.instance), player });
        Print(stdout, arguments.json ? JsonReport(report) : PlainReport(report));
        if (!arguments.json && OwnsConsoleWindow()) {
            Print(stdout, "\nPress Enter to close this window.");
            (void)std::getchar();
        }
        return report.works() ? 0 : 1;
    }

    int Guarded(const std::vector<std::string>& words)
    {
        try {
            PrepareConsole();
            CapturePluginLog();
            return Run(words);
        } catch (const std::exception& e) {
            Print(stderr, std::string{ "brindlewick-check could not finish the check: " } + e.what() +
                              "\nRun it again; if this stays, report it on the plugin's mod page with this message.\n");
        }
        return 1;
    }
}

#ifdef _WIN32
int wmain(int argc, wchar_t** argv)
{
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        words.push_back(Utf8(std::filesystem::path{ argv[i] }));
    }
    return Guarded(words);
}
#else
int main(int argc, char** argv)
{
    return Guarded({ argv + 1, argv + argc });
}
#endif
