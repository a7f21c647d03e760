// The plugin's whole start-up in the stand-in game, against the address
// library load alone, and the cost of one warning on the patched drop
// path. Each start-up is a game process of its own (the plugin starts once
// per process); the library load alone is timed here, on the file the game
// wrote for its own image, under the plugin's own shared-memory name (no
// game is running then). Run from the build tree's bench folder, where
// the stand-in game and the plugin lie at fixed places.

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

    void Measure()
    {
        fmt::print("start-up in the stand-in game, address library of {} entries, median of {} runs\n", EntryCount, Runs);
        // The first run writes the library the others and the load alone read.
        if (!LayOutGameFolder() || !RunGame()) {
            fmt::print("  skipped: the stand-in game ({}) or the plugin ({}) is missing or fails\n", Game.string(),
                       Plugin.string());
            return;
        }
        // The game's runs and the load alone take turns, so that both see
        // the machine alike.
        std::vector<double> entryPoint;
        std::vector<double> warning;
        std::vector<double> loadAlone;
        for (int run = 0; run < Runs; ++run) {
            loadAlone.push_back(LoadLibraryAloneOnce());
            const auto output = RunGame();
            const auto load = output ? Figure(*output, "time: entry point ") : std::nullopt;
            const auto one = output ? Figure(*output, "time: warning ") : std::nullopt;
            if (!load || !one) {
                fmt::print("  skipped: a game run failed\n");
                return;
            }
            entryPoint.push_back(*load);
            warning.push_back(*one);
        }
        const double alone = Median(loadAlone);
        const double whole = Median(entryPoint);
        std::printf("  address library load alone:      %8.2f ms\n", alone);
        std::printf("  whole SKSEPlugin_Load:           %8.2f ms (%+.1f%% over the load alone; target <= +20%%)\n",
                   whole, (whole / alone - 1) * 100);
        std::printf("  one warning, patched drop path:  %8.1f ns (median of %d batches of 10000)\n", Median(warning),
                   WarningBatches);
    }

    const bool registered = bench::add_subject("start-up in the stand-in game", Measure);
}
