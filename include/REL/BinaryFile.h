#pragma once
// Sequential reading of a binary file through the standard file functions,
// with numbers assembled in a chosen byte order.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace binfile
{
    // A file name as the system's file functions take it: UTF-16 on Windows.
    // Not std::filesystem::path: its conversions would bring the C++ run-time
    // library's locale code (most of its size) into the DLL.
#ifdef _WIN32
    using native_path = std::wstring;
#else
    using native_path = std::string;
#endif

    class exception : public std::runtime_error
    {
    public:
        using std::runtime_error::runtime_error;
    };

    // The file ended before a read could be satisfied.
    class buffer_exhausted : public exception
    {
    public:
        buffer_exhausted() : exception("buffer has been exhausted") {}
    };

    // The file opened for binary reading through the C library, by its
    // system name; nullptr, with errno set, when it cannot be.
    [[nodiscard]] std::FILE* open_for_reading(const native_path& path);
    // Whether the path names a folder, through links.
    [[nodiscard]] bool is_folder(const native_path& path);
    // Whether the path names a regular file, through links.
    [[nodiscard]] bool is_file(const native_path& path);
    // The first `most` bytes of a file (all of a shorter one); none for a
    // file that cannot be opened or read, and so for a folder, unless `most`
    // is 0 on a system that opens a folder as a file (not Windows).
    [[nodiscard]] std::optional<std::string> read_start(const native_path& path, std::size_t most);

    class file_reader
    {
    public:
        explicit file_reader(std::endian order = std::endian::little) noexcept : _order(order) {}
        ~file_reader() { close(); }
        file_reader(const file_reader&) = delete;
        file_reader& operator=(const file_reader&) = delete;

        // Raises a system error when the path cannot be queried, is neither
        // missing nor a regular file, or cannot be opened.
        void open(const native_path& path);
        void close() noexcept;

        // Exactly `count` bytes, or buffer_exhausted.
        void read(void* buffer, std::size_t count);
        // Moves the position relative to the current one.
        void skip(std::int64_t count) noexcept;
        // Everything from the current position to the end of the file.
        [[nodiscard]] std::vector<std::byte> read_rest();
        // The file's size when it was opened; 0 when it could not be told.
        [[nodiscard]] std::uintmax_t size() const noexcept { return _sizeHint; }

        template <class T>
            requires std::is_integral_v<T>
        [[nodiscard]] T read()
        {
            unsigned char bytes[sizeof(T)];
            read(bytes, sizeof(T));
            std::make_unsigned_t<T> value = 0;
            for (std::size_t i = 0; i < sizeof(T); ++i) {
                const std::size_t index = _order == std::endian::little ? sizeof(T) - 1 - i : i;
                value = static_cast<std::make_unsigned_t<T>>(value << 8 | bytes[index]);
            }
            return static_cast<T>(value);
        }

    private:
        std::FILE* _file{ nullptr };
        std::endian _order;
        std::uintmax_t _sizeHint{ 0 };
    };
}
