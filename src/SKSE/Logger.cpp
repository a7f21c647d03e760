/*
 * Routes the plugin's log calls to the default logger of spdlog, which acts as the shared state
 * here. One of the use_ functions installs a new default logger, writing to a file or to a
 * callback, and the other functions look up whichever is current on each call. A new logger starts
 * at level info, so set_level has to come after the choice of logger.
 */
#include "SKSE/Logger.h"

#include <memory>
#include <mutex>
#include <utility>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include "SKSE/LogSetup.h"

namespace SKSE
{
    namespace log::details
    {
        namespace
        {
            // SKSE::log::level follows the log library's numbering.
            spdlog::level::level_enum library_level(level lvl) noexcept
            {
                // A plain cast, so the two enumerations must keep equal values.
                return static_cast<spdlog::level::level_enum>(lvl);
            }

            // The base class holds its mutex while sink_it_ runs, so calls to one sink's callback
            // never overlap. The callback must not log to the same sink, as this mutex cannot be
            // locked twice by one thread.
            class CallbackSink final : public spdlog::sinks::base_sink<std::mutex>
            {
            public:
                explicit CallbackSink(message_callback callback) : _callback(std::move(callback)) {}

            protected:
                // Qualified: in a sink, `level` names the sink's own threshold.
                void sink_it_(const spdlog::details::log_msg& message) override
                {
                    // The payload is the bare message without the line pattern, and the view is
                    // valid only during the callback.
                    const std::string_view text{ message.payload.data(), message.payload.size() };
                    _callback(static_cast<SKSE::log::level>(message.level), text);
                }
                // Nothing is buffered here: each message has already gone to the callback.
                void flush_() override {}

            private:
                message_callback _callback;
            };

            std::shared_ptr<spdlog::logger> info_logger(spdlog::sink_ptr sink)
            {
                auto logger = std::make_shared<spdlog::logger>("global log", std::move(sink));
                logger->set_level(spdlog::level::info);
                return logger;
            }
        }

        bool enabled(level lvl) noexcept
        {
            return spdlog::default_logger_raw()->should_log(library_level(lvl));
        }

        // The message goes in as finished text, so braces in it are not taken as format fields.
        void write(level lvl, const SourceLocation& location, std::string_view message)
        {
            // The column is dropped: the line pattern has no use for it.
            const spdlog::source_loc where{ location.file, static_cast<int>(location.line), location.function };
            spdlog::default_logger_raw()->log(where, library_level(lvl), message);
        }

        void use_file_logger(const file_name& file)
        {
            // `true` empties an existing file. If the file cannot be opened, the sink's
            // constructor throws and the previous default logger stays in place.
            auto logger = info_logger(std::make_shared<spdlog::sinks::basic_file_sink_mt>(file, true));
            // Messages at info and above reach the file at once; lower ones, once enabled, may
            // wait in the buffer.
            logger->flush_on(spdlog::level::info);
            spdlog::set_default_logger(std::move(logger));
        }

        void use_message_logger(message_callback callback)
        {
            spdlog::set_default_logger(info_logger(std::make_shared<CallbackSink>(std::move(callback))));
        }

        void add_message_sink(message_callback callback)
        {
            // Joins the sinks already present, and the logger's level still filters what it gets.
            // The sink list has no lock of its own, so add sinks before other threads log.
            spdlog::default_logger_raw()->sinks().push_back(std::make_shared<CallbackSink>(std::move(callback)));
        }

        void set_level(level lvl) { spdlog::default_logger_raw()->set_level(library_level(lvl)); }

        void flush() { spdlog::default_logger_raw()->flush(); }

        // Affects file output but not callbacks, which receive the unformatted payload.
        void set_pattern(const std::string& pattern) { spdlog::set_pattern(pattern, spdlog::pattern_time_type::local); }

        std::string_view level_name(level lvl) noexcept
        {
            const auto name = spdlog::level::to_string_view(library_level(lvl));
            return { name.data(), name.size() };
        }
    }
}
