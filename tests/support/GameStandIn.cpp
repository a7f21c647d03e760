/*
 * Writes an address library for the running test program and sets up the folder in which it plays
 * the game. GameStandIn waits for the shared slot, moves into an emptied folder and stores each
 * address as an offset from the program's base. A death test's child skips the wait and the
 * writing. The destructor returns to the previous folder and leaves the scratch one on disk.
 */
#include "support/GameStandIn.h"

#include <windows.h>

namespace test
{
    // append_number writes as many bytes as its argument's type has, so the 16-bit version parts
    // are widened to 32 bits first. The name follows its length and has no terminator.
    std::string encode_library_header(REL::GameVersion version, std::int32_t pointerSize, std::int32_t count,
                                      std::string_view moduleName, std::int32_t format)
    {
        std::string bytes;
        append_number(bytes, format);
        for (const std::uint16_t part : { version.major, version.minor, version.patch, version.build }) {
            append_number(bytes, std::uint32_t{ part });
        }
        append_number(bytes, static_cast<std::int32_t>(moduleName.size()));
        bytes += moduleName;
        append_number(bytes, pointerSize);
        append_number(bytes, count);
        return bytes;
    }

    // Each entry takes 1 + 8 + 8 = 17 bytes, in the order given.
    std::string encode_address_library(REL::GameVersion version,
                                       const std::vector<std::pair<std::uint64_t, std::uint64_t>>& entries,
                                       std::int32_t pointerSize)
    {
        std::string bytes = encode_library_header(version, pointerSize, static_cast<std::int32_t>(entries.size()));
        for (const auto& [id, offset] : entries) {
            bytes.push_back('\0');
            append_number(bytes, id);
            append_number(bytes, offset);
        }
        return bytes;
    }

    std::filesystem::path library_file(REL::GameVersion version)
    {
        return std::filesystem::path{ "Data/SKSE/Plugins" } / ("versionlib-" + version.text() + ".bin");
    }

    std::uintptr_t GameStandIn::base() noexcept
    {
        return reinterpret_cast<std::uintptr_t>(::GetModuleHandleW(nullptr));
    }

    namespace
    {
        bool in_death_test_child()
        {
            return !GTEST_FLAG_GET(internal_run_death_test).empty();
        }

    }

    void wait_for_the_game_slot()
    {
        if (in_death_test_child()) {
            return;  // the parent holds the slot for this case
        }
        // The initialiser runs once per process, so later calls return without waiting again.
        static const bool held = [] {
            void* mutex = ::CreateMutexW(nullptr, FALSE, GameSlotName);
            return mutex != nullptr && ::WaitForSingleObject(mutex, INFINITE) != WAIT_FAILED;
        }();
        (void)held;
    }

    GameStandIn::GameStandIn(std::vector<IdAddress> ids) :
        _folder(case_file("game")),
        _previous(std::filesystem::current_path()),
        _runtime(L"SKSE_RUNTIME", executable_name())
    {
        if (in_death_test_child()) {
            // The parent has made the folder and the library for this case.
            std::filesystem::current_path(_folder);
            return;
        }
        wait_for_the_game_slot();
        std::filesystem::remove_all(_folder);
        std::filesystem::create_directories(_folder);
        std::filesystem::current_path(_folder);

        std::vector<std::pair<std::uint64_t, std::uint64_t>> entries;
        entries.reserve(ids.size());
        for (const auto& [id, address] : ids) {
            // An address 0x1000 below the base becomes 0xFFFFFFFFFFFFF000; adding the base wraps
            // back to the address.
            entries.emplace_back(id, std::uint64_t{ address } - std::uint64_t{ base() });
        }
        write_file(library_file(), encode_address_library({ 1, 6, 353, 0 }, entries));
    }

    GameStandIn::~GameStandIn()
    {
        // The error_code overload reports a failed change without throwing; an exception leaving a
        // destructor would end the program.
        std::error_code ec;
        std::filesystem::current_path(_previous, ec);
    }
}
