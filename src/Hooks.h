#pragma once
// The two rewritten refusal paths of the game: dropping a quest item and
// storing one in a container both end up in the quest-item warning handler
// instead of the game's notification.

namespace Hooks
{
    // Rewrites the drop path, then the store path, each site in one write.
    // Every check that can fail runs before the write it guards and ends
    // the process through the fatal report, as does a write that Windows
    // refuses before the first site is in. A refusal after that is logged
    // and leaves that path as the game has it: the game already runs
    // through the plugin's code, so the plugin must stay loaded.
    void Install();
}
