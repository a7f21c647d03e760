// The text of the warning that names a quest; declared with the handler.

#include <fmt/format.h>

#include "MessageIndex.h"
#include "QuestItemWarning.h"
#include "Settings.h"

namespace Hooks
{
    namespace details
    {
        // The display name wins over the editor ID, which is asked for only when the display name
        // is empty. With neither, the caller gets no value rather than an empty name.
        std::optional<std::string_view> QuestName(const Game::QuestRecord& quest)
        {
            if (!quest.display_name().empty()) {
                return quest.display_name().text();
            }
            if (quest.editor_id().effective_length() != 0) {
                return quest.editor_id().text();
            }
            return std::nullopt;
        }

        // Index 3 gives "$BRWK_Msg03"; the padding is a minimum, so 100 would give "$BRWK_Msg100".
        std::string MessageKey(std::uint32_t index)
        {
            return fmt::format("$BRWK_Msg{:02}", index);
        }

        // Name and form ID are independent: both give "$BRWK_Msg00{Name [0001A2B3]}", the ID alone
        // "$BRWK_Msg00{[0001A2B3]}", neither "$BRWK_Msg00{}".
        std::string ComposeWarningText(std::uint32_t index, std::optional<std::string_view> name,
                                       std::optional<std::uint32_t> formID)
        {
            std::string text = MessageKey(index);
            text += '{';
            if (name) {
                text += *name;
            }
            if (formID) {
                if (name) {
                    text += ' ';
                }
                text += fmt::format("[{:08X}]", *formID);
            }
            text += '}';
            return text;
        }
    }

    // The quest is dereferenced whatever the settings say, so it must not be null. Without random
    // messages the index stays 0 and NextMessageIndex is not called.
    std::string BuildWarningText(const Game::QuestRecord* quest)
    {
        const std::uint32_t index = Config::useRandomMessages.value ? NextMessageIndex() : 0;
        const std::optional<std::uint32_t> formID =
            Config::printQuestFormID.value ? std::optional{ quest->form_id() } : std::nullopt;
        return details::ComposeWarningText(index, details::QuestName(*quest), formID);
    }
}
