#pragma once
// A page of game records that can be read only while the plugin holds a
// container lock, so that a read made after the lock's release crashes the
// test program instead of passing unseen.

#include <cstddef>
#include <vector>

#include "support/GameStandIn.h"

namespace test
{
    // Readable and writable from its making until close(); from then on it
    // is readable only between the outer take of a container lock and its
    // last release (PAGE_NOACCESS otherwise). The lock functions that open
    // and close it wrap the stand-in lock of GameRecordsStandIn, so its
    // counts hold as before. One page at a time, on one thread.
    class LockedPage
    {
    public:
        LockedPage();
        ~LockedPage();
        LockedPage(const LockedPage&) = delete;
        LockedPage& operator=(const LockedPage&) = delete;

        // Zeroed, 8-byte aligned bytes in the page.
        std::byte* allocate(std::size_t bytes);
        void close();

        // The warning's four game calls, as warning_interface_standins()
        // gives them, with the lock pair replaced by the page's.
        [[nodiscard]] static std::vector<IdAddress> warning_interface();
    };
}
