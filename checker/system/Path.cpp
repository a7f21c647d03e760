#include "system/Path.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "system/WideText.h"

namespace Checker
{
    namespace
    {
#ifdef _WIN32
        constexpr bool Windows = true;
        constexpr char Separator = '\\';
#else
        constexpr bool Windows = false;
        constexpr char Separator = '/';
#endif

        bool IsSeparator(char c)
        {
            return c == '/' || (Windows && c == '\\');
        }

        enum class Kind
        {
            rootName,    // "C:", "\\server", "\\?\C:"
            rootFolder,  // the separator after it, or at the start
            name         // empty after a separator at the end
        };

        struct Part
        {
            Kind kind;
            std::size_t at;
            std::size_t size;
        };

        // A server ("\\server" of "\\server\share") or a device ("\\?\C:" of
        // "\\?\C:\Games", and "\\.\" alike) at the start, as Windows reads
        // them: the root of what follows. The library took them for a root
        // folder and names, which Windows reads as another folder.
        std::size_t ServerOrDeviceSize(std::string_view text)
        {
            if (text.size() < 3 || !IsSeparator(text[0]) || !IsSeparator(text[1]) || IsSeparator(text[2])) {
                return 0;
            }
            const bool device = (text[2] == '?' || text[2] == '.') && (text.size() == 3 || IsSeparator(text[3]));
            const std::size_t from = device ? std::min<std::size_t>(4, text.size()) : 3;
            return std::find_if(text.begin() + from, text.end(), IsSeparator) - text.begin();
        }

        // The drive at the start, as the library finds it on Windows: the
        // first UTF-16 unit (not a separator), then a colon. A character
        // beyond U+FFFF is two units, so "😀:" holds no drive.
        std::size_t RootNameSize(std::string_view text)
        {
            if (!Windows || text.empty()) {
                return 0;
            }
            if (IsSeparator(text[0])) {
                return ServerOrDeviceSize(text);
            }
            const auto lead = static_cast<unsigned char>(text[0]);
            const std::size_t first = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 0;
            return first != 0 && text.size() > first && text[first] == ':' ? first + 1 : 0;
        }

        // The parts as the library keeps them. The root folder is its first
        // separator, unless the path is nothing else: then it is all of it.
        std::vector<Part> Parts(std::string_view text)
        {
            std::vector<Part> parts;
            std::size_t at = RootNameSize(text);
            if (at > 0) {
                parts.push_back({ Kind::rootName, 0, at });
            }
            if (at < text.size() && IsSeparator(text[at])) {
                parts.push_back({ Kind::rootFolder, at, 1 });
                at = std::find_if_not(text.begin() + at, text.end(), IsSeparator) - text.begin();
            }
            while (at < text.size()) {
                const std::size_t end = std::find_if(text.begin() + at, text.end(), IsSeparator) - text.begin();
                parts.push_back({ Kind::name, at, end - at });
                at = std::find_if_not(text.begin() + end, text.end(), IsSeparator) - text.begin();
                if (at == text.size() && end < at) {
                    parts.push_back({ Kind::name, at, 0 });
                }
            }
            if (parts.size() == 1 && parts[0].kind == Kind::rootFolder) {
                parts[0].size = text.size();
            }
            return parts;
        }

        std::string_view Text(std::string_view text, const Part& part)
        {
            return text.substr(part.at, part.size);
        }

        bool HasKind(const std::vector<Part>& parts, Kind kind)
        {
            return std::any_of(parts.begin(), parts.end(), [&](const Part& part) { return part.kind == kind; });
        }

        [[noreturn]] void NotConvertible()
        {
            throw std::system_error(std::make_error_code(std::errc::illegal_byte_sequence),
                                    "filesystem error: Cannot convert character sequence");
        }

        // Names compared as the library compares them: by UTF-16 unit on
        // Windows, by byte elsewhere.
        int CompareNames(std::string_view a, std::string_view b)
        {
            if constexpr (Windows) {
                return details::Utf16FromUtf8(a).value_or(u"").compare(details::Utf16FromUtf8(b).value_or(u""));
            }
            return a.compare(b);
        }
    }

    Path Path::FromUtf8(std::string_view text)
    {
        if constexpr (Windows) {
            // A pair's halves written as two three-byte forms become the one character.
            const auto wide = details::Utf16FromUtf8(text);
            if (!wide) {
                NotConvertible();
            }
            return Path{ details::Utf8FromUtf16(*wide) };
        }
        return Path{ std::string{ text } };
    }

    Path Path::FromNative(const binfile::native_path& native)
    {
        if constexpr (Windows) {
            return Path{ details::Utf8FromUtf16({ reinterpret_cast<const char16_t*>(native.data()), native.size() }) };
        } else {
            return Path{ std::string{ native.begin(), native.end() } };
        }
    }

    binfile::native_path Path::native() const
    {
        if constexpr (Windows) {
            const std::u16string wide = details::Utf16FromUtf8(_text).value_or(u"");
            return { wide.begin(), wide.end() };
        } else {
            return { _text.begin(), _text.end() };
        }
    }

    std::string Path::utf8() const
    {
        if (Windows && details::HoldsLoneHalf(_text)) {
            NotConvertible();
        }
        const std::vector<Part> parts = Parts(_text);
        if (parts.size() == 1 && parts[0].kind == Kind::rootFolder) {
            return "/";
        }
        std::string out;
        bool slash = false;
        for (const Part& part : parts) {
            if (part.kind == Kind::rootFolder) {
                out += '/';
                continue;
            }
            out += slash ? "/" : "";
            std::string piece{ Text(_text, part) };
            if (part.kind == Kind::rootName) {
                // "//server", "//?/C:": the same root, written as the rest is.
                std::replace(piece.begin(), piece.end(), '\\', '/');
            }
            out += piece;
            slash = part.kind == Kind::name;
        }
        return out;
    }

    Path Path::filename() const
    {
        const std::vector<Part> parts = Parts(_text);
        return !parts.empty() && parts.back().kind == Kind::name ? Path{ std::string{ Text(_text, parts.back()) } } : Path{};
    }

    Path Path::parent() const
    {
        const std::vector<Part> parts = Parts(_text);
        if (!HasKind(parts, Kind::name)) {
            return *this;
        }
        if (parts.size() < 2) {
            return {};
        }
        const Part& before = parts[parts.size() - 2];
        return Path{ _text.substr(0, before.at + before.size) };
    }

    Path Path::relative() const
    {
        const std::vector<Part> parts = Parts(_text);
        const auto first = std::find_if(parts.begin(), parts.end(), [](const Part& part) { return part.kind == Kind::name; });
        return first == parts.end() ? Path{} : Path{ _text.substr(first->at) };
    }

    bool Path::hasFilename() const
    {
        return !filename().empty();
    }

    bool Path::hasRelativePart() const
    {
        return HasKind(Parts(_text), Kind::name);
    }

    bool Path::hasRootName() const
    {
        return RootNameSize(_text) > 0;
    }

    bool Path::hasRootFolder() const
    {
        return HasKind(Parts(_text), Kind::rootFolder);
    }

    bool Path::isAbsolute() const
    {
        return hasRootFolder() && (!Windows || hasRootName());
    }

    Path& Path::operator/=(const Path& part)
    {
        const std::string_view root{ _text.data(), RootNameSize(_text) };
        const std::string_view partRoot{ part._text.data(), RootNameSize(part._text) };
        if (part.isAbsolute() || (!partRoot.empty() && partRoot != root)) {
            return *this = part;
        }
        if (part.hasRootFolder()) {
            _text.resize(root.size());
        } else if (hasFilename()) {
            _text += Separator;
        }
        _text += part._text.substr(partRoot.size());
        return *this;
    }

    // The library's steps: each "." goes, each ".." takes the name before
    // it (or goes, right after a root folder), and on Windows the root's
    // separators become backslashes; what is left of "a/.." is ".".
    Path Path::normal() const
    {
        if (empty()) {
            return {};
        }
        Path out;
        for (const Part& part : Parts(_text)) {
            std::string piece{ Text(_text, part) };
            if (Windows && part.kind != Kind::name) {
                std::replace(piece.begin(), piece.end(), '/', '\\');
                out /= Path{ piece };
            } else if (piece == "..") {
                out.dropNameBeforeDotDot();
            } else if (piece == ".") {
                out /= Path{};
            } else if (part.kind == Kind::name) {
                out.appendName(piece);
            } else {
                out /= Path{ piece };
            }
        }
        const std::vector<Part> parts = Parts(out._text);
        if (parts.size() >= 2) {
            if (parts.back().size == 0 && Text(out._text, parts[parts.size() - 2]) == "..") {
                out = out.parent();
            }
        } else if (out.empty()) {
            out = Path{ "." };
        }
        return out;
    }

    void Path::dropNameBeforeDotDot()
    {
        const std::vector<Part> parts = Parts(_text);
        const bool named = !parts.empty() && parts.back().kind == Kind::name;
        if (named && parts.back().size > 0) {
            // "a/b" + ".." is "a/", and "../.." stays.
            if (Text(_text, parts.back()) != "..") {
                _text.erase(parts.back().at);
            } else {
                appendName("..");
            }
        } else if (!named) {
            // Above a root folder there is nothing: ".." goes.
            if (!HasKind(parts, Kind::rootFolder)) {
                appendName("..");
            }
        } else {
            // After a separator at the end: the name before it goes.
            const Part& before = parts[parts.size() - 2];
            if (before.kind == Kind::name && before.size > 0 && Text(_text, before) != "..") {
                _text.erase(before.at);
            } else {
                appendName("..");
            }
        }
    }

    // A part of a path that is a name, even where it would read as a drive ("a:b").
    void Path::appendName(std::string_view name)
    {
        _text += hasFilename() ? std::string_view{ &Separator, 1 } : std::string_view{};
        _text += name;
    }

    int Path::compare(const Path& other) const
    {
        if (_text == other._text) {
            return 0;
        }
        const std::vector<Part> mine = Parts(_text);
        const std::vector<Part> theirs = Parts(other._text);
        const std::string_view root{ _text.data(), RootNameSize(_text) };
        if (const int roots = CompareNames(root, { other._text.data(), RootNameSize(other._text) })) {
            return roots;
        }
        const bool rooted = HasKind(mine, Kind::rootFolder);
        if (rooted != HasKind(theirs, Kind::rootFolder)) {
            return rooted ? 1 : -1;
        }
        auto a = std::find_if(mine.begin(), mine.end(), [](const Part& part) { return part.kind == Kind::name; });
        auto b = std::find_if(theirs.begin(), theirs.end(), [](const Part& part) { return part.kind == Kind::name; });
        for (; a != mine.end() && b != theirs.end(); ++a, ++b) {
            if (const int names = CompareNames(Text(_text, *a), Text(other._text, *b))) {
                return names;
            }
        }
        return a == mine.end() ? (b == theirs.end() ? 0 : -1) : 1;
    }
}
