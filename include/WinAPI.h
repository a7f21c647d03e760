#pragma once
// One-line wrappers over the Windows calls the plugin makes. They take the
// same arguments and give the same results as the calls they wrap (Windows
// BOOLs become bool), so that the code above them needs no Windows header.

#include <cstddef>
#include <cstdint>

namespace WinAPI
{
    using HANDLE = void*;
    using HMODULE = void*;
    using DWORD = std::uint32_t;

    inline constexpr DWORD MaxPath = 260;

    // What CreateFileMappingW leaves for GetLastError when it opened a
    // mapping of that name instead of creating one.
    inline constexpr DWORD ErrorAlreadyExists = 183;

    inline constexpr std::uint32_t CodePageUTF8 = 65001;
    // Fail on input that is not valid UTF-8 (or UTF-16) instead of putting
    // U+FFFD in its place.
    inline constexpr DWORD MbErrInvalidChars = 0x08;
    inline constexpr DWORD WcErrInvalidChars = 0x80;

    inline constexpr DWORD MemCommit = 0x1000;
    inline constexpr DWORD MemReserve = 0x2000;
    inline constexpr DWORD MemRelease = 0x8000;
    inline constexpr DWORD MemFree = 0x10000;

    inline constexpr DWORD PageReadOnly = 0x02;
    inline constexpr DWORD PageReadWrite = 0x04;
    inline constexpr DWORD PageExecuteRead = 0x20;
    inline constexpr DWORD PageExecuteReadWrite = 0x40;

    inline constexpr DWORD FileMapRead = 0x0004;
    inline constexpr DWORD FileMapWrite = 0x0002;
    inline constexpr DWORD FileMapAllAccess = 0x000F001F;

    // The 48-byte region record VirtualQuery fills, field for field.
    struct MemoryBasicInformation
    {
        void* BaseAddress;
        void* AllocationBase;
        DWORD AllocationProtect;
        std::uint16_t PartitionId;
        std::size_t RegionSize;
        DWORD State;
        DWORD Protect;
        DWORD Type;
    };
    static_assert(sizeof(MemoryBasicInformation) == 48);

    // The image this code is linked into: the plugin's own DLL, not the game.
    [[nodiscard]] HMODULE GetCurrentModule() noexcept;

    [[nodiscard]] HANDLE GetCurrentProcess() noexcept;
    bool TerminateProcess(HANDLE process, std::uint32_t exitCode) noexcept;
    [[nodiscard]] DWORD GetLastError() noexcept;

    DWORD GetEnvironmentVariableW(const wchar_t* name, wchar_t* buffer, DWORD size) noexcept;
    [[nodiscard]] HMODULE GetModuleHandleW(const wchar_t* moduleName) noexcept;
    DWORD GetModuleFileNameW(HMODULE module, wchar_t* filename, DWORD size) noexcept;

    DWORD GetFileVersionInfoSizeW(const wchar_t* filename, DWORD* handle) noexcept;
    bool GetFileVersionInfoW(const wchar_t* filename, DWORD handle, DWORD size, void* data) noexcept;
    bool VerQueryValueW(const void* block, const wchar_t* subBlock, void** buffer, std::uint32_t* length) noexcept;

    int MultiByteToWideChar(std::uint32_t codePage, DWORD flags, const char* text, int textLength,
                            wchar_t* wide, int wideLength) noexcept;
    int WideCharToMultiByte(std::uint32_t codePage, DWORD flags, const wchar_t* wide, int wideLength,
                            char* text, int textLength, const char* defaultChar, bool* usedDefault) noexcept;

    int MessageBoxW(void* owner, const wchar_t* text, const wchar_t* caption, std::uint32_t type) noexcept;

    HANDLE OpenFileMappingW(DWORD desiredAccess, bool inheritHandle, const wchar_t* name) noexcept;
    // Backed by the paging file, no security attributes.
    HANDLE CreateFileMappingW(DWORD protect, DWORD maximumSizeHigh, DWORD maximumSizeLow,
                              const wchar_t* name) noexcept;
    void* MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD offsetHigh, DWORD offsetLow,
                        std::size_t bytes) noexcept;
    bool UnmapViewOfFile(const void* view) noexcept;
    bool CloseHandle(HANDLE handle) noexcept;

    // GetSystemInfo, for the one field the plugin reads.
    [[nodiscard]] DWORD GetAllocationGranularity() noexcept;
    std::size_t VirtualQuery(const void* address, MemoryBasicInformation* info, std::size_t length) noexcept;
    void* VirtualAlloc(void* address, std::size_t size, DWORD allocationType, DWORD protect) noexcept;
    bool VirtualFree(void* address, std::size_t size, DWORD freeType) noexcept;
    bool VirtualProtect(void* address, std::size_t size, DWORD newProtect, DWORD* oldProtect) noexcept;
    bool FlushInstructionCache(HANDLE process, const void* address, std::size_t size) noexcept;

    // SHGetKnownFolderPath(FOLDERID_Documents, flags, no token, path). The
    // result is a Windows HRESULT; the path is freed with CoTaskMemFree.
    long SHGetKnownFolderPathDocuments(DWORD flags, wchar_t** path) noexcept;
    // The same for FOLDERID_LocalAppData, where the game keeps its load order.
    long SHGetKnownFolderPathLocalAppData(DWORD flags, wchar_t** path) noexcept;
    void CoTaskMemFree(void* memory) noexcept;

    // For brindlewick-check, a console program: how many processes share its
    // console (1 when Windows opened the console for it alone, as it does for
    // a double-click), and the code page its output is shown in.
    DWORD GetConsoleProcessList(DWORD* processes, DWORD count) noexcept;
    bool SetConsoleOutputCP(std::uint32_t codePage) noexcept;
}
