#include "FuzzSupport.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include <pthread.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FUZZ_COUNTS_HEAP 1
#include <sanitizer/allocator_interface.h>
#endif
#endif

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

#ifdef FUZZ_COUNTS_HEAP
        // The hooks run on every thread, for every allocation of the process.
        std::atomic<bool> counting{ false };
        std::atomic<std::int64_t> held{ 0 };
        std::atomic<std::int64_t> most{ 0 };

        void on_malloc(const volatile void*, std::size_t size)
        {
            if (counting.load(std::memory_order_relaxed)) {
                const std::int64_t now = held.fetch_add(static_cast<std::int64_t>(size)) + static_cast<std::int64_t>(size);
                for (std::int64_t seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
                }
            }
        }

        // AddressSanitizer runs the hook before it frees the block, so its size is still known.
        void on_free(const volatile void* block)
        {
            if (counting.load(std::memory_order_relaxed)) {
                held.fetch_sub(static_cast<std::int64_t>(__sanitizer_get_allocated_size(block)));
            }
        }

        // From zero for the time of a call, however it ends.
        struct Counting
        {
            Counting()
            {
                held = 0;
                most = 0;
                counting = true;
            }
            ~Counting() { counting = false; }
            Counting(const Counting&) = delete;
            Counting& operator=(const Counting&) = delete;
        };
#endif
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

    std::optional<std::size_t> peak_heap_bytes(const std::function<void()>& call)
    {
#ifdef FUZZ_COUNTS_HEAP
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free) != 0;
        expect(installed, "the allocation hooks installed");
        const Counting during;
        call();
        return static_cast<std::size_t>(most.load());
#else
        call();
        return std::nullopt;
#endif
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
