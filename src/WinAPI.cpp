#include "WinAPI.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace WinAPI
{
    // VirtualQuery below lets Windows fill this struct through a cast pointer. The check covers
    // the size only; the order of the fields must match too.
    static_assert(sizeof(MemoryBasicInformation) == sizeof(::MEMORY_BASIC_INFORMATION));

    // The linker places __ImageBase at the start of the module this code is linked into, so its
    // address is that module's handle, even in a DLL.
    HMODULE GetCurrentModule() noexcept { return reinterpret_cast<HMODULE>(&__ImageBase); }

    // This is a pseudo handle, which needs no CloseHandle.
    HANDLE GetCurrentProcess() noexcept { return ::GetCurrentProcess(); }

    bool TerminateProcess(HANDLE process, std::uint32_t exitCode) noexcept { return ::TerminateProcess(process, exitCode) != 0; }

    // The value belongs to the calling thread and later calls may replace it, so read it directly
    // after the failure.
    DWORD GetLastError() noexcept { return ::GetLastError(); }

    DWORD GetEnvironmentVariableW(const wchar_t* name, wchar_t* buffer, DWORD size) noexcept { return ::GetEnvironmentVariableW(name, buffer, size); }

    HMODULE GetModuleHandleW(const wchar_t* moduleName) noexcept { return ::GetModuleHandleW(moduleName); }

    DWORD GetModuleFileNameW(HMODULE module, wchar_t* filename, DWORD size) noexcept { return ::GetModuleFileNameW(static_cast<::HMODULE>(module), filename, size); }

    DWORD GetFileVersionInfoSizeW(const wchar_t* filename, DWORD* handle) noexcept { return ::GetFileVersionInfoSizeW(filename, reinterpret_cast<::DWORD*>(handle)); }

    bool GetFileVersionInfoW(const wchar_t* filename, DWORD handle, DWORD size, void* data) noexcept { return ::GetFileVersionInfoW(filename, handle, size, data) != 0; }

    // On success the buffer points into the block, which must therefore outlive it.
    bool VerQueryValueW(const void* block, const wchar_t* subBlock, void** buffer, std::uint32_t* length) noexcept { return ::VerQueryValueW(block, subBlock, buffer, reinterpret_cast<::UINT*>(length)) != 0; }

    int MultiByteToWideChar(std::uint32_t codePage, DWORD flags, const char* text, int textLength, wchar_t* wide, int wideLength) noexcept { return ::MultiByteToWideChar(codePage, flags, text, textLength, wide, wideLength); }

    // Windows writes a four-byte BOOL, which would overrun the caller's bool, so a local takes it
    // first.
    int WideCharToMultiByte(std::uint32_t codePage, DWORD flags, const wchar_t* wide, int wideLength, char* text, int textLength, const char* defaultChar, bool* usedDefault) noexcept
    {
        ::BOOL used = FALSE;
        // For UTF-8 Windows rejects a non-null pointer here, so a null from the caller has to stay
        // null.
        const int result = ::WideCharToMultiByte(codePage, flags, wide, wideLength, text, textLength, defaultChar, usedDefault ? &used : nullptr);
        if (usedDefault) {
            *usedDefault = used != FALSE;
        }
        return result;
    }

    int MessageBoxW(void* owner, const wchar_t* text, const wchar_t* caption, std::uint32_t type) noexcept { return ::MessageBoxW(static_cast<::HWND>(owner), text, caption, type); }

    HANDLE OpenFileMappingW(DWORD desiredAccess, bool inheritHandle, const wchar_t* name) noexcept { return ::OpenFileMappingW(desiredAccess, inheritHandle, name); }

    // INVALID_HANDLE_VALUE asks for memory backed by the paging file instead of a file on disk.
    HANDLE CreateFileMappingW(DWORD protect, DWORD maximumSizeHigh, DWORD maximumSizeLow, const wchar_t* name) noexcept { return ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, protect, maximumSizeHigh, maximumSizeLow, name); }

    void* MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD offsetHigh, DWORD offsetLow, std::size_t bytes) noexcept { return ::MapViewOfFile(mapping, desiredAccess, offsetHigh, offsetLow, bytes); }

    bool UnmapViewOfFile(const void* view) noexcept { return ::UnmapViewOfFile(view) != 0; }

    bool CloseHandle(HANDLE handle) noexcept { return ::CloseHandle(handle) != 0; }

    // File offsets given to MapViewOfFile must be multiples of this value.
    DWORD GetAllocationGranularity() noexcept
    {
        ::SYSTEM_INFO info{};
        ::GetSystemInfo(&info);
        return info.dwAllocationGranularity;
    }

    std::size_t VirtualQuery(const void* address, MemoryBasicInformation* info, std::size_t length) noexcept { return ::VirtualQuery(address, reinterpret_cast<::PMEMORY_BASIC_INFORMATION>(info), length); }

    void* VirtualAlloc(void* address, std::size_t size, DWORD allocationType, DWORD protect) noexcept { return ::VirtualAlloc(address, size, allocationType, protect); }

    bool VirtualFree(void* address, std::size_t size, DWORD freeType) noexcept { return ::VirtualFree(address, size, freeType) != 0; }

    bool VirtualProtect(void* address, std::size_t size, DWORD newProtect, DWORD* oldProtect) noexcept { return ::VirtualProtect(address, size, newProtect, reinterpret_cast<::PDWORD>(oldProtect)) != 0; }

    bool FlushInstructionCache(HANDLE process, const void* address, std::size_t size) noexcept { return ::FlushInstructionCache(process, address, size) != 0; }

    // The null token means the current user. The caller frees the path with CoTaskMemFree.
    long SHGetKnownFolderPathDocuments(DWORD flags, wchar_t** path) noexcept { return ::SHGetKnownFolderPath(FOLDERID_Documents, flags, nullptr, path); }

    long SHGetKnownFolderPathLocalAppData(DWORD flags, wchar_t** path) noexcept { return ::SHGetKnownFolderPath(FOLDERID_LocalAppData, flags, nullptr, path); }

    void CoTaskMemFree(void* memory) noexcept { ::CoTaskMemFree(memory); }

    DWORD GetConsoleProcessList(DWORD* processes, DWORD count) noexcept { return ::GetConsoleProcessList(reinterpret_cast<::DWORD*>(processes), count); }

    bool SetConsoleOutputCP(std::uint32_t codePage) noexcept { return ::SetConsoleOutputCP(codePage) != 0; }
}
