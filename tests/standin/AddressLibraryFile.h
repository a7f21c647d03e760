#pragma once
// The address library of the stand-in game's own image, written the way
// the game's address library files are laid out (format 2).

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace standin
{
    struct LibraryEntry
    {
        std::uint64_t id;
        std::uint64_t offset;  // from the image base
    };

    // The file's bytes: the header for game version 1.6.353.0, then the
    // entries in the order given, and after them `filler` entries whose IDs
    // start above the largest ID given (a library the size of the game's).
    [[nodiscard]] std::string EncodeAddressLibrary(const std::vector<LibraryEntry>& entries, std::uint32_t filler = 0);

    // Writes the library of the running image's game addresses (with
    // `filler` more entries) into `gameFolder`, each ID of `moved` at the
    // offset given there instead of its own; false when it cannot.
    bool WriteOwnAddressLibrary(const std::filesystem::path& gameFolder, std::uint32_t filler = 0,
                                const std::vector<LibraryEntry>& moved = {});

    // "Data/SKSE/Plugins/versionlib-1-6-353-0.bin" under `gameFolder`.
    [[nodiscard]] std::filesystem::path AddressLibraryPath(const std::filesystem::path& gameFolder);
}
