#pragma once
// What the checker asks of the file system, one system call each
// (FileSystemWindows.cpp, FileSystemPosix.cpp). Each gives what the file
// functions of GCC 12's C++ library gave from the same call, errors
// included: those make a file missing, a listing end, a path empty.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include "system/Path.h"

namespace Checker
{
    enum class FileType
    {
        file,    // a regular file
        folder,
        other,   // a device, a pipe, a socket
        unknown  // not told by a listing: ask FileStatus
    };

    struct FileInfo
    {
        FileType type{ FileType::unknown };
        std::uint64_t size{ 0 };
    };

    // stat: what the path leads to, through links; no result when the
    // system tells nothing (missing, or out of reach).
    [[nodiscard]] std::optional<FileInfo> FileStatus(const Path& path);

    [[nodiscard]] inline bool Exists(const Path& path) { return FileStatus(path).has_value(); }
    [[nodiscard]] inline bool IsFile(const Path& path)
    {
        const auto info = FileStatus(path);
        return info && info->type == FileType::file;
    }
    [[nodiscard]] inline bool IsFolder(const Path& path)
    {
        const auto info = FileStatus(path);
        return info && info->type == FileType::folder;
    }

    struct FolderEntry
    {
        Path name;
        FileType type{ FileType::unknown };  // as the listing tells it; unknown for a link
    };

    // The entries of a folder but "." and "..", in the system's order, up
    // to the first error; none when it cannot be listed.
    [[nodiscard]] std::vector<FolderEntry> ListFolder(const Path& folder);

    // An entry of `folder` is a regular file: from the listing when it
    // tells, else through the link.
    [[nodiscard]] inline bool IsFileEntry(const Path& folder, const FolderEntry& entry)
    {
        return entry.type == FileType::file || (entry.type == FileType::unknown && IsFile(folder / entry.name));
    }

    // Empty when the system cannot tell.
    [[nodiscard]] Path CurrentFolder();
    // 0, or the errno of the failure.
    [[nodiscard]] int ChangeFolder(const Path& folder);

    // `path` made absolute as the system resolves it: on Windows
    // GetFullPathNameW (which also takes "." and ".." out), elsewhere from
    // the current folder. Empty for an empty path or a failure.
    [[nodiscard]] Path Absolute(const Path& path);

    // The folder as the system finds it: absolute, without "." and ".."
    // parts or a separator at its end, links followed (none on Windows);
    // the path itself when it cannot be found.
    [[nodiscard]] Path Resolved(const Path& path);

    // Whether both paths lead to one file or folder. On Windows a path
    // that ends in a separator leads nowhere here (its stat fails on it):
    // give it Resolved().
    [[nodiscard]] bool SameFile(const Path& a, const Path& b);

    // For reading bytes; nullptr when it cannot be opened.
    [[nodiscard]] std::FILE* OpenForReading(const Path& path);

#ifndef _WIN32
    // lstat: the path itself is there, a link (even one to nothing) included.
    [[nodiscard]] bool LinkExists(const Path& path);
    // What a symbolic link holds; none for anything else.
    [[nodiscard]] std::optional<Path> ReadLink(const Path& link);
#endif
}
