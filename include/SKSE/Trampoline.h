#pragma once
// A block of executable memory within 32-bit reach of the game's code. A
// 5-byte call or jump in the game reaches only 2 GiB either way; pointed at
// a stub in this block, it reaches any address, and generated code can be
// placed here for the game to jump into.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "FatalError.h"
#include "REL/CodeWrite.h"

namespace Xbyak
{
    class CodeGenerator;
}

namespace SKSE
{
    namespace details
    {
        // The addresses [begin, end) of a piece of code that must reach a
        // block with 32-bit displacements; begin == end for a single point.
        struct AddressSpan
        {
            std::uintptr_t begin;
            std::uintptr_t end;
        };

        // The addresses a block must lie between, [lower, upper), so that
        // every byte of it is within 2 GiB of every byte of `span`, as
        // multiples of the allocation granularity.
        struct ReachWindow
        {
            std::uintptr_t lower;
            std::uintptr_t upper;
        };
        [[nodiscard]] ReachWindow reach_window(AddressSpan span, std::uintptr_t granularity) noexcept;
    }

    class Trampoline
    {
    public:
        // Gives a block back: its address and its capacity.
        using Deallocator = std::function<void(void* block, std::size_t capacity)>;

        explicit Trampoline(std::string name) : _name(std::move(name)) {}
        ~Trampoline() { release_block(); }
        Trampoline(const Trampoline&) = delete;
        Trampoline& operator=(const Trampoline&) = delete;

        // Allocates `size` bytes of its own, as near as it can to `anchor`
        // and wholly within 2 GiB of it (with no anchor: of every byte of the
        // game's executable code), and adopts them.
        void create(std::size_t size, std::uintptr_t anchor = 0)
        {
            if (size == 0) {
                report_fatal_error("cannot create a trampoline with a zero size");
            }
            const details::AddressSpan reach = anchor == 0 ? game_code() : details::AddressSpan{ anchor, anchor };
            void* block = do_create(size, reach);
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
        // The stub is in place before the branch that leads to it. The result
        // tells whether Windows let the branch be written.
        [[nodiscard]] REL::CodeWriteResult write_5branch(std::uintptr_t source, std::uintptr_t destination,
                                                         std::uint8_t opcode)
        {
            const std::array<std::uint8_t, 5> branch = make_5branch(source, destination, opcode);
            return REL::write_code(source, branch.data(), branch.size());
        }

        // What write_5branch does but the write at `source`: records and
        // writes the stub, and gives the five bytes that, placed at `source`,
        // branch to it. For a caller that writes them with the rest of its
        // patch site, in one go.
        [[nodiscard]] std::array<std::uint8_t, 5> make_5branch(std::uintptr_t source, std::uintptr_t destination,
                                                               std::uint8_t opcode)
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
            write_stub(stub, destination);
            return branch_bytes(opcode, static_cast<std::int32_t>(displacement));
        }

        // "<name> => <used>B / <capacity>B (<percent>%)" at debug level.
        void log_stats() const;

        [[nodiscard]] const std::string& name() const noexcept { return _name; }
        [[nodiscard]] std::byte* block() const noexcept { return _block; }
        [[nodiscard]] std::size_t capacity() const noexcept { return _capacity; }
        [[nodiscard]] std::size_t used() const noexcept { return _used; }
        [[nodiscard]] std::size_t stub_count() const noexcept { return _stubs.size(); }

    private:
        static void* do_create(std::size_t size, details::AddressSpan reach);
        // The game's executable code.
        static details::AddressSpan game_code();
        static Deallocator release_with_virtual_free();

        // The stub already jumping to `destination`, or null.
        [[nodiscard]] std::byte* recorded_stub(std::uintptr_t destination) const;
        // Hands out room for a new stub and records it for `destination`.
        std::byte* carve_stub(std::uintptr_t destination);

        static std::array<std::uint8_t, 5> branch_bytes(std::uint8_t opcode, std::int32_t displacement) noexcept;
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
}
