/*
 * Keeps one page of memory whose protection follows a lock count. Tests fill the page through
 * allocate() and then call close(); from then on the first take opens the page and the matching
 * last release shuts it. The state is at namespace scope because the lock functions are handed out
 * as plain addresses by warning_interface() and get no LockedPage to work on.
 */
#include "support/LockedPage.h"

#include <stdexcept>

#include <windows.h>

#include "support/GameRecordsStandIn.h"

namespace test
{
    namespace
    {
        constexpr std::size_t PageSize = 4096;

        std::byte* page = nullptr;
        std::size_t used = 0;
        bool closed = false;
        // Depth of nested takes, counted before close() as well, so that closing in the middle of
        // a lock works.
        int held = 0;

        void protect(DWORD protection)
        {
            DWORD old = 0;
            if (!::VirtualProtect(page, PageSize, protection, &old)) {
                throw std::runtime_error("VirtualProtect failed on the locked page");
            }
        }

        void BRWK_GAME_CALL take(Game::GameLock* lock)
        {
            if (held++ == 0 && closed) {
                protect(PAGE_READWRITE);
            }
            standin_lock::take(lock);
        }

        void BRWK_GAME_CALL release(Game::GameLock* lock)
        {
            standin_lock::release(lock);
            // The test for a positive count keeps an unmatched release from driving it below zero,
            // which would stop the next take from opening the page.
            if (held > 0 && --held == 0 && closed) {
                protect(PAGE_NOACCESS);
            }
        }
    }

    LockedPage::LockedPage()
    {
        if (page != nullptr) {
            throw std::logic_error("one locked page at a time");
        }
        page = static_cast<std::byte*>(::VirtualAlloc(nullptr, PageSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        if (page == nullptr) {
            throw std::runtime_error("VirtualAlloc failed for the locked page");
        }
        // These outlive the object, so each new page has to start them afresh.
        used = 0;
        closed = false;
        held = 0;
    }

    LockedPage::~LockedPage()
    {
        ::VirtualFree(page, 0, MEM_RELEASE);
        page = nullptr;
    }

    std::byte* LockedPage::allocate(std::size_t bytes)
    {
        // Rounds up to a multiple of 8, which keeps the next block aligned: 13 becomes 20 / 8 * 8
        // = 16.
        bytes = (bytes + 7) / 8 * 8;
        if (closed || bytes > PageSize - used) {
            throw std::logic_error("the locked page is closed or full");
        }
        std::byte* at = page + used;
        used += bytes;
        return at;  // VirtualAlloc gave zeroed memory
    }

    void LockedPage::close()
    {
        closed = true;
        // While a lock is held the page stays open, and the last release() shuts it instead.
        if (held == 0) {
            protect(PAGE_NOACCESS);
        }
    }

    std::vector<IdAddress> LockedPage::warning_interface()
    {
        auto entries = warning_interface_standins();
        for (auto& entry : entries) {
            if (entry.id == Game::ID::LockFunction.id()) {
                entry.address = reinterpret_cast<std::uintptr_t>(&take);
            } else if (entry.id == Game::ID::UnlockFunction.id()) {
                entry.address = reinterpret_cast<std::uintptr_t>(&release);
            }
        }
        return entries;
    }
}
