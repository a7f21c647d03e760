#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>

#include <pthread.h>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

namespace fuzz
{
    namespace
    {
        class StringSink final : public spdlog::sinks::base_sink<std::mutex>
        {
        public:
            explicit StringSink(std::string& out) : _out(out) {}

        protected:
            void sink_it_(const spdlog::details::log_msg& msg) override
            {
                _out += spdlog::level::to_string_view(msg.level).data();
                _out += '|';
                _out.append(msg.payload.data(), msg.payload.size());
                _out += '\n';
            }
            void flush_() override {}

        private:
            std::string& _out;
        };

        void use_logger(std::shared_ptr<spdlog::sinks::sink> sink)
        {
            auto logger = std::make_shared<spdlog::logger>("global log", std::move(sink));
            // As the plugin's log: info and above.
            logger->set_level(spdlog::level::info);
            spdlog::set_default_logger(std::move(logger));
        }

        struct Call
        {
            const std::function<void()>* call;
            std::exception_ptr error;
        };

        void* run_call(void* argument)
        {
            auto* call = static_cast<Call*>(argument);
            try {
                (*call->call)();
            } catch (...) {
                call->error = std::current_exception();
            }
            return nullptr;
        }
    }

    void fail(std::string_view what, std::string_view detail)
    {
        std::fprintf(stderr, "\nEXPECTATION FAILED: %.*s\n", static_cast<int>(what.size()), what.data());
        if (!detail.empty()) {
            const std::string shown = printable(detail);
            std::fprintf(stderr, "  %s\n", shown.c_str());
        }
        std::abort();
    }

    void silence_log()
    {
        use_logger(std::make_shared<spdlog::sinks::null_sink_mt>());
    }

    void capture_log(std::string& captured)
    {
        use_logger(std::make_shared<StringSink>(captured));
    }

    void run_with_stack(std::size_t bytes, const std::function<void()>& call)
    {
        Call running{ &call, nullptr };
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setstacksize(&attributes, bytes);
        pthread_t thread;
        const int started = pthread_create(&thread, &attributes, run_call, &running);
        pthread_attr_destroy(&attributes);
        if (started != 0) {
            fail("could not start a thread");
        }
        pthread_join(thread, nullptr);
        if (running.error) {
            std::rethrow_exception(running.error);
        }
    }

    std::string printable(std::string_view text)
    {
        std::string shown;
        for (const char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte >= 0x20 && byte < 0x7F) {
                shown += c;
            } else {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
                shown += escaped;
            }
        }
        return shown;
    }
}
