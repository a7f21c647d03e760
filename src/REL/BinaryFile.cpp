#include "REL/BinaryFile.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <system_error>

#include <sys/stat.h>

namespace binfile
{
    namespace
    {
        // What the file system says of the path: nothing when it cannot say
        // (a missing file, most often; opening it then tells why).
        struct file_status
        {
            bool regular{ false };
            bool folder{ false };
            std::uint64_t size{ 0 };
        };

        std::optional<file_status> query(const native_path& path)
        {
#ifdef _WIN32
            struct _stat64 status{};
            if (::_wstat64(path.c_str(), &status) != 0) {
                return std::nullopt;
            }
#else
            struct stat status{};
            if (::stat(path.c_str(), &status) != 0) {
                return std::nullopt;
            }
#endif
            return file_status{ (status.st_mode & S_IFMT) == S_IFREG, (status.st_mode & S_IFMT) == S_IFDIR,
                                static_cast<std::uint64_t>(status.st_size) };
        }
    }

    std::FILE* open_for_reading(const native_path& path)
    {
#ifdef _WIN32
        return ::_wfopen(path.c_str(), L"rb");
#else
        return std::fopen(path.c_str(), "rb");
#endif
    }

    bool is_file(const native_path& path)
    {
        const auto status = query(path);
        return status && status->regular;
    }

    bool is_folder(const native_path& path)
    {
        const auto status = query(path);
        return status && status->folder;
    }

    std::optional<std::string> read_start(const native_path& path, std::size_t most)
    {
        // No stat first: Windows opens no folder as a file, and reading one
        // opened elsewhere fails. Under Wine each call into the file system
        // costs tens of microseconds at start-up.
        std::FILE* file = open_for_reading(path);
        if (file == nullptr) {
            return std::nullopt;
        }
        std::string bytes;
        char chunk[16 * 1024];
        while (bytes.size() < most) {
            const std::size_t want = std::min(sizeof chunk, most - bytes.size());
            const std::size_t got = std::fread(chunk, 1, want, file);
            bytes.append(chunk, got);
            if (got < want) {
                break;
            }
        }
        // A read error, not the end: a folder opened as a file on some systems.
        const bool failed = std::ferror(file) != 0;
        std::fclose(file);
        return failed ? std::nullopt : std::optional{ std::move(bytes) };
    }

    void file_reader::open(const native_path& path)
    {
        close();
        const auto status = query(path);
        // A folder or a device is refused here, because on some systems fopen accepts a folder and
        // only the reads fail.
        if (status && !status->regular) {
            throw std::system_error(2, std::generic_category(), "file is not a regular file");
        }
        // Cleared so that the error thrown below cannot carry a code left by an earlier call.
        errno = 0;
        _file = open_for_reading(path);
        if (_file == nullptr) {
            throw std::system_error(errno, std::generic_category(), "failed to open file");
        }
        _sizeHint = status ? status->size : 0;
    }

    void file_reader::close() noexcept
    {
        if (_file != nullptr) {
            std::fclose(_file);
            _file = nullptr;
        }
    }

    void file_reader::read(void* buffer, std::size_t count)
    {
        if (_file == nullptr || std::fread(buffer, 1, count, _file) != count) {
            throw buffer_exhausted();
        }
    }

    void file_reader::skip(std::int64_t count) noexcept
    {
        if (_file != nullptr) {
#ifdef _WIN32
            ::_fseeki64(_file, count, SEEK_CUR);
#else
            ::fseeko(_file, count, SEEK_CUR);
#endif
        }
    }

    std::vector<std::byte> file_reader::read_rest()
    {
        std::vector<std::byte> bytes;
        if (_file == nullptr) {
            return bytes;
        }
        // One read of what the file held when opened, then whatever is left.
        std::size_t used = 0;
        // The extra byte lets a single read prove the end: with a hint of 100, fread is asked for
        // 101, gets 100, and the loop stops. A hint of 0 asks for 1 byte, then for 65536 at a
        // time.
        std::size_t want = static_cast<std::size_t>(_sizeHint) + 1;
        for (;;) {
            bytes.resize(used + want);
            const std::size_t got = std::fread(bytes.data() + used, 1, want, _file);
            used += got;
            if (got < want) {
                break;
            }
            want = std::max<std::size_t>(want, 1 << 16);
        }
        bytes.resize(used);
        return bytes;
    }
}
