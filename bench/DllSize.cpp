// The size of the files a player downloads, beside the speed figures that
// their leaner build must not lose.

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "Bench.h"

namespace
{
    struct Shipped
    {
        const char* name;
        std::filesystem::path file;
        std::uintmax_t target;  // bytes
    };

    // The DLL's aim is 600 KB of 1024 bytes; the checker's is 1.2 MB of a
    // million bytes.
    const Shipped Files[] = {
        { "Brindlewick.dll", "../Brindlewick.dll", 600 * 1024 },
        { "brindlewick-check.exe", "../brindlewick-check.exe", 1200 * 1000 },
    };

    void Measure()
    {
        std::printf("size of the shipped files (release, stripped)\n");
        for (const auto& [name, file, target] : Files) {
            std::error_code ec;
            const auto bytes = std::filesystem::file_size(file, ec);
            if (ec) {
                std::printf("  %-22s skipped: %s is missing\n", name, file.string().c_str());
                continue;
            }
            std::printf("  %-22s %9ju bytes, %6.1f KB (target <= %ju bytes)%s\n", name, bytes,
                        static_cast<double>(bytes) / 1024.0, target, bytes <= target ? "" : "  MISSED");
        }
    }

    const bool registered = bench::add_subject("size of the plugin", Measure);
}
