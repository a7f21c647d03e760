#include "SKSE/Logger.h"

#include <spdlog/spdlog.h>

namespace SKSE
{
    namespace log::details
    {
        bool enabled(level lvl) noexcept
        {
            return spdlog::default_logger_raw()->should_log(static_cast<spdlog::level::level_enum>(lvl));
        }

        void write(level lvl, const SourceLocation& location, std::string_view message)
        {
            // The column is dropped: the line pattern has no use for it.
            const spdlog::source_loc where{ location.file, static_cast<int>(location.line), location.function };
            spdlog::default_logger_raw()->log(where, static_cast<spdlog::level::level_enum>(lvl), message);
        }
    }
}
