#pragma once
// A named block of shared memory backed by the paging file, mapped into this
// process for reading and writing. Every module that opens the same name
// sees the same bytes.

#include <cstddef>
#include <cstdint>
#include <string>

namespace REL
{
    class SharedMapping
    {
    public:
        SharedMapping() noexcept = default;
        ~SharedMapping() { release(); }
        SharedMapping(SharedMapping&& other) noexcept;
        SharedMapping& operator=(SharedMapping&& other) noexcept;
        SharedMapping(const SharedMapping&) = delete;
        SharedMapping& operator=(const SharedMapping&) = delete;

        // Maps `size` bytes of an existing block; false when there is none or
        // it cannot be mapped at that size.
        bool open_existing(const std::wstring& name, std::uint64_t size) noexcept;
        // The same, creating the block when there is none.
        bool open_or_create(const std::wstring& name, std::uint64_t size) noexcept;
        // Unmaps the view, then closes the handle.
        void release() noexcept;

        [[nodiscard]] void* view() const noexcept { return _view; }
        // Whether open_or_create made the block, which then holds zeros and
        // nothing another module has put there yet.
        [[nodiscard]] bool created() const noexcept { return _created; }

    private:
        bool open(const std::wstring& name) noexcept;
        bool map(std::uint64_t size) noexcept;

        void* _handle{ nullptr };
        void* _view{ nullptr };
        bool _created{ false };
    };
}
