#pragma once
// A whole file's bytes, for the executable and the text files the checks read.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "system/Path.h"

namespace Checker
{
    enum class ReadFault
    {
        none,
        not_opened,
        not_read  // a read error before the end
    };

    // As many bytes as reading the file gives (the size a file system
    // reports for a special file may be none or false); no result, and
    // `fault` set, when it cannot be read.
    [[nodiscard]] std::optional<std::vector<std::uint8_t>> ReadWholeFile(const Path& path, ReadFault& fault);

    // No result when it is not a file that can be read.
    [[nodiscard]] std::optional<std::string> ReadFileText(const Path& path);

    // The first `count` bytes; no result for a shorter file or one that cannot be read.
    [[nodiscard]] std::optional<std::string> ReadFileStart(const Path& path, std::size_t count);

    // Whether two files hold the same bytes: their sizes first, then a chunk
    // of each at a time, so that comparing two copies of a large file (an
    // address library of millions of entries) costs two chunks of memory,
    // not the files. False when either cannot be read.
    [[nodiscard]] bool SameBytes(const Path& a, const Path& b);

    // The lines of a text file, without a UTF-8 byte-order mark and without CR before LF.
    template <class Each>
    void ForEachLine(std::string_view text, Each&& each)
    {
        if (text.starts_with("\xEF\xBB\xBF")) {
            text.remove_prefix(3);
        }
        for (std::size_t start = 0; start < text.size();) {
            const std::size_t end = std::min(text.find('\n', start), text.size());
            std::string_view line = text.substr(start, end - start);
            if (line.ends_with('\r')) {
                line.remove_suffix(1);
            }
            each(line);
            start = end + 1;
        }
    }
}
