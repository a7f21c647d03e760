#include "REL/Module.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include <fmt/format.h>

#include "FatalError.h"
#include "TextConversion.h"
#include "WinAPI.h"

namespace REL
{
    namespace
    {
        constexpr std::wstring_view DefaultFileName = L"SkyrimSE.exe";

        struct SegmentRule
        {
            std::string_view name;
            std::uint32_t requiredFlags;
        };

        // In SegmentKind order: a section takes the first rule it satisfies.
        constexpr SegmentRule SegmentRules[] = {
            { ".text", 0x20000000 },  // IMAGE_SCN_MEM_EXECUTE
            { ".idata", 0 },
            { ".rdata", 0 },
            { ".data", 0 },
            { ".pdata", 0 },
            { ".tls", 0 },
            { ".text", 0x80000000 },  // IMAGE_SCN_MEM_WRITE
            { ".gfids", 0 },
        };
        static_assert(std::size(SegmentRules) == static_cast<std::size_t>(SegmentKind::total));

        constexpr std::size_t SectionHeaderSize = 40;
        constexpr std::size_t ExaminedSections = 8;

        template <class T>
        T read_at(const unsigned char* bytes, std::size_t offset)
        {
            T value;
            std::memcpy(&value, bytes + offset, sizeof(T));
            return value;
        }

        bool is_space(wchar_t c)
        {
            return c == L' ' || (c >= L'\t' && c <= L'\r');
        }

        // One piece read as a base-10 string-to-integer conversion reads it.
        std::optional<std::int32_t> parse_piece(std::wstring_view piece)
        {
            std::size_t i = 0;
            while (i < piece.size() && is_space(piece[i])) {
                ++i;
            }
            bool negative = false;
            if (i < piece.size() && (piece[i] == L'+' || piece[i] == L'-')) {
                negative = piece[i] == L'-';
                ++i;
            }
            const std::size_t firstDigit = i;
            std::int64_t magnitude = 0;
            for (; i < piece.size() && piece[i] >= L'0' && piece[i] <= L'9'; ++i) {
                magnitude = magnitude * 10 + (piece[i] - L'0');
                if (magnitude > std::int64_t{ std::numeric_limits<std::int32_t>::max() } + 1) {
                    return std::nullopt;
                }
            }
            if (i == firstDigit) {
                return std::nullopt;
            }
            const std::int64_t value = negative ? -magnitude : magnitude;
            if (value > std::numeric_limits<std::int32_t>::max()) {
                return std::nullopt;
            }
            return static_cast<std::int32_t>(value);
        }

        std::wstring runtime_file_name()
        {
            const wchar_t* variable = L"SKSE_RUNTIME";
            const WinAPI::DWORD needed = WinAPI::GetEnvironmentVariableW(variable, nullptr, 0);
            if (needed == 0) {
                return std::wstring{ DefaultFileName };
            }
            std::wstring value(needed, L'\0');
            const WinAPI::DWORD read = WinAPI::GetEnvironmentVariableW(variable, value.data(), needed);
            // 0 is an empty value; any other length means it changed in between.
            if (read == 0 || read != needed - 1) {
                return std::wstring{ DefaultFileName };
            }
            value.resize(read);
            return value;
        }

        std::optional<GameVersion> read_product_version(const std::wstring& fileName)
        {
            WinAPI::DWORD ignored = 0;
            const WinAPI::DWORD size = WinAPI::GetFileVersionInfoSizeW(fileName.c_str(), &ignored);
            if (size == 0) {
                return std::nullopt;
            }
            std::vector<std::byte> info(size);
            if (!WinAPI::GetFileVersionInfoW(fileName.c_str(), 0, size, info.data())) {
                return std::nullopt;
            }
            void* value = nullptr;
            std::uint32_t length = 0;
            if (!WinAPI::VerQueryValueW(info.data(), L"\\StringFileInfo\\040904B0\\ProductVersion", &value, &length) ||
                value == nullptr) {
                return std::nullopt;
            }
            return details::parse_product_version({ static_cast<const wchar_t*>(value), length });
        }

        std::string message_name(const std::wstring& fileName)
        {
            return utf16_to_utf8(fileName).value_or("<unicode conversion error>");
        }
    }

    namespace details
    {
        std::optional<GameVersion> parse_product_version(std::wstring_view text)
        {
            std::uint16_t parts[4]{};
            std::size_t start = 0;
            for (std::size_t index = 0; index < 4 && start < text.size(); ++index) {
                const std::size_t dot = std::min(text.find(L'.', start), text.size());
                const auto number = parse_piece(text.substr(start, dot - start));
                if (!number) {
                    return std::nullopt;
                }
                parts[index] = static_cast<std::uint16_t>(static_cast<std::uint32_t>(*number));
                start = dot + 1;
            }
            return GameVersion{ parts[0], parts[1], parts[2], parts[3] };
        }

        ImageSegments record_segments(const void* image)
        {
            const auto* bytes = static_cast<const unsigned char*>(image);
            const auto base = reinterpret_cast<std::uintptr_t>(image);
            // e_lfanew of the DOS header, then the file header inside the NT headers.
            const auto* nt = bytes + read_at<std::int32_t>(bytes, 0x3C);
            const auto sectionCount = read_at<std::uint16_t>(nt, 6);
            const auto optionalHeaderSize = read_at<std::uint16_t>(nt, 0x14);
            const auto* sections = nt + 0x18 + optionalHeaderSize;

            ImageSegments segments{};
            for (std::size_t i = 0; i < std::min<std::size_t>(sectionCount, ExaminedSections); ++i) {
                const auto* header = sections + i * SectionHeaderSize;
                const auto virtualSize = read_at<std::uint32_t>(header, 8);
                const auto virtualAddress = read_at<std::uint32_t>(header, 12);
                const auto characteristics = read_at<std::uint32_t>(header, 36);
                for (std::size_t kind = 0; kind < std::size(SegmentRules); ++kind) {
                    const auto& rule = SegmentRules[kind];
                    if (std::memcmp(header, rule.name.data(), rule.name.size()) == 0 &&
                        (characteristics & rule.requiredFlags) == rule.requiredFlags) {
                        segments[kind] = { base, base + virtualAddress, virtualSize };
                        break;
                    }
                }
            }
            return segments;
        }
    }

    const GameModule& GameModule::get()
    {
        static const GameModule instance;
        return instance;
    }

    GameModule::GameModule() :
        _filename(runtime_file_name())
    {
        load();
    }

    void GameModule::load()
    {
        void* handle = WinAPI::GetModuleHandleW(_filename.c_str());
        if (handle == nullptr) {
            report_fatal_error(fmt::format(
                "Failed to obtain module handle for: \"{0}\".\n"
                "You have likely renamed the executable to something unexpected. "
                "Renaming the executable back to \"{0}\" may resolve the issue.",
                message_name(_filename)));
        }
        _base = reinterpret_cast<std::uintptr_t>(handle);
        load_version();
        _segments = details::record_segments(handle);
    }

    void GameModule::load_version()
    {
        const auto version = read_product_version(_filename);
        if (!version) {
            report_fatal_error(fmt::format(
                "Failed to obtain file version info for: {}\n"
                "Please contact the author of this script extender plugin for further assistance.",
                message_name(_filename)));
        }
        _version = *version;
    }
}
