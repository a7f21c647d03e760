/*
 * Builds an address library in memory and writes it for the running executable.
 * WriteOwnAddressLibrary turns the addresses from GameAddresses into offsets from the image base,
 * swaps in the moved ones and hands the list to EncodeAddressLibrary. That writes the header and
 * then the entries, using just two of the format's encodings.
 */
#include "AddressLibraryFile.h"

#include <algorithm>
#include <fstream>

#include <windows.h>

#include "GameWorld.h"

namespace standin
{
    namespace
    {
        // Appends sizeof(T) bytes, lowest first, so the template argument sets the field's width:
        // Put<std::uint32_t> of 0x1000 adds 00 10 00 00.
        template <class T>
        void Put(std::string& bytes, T value)
        {
            for (std::size_t i = 0; i < sizeof(T); ++i) {
                bytes.push_back(static_cast<char>(static_cast<std::uint64_t>(value) >> (8 * i)));
            }
        }

        // Type byte: ID encoding in bits 0-2, offset encoding in bits 4-6.
        constexpr std::uint8_t WholeIdWholeOffset = 0x70;   // 64-bit ID, 32-bit offset
        constexpr std::uint8_t NextIdByteStep = 0x21;        // previous ID + 1, offset + 8-bit step
    }

    std::string EncodeAddressLibrary(const std::vector<LibraryEntry>& entries, std::uint32_t filler)
    {
        const std::string module = "SkyrimSE.exe";
        std::string bytes;
        Put<std::int32_t>(bytes, 2);
        for (std::uint32_t part : { 1u, 6u, 353u, 0u }) {
            Put<std::uint32_t>(bytes, part);
        }
        // The length, 12 here, tells a reader where the name ends, as no terminator is written.
        Put<std::int32_t>(bytes, static_cast<std::int32_t>(module.size()));
        bytes += module;
        Put<std::int32_t>(bytes, 8);
        Put<std::int32_t>(bytes, static_cast<std::int32_t>(entries.size() + filler));

        std::uint64_t largest = 0;
        for (const LibraryEntry& entry : entries) {
            Put<std::uint8_t>(bytes, WholeIdWholeOffset);
            Put<std::uint64_t>(bytes, entry.id);
            Put<std::uint32_t>(bytes, static_cast<std::uint32_t>(entry.offset));
            // Entries may come in any order, so the largest ID is tracked rather than taken from
            // the last one.
            largest = std::max(largest, entry.id);
        }
        for (std::uint32_t i = 0; i < filler; ++i) {
            // Later fillers only hold steps from the entry before, so the first must be whole. If
            // the largest ID is 52933, the fillers are 52934 at 0x1000, 52935 at 0x1010 and so on.
            if (i == 0) {
                Put<std::uint8_t>(bytes, WholeIdWholeOffset);
                Put<std::uint64_t>(bytes, largest + 1);
                Put<std::uint32_t>(bytes, 0x1000);
            } else {
                Put<std::uint8_t>(bytes, NextIdByteStep);
                Put<std::uint8_t>(bytes, 0x10);
            }
        }
        return bytes;
    }

    std::filesystem::path AddressLibraryPath(const std::filesystem::path& gameFolder)
    {
        return gameFolder / "Data" / "SKSE" / "Plugins" / "versionlib-1-6-353-0.bin";
    }

    bool WriteOwnAddressLibrary(const std::filesystem::path& gameFolder, std::uint32_t filler,
                                const std::vector<LibraryEntry>& moved)
    {
        const auto base = reinterpret_cast<std::uintptr_t>(::GetModuleHandleW(nullptr));
        std::vector<LibraryEntry> entries;
        for (const GameAddress& address : GameAddresses()) {
            entries.push_back({ address.id, reinterpret_cast<std::uintptr_t>(address.address) - base });
            // If an ID is listed twice the last place wins, and IDs that the game does not have
            // are ignored.
            for (const LibraryEntry& place : moved) {
                if (place.id == address.id) {
                    entries.back().offset = place.offset;
                }
            }
        }
        const auto path = AddressLibraryPath(gameFolder);
        // The error is not examined: without the folder the stream fails to open, and the function
        // returns false.
        std::error_code ec;
        std::filesystem::create_directories(path.parent_path(), ec);
        const std::string bytes = EncodeAddressLibrary(entries, filler);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return static_cast<bool>(out);
    }
}
