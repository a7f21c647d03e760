#pragma once
// What the fuzz targets share: a reader that takes values off the input's
// bytes, a check that aborts (a libFuzzer finding) with a message, the log
// silenced or captured, running a call on a thread with a small stack, and
// the heap that a call takes.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fuzz
{
    // Takes values off the front of the input; past its end every value is 0
    // and every text empty, so any input is a valid one.
    class ByteSource
    {
    public:
        ByteSource(const std::uint8_t* data, std::size_t size) : _data(data), _size(size) {}

        template <class T>
        T take()
        {
            T value{};
            const std::size_t n = std::min(sizeof(T), _size);
            if (n > 0) {
                std::memcpy(&value, _data, n);
            }
            _data += n;
            _size -= n;
            return value;
        }

        bool take_bool() { return (take<std::uint8_t>() & 1) != 0; }

        // Up to `most` bytes, as many as a length byte asks for.
        std::string take_text(std::size_t most)
        {
            const std::size_t wanted = std::min<std::size_t>(take<std::uint8_t>(), most);
            const std::size_t n = std::min(wanted, _size);
            std::string text(reinterpret_cast<const char*>(_data), n);
            _data += n;
            _size -= n;
            return text;
        }

        std::span<const std::uint8_t> rest()
        {
            std::span<const std::uint8_t> all{ _data, _size };
            _data += _size;
            _size = 0;
            return all;
        }

        [[nodiscard]] std::size_t left() const noexcept { return _size; }

    private:
        const std::uint8_t* _data;
        std::size_t _size;
    };

    // A broken expectation: prints what was expected and aborts, which
    // libFuzzer reports as a crash and saves the input for.
    [[noreturn]] void fail(std::string_view what, std::string_view detail = {});

    inline void expect(bool holds, std::string_view what, std::string_view detail = {})
    {
        if (!holds) {
            fail(what, detail);
        }
    }

    // The log library's default logger writes nowhere (the plugin's code
    // logs through it), or into `captured`, one line per record: "level|message".
    void silence_log();
    void capture_log(std::string& captured);

    // Runs `call` on a new thread whose stack holds `bytes`, and waits for
    // it. An exception leaving `call` is rethrown here.
    void run_with_stack(std::size_t bytes, const std::function<void()>& call);

    // The most heap bytes that `call` held at once beyond those held before
    // it, counted through AddressSanitizer's allocation hooks; none in a
    // build without it (the native build's replay), which cannot count.
    [[nodiscard]] std::optional<std::size_t> peak_heap_bytes(const std::function<void()>& call);

    // Printable text for a message: bytes outside ASCII as \xNN.
    [[nodiscard]] std::string printable(std::string_view text);
}
