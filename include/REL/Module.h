#pragma once
// Identity of the game executable loaded in this process: where it is
// loaded, which version it is, and where its sections lie.

#include <cstddef>
#include <cstdint>
#include <string>

#include "REL/ImagePlace.h"
#include "REL/ModuleImage.h"
#include "REL/Version.h"

namespace REL
{
    class GameModule
    {
    public:
        // The process-wide instance, found and read on first use; a game that
        // cannot be identified ends the process through the fatal report.
        [[nodiscard]] static const GameModule& get();

        [[nodiscard]] std::uintptr_t base() const noexcept { return _base; }
        [[nodiscard]] GameVersion version() const noexcept { return _version; }
        [[nodiscard]] ImageSegment segment(SegmentKind kind) const noexcept { return _segments[static_cast<std::size_t>(kind)]; }
        [[nodiscard]] const std::wstring& file_name() const noexcept { return _filename; }
        // Every section of the image, where the places of IDs are checked.
        [[nodiscard]] const ImageLayout& layout() const noexcept { return _layout; }

    private:
        GameModule();
        void load();
        void load_version();

        std::wstring _filename;
        ImageSegments _segments{};
        ImageLayout _layout;
        GameVersion _version;
        std::uintptr_t _base{ 0 };
    };
}
