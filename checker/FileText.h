#pragma once
// A whole small file's bytes, for the text files the checks read.

#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace Checker
{
    // No result when it is not a file that can be read.
    [[nodiscard]] inline std::optional<std::string> ReadFileText(const std::filesystem::path& path)
    {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec)) {
            return std::nullopt;
        }
        // In chunks, which report a read error as a stream state: reading
        // character by character raises one from the stream buffer instead.
        std::ifstream in{ path, std::ios::binary };
        std::string text;
        std::array<char, 64 * 1024> chunk{};
        while (in.read(chunk.data(), chunk.size()) || in.gcount() > 0) {
            text.append(chunk.data(), static_cast<std::size_t>(in.gcount()));
        }
        if (!in.eof()) {
            return std::nullopt;  // not opened, or a read error
        }
        return text;
    }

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
