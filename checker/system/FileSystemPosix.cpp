/*
 * Answers the checker's questions about files with POSIX calls and turns their failures into empty
 * results, apart from ChangeFolder, which hands back errno. Paths go to the system in their native
 * form, and names that come back are wrapped with Path::FromNative. What the system allocates or
 * opens for a call is held by a unique_ptr with the matching release function, so early returns
 * leak nothing.
 */
#include "system/FileSystem.h"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Checker
{
    namespace
    {
        // The two overloads are told apart by the argument's type alone: st_mode is a mode_t,
        // d_type an unsigned char. The constants of one mean nothing to the other, so pass the
        // fields as they are, without a cast.
        FileType TypeOf(mode_t mode)
        {
            return S_ISREG(mode) ? FileType::file : S_ISDIR(mode) ? FileType::folder : FileType::other;
        }

        // A link or an entry of a file system that tells no type: the
        // library then asked stat.
        FileType TypeOf(unsigned char direntType)
        {
            switch (direntType) {
            case DT_REG: return FileType::file;
            case DT_DIR: return FileType::folder;
            case DT_LNK:
            case DT_UNKNOWN: return FileType::unknown;
            default: return FileType::other;
            }
        }
    }

    std::optional<FileInfo> FileStatus(const Path& path)
    {
        struct stat status{};
        // stat follows links, so a link to nothing gives no result here while LinkExists still
        // says true.
        if (::stat(path.native().c_str(), &status) != 0) {
            return std::nullopt;
        }
        return FileInfo{ TypeOf(status.st_mode), static_cast<std::uint64_t>(status.st_size) };
    }

    bool LinkExists(const Path& path)
    {
        struct stat status{};
        return ::lstat(path.native().c_str(), &status) == 0;
    }

    std::vector<FolderEntry> ListFolder(const Path& folder)
    {
        std::vector<FolderEntry> entries;
        // unique_ptr does not call its deleter on null, so closedir is not reached when opendir
        // failed.
        const std::unique_ptr<DIR, int (*)(DIR*)> listing{ ::opendir(folder.native().c_str()), ::closedir };
        if (!listing) {
            return entries;
        }
        // readdir gives null both at the end and on an error, so either ends the listing with the
        // entries found so far. The name is copied because the next call may overwrite the entry.
        while (const dirent* entry = ::readdir(listing.get())) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                entries.push_back({ Path::FromNative(name), TypeOf(entry->d_type) });
            }
        }
        return entries;
    }

    Path CurrentFolder()
    {
        // Given no buffer, getcwd allocates one of the needed size with malloc, hence std::free.
        const std::unique_ptr<char, decltype(&std::free)> folder{ ::getcwd(nullptr, 0), std::free };
        return folder ? Path::FromNative(folder.get()) : Path{};
    }

    int ChangeFolder(const Path& folder)
    {
        return ::chdir(folder.native().c_str()) == 0 ? 0 : errno;
    }

    Path Absolute(const Path& path)
    {
        return path.empty() || path.isAbsolute() ? path : CurrentFolder() / path;
    }

    Path Resolved(const Path& path)
    {
        // realpath needs every part of the path to exist; if one is missing it gives null, and the
        // path goes back unchanged.
        const std::unique_ptr<char, decltype(&std::free)> resolved{ ::realpath(path.native().c_str(), nullptr), std::free };
        return resolved ? Path::FromNative(resolved.get()) : path;
    }

    // A device, a pipe or a socket is never the same file, as the library has it.
    bool SameFile(const Path& a, const Path& b)
    {
        struct stat first{};
        struct stat second{};
        // An inode number is unique only within its file system, so the device must match too.
        // Links are followed and hard links share an inode, so both count as the same file.
        return ::stat(a.native().c_str(), &first) == 0 && ::stat(b.native().c_str(), &second) == 0 &&
               TypeOf(first.st_mode) != FileType::other && TypeOf(second.st_mode) != FileType::other &&
               first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    }

    std::FILE* OpenForReading(const Path& path)
    {
        return std::fopen(path.native().c_str(), "rb");
    }

    std::optional<Path> ReadLink(const Path& link)
    {
        std::string target(256, '\0');
        for (;;) {
            const ssize_t size = ::readlink(link.native().c_str(), target.data(), target.size());
            if (size < 0) {
                return std::nullopt;
            }
            // readlink adds no terminating zero and cuts a long target without an error, so a full
            // buffer may hold only a part. A target of exactly 256 bytes fills the first buffer,
            // is asked for again with 512, and is then cut to 256.
            if (static_cast<std::size_t>(size) < target.size()) {
                target.resize(static_cast<std::size_t>(size));
                return Path::FromNative(target);
            }
            // Cut off: it filled the buffer. Ask again with twice the room.
            target.resize(target.size() * 2);
        }
    }
}
