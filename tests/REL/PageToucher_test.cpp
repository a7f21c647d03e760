#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>
#include <windows.h>

#include "REL/PageToucher.h"

namespace
{
    constexpr std::size_t Page = 4096;

    // Memory whose first eight bytes of each page hold that page's number
    // plus one, as a loader's stores of final values would leave them.
    struct NumberedPages
    {
        explicit NumberedPages(std::size_t count) : pages(count)
        {
            memory = static_cast<unsigned char*>(
                ::VirtualAlloc(nullptr, count * Page, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
            for (std::size_t i = 0; i < count; ++i) {
                const std::uint64_t value = i + 1;
                std::memcpy(memory + i * Page, &value, sizeof value);
            }
        }
        ~NumberedPages() { ::VirtualFree(memory, 0, MEM_RELEASE); }

        std::size_t changed() const
        {
            std::size_t count = 0;
            for (std::size_t i = 0; i < pages; ++i) {
                std::uint64_t value = 0;
                std::memcpy(&value, memory + i * Page, sizeof value);
                count += value != i + 1 ? 1 : 0;
            }
            return count;
        }

        std::size_t pages;
        unsigned char* memory;
    };

    // The toucher runs beside loaders that store final values into the same
    // pages: touching must leave every value as it finds it, before the
    // loader writes and after.
    TEST(PageToucher, TouchesEveryPageAndChangesNoValue)
    {
        NumberedPages pages(2048);  // 8 MiB
        for (const bool writing : { false, true }) {
            REL::PageToucher toucher(pages.memory, pages.pages * Page);
            ASSERT_TRUE(toucher.running());
            if (writing) {
                toucher.writing_starts();
            }
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!toucher.finished() && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::yield();
            }
            EXPECT_TRUE(toucher.finished()) << writing;
        }
        EXPECT_EQ(pages.changed(), 0u);
    }

    TEST(PageToucher, StartsNoThreadForASmallTable)
    {
        NumberedPages pages(16);
        const REL::PageToucher toucher(pages.memory, pages.pages * Page);
        EXPECT_FALSE(toucher.running());
    }
}
