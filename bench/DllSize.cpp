// The size of the plugin file a player downloads, beside the speed figures
// that its leaner build must not lose.

#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "Bench.h"

namespace
{
    const std::filesystem::path Plugin = "../Brindlewick.dll";

    void Measure()
    {
        std::error_code ec;
        const auto bytes = std::filesystem::file_size(Plugin, ec);
        if (ec) {
            fmt::print("size of the plugin\n  skipped: {} is missing\n", Plugin.string());
            return;
        }
        fmt::print("size of the plugin\n");
        fmt::print("  Brindlewick.dll (release, stripped): {} bytes, {:.2f} MB (target <= 1.2 MB)\n", bytes,
                   static_cast<double>(bytes) / (1024.0 * 1024.0));
    }

    const bool registered = bench::add_subject("size of the plugin", Measure);
}
