/*
 * Reads files through C streams, whole, in part or two side by side, and reports failure as an
 * empty result or false. Open wraps what OpenForReading gives, so each stream is closed on every
 * way out. ReadFileText builds on ReadWholeFile and adds the demand for a regular file.
 */
#include "system/FileText.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>

#include "system/FileSystem.h"

namespace Checker
{
    namespace
    {
        using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

        File Open(const Path& path)
        {
            return { OpenForReading(path), std::fclose };
        }
    }

    std::optional<std::vector<std::uint8_t>> ReadWholeFile(const Path& path, ReadFault& fault)
    {
        const File file = Open(path);
        if (!file) {
            fault = ReadFault::not_opened;
            return std::nullopt;
        }
        const auto info = FileStatus(path);
        std::vector<std::uint8_t> bytes;
        // The size told is only a hint; at most 256 MiB of room ahead.
        bytes.reserve(info && info->type == FileType::file ? std::min<std::uint64_t>(info->size, 1 << 28) : 0);
        std::array<char, 64 * 1024> chunk{};
        // got starts at the chunk size so that the loop runs at least once; fread gives less only
        // at the end or on an error. A file of 150000 bytes comes as 65536, 65536 and 18928, and
        // the last one stops the loop.
        for (std::size_t got = chunk.size(); got == chunk.size();) {
            got = std::fread(chunk.data(), 1, chunk.size(), file.get());
            bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
        }
        // A short read looks the same for both causes; ferror tells them apart, and the bytes read
        // before an error are dropped.
        if (std::ferror(file.get())) {
            fault = ReadFault::not_read;
            return std::nullopt;
        }
        fault = ReadFault::none;
        return bytes;
    }

    std::optional<std::string> ReadFileText(const Path& path)
    {
        ReadFault fault{};
        // ReadWholeFile does not look at the type itself, so folders and devices are turned away
        // before anything is opened.
        const auto bytes = IsFile(path) ? ReadWholeFile(path, fault) : std::nullopt;
        return bytes ? std::optional<std::string>{ std::in_place, bytes->begin(), bytes->end() } : std::nullopt;
    }

    std::optional<std::string> ReadFileStart(const Path& path, std::size_t count)
    {
        const File file = Open(path);
        std::string bytes(count, '\0');
        // The stream is tested first, since fread must not get null. A short file and a read error
        // both give fewer than count bytes.
        if (!file || std::fread(bytes.data(), 1, count, file.get()) != count) {
            return std::nullopt;
        }
        return bytes;
    }

    bool SameBytes(const Path& a, const Path& b)
    {
        const auto infoA = FileStatus(a);
        const auto infoB = FileStatus(b);
        if (!infoA || !infoB || infoA->size != infoB->size) {
            return false;
        }
        const File fileA = Open(a);
        const File fileB = Open(b);
        if (!fileA || !fileB) {
            return false;
        }
        constexpr std::size_t Chunk = 64 * 1024;
        std::vector<char> chunkA(Chunk);
        std::vector<char> chunkB(Chunk);
        for (;;) {
            const std::size_t gotA = std::fread(chunkA.data(), 1, Chunk, fileA.get());
            const std::size_t gotB = std::fread(chunkB.data(), 1, Chunk, fileB.get());
            if (gotA != gotB || std::memcmp(chunkA.data(), chunkB.data(), gotA) != 0) {
                return false;
            }
            // Both counts are equal here, so a short chunk means that both streams stopped at the
            // same place. That is a match only if neither stopped on an error.
            if (gotA < Chunk) {
                return !std::ferror(fileA.get()) && !std::ferror(fileB.get());
            }
        }
    }
}
