/*
 * Supplies the fuzz targets' failure report, log sinks and small-stack runner. A failed
 * expectation prints its message and aborts the process, while an exception thrown under
 * run_with_stack is carried back to the calling thread. The carrier is a Call on the caller's
 * stack, shared by the two threads.
 */
#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

#include <pthread.h>

#include "SKSE/LogSetup.h"

namespace fuzz
{
    namespace
    {
        struct Call
        {
            const std::function<void()>* call;
            std::exception_ptr error;
        };

        // Nothing may be thrown out of a thread's start routine, as that would end the process, so
        // whatever the call throws is stored instead.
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
        // A string_view need not end in a null, hence the explicit length.
        std::fprintf(stderr, "\nEXPECTATION FAILED: %.*s\n", static_cast<int>(what.size()), what.data());
        if (!detail.empty()) {
            const std::string shown = printable(detail);
            std::fprintf(stderr, "  %s\n", shown.c_str());
        }
        std::abort();
    }

    // Both as the plugin's log: info and above.
    void silence_log()
    {
        SKSE::log::details::use_message_logger([](SKSE::log::level, std::string_view) {});
    }

    void capture_log(std::string& captured)
    {
        // The sink holds a reference, so `captured` must outlive its use as the logger.
        SKSE::log::details::use_message_logger([&captured](SKSE::log::level lvl, std::string_view message) {
            captured += SKSE::log::details::level_name(lvl);
            captured += '|';
            captured += message;
            captured += '\n';
        });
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
        // The join must come before `running` is read or goes out of scope: the thread writes its
        // error there, and no lock guards it.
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
            // Control characters are escaped too: a newline shows as \x0A, which keeps the detail
            // on one line.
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
