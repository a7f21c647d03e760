#pragma once
// Lets a test program play the game: its own image is the game executable
// and an address library file maps the IDs a test needs to addresses.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "REL/Version.h"
#include "support/TestSupport.h"

namespace test
{
    // The game's address table lives in named shared memory, and names are
    // shared by every process of the Wine session: two games at once, test
    // programs or the stand-in SkyrimSE.exe, would write their tables into
    // the same block. So one at a time: the first call in a process waits
    // for the mutex of this name and keeps it until the process ends, as the
    // table lives. A death test's child belongs to its parent's game and
    // does not wait.
    inline constexpr const wchar_t* GameSlotName = L"BrindlewickGameStandIn";
    void wait_for_the_game_slot();

    struct IdAddress
    {
        std::uint64_t id;
        std::uintptr_t address;
    };

    // Little-endian bytes of `value` appended to `bytes`.
    template <class T>
    void append_number(std::string& bytes, T value)
    {
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            bytes.push_back(static_cast<char>(static_cast<std::uint64_t>(value) >> (8 * i) & 0xFF));
        }
    }

    // The header of a format-2 address library file, up to its first entry.
    std::string encode_library_header(REL::GameVersion version, std::int32_t pointerSize, std::int32_t count,
                                      std::string_view moduleName = "SkyrimSE.exe",
                                      std::int32_t format = 2);

    // A format-2 address library file holding the given (id, offset) pairs,
    // every entry with full 64-bit operands (type byte 0x00).
    std::string encode_address_library(REL::GameVersion version,
                                       const std::vector<std::pair<std::uint64_t, std::uint64_t>>& entries,
                                       std::int32_t pointerSize = 8);

    // Where the game looks for the library of `version`, relative to the game folder.
    std::filesystem::path library_file(REL::GameVersion version = { 1, 6, 353, 0 });

    // Makes this test program the game: a scratch folder of its own becomes
    // the current folder, SKSE_RUNTIME names this program, and
    // Data/SKSE/Plugins/versionlib-1-6-353-0.bin maps each ID to its absolute
    // address (offset = address - this program's base, wrapping modulo 2^64).
    // The folder is emptied when the case starts; the child process of a
    // death test finds the same folder and keeps what the parent put there
    // (Windows would not let it remove a folder the parent stands in).
    class GameStandIn
    {
    public:
        explicit GameStandIn(std::vector<IdAddress> ids);
        ~GameStandIn();
        GameStandIn(const GameStandIn&) = delete;
        GameStandIn& operator=(const GameStandIn&) = delete;

        [[nodiscard]] const std::filesystem::path& folder() const noexcept { return _folder; }
        // This program's load address, the base the offsets are taken from.
        [[nodiscard]] static std::uintptr_t base() noexcept;

    private:
        std::filesystem::path _folder;
        std::filesystem::path _previous;
        ScopedEnvironment _runtime;
    };
}
