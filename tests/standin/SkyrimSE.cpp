// The stand-in game: writes the address library of its own image, lets the
// stand-in host load the plugin, then plays a short session in which the
// player tries to drop and store items, printing every notification and
// any callee-saved register that a call into the game did not preserve.
//
//   SkyrimSE.exe [options] [drop:ITEM | store:ITEM | dropok:ITEM ...]
//     --no-plugin            run the game alone
//     --through-loader       started through the script extender's loader, which
//                            loads plugins only when it and its runtime DLL
//                            (skse64_loader.exe, skse64_1_6_353.dll) are in the folder
//     --load-order=FILE      the plugins.txt that the script extender reads: the
//                            translations load only when it enables Brindlewick.esl
//                            (and Data/Brindlewick.esl is there, as always)
//     --language=NAME        the game's language: its translation file is read
//                            (default ENGLISH)
//     --no-branch-pool       the host offers no branch pool
//     --null-interface       the host hands the plugin a null load interface
//     --no-address-library   remove the address library instead of writing it
//     --keep-address-library leave the folder's address library as it is
//     --write-address-library  only write the address library, then end
//     --alter=drop:OFFSET    change one byte of the drop (or store) function first
//     --show-code            print the refusal sites after start-up
//     --library-filler=N     N more entries in the address library (for timing)
//     --place=ID:OFFSET      the address library puts ID at OFFSET
//     --time=BATCHES         print how long the entry point took, when it reached
//                            each step (StartupMarks.h), and the median cost of
//                            one refused drop over BATCHES of 10000, with a
//                            silent host and no session
//   Items: quest, letter, ordinary, bare. Without actions: drop:quest
//   store:letter drop:ordinary.

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <windows.h>

#include "AddressLibraryFile.h"
#include "CodeReport.h"
#include "GameCode.h"
#include "GameWorld.h"
#include "Host.h"
#include "StartupMarks.h"
#include "Translations.h"


namespace
{
    using namespace standin;

    constexpr std::uintptr_t StoreValue = 0x00000ACE5EED0042;
    constexpr std::uint8_t StoreFlag = 0x7F;

    struct Options
    {
        bool plugin{ true };
        bool throughLoader{ false };
        std::string loadOrder;
        std::string language{ "ENGLISH" };
        bool addressLibrary{ true };
        bool keepAddressLibrary{ false };
        bool onlyAddressLibrary{ false };
        bool showCode{ false };
        std::uint32_t libraryFiller{ 0 };
        int timedBatches{ 0 };
        HostOptions host;
        std::vector<std::pair<std::string, std::uint32_t>> alterations;
        std::vector<LibraryEntry> places;
        std::vector<std::string> actions;
    };

    bool ParseOptions(int argc, char** argv, Options& options)
    {
        for (int i = 1; i < argc; ++i) {
            const std::string_view arg = argv[i];
            if (arg == "--no-plugin") {
                options.plugin = false;
            } else if (arg == "--through-loader") {
                options.throughLoader = true;
            } else if (arg.starts_with("--load-order=")) {
                options.loadOrder = std::string{ arg.substr(13) };
            } else if (arg.starts_with("--language=")) {
                options.language = std::string{ arg.substr(11) };
            } else if (arg == "--no-branch-pool") {
                options.host.branchPool = false;
            } else if (arg == "--null-interface") {
                options.host.nullInterface = true;
            } else if (arg == "--no-address-library") {
                options.addressLibrary = false;
            } else if (arg == "--keep-address-library") {
                options.keepAddressLibrary = true;
            } else if (arg == "--write-address-library") {
                options.onlyAddressLibrary = true;
            } else if (arg == "--show-code") {
                options.showCode = true;
            } else if (arg.starts_with("--library-filler=")) {
                options.libraryFiller = static_cast<std::uint32_t>(std::strtoul(argv[i] + 17, nullptr, 0));
            } else if (arg.starts_with("--time=")) {
                options.timedBatches = std::max(1, std::atoi(argv[i] + 7));
                options.host.quiet = true;
                options.host.watchStartup = true;
            } else if (arg.starts_with("--place=") && arg.find(':') != std::string_view::npos) {
                options.places.push_back({ std::strtoull(argv[i] + 8, nullptr, 0),
                                           std::strtoull(argv[i] + arg.find(':') + 1, nullptr, 0) });
            } else if (arg.starts_with("--alter=") && arg.find(':') != std::string_view::npos) {
                const auto colon = arg.find(':');
                options.alterations.emplace_back(std::string{ arg.substr(8, colon - 8) },
                                                 static_cast<std::uint32_t>(std::strtoul(argv[i] + colon + 1, nullptr, 0)));
            } else if (!arg.starts_with("--")) {
                options.actions.emplace_back(arg);
            } else {
                std::printf("game: unknown option %s\n", argv[i]);
                return false;
            }
        }
        if (options.actions.empty()) {
            options.actions = { "drop:quest", "store:letter", "drop:ordinary" };
        }
        return true;
    }

    bool WriteAddressLibrary(const Options& options)
    {
        std::error_code ec;
        std::filesystem::remove(AddressLibraryPath("."), ec);
        return !options.addressLibrary || WriteOwnAddressLibrary(".", options.libraryFiller, options.places);
    }

    // The median time of one refused drop of the quest item.
    double WarningNanoseconds(int batches)
    {
        constexpr int PerBatch = 10000;
        void* entry = FindItem("quest")->entry;
        std::vector<double> times;
        for (int batch = 0; batch < batches; ++batch) {
            ClearNotifications();
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < PerBatch; ++i) {
                StandIn_DropItem(entry, 1);
            }
            const auto end = std::chrono::steady_clock::now();
            times.push_back(std::chrono::duration<double, std::nano>(end - start).count() / PerBatch);
        }
        std::sort(times.begin(), times.end());
        return times[times.size() / 2];
    }

    // "time: NAME at MS ms", a negative time for a mark not reached.
    void PrintStartupMarks()
    {
        const std::pair<StartupMark, const char*> marks[] = {
            { StartupMark::settings_file, "settings file" },
            { StartupMark::address_library, "address library" },
            { StartupMark::plugin_handle, "plugin handle" },
        };
        for (const auto& [mark, name] : marks) {
            std::printf("time: %s at %.3f ms\n", name, MarkMilliseconds(mark));
        }
    }

    const char* const RegisterNames[8] = { "rbx", "rbp", "rdi", "rsi", "r12", "r13", "r14", "r15" };

    void PrintRegisters(const RegisterReport& report)
    {
        bool preserved = true;
        for (int i = 0; i < 8; ++i) {
            if (report.registers[i] != StandIn_KnownRegisters[i]) {
                std::printf("game: register %s changed: 0x%016" PRIX64 " -> 0x%016" PRIX64 "\n", RegisterNames[i],
                            StandIn_KnownRegisters[i], report.registers[i]);
                preserved = false;
            }
        }
        if (report.rspAfter != report.rspBefore) {
            std::printf("game: register rsp changed: 0x%016" PRIX64 " -> 0x%016" PRIX64 "\n", report.rspBefore, report.rspAfter);
            preserved = false;
        }
        if (preserved) {
            std::printf("game: registers preserved\n");
        }
    }

    void PrintNotifications(std::size_t from, const Translations& translations)
    {
        const auto& notifications = Notifications();
        for (std::size_t i = from; i < notifications.size(); ++i) {
            const Notification& shown = notifications[i];
            std::printf("game: notification \"%s\" value 0x%" PRIX64 " flag 0x%02X\n", shown.text.c_str(),
                        static_cast<std::uint64_t>(shown.value), shown.flag);
            if (const auto sentence = translations.resolve(shown.text)) {
                std::printf("game: the player reads \"%s\"\n", sentence->c_str());
            } else if (shown.text.starts_with('$')) {
                const auto open = shown.text.find('{');
                const auto close = shown.text.rfind('}');
                const std::string key = shown.text.substr(0, open);
                const std::string argument = open < close ? shown.text.substr(open + 1, close - open - 1) : "";
                std::printf("game: the player reads key %s with argument \"%s\" (no translation)\n", key.c_str(), argument.c_str());
            } else {
                std::printf("game: the player reads \"%s\"\n", shown.text.c_str());
            }
        }
    }

    bool Play(const std::string& action, const Translations& translations)
    {
        const auto colon = action.find(':');
        const std::string verb = action.substr(0, colon);
        const CarriedItem* item = colon == std::string::npos ? nullptr : FindItem(action.substr(colon + 1));
        if (item == nullptr || (verb != "drop" && verb != "store" && verb != "dropok")) {
            std::printf("game: unknown action %s\n", action.c_str());
            return false;
        }
        const std::size_t before = Notifications().size();
        RegisterReport report{};
        const auto entry = reinterpret_cast<std::uint64_t>(item->entry);
        if (verb == "store") {
            std::printf("game: the player stores \"%s\"\n", item->name.c_str());
            StandIn_CallChecked(reinterpret_cast<const void*>(&StandIn_StoreItem), entry, StoreValue, StoreFlag, &report);
        } else {
            std::printf("game: the player drops \"%s\"%s\n", item->name.c_str(), verb == "dropok" ? " where the game allows it" : "");
            StandIn_CallChecked(reinterpret_cast<const void*>(&StandIn_DropItem), entry, verb == "drop", 0, &report);
        }
        PrintNotifications(before, translations);
        PrintRegisters(report);
        return true;
    }

    void PrintLocks()
    {
        const LockStatistics locks = Locks();
        std::printf("game: container locks taken %" PRIu64 ", released %" PRIu64 ", deepest %u, unbalanced %" PRIu64
                    ", still held %u\n",
                    locks.takes, locks.releases, locks.deepest, locks.unbalanced, locks.held);
    }
}

int main(int argc, char** argv)
{
    // A fatal report ends the process at once: nothing may wait in a buffer.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        return 2;
    }
    BuildWorld();
    // The plugin keeps the address table in named shared memory, which
    // every process under the same Wine server shares: this game waits its
    // turn with the test programs that play the game too (the mutex of
    // test::GameSlotName), and keeps it until it ends.
    ::WaitForSingleObject(::CreateMutexW(nullptr, FALSE, L"BrindlewickGameStandIn"), INFINITE);
    if (!options.keepAddressLibrary && !WriteAddressLibrary(options)) {
        std::printf("game: cannot write the address library\n");
        return 2;
    }
    if (options.onlyAddressLibrary) {
        return 0;
    }
    for (const auto& [function, offset] : options.alterations) {
        if (!AlterCode(function, offset)) {
            std::printf("game: cannot alter %s+0x%X\n", function.c_str(), offset);
            return 2;
        }
    }
    // Without its runtime DLL the loader cannot start the game with the
    // script extender; without the loader the player starts the game alone.
    if (options.plugin && options.throughLoader &&
        !(std::filesystem::exists("skse64_loader.exe") && std::filesystem::exists("skse64_1_6_353.dll"))) {
        std::printf("game: started without the script extender; no plugin is loaded\n");
        options.plugin = false;
    }
    if (options.plugin && !LoadPlugin(options.host)) {
        return 2;
    }
    if (options.timedBatches > 0) {
        std::printf("time: entry point %.3f ms\n", EntryPointMilliseconds());
        PrintStartupMarks();
        std::printf("time: warning %.1f ns\n", WarningNanoseconds(options.timedBatches));
        return 0;
    }
    if (options.showCode) {
        PrintCode();
    }
    // The script extender reads a plugin's translations only when the game
    // loads the plugin (the load order enables it and its file is there),
    // and only when it runs.
    const bool translated = options.plugin && std::filesystem::exists("Data/Brindlewick.esl") &&
                            (options.loadOrder.empty() || EnablesPlugin(options.loadOrder, "Brindlewick.esl"));
    const Translations translations =
        translated ? Translations::Load("Data/Interface/Translations/Brindlewick_" + options.language + ".txt") : Translations{};
    for (const std::string& action : options.actions) {
        if (!Play(action, translations)) {
            return 2;
        }
    }
    PrintLocks();
    return 0;
}
