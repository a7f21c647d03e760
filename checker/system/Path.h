#pragma once
// A file or folder name as the checker handles it: UTF-8 text, taken apart
// and joined by the rules of the system it runs on, as the path type of
// GCC 12's C++ library does there, and so shown the same. On Windows both
// separators count, a name may start with a drive ("C:"), and joining puts
// in a backslash; a path that starts with a server ("\\server\share") or a
// device ("\\?\C:\Games") has it for its root, as Windows reads it, where
// the library read a root folder and names, which Windows takes for another
// folder. Elsewhere only "/" separates.
//
// Not the library's own: on Windows its conversions and its file functions
// bring about 830 KB of the library's locale and stream code along.

#include <string>
#include <string_view>

#include "REL/BinaryFile.h"

namespace Checker
{
    class Path
    {
    public:
        Path() = default;

        // On Windows text that is not UTF-8 raises std::system_error, as the
        // library's conversion did; elsewhere names are bytes.
        [[nodiscard]] static Path FromUtf8(std::string_view text);
        // The form the system's file functions take and give.
        [[nodiscard]] static Path FromNative(const binfile::native_path& native);
        [[nodiscard]] binfile::native_path native() const;

        // As a player reads it: "/" between the parts, one for each run of
        // separators. On Windows a name that UTF-8 cannot hold (half of a
        // UTF-16 pair) raises std::system_error.
        [[nodiscard]] std::string utf8() const;

        [[nodiscard]] bool empty() const noexcept { return _text.empty(); }
        [[nodiscard]] Path filename() const;
        // Without its last part; a root, or a path without a name, stays as it is.
        [[nodiscard]] Path parent() const;
        // Everything after the drive and the root folder.
        [[nodiscard]] Path relative() const;
        [[nodiscard]] bool hasFilename() const;
        [[nodiscard]] bool hasRelativePart() const;
        [[nodiscard]] bool hasRootName() const;
        [[nodiscard]] bool hasRootFolder() const;
        // A drive and a root folder on Windows, a root folder elsewhere.
        [[nodiscard]] bool isAbsolute() const;
        // Without "." and ".." parts where they can go, one separator between parts.
        [[nodiscard]] Path normal() const;

        // `part` after this one, unless it names its own root.
        Path& operator/=(const Path& part);
        [[nodiscard]] friend Path operator/(Path folder, const Path& part) { return folder /= part; }
        [[nodiscard]] friend Path operator/(Path folder, std::string_view part) { return folder /= FromUtf8(part); }

        // Part by part; negative, zero or positive.
        [[nodiscard]] int compare(const Path& other) const;
        [[nodiscard]] friend bool operator==(const Path& a, const Path& b) { return a.compare(b) == 0; }
        [[nodiscard]] friend bool operator<(const Path& a, const Path& b) { return a.compare(b) < 0; }

    private:
        explicit Path(std::string text) : _text(std::move(text)) {}
        // One step of normal(): a ".." after what is built so far.
        void dropNameBeforeDotDot();
        void appendName(std::string_view name);

        std::string _text;  // the native form, as UTF-8 (WTF-8 on Windows, for a lone half of a UTF-16 pair)
    };
}
