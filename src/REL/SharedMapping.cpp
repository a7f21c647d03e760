/*
 * Holds a named block of shared memory through two Windows resources, the mapping's handle and a
 * view of it. Both ways of opening first release what the object holds, then get a handle, then
 * map the view through it. Moving empties the source, so that two objects never release the same
 * resource.
 */
#include "REL/SharedMapping.h"

#include <limits>
#include <utility>

#include "WinAPI.h"

namespace REL
{
    SharedMapping::SharedMapping(SharedMapping&& other) noexcept :
        _handle(std::exchange(other._handle, nullptr)),
        _view(std::exchange(other._view, nullptr)),
        _created(std::exchange(other._created, false))
    {}

    SharedMapping& SharedMapping::operator=(SharedMapping&& other) noexcept
    {
        // Without this test, moving an object onto itself would release its mapping and leave it
        // empty.
        if (this != &other) {
            release();
            _handle = std::exchange(other._handle, nullptr);
            _view = std::exchange(other._view, nullptr);
            _created = std::exchange(other._created, false);
        }
        return *this;
    }

    bool SharedMapping::open_existing(const std::wstring& name, std::uint64_t size) noexcept
    {
        release();
        if (!open(name)) {
            return false;
        }
        // Windows refuses a view larger than the mapping, so an existing one that is too small
        // ends here, and the handle just opened is given back.
        if (!map(size)) {
            release();
            return false;
        }
        return true;
    }

    bool SharedMapping::open_or_create(const std::wstring& name, std::uint64_t size) noexcept
    {
        release();
        if (!open(name)) {
            // The size is passed as two 32-bit halves: 0x100000010 becomes 1 and 0x10. If the name
            // exists by now, the call still succeeds, with a handle to the existing mapping at its
            // existing size.
            _handle = WinAPI::CreateFileMappingW(WinAPI::PageReadWrite, static_cast<WinAPI::DWORD>(size >> 32),
                                                 static_cast<WinAPI::DWORD>(size), name.c_str());
            if (_handle == nullptr) {
                return false;
            }
            // Another module may have made it since the open above.
            _created = WinAPI::GetLastError() != WinAPI::ErrorAlreadyExists;
        }
        return map(size);
    }

    // Clearing each field after its call makes a second release do nothing.
    void SharedMapping::release() noexcept
    {
        if (_view != nullptr) {
            WinAPI::UnmapViewOfFile(_view);
            _view = nullptr;
        }
        if (_handle != nullptr) {
            WinAPI::CloseHandle(_handle);
            _handle = nullptr;
        }
        _created = false;
    }

    bool SharedMapping::open(const std::wstring& name) noexcept
    {
        _handle = WinAPI::OpenFileMappingW(WinAPI::FileMapRead | WinAPI::FileMapWrite, false, name.c_str());
        return _handle != nullptr;
    }

    // Needs the handle from open or from creation. Where size_t has 32 bits, the range test stops
    // the cast below from cutting a large size down to a small view.
    bool SharedMapping::map(std::uint64_t size) noexcept
    {
        if (size > std::numeric_limits<std::size_t>::max()) {
            return false;
        }
        _view = WinAPI::MapViewOfFile(_handle, WinAPI::FileMapRead | WinAPI::FileMapWrite, 0, 0,
                                      static_cast<std::size_t>(size));
        return _view != nullptr;
    }
}
