#include "system/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>

#include <dirent.h>
#include <direct.h>
#include <sys/stat.h>
#include <windows.h>

// The same calls as the file functions of GCC 12's C++ library make on
// Windows: the C library's _wstat64 (GetFileAttributesExW would answer
// otherwise for devices such as NUL), its _wopendir over FindFirstFileW,
// _wgetcwd and _wchdir.
namespace Checker
{
    namespace
    {
        FileType TypeOf(unsigned short mode)
        {
            return (mode & S_IFMT) == S_IFREG ? FileType::file : (mode & S_IFMT) == S_IFDIR ? FileType::folder : FileType::other;
        }

        struct Handle
        {
            explicit Handle(const Path& path) :
                handle(::CreateFileW(path.native().c_str(), 0, FILE_SHARE_DELETE | FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr))
            {}
            ~Handle()
            {
                if (handle != INVALID_HANDLE_VALUE) {
                    ::CloseHandle(handle);
                }
            }
            Handle(const Handle&) = delete;
            Handle& operator=(const Handle&) = delete;

            bool read(BY_HANDLE_FILE_INFORMATION& info) const
            {
                return handle != INVALID_HANDLE_VALUE && ::GetFileInformationByHandle(handle, &info) != 0;
            }

            HANDLE handle;
        };
    }

    // _wstat64 fails on a path that ends in a separator: the library asked
    // it about the path without that separator.
    std::optional<FileInfo> FileStatus(const Path& path)
    {
        const Path asked = path.hasRelativePart() && !path.hasFilename() ? path.parent() : path;
        struct _stat64 status{};
        if (::_wstat64(asked.native().c_str(), &status) != 0) {
            return std::nullopt;
        }
        return FileInfo{ TypeOf(status.st_mode), static_cast<std::uint64_t>(status.st_size) };
    }

    // Its entries tell no type: each is asked with _wstat64.
    std::vector<FolderEntry> ListFolder(const Path& folder)
    {
        std::vector<FolderEntry> entries;
        const std::unique_ptr<_WDIR, int (*)(_WDIR*)> listing{ ::_wopendir(folder.native().c_str()), ::_wclosedir };
        if (!listing) {
            return entries;
        }
        while (const _wdirent* entry = ::_wreaddir(listing.get())) {
            const std::wstring name = entry->d_name;
            if (name != L"." && name != L"..") {
                entries.push_back({ Path::FromNative(name), FileType::unknown });
            }
        }
        return entries;
    }

    Path CurrentFolder()
    {
        const std::unique_ptr<wchar_t, decltype(&std::free)> folder{ ::_wgetcwd(nullptr, 0), std::free };
        return folder ? Path::FromNative(folder.get()) : Path{};
    }

    int ChangeFolder(const Path& folder)
    {
        return ::_wchdir(folder.native().c_str()) == 0 ? 0 : errno;
    }

    Path Absolute(const Path& path)
    {
        if (path.empty() || path.isAbsolute()) {
            return path;
        }
        std::wstring native = path.native();
        // GetFullPathNameW reads "\\\x" as a server's name: of three or more
        // separators at the start of a path, the library kept the last.
        if (path.hasRootFolder()) {
            native.erase(0, std::min(native.size(), native.find_first_not_of(L"/\\")) - 1);
        }
        std::wstring full(MAX_PATH, L'\0');
        for (;;) {
            const DWORD size = ::GetFullPathNameW(native.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
            if (size == 0) {
                return {};
            }
            if (size < full.size()) {
                full.resize(size);
                return Path::FromNative(full);
            }
            // Too small: the size asked for counts the terminating zero.
            full.resize(size);
        }
    }

    // The library found no links on Windows: its canonical form of a folder
    // that is there is the absolute path in its normal form.
    Path Resolved(const Path& path)
    {
        if (!Exists(path)) {
            return path;
        }
        const Path normal = Absolute(path).normal();
        return normal.hasFilename() || !normal.hasRelativePart() ? normal : normal.parent();
    }

    // Windows' stat tells no file number: the two files' handles do.
    bool SameFile(const Path& a, const Path& b)
    {
        struct _stat64 first{};
        struct _stat64 second{};
        if (::_wstat64(a.native().c_str(), &first) != 0 || ::_wstat64(b.native().c_str(), &second) != 0 ||
            TypeOf(first.st_mode) == FileType::other || TypeOf(second.st_mode) == FileType::other ||
            first.st_mode != second.st_mode || first.st_dev != second.st_dev) {
            return false;
        }
        BY_HANDLE_FILE_INFORMATION one{};
        BY_HANDLE_FILE_INFORMATION other{};
        return Handle{ a }.read(one) && Handle{ b }.read(other) && one.dwVolumeSerialNumber == other.dwVolumeSerialNumber &&
               one.nFileIndexHigh == other.nFileIndexHigh && one.nFileIndexLow == other.nFileIndexLow;
    }

    std::FILE* OpenForReading(const Path& path)
    {
        return ::_wfopen(path.native().c_str(), L"rb");
    }
}
