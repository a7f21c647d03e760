// The warning's text, composed from a quest record laid out as the game
// lays it out: the display name (a pooled string with its 24-byte header),
// the editor ID (characters and a 16-bit length, 0xFFFF for "count them"),
// the form ID, and the two settings that shape the text. The text must be
// "$BRWK_Msg", the index in at least two digits, then in braces the name
// the record's rules choose and the form ID when asked for.
//
// Each string lies in a block of its own, exactly as long as the game's
// would be, so a read past its NUL or before its header is seen.

#include <memory>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "FuzzSupport.h"
#include "GameRecords.h"
#include "QuestItemWarning.h"
#include "Settings.h"

namespace
{
    constexpr std::int64_t Wordings = 12;

    struct Block
    {
        std::unique_ptr<char[]> bytes;
        const char* text{ nullptr };
    };

    // A pooled string: header, characters, NUL; the length word 8 bytes
    // before the characters.
    Block pooled_string(const std::string& characters, std::uint32_t lengthWord)
    {
        Block block{ std::make_unique<char[]>(24 + characters.size() + 1), nullptr };
        std::memcpy(block.bytes.get() + 16, &lengthWord, sizeof lengthWord);
        std::memcpy(block.bytes.get() + 24, characters.data(), characters.size());
        block.bytes[24 + characters.size()] = '\0';
        block.text = block.bytes.get() + 24;
        return block;
    }

    Block plain_string(const std::string& characters)
    {
        Block block{ std::make_unique<char[]>(characters.size() + 1), nullptr };
        std::memcpy(block.bytes.get(), characters.data(), characters.size());
        block.bytes[characters.size()] = '\0';
        block.text = block.bytes.get();
        return block;
    }

    // Up to the NUL, as the game's strings end there.
    std::string up_to_nul(const std::string& text)
    {
        return text.substr(0, text.find('\0'));
    }

    // The name the record's rules choose, or none.
    std::optional<std::string> expected_name(const Block& display, std::uint32_t lengthWord, const Block& editor,
                                             std::uint16_t editorLength)
    {
        if (display.text && (lengthWord & 0x00FFFFFF) != 0) {
            return std::string{ display.text };
        }
        const std::string editorText = editor.text ? std::string{ editor.text } : std::string{};
        const std::size_t effective = editorLength == 0xFFFF ? editorText.size() & 0xFFFF : editorLength;
        if (effective != 0) {
            return editorText;
        }
        return std::nullopt;
    }

    // "$BRWK_Msg" and the index's digits, at least two, then "{".
    std::optional<std::uint32_t> read_key(const std::string& text, std::size_t& at)
    {
        const std::string key = "$BRWK_Msg";
        if (text.compare(0, key.size(), key) != 0) {
            return std::nullopt;
        }
        at = key.size();
        std::uint64_t index = 0;
        const std::size_t first = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            index = index * 10 + static_cast<std::uint64_t>(text[at] - '0');
            ++at;
        }
        if (at - first < 2 || index > 0xFFFFFFFF || fmt::format("{:02}", index) != text.substr(first, at - first)) {
            return std::nullopt;
        }
        return static_cast<std::uint32_t>(index);
    }
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Read once, when the random wording is first drawn.
    Config::totalMessageCount.value = Wordings;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::ByteSource input{ data, size };
    const bool printFormID = input.take_bool();
    const bool randomWording = input.take_bool();
    const auto formID = input.take<std::uint32_t>();
    const bool hasDisplay = input.take_bool();
    const auto lengthWord = input.take<std::uint32_t>();
    const std::string displayText = up_to_nul(input.take_text(255));
    const bool hasEditor = input.take_bool();
    const auto editorLength = input.take<std::uint16_t>();
    const std::string editorText = up_to_nul(input.take_text(255));
    const auto directIndex = input.take<std::uint32_t>();

    const Block display = hasDisplay ? pooled_string(displayText, lengthWord) : Block{};
    const Block editor = hasEditor ? plain_string(editorText) : Block{};

    auto record = std::make_unique<Game::QuestRecord>();
    std::memset(static_cast<void*>(record.get()), 0, sizeof(Game::QuestRecord));
    record->formID = formID;
    record->fullName.data = display.text;
    record->editorID.data = editor.text;
    record->editorID.length = editorLength;

    Config::printQuestFormID.value = printFormID;
    Config::useRandomMessages.value = randomWording;
    const std::string text = Hooks::BuildWarningText(record.get());

    std::size_t at = 0;
    const auto index = read_key(text, at);
    fuzz::expect(index.has_value(), "\"$BRWK_Msg\" and the index in two digits or more", text);
    fuzz::expect(randomWording ? *index < Wordings : *index == 0, "an index among the wordings", text);

    const auto name = expected_name(display, lengthWord, editor, editorLength);
    std::string argument = name.value_or("");
    if (printFormID) {
        argument += fmt::format("{}[{:08X}]", name ? " " : "", formID);
    }
    fuzz::expect(text.substr(at) == "{" + argument + "}", "the name the record's rules choose, and the form ID", text);

    // The composition on its own, over the whole range of indices.
    const std::string direct = Hooks::details::ComposeWarningText(directIndex, name, std::nullopt);
    fuzz::expect(direct == fmt::format("$BRWK_Msg{:02}{{{}}}", directIndex, name.value_or("")), "any index", direct);
    return 0;
}
