/*
 * Builds the warning shown for a quest as one string. BuildWarningText picks a message number,
 * then gathers the quest's name and, if the setting asks for it, its form ID. Both travel as
 * optionals, so an absent part leaves no stray space. They end up either inside a custom wording
 * or between braces after a "$BRWK_Msg" key.
 */
#include "WarningText.h"

#include <fmt/format.h>

#include "MessageIndex.h"
#include "OwnWording.h"
#include "Settings.h"

namespace Hooks
{
    namespace details
    {
        namespace
        {
            // The name, then " " when both are there, then "[XXXXXXXX]".
            std::size_t ArgumentSize(std::optional<std::string_view> name, std::optional<std::uint32_t> formID)
            {
                // Eight digits and two brackets make 10, the joining space 11. This must follow
                // AppendArgument's format, but it only sizes a reserve, so a mismatch costs no
                // more than memory or a reallocation.
                return (name ? name->size() : 0) + (formID ? (name ? 11 : 10) : 0);
            }

            void AppendArgument(std::string& text, std::optional<std::string_view> name, std::optional<std::uint32_t> formID)
            {
                if (name) {
                    text += *name;
                }
                if (formID) {
                    if (name) {
                        text += ' ';
                    }
                    char digits[10] = { '[' };
                    for (int i = 0; i < 8; ++i) {
                        // The highest four bits come first and leading zeros stay: 0x1A2B3 gives
                        // "[0001A2B3]".
                        digits[1 + i] = "0123456789ABCDEF"[(*formID >> (28 - 4 * i)) & 0xF];
                    }
                    digits[9] = ']';
                    // The array has no terminating zero, so its length must be passed.
                    text.append(digits, sizeof digits);
                }
            }
        }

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

        std::string MessageKey(std::uint32_t index)
        {
            // Two digits is a minimum width: 3 gives "Msg03", 100 gives "Msg100".
            return fmt::format("$BRWK_Msg{:02}", index);
        }

        std::string ComposeWarningText(std::uint32_t index, std::optional<std::string_view> name,
                                       std::optional<std::uint32_t> formID)
        {
            std::string text = MessageKey(index);
            text.reserve(text.size() + 2 + ArgumentSize(name, formID));
            // The braces are written even with nothing between them: "$BRWK_Msg00{}".
            text += '{';
            AppendArgument(text, name, formID);
            text += '}';
            return text;
        }

        std::string ComposeWording(const Wording& wording, std::optional<std::string_view> name,
                                   std::optional<std::uint32_t> formID)
        {
            std::string text;
            text.reserve(wording.text.size() + (wording.argument ? ArgumentSize(name, formID) : 0));
            text += wording.before();
            // A wording without an argument drops both name and form ID.
            if (wording.argument) {
                AppendArgument(text, name, formID);
            }
            text += wording.after();
            return text;
        }
    }

    std::string BuildWarningText(const Game::QuestRecord* quest)
    {
        // The quest must not be null: its name is read on either path below.
        const std::uint32_t index = Config::useRandomMessages.value ? NextMessageIndex() : 0;
        const std::optional<std::uint32_t> formID =
            Config::printQuestFormID.value ? std::optional{ quest->form_id() } : std::nullopt;
        if (const WordingPlan* own = CurrentWordings()) {
            return details::ComposeWording(own->find(index), details::QuestName(*quest), formID);
        }
        return details::ComposeWarningText(index, details::QuestName(*quest), formID);
    }
}
