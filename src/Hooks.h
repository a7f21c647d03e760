#pragma once
// The two rewritten refusal paths of the game: dropping a quest item and
// storing one in a container both end up in the quest-item warning handler
// instead of the game's notification.

namespace Hooks
{
    // Rewrites the drop path, then the store path. Every check that can
    // fail runs before the write it guards; a failure ends the process
    // through the fatal report, so the game is never left half-patched by
    // a failure that returns.
    void Install();
}
