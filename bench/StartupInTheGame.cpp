// The plugin's whole start-up in the stand-in game, against the address
// library load alone, step by step, and the cost of one warning on the
// patched drop path. Each start-up is a game process of its own (the plugin
// starts once per process); the library load alone is timed here, on the
// file the game wrote for its own image, under the plugin's own
// shared-memory name (no game is running then). The game tells when the
// plugin reached each step (tests/standin/StartupMarks.h). Run from the
// build tree's bench folder, where the stand-in game and the plugin lie at
// fixed places.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <windows.h>

#include "Bench.h"
#include "REL/AddressLibrary.h"

namespace
{
    constexpr int Runs = 11;
    constexpr int WarningBatches = 15;
    constexpr unsigned EntryCount = 1'000'000;
    constexpr unsigned GameEntries = 6;  // the game's own places; the rest is filler
    const std::filesystem::path Game = "../tests/standin/SkyrimSE.exe";
    const std::filesystem::path Plugin = "../Brindlewick.dll";
    const std::filesystem::path Folder = "startup-game";

    bool LayOutGameFolder()
    {
        std::error_code ec;
        const auto plugins = Folder / "Data" / "SKSE" / "Plugins";
        std::filesystem::create_directories(plugins, ec);
        // Removed first: the run-time library's copy will not overwrite.
        std::filesystem::remove(Folder / "SkyrimSE.exe", ec);
        std::filesystem::remove(plugins / "Brindlewick.dll", ec);
        if (!std::filesystem::copy_file(Game, Folder / "SkyrimSE.exe", ec) ||
            !std::filesystem::copy_file(Plugin, plugins / "Brindlewick.dll", ec)) {
            return false;
        }
        std::ofstream(plugins / "Brindlewick.toml")
            << "[General]\nprintQuestFormID = false\ntotalMessageCount = 5\nuseRandomMessages = false\n";
        return true;
    }

    // The game's output, or nothing when it could not run. The output goes
    // to a file, not a pipe: a program that Wine starts for the game may
    // inherit a pipe and hold it open after the game has ended.
    std::optional<std::string> RunGame()
    {
        const auto outputFile = std::filesystem::absolute(Folder / "output.txt");
        SECURITY_ATTRIBUTES inherit{ sizeof inherit, nullptr, TRUE };
        HANDLE output = ::CreateFileW(outputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (output == INVALID_HANDLE_VALUE) {
            return std::nullopt;
        }
        const auto program = std::filesystem::absolute(Folder / "SkyrimSE.exe");
        std::wstring commandLine = L"\"" + program.wstring() + L"\" --time=" + std::to_wstring(WarningBatches) +
                                   L" --library-filler=" + std::to_wstring(EntryCount - GameEntries);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = output;
        startup.hStdError = output;
        PROCESS_INFORMATION process{};
        const bool started = ::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                              std::filesystem::absolute(Folder).c_str(), &startup, &process);
        ::CloseHandle(output);
        if (!started) {
            return std::nullopt;
        }
        DWORD code = 1;
        ::WaitForSingleObject(process.hProcess, INFINITE);
        ::GetExitCodeProcess(process.hProcess, &code);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
        if (code != 0) {
            return std::nullopt;
        }
        std::ifstream in(outputFile, std::ios::binary);
        return std::string{ std::istreambuf_iterator<char>{ in }, std::istreambuf_iterator<char>{} };
    }

    std::optional<double> Figure(const std::string& output, const std::string& label)
    {
        const auto at = output.find(label);
        if (at == std::string::npos) {
            return std::nullopt;
        }
        return std::strtod(output.c_str() + at + label.size(), nullptr);
    }

    double Median(std::vector<double> values)
    {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    }

    // The load as the plugin does it in the game: a new table from the file
    // the game wrote, kept afterwards. Releasing it is no part of the figure,
    // as nothing in the game's start-up releases it either.
    double LoadLibraryAloneOnce()
    {
        const auto start = std::chrono::steady_clock::now();
        std::optional loaded = REL::details::load_table(
            (Folder / "Data" / "SKSE" / "Plugins" / "versionlib-1-6-353-0.bin").wstring(), { 1, 6, 353, 0 },
            L"BrindlewickOffsets-v2-1-6-353-0");
        bench::keep(loaded->table.data());
        const auto end = std::chrono::steady_clock::now();
        loaded.reset();
        return std::chrono::duration<double, std::milli>(end - start).count();
    }

    // The start-up's steps as the game saw them, each the time between two
    // of its marks: the first begins with the entry point, the last ends
    // with it.
    struct Step
    {
        const char* name;
        const char* endMark;  // the label of the game's line; null for the entry point's end
        bool load;            // the address library load, which the load alone is measured against
        std::vector<double> times;
    };

    // Target: the whole start-up at most this much over the load alone.
    constexpr double TargetOverLoad = 0.05;

    bool AddRun(const std::string& output, std::vector<double>& entryPoint, std::vector<double>& warning,
                std::vector<Step>& steps)
    {
        const auto whole = Figure(output, "time: entry point ");
        const auto one = Figure(output, "time: warning ");
        if (!whole || !one) {
            return false;
        }
        double from = 0;
        for (Step& step : steps) {
            const auto to = step.endMark ? Figure(output, step.endMark) : whole;
            if (!to || *to < from) {
                return false;
            }
            step.times.push_back(*to - from);
            from = *to;
        }
        entryPoint.push_back(*whole);
        warning.push_back(*one);
        return true;
    }

    // Each step against the load alone: the load by what it takes more, the
    // others by what they add.
    void PrintSteps(const std::vector<Step>& steps, double alone)
    {
        std::printf("  step by step in the game, against the load alone:\n");
        for (const Step& step : steps) {
            const double ms = Median(step.times);
            std::printf("    %-35s %8.2f ms (%+.1f%%)\n", (std::string{ step.name } + ":").c_str(), ms,
                        (ms - (step.load ? alone : 0)) / alone * 100);
        }
    }

    // What holds a missed target, and why the steps besides the load cannot
    // go lower.
    void PrintWhyMissed(const std::vector<Step>& steps, double alone)
    {
        double others = 0;
        double load = 0;
        for (const Step& step : steps) {
            (step.load ? load : others) += Median(step.times);
        }
        std::printf("  Over the load alone: the load in the game %+.1f%%, the other steps %+.1f%%. Those steps are\n"
                    "  calls to Windows that the plugin must make, once each: the Documents folder; the log file,\n"
                    "  which the log library opens twice, to empty it and then to append; the settings file; the\n"
                    "  game's version; the player's .esl, load order, ini and translation files. Under Wine each\n"
                    "  is a round trip to the Wine server, dearer than on Windows.\n",
                    (load / alone - 1) * 100, others / alone * 100);
    }

    void Measure()
    {
        fmt::print("start-up in the stand-in game, address library of {} entries, median of {} runs\n", EntryCount, Runs);
        // The first run writes the library the others and the load alone read.
        if (!LayOutGameFolder() || !RunGame()) {
            fmt::print("  skipped: the stand-in game ({}) or the plugin ({}) is missing or fails\n", Game.string(),
                       Plugin.string());
            return;
        }
        std::vector<Step> steps = {
            { "log set-up and greeting", "time: settings file at ", false, {} },
            { "settings and game module", "time: address library at ", false, {} },
            { "address library load", "time: plugin handle at ", true, {} },
            { "host binding, patches, own wording", nullptr, false, {} },
        };
        // The game's runs and the load alone take turns, so that both see
        // the machine alike.
        std::vector<double> entryPoint;
        std::vector<double> warning;
        std::vector<double> loadAlone;
        for (int run = 0; run < Runs; ++run) {
            loadAlone.push_back(LoadLibraryAloneOnce());
            const auto output = RunGame();
            if (!output || !AddRun(*output, entryPoint, warning, steps)) {
                fmt::print("  skipped: a game run failed, or did not tell when the plugin reached its steps\n");
                return;
            }
        }
        const double alone = Median(loadAlone);
        const double whole = Median(entryPoint);
        const bool met = whole / alone - 1 <= TargetOverLoad;
        std::printf("  address library load alone:          %8.2f ms\n", alone);
        std::printf("  whole SKSEPlugin_Load:               %8.2f ms (%+.1f%% over the load alone; target <= %+.0f%%)%s\n",
                    whole, (whole / alone - 1) * 100, TargetOverLoad * 100, met ? "" : "  MISSED");
        PrintSteps(steps, alone);
        if (!met) {
            PrintWhyMissed(steps, alone);
        }
        std::printf("  one warning, patched drop path:      %8.1f ns (median of %d batches of 10000)\n", Median(warning),
                    WarningBatches);
    }

    const bool registered = bench::add_subject("start-up in the stand-in game", Measure);
}
