#pragma once
// A block of executable memory within 32-bit reach of the game's code. A
// 5-byte call or jump in the game reaches only 2 GiB either way; pointed at
// a stub in this block, it reaches any address, and generated code can be
// placed here for the game to jump into.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "FatalError.h"

namespace Xbyak
{
    class CodeGenerator;
}

namespace SKSE
{
    class Trampoline
    {
    public:
        // Gives a block back: its address and its capacity.
        using Deallocator = std::function<void(void* block, std::size_t capacity)>;

        explicit Trampoline(std::string name) : _name(std::move(name)) {}
        ~Trampoline() { release_block(); }
        Trampoline(const Trampoline&) = delete;
        Trampoline& operator=(const Trampoline&) = delete;

        // Allocates `size` bytes of its own within 2 GiB of `anchor` (with no
        // anchor: the end of the game's executable code) and adopts them.
        void create(std::size_t size, std::uintptr_t anchor = 0)
        {
            if (size == 0) {
                report_fatal_error("cannot create a trampoline with a zero size");
            }
            if (anchor == 0) {
                anchor = default_anchor();
            }
            void* block = do_create(size, anchor);
            if (block == nullptr) {
                report_fatal_error("failed to create trampoline");
            }
            set_block(block, size, release_with_virtual_free());
        }

        // Adopts `block` (filled with breakpoints) after giving back the
        // current one. An empty deallocator leaves the block to its owner.
        void set_block(void* block, std::size_t size, Deallocator deallocator = {});
        void release_block() noexcept;

        // `count` bytes of room, right after what was handed out before.
        std::byte* do_allocate(std::size_t count)
        {
            if (count > _capacity - _used) {
                report_fatal_error("Failed to handle allocation request");
            }
            std::byte* room = _block + _used;
            _used += count;
            return room;
        }

        // Copies a finished generator's code into the block.
        std::byte* allocate_code(const Xbyak::CodeGenerator& generator);

        // Writes a 5-byte call (0xE8) or jump (0xE9) at `source` that goes to
        // `destination` through a stub in the block; destinations share stubs.
        void write_5branch(std::uintptr_t source, std::uintptr_t destination, std::uint8_t opcode)
        {
            std::byte* stub = recorded_stub(destination);
            if (stub == nullptr) {
                if (_capacity - _used < StubSize) {
                    report_fatal_error("Failed to handle allocation request");
                }
                stub = carve_stub(destination);
            }
            const std::int64_t displacement =
                static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(stub) - (source + 5));
            if (displacement < std::numeric_limits<std::int32_t>::min() ||
                displacement > std::numeric_limits<std::int32_t>::max()) {
                report_fatal_error("displacement is out of range");
            }
            write_branch(source, static_cast<std::int32_t>(displacement), opcode);
            write_stub(stub, destination);
        }

        // "<name> => <used>B / <capacity>B (<percent>%)" at debug level.
        void log_stats() const;

        [[nodiscard]] const std::string& name() const noexcept { return _name; }
        [[nodiscard]] std::byte* block() const noexcept { return _block; }
        [[nodiscard]] std::size_t capacity() const noexcept { return _capacity; }
        [[nodiscard]] std::size_t used() const noexcept { return _used; }
        [[nodiscard]] std::size_t stub_count() const noexcept { return _stubs.size(); }

    private:
        static void* do_create(std::size_t size, std::uintptr_t anchor);
        static std::uintptr_t default_anchor();
        static Deallocator release_with_virtual_free();

        // The stub already jumping to `destination`, or null.
        [[nodiscard]] std::byte* recorded_stub(std::uintptr_t destination) const;
        // Hands out room for a new stub and records it for `destination`.
        std::byte* carve_stub(std::uintptr_t destination);

        static void write_branch(std::uintptr_t source, std::int32_t displacement, std::uint8_t opcode) noexcept;
        static void write_stub(std::byte* stub, std::uintptr_t destination) noexcept;

        static constexpr std::size_t StubSize = 14;

        std::map<std::uintptr_t, std::byte*> _stubs;
        std::string _name;
        Deallocator _deallocator;
        std::byte* _block{ nullptr };
        std::size_t _capacity{ 0 };
        std::size_t _used{ 0 };
    };

    // The process-wide "Default Trampoline", created on first use.
    [[nodiscard]] Trampoline& DefaultTrampoline();

    // Gives the default trampoline a block of `size` bytes: from the host's
    // branch pool when it offers one and `tryHostPool` is set, otherwise of
    // its own near the game's code.
    void ReserveTrampoline(std::size_t size, bool tryHostPool);

    namespace details
    {
        // The addresses a block must lie between to stay within 2 GiB of
        // `anchor`, as multiples of the allocation granularity.
        struct ReachWindow
        {
            std::uintptr_t lower;
            std::uintptr_t upper;
        };
        [[nodiscard]] ReachWindow reach_window(std::uintptr_t anchor, std::uintptr_t granularity) noexcept;
    }
}
