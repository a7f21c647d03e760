#include "REL/BinaryFile.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace binfile
{
    namespace
    {
        std::FILE* open_for_reading(const std::filesystem::path& path)
        {
#ifdef _WIN32
            return ::_wfopen(path.c_str(), L"rb");
#else
            return std::fopen(path.c_str(), "rb");
#endif
        }
    }

    void file_reader::open(const std::filesystem::path& path)
    {
        close();
        std::error_code ec;
        const auto status = std::filesystem::status(path, ec);
        const bool missing = status.type() == std::filesystem::file_type::not_found;
        if (ec && !missing) {
            throw std::filesystem::filesystem_error("status", path, ec);
        }
        if (!missing && status.type() != std::filesystem::file_type::regular) {
            throw std::system_error(2, std::generic_category(), "file is not a regular file");
        }
        errno = 0;
        _file = open_for_reading(path);
        if (_file == nullptr) {
            throw std::system_error(errno, std::generic_category(), "failed to open file");
        }
        _sizeHint = std::filesystem::file_size(path, ec);
        if (ec) {
            _sizeHint = 0;
        }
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
