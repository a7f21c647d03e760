// brindlewick-check against the stand-in game folder, laid out as the
// release installs it, and against broken copies of it. In every case both
// builds of the check (the Windows program under Wine, the Linux one
// directly) give the same report and verdict, and the verdict agrees with
// what the plugin then does when the stand-in game loads it: the game's
// exit code, what it shows, and what the plugin logs, which holds the very
// message that the check quotes.

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "GameLayout.h"
#include "StrictJson.h"
#include "system/WideText.h"
#include "REL/LibraryFormat.h"

namespace
{
    using namespace checktest;
    using ::testing::Contains;
    using ::testing::HasSubstr;
    using ::testing::Not;
    using ::testing::StartsWith;

    // Splits a program's output at each LF and drops one CR from the end of a line, so that CR LF
    // output from the Windows build compares equal, line for line, with LF output from the Linux
    // one. "a\r\n\r\nb" gives "a", "" and "b": empty lines inside the text stay, a line end at the
    // very end adds no further line, and empty text gives an empty list.
    std::vector<std::string> Lines(const std::string& text)
    {
        std::vector<std::string> lines;
        std::istringstream in{ text };
        for (std::string line; std::getline(in, line);) {
            // back() is undefined on an empty string, so the emptiness test has to come first.
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            lines.push_back(line);
        }
        return lines;
    }

    // The report without its first line, which names the folder as each
    // system spells it.
    std::vector<std::string> Body(const std::string& report)
    {
        std::vector<std::string> lines = Lines(report);
        // Erasing begin() of an empty vector is undefined, and a program that printed nothing
        // leaves the list empty. Two silent runs then compare equal here, which is why the callers
        // check exit codes and the verdict as well.
        if (!lines.empty()) {
            lines.erase(lines.begin());
        }
        return lines;
    }

    // The verdict line, and under it each warning's line ("Warning: ..."),
    // one line a line: where the plugin covers for the game, the verdict
    // says that it works, and a warning says what to do.
    std::string VerdictLine(const std::string& report)
    {
        std::string verdict;
        for (const std::string& line : Lines(report)) {
            // A warning counts only once the verdict has been found, and only when it starts in
            // the first column. The indented "  WARNING  " lines of the single checks therefore
            // stay out. A report with "Verdict: A" and later "Warning: B" gives "Verdict:
            // A\nWarning: B"; one without a verdict gives an empty string.
            if (line.starts_with("Verdict: ") || (!verdict.empty() && line.starts_with("Warning: "))) {
                verdict += (verdict.empty() ? "" : "\n") + line;
            }
        }
        return verdict;
    }

    // The plugin's message that the report quotes under its verdict.
    std::optional<std::string> QuotedMessage(const std::string& report)
    {
        // The optional tells two cases apart: no heading in the report (nullopt, nothing for the
        // caller to compare) and a heading with its message. Callers look for the result in the
        // plugin's log as it stands, so it has to keep the message's text exactly.
        std::optional<std::string> message;
        for (const std::string& line : Lines(report)) {
            if (line == "The plugin's own message:") {
                // Setting an empty string marks the heading as seen. From then on each line
                // indented by four spaces belongs to the message, with the indentation cut off and
                // LF put back between lines. Indented lines above the heading are ignored, since
                // the optional is still empty there.
                message = "";
            } else if (message && line.starts_with("    ")) {
                *message += (message->empty() ? "" : "\n") + line.substr(4);
            }
        }
        return message;
    }

    // --- What each case breaks ----------------------------------------

    constexpr std::uint64_t DropPath = 51857;
    // The expected texts of the cases below repeat this number as digits ("lacks ID 51141 (the
    // store path)"), and so do those for the drop path's ID. Changing either constant means
    // changing those texts with it.
    constexpr std::uint64_t StorePath = 51141;
    // These paths are relative to the game folder and are joined to it with game / Library and the
    // like. The same spelling, forward slashes included, appears in the reports and log messages
    // that the cases expect.
    constexpr const char* Library = "Data/SKSE/Plugins/versionlib-1-6-353-0.bin";
    constexpr const char* Settings = "Data/SKSE/Plugins/Brindlewick.toml";
    // The five characters "Data/" at the front matter: ReinstallTheTranslation skips exactly that
    // many to get the file's place in the package folder.
    constexpr const char* English = "Data/Interface/Translations/Brindlewick_ENGLISH.txt";

    // Reads the whole file, lets the callable alter the bytes in place and writes all of them
    // back, so a change may also alter the length. An ASSERT that fails inside the callable leaves
    // only the callable: the write still happens, with the bytes as they were at that point, and
    // the test is marked as failed.
    void Edit(const std::filesystem::path& file, const auto& change)
    {
        std::string bytes = ReadFile(file);
        change(bytes);
        WriteFile(file, bytes);
    }

    // The breaking step of a case where nothing is wrong. The Agreement test calls that step
    // without testing it for null, so a sound installation needs a function that does nothing.
    void Nothing(const GameLayout&) {}

    void RemoveLibrary(const GameLayout& game)
    {
        std::filesystem::remove(game / Library);
    }

    // The bytes 0x80 and 0x02 in little-endian order make 0x02 * 256 + 0x80 = 640. 353 also fits
    // in two bytes, so the upper two of the number need no change. The file's name still says
    // 1-6-353-0: it is found by name and then refused for what its header says.
    void LibraryOfAnotherVersion(const GameLayout& game)
    {
        // The header's patch part, a 32-bit number at offset 12: 1.6.640.0.
        Edit(game / Library, [](std::string& bytes) { bytes[12] = '\x80', bytes[13] = '\x02'; });
    }

    void TruncateLibrary(const GameLayout& game)
    {
        // The header still announces the full number of entries, so a reader runs out of bytes
        // before it has them all. That is a different fault from LibraryOfNoEntries, whose header
        // and contents agree.
        Edit(game / Library, [](std::string& bytes) { bytes.resize(bytes.size() - 20); });
    }

    // The library written again, its entries whole (type byte 0x70: a 64-bit
    // ID and a 32-bit offset), after `change` to its table.
    void RewriteLibrary(const GameLayout& game, const auto& change)
    {
        Edit(game / Library, [&](std::string& bytes) {
            // The length of the name in the header decides where everything after it lies. Going
            // through unsigned char keeps a byte of 0x80 or more from turning negative and then
            // into a huge size.
            const auto nameLength = static_cast<std::size_t>(static_cast<unsigned char>(bytes[20]));
            // The packed entries start after 32 fixed bytes and the name, and the number of
            // entries stands in the four bytes right before them. With a name of 12 bytes, the
            // entries would start at 44 and their count at 40.
            const std::size_t entries = 32 + nameLength;
            const auto count = static_cast<std::size_t>(static_cast<unsigned char>(bytes[entries - 4]));
            // The table gets its full size before unpacking, because unpack_entries fills the
            // entries it is handed.
            std::vector<REL::IdOffsetPair> table(count);
            const auto* start = reinterpret_cast<const std::byte*>(bytes.data() + entries);
            // If the library cannot be unpacked, this returns from the lambda before `bytes` is
            // touched. Edit then writes the file back unchanged and the failure is on record.
            ASSERT_EQ(REL::details::unpack_entries({ start, bytes.size() - entries }, 8, table).status,
                      REL::details::UnpackStatus::complete);
            // The change sees plain pairs of ID and offset, not packed bytes. Since every entry is
            // written whole afterwards, one can be removed or altered without any effect on how
            // its neighbours are read.
            change(table);
            std::string rewritten = bytes.substr(0, entries);
            // The count has to follow the table, or a reader would expect entries that are no
            // longer there. One byte is enough as long as a change adds no entries: the callers
            // below clear the table, erase from it or alter offsets.
            rewritten[entries - 4] = static_cast<char>(table.size());
            for (const REL::IdOffsetPair& pair : table) {
                rewritten += '\x70';
                // Little-endian, lowest byte first: ID 51141 is 0xC7C5 and is written as C5 C7
                // followed by six zero bytes. With the type byte and the offset, an entry takes 1
                // + 8 + 4 = 13 bytes.
                for (int i = 0; i < 8; ++i) {
                    rewritten += static_cast<char>(pair.id >> (8 * i));
                }
                // Only the low 32 bits of the offset are kept, so offsets given to MoveLibraryId
                // have to fit in them. 0x7FFF0000 does, and is written as 00 00 FF 7F.
                for (int i = 0; i < 4; ++i) {
                    rewritten += static_cast<char>(pair.offset >> (8 * i));
                }
            }
            bytes = rewritten;
        });
    }

    // A well-formed file whose count is zero, so it unpacks without complaint. The fault shows
    // only when the plugin sees that there is nothing in it, and the log says that the library
    // holds no addresses.
    void LibraryOfNoEntries(const GameLayout& game)
    {
        RewriteLibrary(game, [](std::vector<REL::IdOffsetPair>& table) { table.clear(); });
    }

    void LibraryWithoutStorePath(const GameLayout& game)
    {
        RewriteLibrary(game, [](std::vector<REL::IdOffsetPair>& table) {
            // Takes out one entry of the table and leaves the rest in their order. The library
            // still reads well, so the fault appears only when this ID is looked up, and the
            // verdict can name it.
            std::erase_if(table, [](const REL::IdOffsetPair& pair) { return pair.id == StorePath; });
        });
    }

    // The library puts ID `Id` at `Offset` from the game's base.
    template <std::uint64_t Id, std::uint64_t Offset>
    void MoveLibraryId(const GameLayout& game)
    {
        // ID and offset are template arguments so that each instantiation is a plain function,
        // which is what the function pointer in Case can hold; a lambda with captures could not be
        // stored there.
        RewriteLibrary(game, [](std::vector<REL::IdOffsetPair>& table) {
            for (REL::IdOffsetPair& pair : table) {
                // Entries with another ID keep their offset. If the ID is not in the library, the
                // table comes out unchanged and the case breaks nothing.
                pair.offset = pair.id == Id ? Offset : pair.offset;
            }
        });
    }

    // Template arguments for the same reason as in MoveLibraryId: the instantiation has to fit a
    // plain function pointer. The offset counts from the start of the code that the ID names, in
    // the same way as the report's "+0x3D".
    template <std::uint64_t Id, std::uint32_t Offset>
    void ChangeCodeByte(const GameLayout& game)
    {
        const std::uint64_t position = game.FilePosition(Id, Offset);
        // Flipping one bit is certain to give a different byte, whatever was there (0x48 would
        // become 0x49), while the file keeps its length and everything else its place.
        Edit(game / "SkyrimSE.exe", [&](std::string& bytes) { bytes[position] ^= 0x01; });
    }

    // Puts a zero byte after each character, which is UTF-16 LE for ASCII text only: "1.6" becomes
    // 31 00 2E 00 36 00. It adds neither a byte-order mark nor a terminator, so the result can be
    // searched for in the middle of a larger file.
    std::string Utf16(std::string_view text)
    {
        std::string bytes;
        for (const char c : text) {
            bytes += c;
            bytes += '\0';
        }
        return bytes;
    }

    // Replaces `from` (UTF-16) with `to` in the version resource, after its
    // "ProductVersion" key.
    void EditVersionResource(const GameLayout& game, std::string_view from, std::string_view to)
    {
        Edit(game / "SkyrimSE.exe", [&](std::string& bytes) {
            const auto key = bytes.find(Utf16("ProductVersion"));
            // The search for the value starts at the key, so the same text earlier in the
            // executable is left alone. When the key is missing, npos is passed on without a
            // second search, and the assertion below catches both failures.
            const auto at = key == std::string::npos ? key : bytes.find(Utf16(from), key);
            ASSERT_NE(at, std::string::npos);
            bytes.replace(at, 2 * from.size(), Utf16(to));
        });
    }

    // Only the executable changes. The address library and the script extender for 1.6.353 stay in
    // place, so the case also shows that the verdict blames the game's version and not the files
    // that no longer go with it.
    void AnotherGameVersion(const GameLayout& game)
    {
        EditVersionResource(game, "1.6.353.0", "1.6.640.0");
    }

    void NoProductVersion(const GameLayout& game)
    {
        // The text replaced is the key itself: the search for the value starts at the key and
        // finds it at once. One changed letter keeps the length and makes the key impossible to
        // find, while the version text after it stays.
        EditVersionResource(game, "ProductVersion", "ProductVersiox");
    }

    void RemovePlugin(const GameLayout& game)
    {
        std::filesystem::remove(game / "Data/SKSE/Plugins/Brindlewick.dll");
    }

    // Takes away both the loader and the runtime DLL, while the plugin and its library stay. The
    // game then runs without any plugin and ends normally, so the case expects exit code 0 from
    // the game and no log.
    void RemoveScriptExtender(const GameLayout& game)
    {
        std::filesystem::remove(game / "skse64_loader.exe");
        std::filesystem::remove(game / "skse64_1_6_353.dll");
    }

    // The script extender of another game version: its loader, and the runtime DLL for 1.6.640.
    void ScriptExtenderOfAnotherVersion(const GameLayout& game)
    {
        std::filesystem::rename(game / "skse64_1_6_353.dll", game / "skse64_1_6_640.dll");
    }

    // A game at 1.5.97 with the script extender built for it, as its players have it.
    void GameAt1597WithItsScriptExtender(const GameLayout& game)
    {
        // The last part is written as "00" to fill nine characters. It still reads as zero: the
        // game at this version is expected to ask for versionlib-1-5-97-0.bin.
        EditVersionResource(game, "1.6.353.0", "1.5.97.00");
        std::filesystem::rename(game / "skse64_1_6_353.dll", game / "skse64_1_5_97.dll");
    }

    // Leaves skse64_1_6_353.dll where it is, so the script extender is there but for another game
    // version, and the report calls skse64_1_5_97.dll missing. That is the difference from
    // GameAt1597WithItsScriptExtender.
    void GameAt1597(const GameLayout& game)
    {
        EditVersionResource(game, "1.6.353.0", "1.5.97.00");
    }

    // The advice: the game back at 1.6.353, with the script extender built for it.
    void BackTo16353WithItsScriptExtender(const GameLayout& game)
    {
        EditVersionResource(game, "1.5.97.00", "1.6.353.0");
        // Written and not renamed back, because this advice serves two cases: in one the DLL was
        // renamed away, in the other it is still there. Writing gives the same result for both.
        WriteFile(game / "skse64_1_6_353.dll", "MZ");
    }

    // The archive's own files (the checker stays where the tests start it).
    constexpr const char* ArchiveFiles[] = { "SKSE/Plugins/Brindlewick.dll", "SKSE/Plugins/Brindlewick.toml",
                                             "Interface", "Brindlewick.esl" };

    // Moves the archive's parts from one folder to another, both given relative to the game
    // folder. The address library and the checker are not among these parts and stay under Data,
    // as does the game's own content.
    void MoveArchive(const GameLayout& game, std::string_view from, std::string_view to)
    {
        for (const char* file : ArchiveFiles) {
            // rename does not create folders, so the parent of each target has to exist first.
            // "Interface" is a folder and moves as a whole, which needs its target name to be
            // free.
            std::filesystem::create_directories((game / to / file).parent_path());
            std::filesystem::rename(game / from / file, game / to / file);
        }
    }

    // Unpacked into Data with a Data folder of its own on top.
    void ArchiveOneLevelTooDeep(const GameLayout& game)
    {
        MoveArchive(game, "Data", "Data/Data");
    }

    // Undoes ArchiveOneLevelTooDeep, as the verdict tells the player. The emptied SKSE/Plugins
    // folder stays behind under Data/Data, so the check also has to cope with what is left after
    // such a move.
    void ArchiveOneLevelUp(const GameLayout& game)
    {
        MoveArchive(game, "Data/Data", "Data");
    }

    // Unpacked into the game folder, beside the executable.
    void ArchiveInTheGameFolder(const GameLayout& game)
    {
        MoveArchive(game, "Data", ".");
    }

    void ArchiveIntoData(const GameLayout& game)
    {
        MoveArchive(game, ".", "Data");
    }

    void UnparsableSettings(const GameLayout& game)
    {
        WriteFile(game / Settings, "[General]\nprintQuestFormID = false\ntotalMessageCount = = 5\nuseRandomMessages = false\n");
    }

    void SettingsWithoutMessageCount(const GameLayout& game)
    {
        // This text parses, so the fault shows only when the value is looked up. The log then has
        // a [critical] line naming the key, and not the [error] line of a file that does not
        // parse.
        WriteFile(game / Settings, "[General]\nprintQuestFormID = false\nuseRandomMessages = false\n");
    }

    // The first wording always, and no translation of it.
    void TranslationWithoutFirstKey(const GameLayout& game)
    {
        WriteFile(game / Settings, "[General]\nprintQuestFormID = false\ntotalMessageCount = 5\nuseRandomMessages = false\n");
        std::string kept;
        for (const std::string& line : Utf16Lines(ReadFile(game / English))) {
            // The tab is part of the prefix, so only the line whose key is exactly $BRWK_Msg00 is
            // left out.
            if (!line.starts_with("$BRWK_Msg00\t")) {
                kept += line + "\n";
            }
        }
        // Utf16File turns the joined lines back into the encoding the game expects, so that the
        // absent key is the only fault of the file.
        WriteFile(game / English, Utf16File(kept));
    }

    // Two faults at once: the verdict names the one the plugin meets first.
    void LibraryWithoutStorePathAndChangedDropCode(const GameLayout& game)
    {
        // The expected log shows the plugin ending at the drop path's pattern before the store
        // path's ID matters. The verdict follows that order and gives drop_path as its reason,
        // while the report still lists the absent ID as a problem of its own.
        ChangeCodeByte<DropPath, 0x54>(game);
        LibraryWithoutStorePath(game);
    }

    void UnreadableVersionAndSettingsWithoutMessageCount(const GameLayout& game)
    {
        // An empty second part makes the version unreadable, and the text still has nine
        // characters, as EditVersionResource needs. The plugin reports the settings first, so the
        // verdict's reason is "settings" although the report also has a problem with the game.
        EditVersionResource(game, "1.6.353.0", "1..353.00");
        SettingsWithoutMessageCount(game);
    }

    // The settings are read before the library is needed: the expected log has the parse error,
    // and the game goes on with an unpatched plugin and does not end with exit code 1 as it does
    // when only the library is gone.
    void UnparsableSettingsAndNoLibrary(const GameLayout& game)
    {
        UnparsableSettings(game);
        RemoveLibrary(game);
    }

    void FolderForTheTranslations(const GameLayout& game)
    {
        // The file has to go first, since create_directory cannot make a folder where a file of
        // that name stands. The result is a path that exists but cannot be read as a file, which
        // has to be told apart from a missing one.
        std::filesystem::remove(game / English);
        std::filesystem::create_directory(game / English);
    }

    // The advice followed: the shipped file back, whatever stood in its place.
    void ReinstallTheTranslation(const GameLayout& game)
    {
        // remove_all takes a file, a folder or nothing at all, so this advice fits each case that
        // uses it. Without it copy_file would fail, since by default it refuses a target that
        // exists.
        std::filesystem::remove_all(game / English);
        // Adding 5 skips "Data/", as the package folder holds what goes into Data: the source is
        // package/Interface/Translations/Brindlewick_ENGLISH.txt.
        std::filesystem::copy_file(std::filesystem::path{ BRINDLEWICK_SOURCE_DIR } / "package" / (English + 5), game / English);
    }

    void FolderForTheSettings(const GameLayout& game)
    {
        std::filesystem::remove(game / Settings);
        std::filesystem::create_directory(game / Settings);
    }

    // The plugin's files under other letter cases than its own spelling,
    // and SKSE_RUNTIME spelt in lower case (see the case's `runtime`).
    void OtherLetterCases(const GameLayout& game)
    {
        const std::pair<const char*, const char*> renames[] = {
            { Library, "Data/SKSE/Plugins/VersionLib-1-6-353-0.BIN" },
            { Settings, "Data/SKSE/Plugins/brindlewick.TOML" },
            { English, "Data/Interface/Translations/Brindlewick_english.txt" },
            { "Data/Brindlewick.esl", "Data/BRINDLEWICK.esl" },
        };
        for (const auto& [from, to] : renames) {
            std::filesystem::rename(game / from, game / to);
        }
    }

    // Random wordings up to $BRWK_Msg06, which the translations lack.
    void MessageCountAboveTheWordings(const GameLayout& game)
    {
        WriteFile(game / Settings, "[General]\nprintQuestFormID = false\ntotalMessageCount = 7\nuseRandomMessages = true\n");
    }

    // Five wordings are $BRWK_Msg00 to $BRWK_Msg04, which the shipped files have. The choice stays
    // random, so after this advice whichever wording is drawn has a translation.
    void MessageCountOfTheWordings(const GameLayout& game)
    {
        WriteFile(game / Settings, "[General]\nprintQuestFormID = false\ntotalMessageCount = 5\nuseRandomMessages = true\n");
    }

    // The English file's text, as UTF-8 lines ending in CR LF.
    std::string EnglishText(const GameLayout& game)
    {
        std::string text;
        for (const std::string& line : Utf16Lines(ReadFile(game / English))) {
            text += line + "\r\n";
        }
        return text;
    }

    // The translation file saved again by an editor, in another encoding.
    void TranslationInUtf8(const GameLayout& game)
    {
        // The three bytes in front are the UTF-8 byte-order mark. The text itself stays the same,
        // which lets SaveTranslationAsUtf16 get it back by cutting off three bytes.
        WriteFile(game / English, "\xEF\xBB\xBF" + EnglishText(game));
    }

    void TranslationInUtf16BigEndian(const GameLayout& game)
    {
        // Starts with the little-endian mark that Utf16File writes even for empty text. The
        // substr(2) below takes it off again, and FE FF goes in its place.
        std::string bytes = Utf16File("");
        for (const char c : EnglishText(game)) {
            // The zero byte comes first here, so 'A' is 00 41. One byte per character is enough
            // because the English text is ASCII.
            bytes += '\0';
            bytes += c;
        }
        WriteFile(game / English, "\xFE\xFF" + bytes.substr(2));
    }

    void TranslationWithoutByteOrderMark(const GameLayout& game)
    {
        // Drops the two bytes of the mark and nothing else, so the text is still UTF-16 LE but no
        // longer says so.
        WriteFile(game / English, ReadFile(game / English).substr(2));
    }

    // The advice followed: saved again as UTF-16 LE with its byte-order mark.
    void SaveTranslationAsUtf16(const GameLayout& game)
    {
        // Finds out from the first bytes how the file was saved, takes the plain text out of it
        // and writes that as UTF-16 LE with its mark. One function can thus be the advice for each
        // of the three encodings above. It takes one byte per character, so it suits ASCII text
        // only.
        const std::string bytes = ReadFile(game / English);
        std::string text;
        // The explicit length of 1 is needed: a plain "\0" counts as an empty string, with which
        // every text starts, and each file would be taken for big-endian.
        if (bytes.starts_with("\xFE\xFF") || bytes.starts_with(std::string{ "\0", 1 })) {
            // In big-endian text the character is the second byte of each pair. Without a mark
            // that is byte 1; with the two bytes of the mark in front it is byte 3.
            for (std::size_t i = bytes.starts_with("\xFE\xFF") ? 3 : 1; i < bytes.size(); i += 2) {
                text += bytes[i];
            }
        } else if (bytes.starts_with("\xEF\xBB\xBF")) {
            text = bytes.substr(3);
        } else {
            // What remains is little-endian text without a mark, where the character is the first
            // byte of each pair: bytes 0, 2, 4 and so on.
            for (std::size_t i = 0; i < bytes.size(); i += 2) {
                text += bytes[i];
            }
        }
        // EnglishText ends its lines in CR LF. Taking the CRs out gives Utf16File text with plain
        // LF ends, the form it also gets from TranslationWithoutFirstKey.
        std::erase(text, '\r');
        WriteFile(game / English, Utf16File(text));
    }

    // Saved as "Unicode", as an editor names UTF-16 LE.
    void SettingsInUtf16(const GameLayout& game)
    {
        // The settings keep their wording and change only their encoding, so what the plugin
        // reports is a parse error and not a missing value.
        WriteFile(game / Settings, Utf16File(ReadFile(game / Settings)));
    }

    void SaveSettingsAsUtf8(const GameLayout& game)
    {
        // Turns the UTF-16 file back into plain lines with LF ends and no mark, which undoes
        // SettingsInUtf16 and keeps the player's values.
        std::string text;
        for (const std::string& line : Utf16Lines(ReadFile(game / Settings))) {
            text += line + "\n";
        }
        WriteFile(game / Settings, text);
    }

    // --- The cases -------------------------------------------------------

    struct Case
    {
        // The name of the test is made from this text, with everything but letters and digits
        // turned into underscores. GoogleTest needs these names to be unique, so two cases may not
        // differ in punctuation alone.
        const char* what;
        // Called without a null test, so each case has to name a function; a sound installation
        // uses Nothing.
        void (*breaks)(const GameLayout&);
        // What the check says, on both builds.
        int exitCode;
        const char* verdict;  // in the verdict line
        const char* reason;   // the check the verdict names, "" when it works
        // What the plugin then does in the game.
        int gameExit;
        const char* gameShows;  // the start of a line of the game's output, or ""
        const char* logHolds;   // in the plugin's log, or ""
        // Looked for in the Linux build's report only. It holds for the Windows build as well
        // because the test compares the two bodies as a whole.
        const char* reportHolds = "";  // a line of the report, on both builds
        const char* runtime = nullptr;  // SKSE_RUNTIME for the case, for the check and the game
        bool logWritten{ true };  // false: the plugin writes no log at all
        // What the verdict's advice says to do; after it the check and the game agree that it works.
        void (*advice)(const GameLayout&) = nullptr;
    };

    // GoogleTest finds this overload by the argument's type and uses it when it prints the
    // parameter. Without it, failures and test listings would show the raw bytes of the struct.
    void PrintTo(const Case& param, std::ostream* out) { *out << param.what; }

    class Agreement : public ::testing::TestWithParam<Case>
    {};

    // Breaks a fresh folder, asks the check in three runs (both builds, and JSON), then plays the
    // game and compares what it did with what the check said. The game comes last, so the check
    // cannot draw on a log that this case's game has written. If the case has advice, it is
    // followed and both sides have to agree again.
    TEST_P(Agreement, TheCheckSaysWhatThePluginDoes)
    {
        const Case& param = GetParam();
        const GameLayout game{ ::testing::UnitTest::GetInstance()->current_test_info()->name() };
        param.breaks(game);

        // The programs started below inherit this process's environment. The variable is removed
        // again after the game has run, or it would reach the following cases too. The runs after
        // the advice therefore do without it.
        if (param.runtime) {
            ::setenv("SKSE_RUNTIME", param.runtime, 1);
        }
        const ProgramRun native = game.RunNativeChecker({});
        const ProgramRun windows = game.RunWindowsChecker({});
        const ProgramRun json = game.RunNativeChecker({ "--json" });
        std::string log;
        // One quest item is dropped and one is stored, so both of the paths that the plugin
        // rewrites are used. `log` receives the plugin's log; an empty string stands for no log.
        const ProgramRun played = game.RunGame({ "drop:quest", "store:letter" }, log);
        ::unsetenv("SKSE_RUNTIME");

        EXPECT_EQ(native.exitCode, param.exitCode) << native.output;
        EXPECT_EQ(windows.exitCode, param.exitCode) << windows.output;
        EXPECT_EQ(json.exitCode, param.exitCode);
        // The first line is left out because each system spells the folder in its own way. All
        // other lines have to be the same, which is why the checks below look at the Linux output
        // alone.
        EXPECT_EQ(Body(windows.output), Body(native.output));
        EXPECT_THAT(VerdictLine(native.output), HasSubstr(param.verdict)) << native.output;
        if (*param.reportHolds) {
            EXPECT_THAT(Lines(native.output), Contains(HasSubstr(param.reportHolds))) << native.output;
        }
        // An empty reason stands for a verdict that the plugin works, so the JSON has to say
        // "works": true. Any other value has to be there as the reason: "ids" is looked for as
        // "reason": "ids".
        EXPECT_THAT(json.output, HasSubstr(*param.reason ? std::string{ "\"reason\": \"" } + param.reason + "\""
                                                         : std::string{ "\"verdict\": {\"works\": true" }));

        EXPECT_EQ(played.exitCode, param.gameExit) << played.output;
        if (*param.gameShows) {
            EXPECT_THAT(Lines(played.output), Contains(StartsWith(param.gameShows))) << played.output;
        }
        // An empty logHolds matches any log, so it sets no condition on the text. Whether there is
        // a log at all is settled by the next check.
        EXPECT_THAT(log, HasSubstr(param.logHolds));
        EXPECT_EQ(!log.empty(), param.logWritten) << log;
        // Reports that quote nothing skip this. Where there is a quote, it has to be in the log
        // word for word, which ties the check's copy of a message to the one the plugin writes.
        if (const auto quoted = QuotedMessage(native.output)) {
            EXPECT_THAT(log, HasSubstr(*quoted)) << "the check quotes a message that the plugin did not give";
        }
        if (param.advice) {
            param.advice(game);
            const ProgramRun followed = game.RunNativeChecker({});
            const ProgramRun followedOnWindows = game.RunWindowsChecker({});
            std::string logAfter;
            const ProgramRun playedAfter = game.RunGame({ "drop:quest", "store:letter" }, logAfter);
            EXPECT_EQ(followed.exitCode, 0) << followed.output;
            EXPECT_EQ(Body(followedOnWindows.output), Body(followed.output));
            EXPECT_THAT(VerdictLine(followed.output), HasSubstr("will work: it will start and rewrite both")) << followed.output;
            EXPECT_EQ(playedAfter.exitCode, 0) << playedAfter.output;
            // The game has to show a sentence and, by the next check, must not have marked any
            // text as untranslated. A plugin that merely starts would not pass, nor would one that
            // shows the bare key of a wording.
            EXPECT_THAT(Lines(playedAfter.output), Contains(StartsWith("game: the player reads \""))) << playedAfter.output;
            EXPECT_THAT(playedAfter.output, Not(HasSubstr("(no translation)"))) << playedAfter.output;
            // The check that warned is put right. The Wine prefix holds no
            // load order, so that warning stays in every case.
            for (const std::string& line : Lines(native.output)) {
                if (line.starts_with("  WARNING  ") && !line.starts_with("  WARNING  Load order: ")) {
                    EXPECT_THAT(Lines(followed.output), Not(Contains(line))) << followed.output;
                }
            }
        }
        // Both sides in the test's output: the verdict, and what the game did.
        std::cout << "  check: " << VerdictLine(native.output) << "\n  game:  exit code " << played.exitCode;
        for (const std::string& line : Lines(played.output)) {
            if (line.starts_with("game: the player reads") || line.starts_with("host: SKSEPlugin_Load")) {
                std::cout << "; " << line;
            }
        }
        for (const std::string& line : Lines(log)) {
            if (line.find("[critical]") != std::string::npos || line.find("[error]") != std::string::npos) {
                // Prints the log line from the bracket of its level on. In a log line that bracket
                // follows "): ", and the 3 skips these characters, so the time and place in front
                // are left out.
                std::cout << "; log: " << line.substr(line.find("): [") + 3);
            }
        }
        std::cout << "\n";
    }

    const char* const PatternVerdict = "restore the original one of version 1.6.353.0";
    const char* const PatternLog = "[critical] A pattern has failed to match.";
    const char* const NamedQuest = "game: notification \"$BRWK_Msg0";
    // Faults in the settings make the plugin decline to load, and the game goes on without its
    // changes and ends with 0. Faults in the address library or in the game's code end the game
    // with 1. Cases whose fault is in the settings expect this line.
    const char* const Unpatched = "host: SKSEPlugin_Load returned false";
    // Where the game cannot translate, the plugin shows its own wording and
    // works; the player reads a sentence, and the warning says how to have
    // the game's translation back.
    const char* const OwnWording = "Warning: Brindlewick will work; the plugin shows its own wording, since the game "
                                   "cannot translate it. To use the game's translation, ";
    const char* const SentenceRead = "game: the player reads \"";
    // Saving it again keeps the player's own wordings; reinstalling comes second.
    const char* const TranslationResaved =
        "save Data/Interface/Translations/Brindlewick_ENGLISH.txt again as UTF-16 LE with its byte-order mark (in "
        "Notepad: Save As, Encoding \"UTF-16 LE\"), which keeps the wordings in it. If you never edited it, you may "
        "instead reinstall Brindlewick to put its translation file back.";

    // A row reads as two halves: name, breaking step, the check's exit code, verdict and reason;
    // then the game's exit code, what it shows and what the log holds. The optional fields follow.
    // Rows where the plugin covers for a bad translation have 0 twice and an empty reason, as a
    // warning is no failure. A game exit code of 2 goes with a plugin DLL that cannot be loaded.
    INSTANTIATE_TEST_SUITE_P(Folders, Agreement, ::testing::Values(
        Case{ "a sound installation", Nothing, 0, "will work: it will start and rewrite both", "",
              0, "game: the player reads \"", "" },
        Case{ "no address library", RemoveLibrary, 1, "Install the address library for version 1.6.353.0", "address_library",
              1, "", "[critical] Failed to locate an appropriate address library" },
        Case{ "an address library of another version", LibraryOfAnotherVersion, 1, "belongs to another game version",
              "address_library", 1, "", "[critical] version mismatch" },
        Case{ "a truncated address library", TruncateLibrary, 1, "the file installed is damaged", "address_library",
              1, "", "ends before its last entry" },
        Case{ "an address library of no entries", LibraryOfNoEntries, 1, "the file installed is damaged", "address_library",
              1, "", "[critical] The address library Data/SKSE/Plugins/versionlib-1-6-353-0.bin holds no addresses" },
        Case{ "an address library without the store path", LibraryWithoutStorePath, 1,
              "lacks ID 51141 (the store path), which the plugin needs",
              "ids", 1, "", "[critical] Failed to find the id within the address library: 51141" },
        Case{ "an address library that puts the drop path beyond the game's image", MoveLibraryId<DropPath, 0x7FFF0000>,
              1, "Install the address library for version 1.6.353.0 again: the file installed puts ID 51857 (the drop "
                 "path) outside the game's code", "drop_path",
              1, "", "[critical] The address library Data/SKSE/Plugins/versionlib-1-6-353-0.bin puts ID 51857 at "
                     "offset 0x7FFF0000, outside the game's code (the game's image ends at offset 0x" },
        Case{ "an address library that puts the store path in the game's headers", MoveLibraryId<StorePath, 0x40>,
              1, "puts ID 51141 (the store path) outside the game's code", "store_path",
              1, "", "[critical] The address library Data/SKSE/Plugins/versionlib-1-6-353-0.bin puts ID 51141 at "
                     "offset 0x40, outside the game's code (in the headers of the game's image" },
        Case{ "an address library that puts the game settings beyond the game's image", MoveLibraryId<400782, 0x7FFF0000>,
              1, "puts ID 400782 (the game settings) outside the game's data", "ids",
              1, "", "[critical] The address library Data/SKSE/Plugins/versionlib-1-6-353-0.bin puts ID 400782 at "
                     "offset 0x7FFF0000, outside the game's data (the game's image ends at offset 0x" },
        Case{ "a changed byte in the drop path's tail jump", ChangeCodeByte<DropPath, 0x54>, 1, PatternVerdict, "drop_path",
              1, "", PatternLog },
        Case{ "a changed byte in the drop path's epilogue", ChangeCodeByte<DropPath, 0x10A>, 1, PatternVerdict, "drop_path",
              1, "", PatternLog },
        Case{ "a changed byte in the store path's call", ChangeCodeByte<StorePath, 0x3AB>, 1, PatternVerdict, "store_path",
              1, "", PatternLog },
        Case{ "a settings file that does not parse", UnparsableSettings, 1,
              "Fix line 3 of the settings file Data/SKSE/Plugins/Brindlewick.toml", "settings",
              0, Unpatched, "[error] Error parsing file 'Data/SKSE/Plugins/Brindlewick.toml'" },
        Case{ "a settings file without totalMessageCount", SettingsWithoutMessageCount, 1,
              "[General] totalMessageCount: value is not found", "settings",
              0, Unpatched, "[critical] [General] totalMessageCount: value is not found" },
        Case{ "a translation file without the first wording", TranslationWithoutFirstKey, 0,
              "reinstall Brindlewick to put its translation file back: the one installed lacks $BRWK_Msg00",
              "", 0, "game: the player reads \"You cannot drop or store this item. The quest Main Quest needs it.\"", "",
              "WARNING  Translations: Data/Interface/Translations/Brindlewick_ENGLISH.txt lacks $BRWK_Msg00; the settings "
              "can show", nullptr, true, ReinstallTheTranslation },
        Case{ "a message count above the wordings", MessageCountAboveTheWordings, 0,
              "To use the game's translation, set totalMessageCount to 5 in the settings file "
              "Data/SKSE/Plugins/Brindlewick.toml, or add $BRWK_Msg05 to $BRWK_Msg06 to the files of the languages you "
              "play in", "", 0, "host: SKSEPlugin_Load returned true", "",
              "Translations: the files for ENGLISH, CHINESE, CZECH, FRENCH, GERMAN, ITALIAN, JAPANESE, POLISH, RUSSIAN "
              "and SPANISH lack $BRWK_Msg05; the settings can show $BRWK_Msg00 to $BRWK_Msg06 (the game's language is "
              "not known", nullptr, true, MessageCountOfTheWordings },
        Case{ "a translation file saved as UTF-8", TranslationInUtf8, 0, TranslationResaved, "",
              0, SentenceRead, "",
              "Translations: Data/Interface/Translations/Brindlewick_ENGLISH.txt is saved as UTF-8, not as UTF-16 LE "
              "with its byte-order mark", nullptr, true, SaveTranslationAsUtf16 },
        Case{ "a translation file saved as UTF-16 BE", TranslationInUtf16BigEndian, 0, TranslationResaved, "",
              0, SentenceRead, "",
              "Brindlewick_ENGLISH.txt is saved as UTF-16 BE, not as UTF-16 LE", nullptr, true, SaveTranslationAsUtf16 },
        Case{ "a translation file without its byte order mark", TranslationWithoutByteOrderMark, 0, TranslationResaved,
              "", 0, SentenceRead, "",
              "Brindlewick_ENGLISH.txt is saved as UTF-16 LE without a byte-order mark, not as UTF-16 LE",
              nullptr, true, SaveTranslationAsUtf16 },
        Case{ "a settings file saved as UTF-16", SettingsInUtf16, 1,
              "Brindlewick will not work. Save the settings file Data/SKSE/Plugins/Brindlewick.toml again as UTF-8 (in "
              "Notepad: Save As, Encoding \"UTF-8\").", "settings",
              0, Unpatched, "[error] Error parsing file 'Data/SKSE/Plugins/Brindlewick.toml'",
              "Settings: Data/SKSE/Plugins/Brindlewick.toml is saved as UTF-16 LE with its byte-order mark, and the plugin "
              "reads its settings in UTF-8 only: ", nullptr, true, SaveSettingsAsUtf8 },
        Case{ "another game version", AnotherGameVersion, 1, "This game version is not supported yet", "game",
              1, "", "versionlib-1-6-640-0.bin",
              "-        Address library: not checked, this game version is not supported." },
        Case{ "a game without its product version", NoProductVersion, 1, "Reinstall the game", "game",
              1, "", "[critical] Failed to obtain file version info for: SkyrimSE.exe" },
        Case{ "no plugin", RemovePlugin, 1, "Install Brindlewick", "plugin",
              2, "host: cannot load", "", "", nullptr, false },
        Case{ "no store path ID and a changed byte in the drop path", LibraryWithoutStorePathAndChangedDropCode, 1,
              PatternVerdict, "drop_path", 1, "", PatternLog,
              "PROBLEM  Address library IDs: ID 51141 (the store path) is missing." },
        Case{ "an unreadable product version and a settings file without totalMessageCount",
              UnreadableVersionAndSettingsWithoutMessageCount, 1, "[General] totalMessageCount: value is not found",
              "settings", 0, Unpatched, "[critical] [General] totalMessageCount: value is not found",
              "PROBLEM  Game: SkyrimSE.exe has a product version that cannot be read." },
        Case{ "a settings file that does not parse and no address library", UnparsableSettingsAndNoLibrary, 1,
              "Fix line 3 of the settings file", "settings", 0, Unpatched, "[error] Error parsing file",
              "every wording the built-in settings (the settings file could not be read) can show" },
        Case{ "a folder in place of the translation file", FolderForTheTranslations, 0,
              "To use the game's translation, remove the folder Data/Interface/Translations/Brindlewick_ENGLISH.txt. "
              "Reinstall Brindlewick to put its translation file back.", "", 0, SentenceRead, "",
              "WARNING  Translations: Data/Interface/Translations/Brindlewick_ENGLISH.txt is a folder, not a file",
              nullptr, true, ReinstallTheTranslation },
        Case{ "a folder in place of the settings file", FolderForTheSettings, 1, "Remove the folder", "settings",
              0, Unpatched, "Path names a folder, not a file",
              "Settings: Data/SKSE/Plugins/Brindlewick.toml is a folder, not a file." },
        Case{ "files under other letter cases", OtherLetterCases, 0, "will work: it will start and rewrite both", "",
              0, "game: the player reads \"", "", "Address library: Data/SKSE/Plugins/VersionLib-1-6-353-0.BIN, format 2",
              "skyrimse.exe" },
        Case{ "no script extender", RemoveScriptExtender, 1,
              "Install the script extender SKSE64 built for game runtime 1.6.353", "script_extender",
              0, "game: the player reads \"You cannot drop quest items.\"", "", "", nullptr, false },
        Case{ "the script extender of another game version", ScriptExtenderOfAnotherVersion, 1,
              "and start the game through skse64_loader.exe", "script_extender",
              0, "game: started without the script extender; no plugin is loaded", "", "", nullptr, false },
        // The script extender for the game's own version is the right one;
        // no script extender makes the plugin run on another version.
        Case{ "a 1.5.97 game with its own script extender", GameAt1597WithItsScriptExtender, 1,
              "This game version is not supported yet", "game",
              0, "game: the player reads \"You cannot drop quest items.\"", "",
              "ok       Script extender: skse64_loader.exe and skse64_1_5_97.dll are there", nullptr, false,
              BackTo16353WithItsScriptExtender },
        Case{ "a 1.5.97 game with the script extender for 1.6.353", GameAt1597, 1,
              "or return the game to version 1.6.353.0 and use the script extender SKSE64 built for it", "game",
              1, "", "versionlib-1-5-97-0.bin",
              "PROBLEM  Script extender: skse64_1_5_97.dll is missing from the game folder.", nullptr, true,
              BackTo16353WithItsScriptExtender },
        Case{ "the archive unpacked one level too deep", ArchiveOneLevelTooDeep, 1,
              "Move SKSE, Interface and Brindlewick.esl from Data/Data into Data", "plugin",
              2, "host: cannot load", "",
              "PROBLEM  Plugin: Data/SKSE/Plugins/Brindlewick.dll is missing; it is in Data/Data/SKSE/Plugins, one level "
              "too deep.", nullptr, false, ArchiveOneLevelUp },
        Case{ "the archive unpacked into the game folder", ArchiveInTheGameFolder, 1,
              "Move SKSE, Interface and Brindlewick.esl from the game folder into its Data folder", "plugin",
              2, "host: cannot load", "",
              "PROBLEM  Plugin: Data/SKSE/Plugins/Brindlewick.dll is missing; it is in SKSE/Plugins of the game "
              "folder, beside the game's executable.", nullptr, false, ArchiveIntoData }),
        [](const auto& param_info) {
            std::string name;
            for (const char* c = param_info.param.what; *c; ++c) {
                // GoogleTest takes only letters, digits and underscores in a name. The cast is
                // needed because isalnum is undefined for negative values, which a plain char can
                // have.
                if (std::isalnum(static_cast<unsigned char>(*c))) {
                    // Runs of other characters become a single underscore, and none is put at the
                    // start: "a 1.5.97 game" gives a_1_5_97_game, and "path's tail" gives
                    // path_s_tail.
                    name += *c;
                } else if (!name.empty() && name.back() != '_') {
                    name += '_';
                }
            }
            return name;
        });

    // The working case, as a player reads it: the verdict and one line per check.
    TEST(Report, NamesEveryCheckInPlainWords)
    {
        const GameLayout game{ "plain" };
        const ProgramRun run = game.RunNativeChecker({ game.root().string() });

        EXPECT_EQ(run.exitCode, 0) << run.output;
        const std::vector<std::string> lines = Lines(run.output);
        EXPECT_THAT(lines, Contains("  ok       Game: SkyrimSE.exe, version 1.6.353.0."));
        EXPECT_THAT(lines, Contains("  ok       Address library: Data/SKSE/Plugins/versionlib-1-6-353-0.bin, format 2, "
                                    "for game version 1.6.353.0, 6 entries."));
        EXPECT_THAT(lines, Contains("  ok       Address library IDs: all 6 places that the plugin uses are in it."));
        EXPECT_THAT(lines, Contains("  ok       Drop path (dropping a quest item): the game's code is what the plugin "
                                    "rewrites (ID 51857, +0x3D and +0x108)."));
        EXPECT_THAT(lines, Contains("  ok       Store path (storing a quest item): the game's code is what the plugin "
                                    "rewrites (ID 51141, +0x3A4)."));
        // Only the beginning is compared, so the shipped values can change without breaking this
        // test. The same goes for the two lines after it.
        EXPECT_THAT(lines, Contains(StartsWith("  ok       Settings: Data/SKSE/Plugins/Brindlewick.toml: printQuestFormID = ")));
        EXPECT_THAT(lines, Contains(StartsWith("  ok       Translations: ")));
        EXPECT_THAT(lines, Contains(StartsWith("  ok       Plugin file: Data/Brindlewick.esl is there")));
    }

    // A game started through an executable of another name: named with
    // --exe, with SKSE_RUNTIME as the plugin reads it, or given in place of
    // the folder (a player drops it onto the checker), on both builds.
    TEST(RenamedGame, IsFoundUnderTheNameItIsGiven)
    {
        const GameLayout game{ "renamed" };
        std::filesystem::rename(game / "SkyrimSE.exe", game / "SkyrimSE_x.exe");

        // Without a name the checker looks for SkyrimSE.exe alone. It does not guess that a
        // similar executable is the game, and it says where it looked.
        const ProgramRun unnamed = game.RunNativeChecker({});
        EXPECT_EQ(unnamed.exitCode, 1);
        EXPECT_THAT(unnamed.output, HasSubstr("Game: there is no SkyrimSE.exe (looked in the current folder, \""));
        EXPECT_EQ(game.RunNativeChecker({ "--exe", "SkyrimSE_x.exe" }).exitCode, 0);
        EXPECT_EQ(game.RunWindowsChecker({ "--exe", "SkyrimSE_x.exe" }).exitCode, 0);
        const ProgramRun dropped = game.RunNativeChecker({ (game / "SkyrimSE_x.exe").string() });
        // Z: is the root of the Linux file system under Wine, so the absolute path needs only the
        // drive in front. The forward slashes can stay, as Windows programs take them as
        // separators.
        const ProgramRun droppedOnWindows = game.RunWindowsChecker({ "Z:" + (game / "SkyrimSE_x.exe").string() });
        EXPECT_EQ(dropped.exitCode, 0) << dropped.output;
        EXPECT_EQ(droppedOnWindows.exitCode, 0) << droppedOnWindows.output;
        EXPECT_EQ(Body(droppedOnWindows.output), Body(dropped.output));

        ::setenv("SKSE_RUNTIME", "SkyrimSE_x.exe", 1);
        const ProgramRun native = game.RunNativeChecker({});
        const ProgramRun windows = game.RunWindowsChecker({});
        ::setenv("SKSE_RUNTIME", "Other.exe", 1);
        // The folder is named as "." while the variable names an executable that is not there. The
        // message has to say where the wrong name came from and give the folder in full, not as
        // the dot.
        const ProgramRun other = game.RunNativeChecker({ "." });
        ::unsetenv("SKSE_RUNTIME");
        EXPECT_EQ(native.exitCode, 0) << native.output;
        EXPECT_EQ(windows.exitCode, 0) << windows.output;
        EXPECT_THAT(native.output, HasSubstr("ok       Game: SkyrimSE_x.exe, version 1.6.353.0."));
        EXPECT_EQ(other.exitCode, 1);
        EXPECT_THAT(other.output, HasSubstr("Game: SKSE_RUNTIME names Other.exe, which is not there (looked in \"" +
                                            game.root().string() + "\", the folder named)."));
    }

    // Where there is no game, the checker says where it looked and checks
    // nothing else; the folders it names are written plainly.
    TEST(NoGame, SaysWhereItLookedAndChecksNothingElse)
    {
        const GameLayout game{ "nogame" };
        std::filesystem::remove(game / "SkyrimSE.exe");
        // Spelt this way on purpose: the path leads through Data back to the game folder and ends
        // in a separator. The report has to show the plain folder name, without dots or a slash at
        // the end.
        const ProgramRun run = game.RunNativeChecker({ "./Data/../" });

        EXPECT_EQ(run.exitCode, 1);
        const std::vector<std::string> lines = Lines(run.output);
        // Stops the test here if nothing was printed, since lines[0] below would otherwise read
        // past the end.
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], "Brindlewick 1.4.0 check of the game in " + game.root().string());
        EXPECT_THAT(lines, Contains("  PROBLEM  Game: there is no SkyrimSE.exe (looked in \"" + game.root().string() +
                                    "\", the folder named)."));
        // One line for each check that depends on the game. A check added to the report or taken
        // out of it changes the number expected here.
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& line) { return line.ends_with(": not checked, since there is no game here."); }),
                  10)
            << run.output;
    }

    // An executable that cannot be read (a file of the kernel's that
    // refuses every read stands in for one another program holds locked):
    // the checker says it could not check, on both builds.
    TEST(UnreadableGame, CouldNotBeChecked)
    {
        const GameLayout game{ "unreadable" };
        std::filesystem::remove(game / "SkyrimSE.exe");
        // The path /proc/self is resolved by the process that opens it, so each checker meets an
        // entry of its own. Taking away read permission would not do as well, since a test run as
        // root could still read the file.
        std::filesystem::create_symlink("/proc/self/clear_refs", game / "SkyrimSE.exe");
        const ProgramRun native = game.RunNativeChecker({});
        const ProgramRun windows = game.RunWindowsChecker({ "Z:" + game.root().string() });

        EXPECT_EQ(native.exitCode, 1);
        EXPECT_EQ(windows.exitCode, 1);
        EXPECT_EQ(Body(windows.output), Body(native.output));
        EXPECT_THAT(native.output, HasSubstr("PROBLEM  Game: SkyrimSE.exe could not be checked: "));
        // The verdict has to be "could not be checked" and not "will not work": nothing is known
        // to be wrong with the game, and the player is told to close what holds the file.
        EXPECT_THAT(VerdictLine(native.output), StartsWith("Verdict: Brindlewick could not be checked. Close whatever"));
    }

    // A report that does not reach its reader is no success.
    TEST(Report, EndsWithAnErrorWhenItCannotBeWritten)
    {
        const GameLayout game{ "unwritten" };
        const std::string checker = BRINDLEWICK_NATIVE_CHECKER;
        // The shell takes the argument after its command as $0, so the checker's path needs no
        // quoting inside the command. Each write to /dev/full fails as on a full disk. The folder
        // is sound, so the 3 can only come from the lost report; 1 stands for a problem found and
        // 2 for wrong arguments.
        EXPECT_EQ(checktest::Run({ "sh", "-c", "\"$0\" >/dev/full", checker }, game.root()).exitCode, 3);
        // ">&-" closes the standard output before the checker starts, another way for a report to
        // get lost. Using --json here covers the second form of the report as well.
        EXPECT_EQ(checktest::Run({ "sh", "-c", "\"$0\" --json >&-", checker }, game.root()).exitCode, 3);
    }

    // A folder name that is not UTF-8 (Latin-1 "café"): the JSON report
    // is still valid UTF-8, and valid JSON.
    TEST(Report, GivesValidJsonForAFolderNameThatIsNotUtf8)
    {
        const GameLayout game{ "caf\xE9" };
        const ProgramRun run = game.RunNativeChecker({ "--json" });

        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(JsonFault(run.output), "") << run.output;
        EXPECT_THAT(run.output, HasSubstr("caf\\ufffd"));
    }

    struct UsageCase
    {
        const char* what;
        std::vector<std::string> arguments;
        int exitCode;
        const char* says;
    };

    void PrintTo(const UsageCase& param, std::ostream* out) { *out << param.what; }

    class Usage : public ::testing::TestWithParam<UsageCase>
    {};

    // The folder is a sound installation, so what the checker returns depends on the arguments
    // alone and no fault of the layout can be taken for one of them.
    TEST_P(Usage, EndsWithItsExitCode)
    {
        const GameLayout game{ "usage" };
        const ProgramRun run = game.RunNativeChecker(GetParam().arguments);

        EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.output;
        EXPECT_THAT(run.output, HasSubstr(GetParam().says));
    }

    // Arguments that make no sense give 2 and help gives 0. The last row is a sensible question
    // with a bad answer, so it gives 1 like any other problem. The line breaks inside two of the
    // help texts fix where the help wraps its lines.
    INSTANTIATE_TEST_SUITE_P(Arguments, Usage, ::testing::Values(
        UsageCase{ "unknown option", { "--fast" }, 2, "unknown option \"--fast\"" },
        UsageCase{ "unknown short option", { "-x" }, 2, "unknown option \"-x\"" },
        UsageCase{ "an empty folder name", { "" }, 2, "the game folder named is empty (\"\")" },
        UsageCase{ "two folders", { ".", "." }, 2, "name one game folder only" },
        UsageCase{ "no such folder", { "no/such/folder" }, 2, "there is no folder \"no/such/folder\"" },
        UsageCase{ "exe without a name", { "--exe" }, 2, "--exe needs the name" },
        UsageCase{ "help", { "--help" }, 0, "Usage: brindlewick-check" },
        UsageCase{ "help names the global instances", { "--help" }, 0, "Mod Organizer 2's global instances (in\n" },
        UsageCase{ "help names the option that leaves them out", { "--help" }, 0,
                   "  --no-mod-organizer\n               check the game as it starts without Mod Organizer 2" },
        UsageCase{ "a renamed executable", { "--exe", "SkyrimSE_launcher.exe" }, 1,
                   "Game: there is no SkyrimSE_launcher.exe (looked in the current folder, \"" }),
        [](const auto& param_info) {
            std::string name;
            for (const char* c = param_info.param.what; *c; ++c) {
                // Each character that is no letter or digit gives its own underscore here, so a
                // comma and a space would become two. Names stay legal for GoogleTest but have to
                // differ in their letters and digits or in their length.
                name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
            }
            return name;
        });
}

namespace
{
    using namespace checktest;
    using ::testing::Contains;
    using ::testing::HasSubstr;
    using ::testing::StartsWith;
    using ::testing::AllOf;
    using ::testing::Not;
    namespace fs = std::filesystem;

    // Both builds' reports, the Windows one with its paths spelt as Linux
    // spells them (Z: is the root under Wine, C: the prefix's drive_c).
    std::vector<std::string> Unixed(const std::string& report)
    {
        std::string text = report;
        // Takes out "Z:" and leaves the slash, so "Z:/tmp/x" becomes "/tmp/x". The search goes on
        // from the same place, where the slash now stands. The Linux report has no drive letters
        // and passes through unchanged, so both reports can be given to this function.
        for (auto at = text.find("Z:/"); at != std::string::npos; at = text.find("Z:/", at)) {
            text.erase(at, 2);
        }
        const std::string driveC = (std::filesystem::path{ BRINDLEWICK_RELEASE_DIR } / "wine/prefix/drive_c/").string();
        // "C:/users" becomes the prefix's drive_c folder followed by "users". The search continues
        // behind the inserted text: starting again at the same place could find "C:/" within the
        // inserted path and never end.
        for (auto at = text.find("C:/"); at != std::string::npos; at = text.find("C:/", at + driveC.size())) {
            text.replace(at, 3, driveC);
        }
        return Body(text);
    }

    // Used for the names of tests and also for those of the folders laid out for them, so a case's
    // text may hold spaces, commas and apostrophes. "MO2's list" gives MO2_s_list.
    std::string CaseName(const char* what)
    {
        std::string name;
        for (const char* c = what; *c; ++c) {
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        }
        return name;
    }

    // Asks only that the two builds agree, in exit code and in each line below the first, once
    // paths are spelt alike. It does not say what the right answer is, so the tests check the
    // Linux result on its own as well.
    void ExpectSameReports(const ProgramRun& native, const ProgramRun& windows)
    {
        EXPECT_EQ(windows.exitCode, native.exitCode) << windows.output;
        EXPECT_EQ(Unixed(windows.output), Unixed(native.output));
    }

    std::string SettingsText(int count, bool random)
    {
        return "[General]\nprintQuestFormID = false\ntotalMessageCount = " + std::to_string(count) +
               "\nuseRandomMessages = " + (random ? "true" : "false") + "\n";
    }

    // A wording of the player's own, after the shipped ones, as the settings file's note tells.
    void AddFrenchWording(const GameLayout& game)
    {
        Edit(game / "Data/Interface/Translations/Brindlewick_FRENCH.txt", [](std::string& bytes) {
            // The file is UTF-16 LE, where a line feed is the two bytes 0A 00, and the explicit
            // length keeps the zero byte in the string compared. Without a line end here, the new
            // key would run on from the last wording.
            if (!bytes.ends_with(std::string{ "\n\0", 2 })) {
                // Utf16File puts a byte-order mark in front of whatever it converts, and substr(2)
                // takes it off. A second mark in the middle of the file would become part of the
                // text, and the new line would no longer start with its key.
                bytes += Utf16File("\n").substr(2);
            }
            bytes += Utf16File("$BRWK_Msg05\tLa quete {} garde cet objet pour l'instant.\n").substr(2);
        });
        // Six wordings are $BRWK_Msg00 to $BRWK_Msg05, and only the French file has the last one.
        // Whether the settings fit the translations now depends on the game's language, which is
        // what the cases with a French wording try.
        WriteFile(game / Settings, SettingsText(6, true));
    }

    // --- The player's own files under Proton: the load order and the language --

    enum class Reads
    {
        sentences,
        bareKeys,
        chance  // a wording drawn at random may or may not have its sentence
    };

    struct PlayerCase
    {
        const char* what;
        const char* pluginsTxt;  // the prefix's plugins.txt; nullptr: none
        const char* skyrimIni;   // the prefix's Skyrim.ini; nullptr: none
        const char* manifest;    // Steam's appmanifest_489830.acf; nullptr: none
        bool frenchWording;      // a sixth wording in the French file, and totalMessageCount = 6
        int exitCode;
        const char* verdict;
        const char* reason;       // "" when it works
        const char* gameLanguage; // what the stand-in game reads
        Reads reads;              // what the player reads in the game
        const char* skyrimCustomIni = nullptr;  // the prefix's SkyrimCustom.ini; nullptr: none
        void (*breaks)(const GameLayout&) = nullptr;
        // What the verdict's advice says to do; after it, the plugin works.
        void (*fix)(const GameLayout&) = nullptr;
    };

    void PrintTo(const PlayerCase& param, std::ostream* out) { *out << param.what; }

    class PlayerFiles : public ::testing::TestWithParam<PlayerCase>
    {};

    // The byte-order mark, the comment line and the CR LF ends are there to be read past. The
    // asterisk is what enables a plugin. EnableTheEsl writes the same text, so following the
    // advice leads to the state of the first case.
    constexpr const char* EnablingLoadOrder =
        "\xEF\xBB\xBF# This file is used by Skyrim to keep track of your downloaded content.\r\n*Unofficial.esp\r\n"
        "*Brindlewick.esl\r\n";

    TEST_P(PlayerFiles, AreReadFromTheGamesProtonPrefix)
    {
        const PlayerCase& param = GetParam();
        const GameLayout game{ CaseName(param.what), "steamapps/common/Skyrim Special Edition" };
        // Two levels up from the game folder: steamapps/common/Skyrim Special Edition gives
        // steamapps, where the Proton prefixes and the app manifest belong.
        const fs::path steamApps = game.root().parent_path().parent_path();
        const fs::path user = steamApps / "compatdata/489830/pfx/drive_c/users/steamuser";
        const fs::path pluginsTxt = user / "AppData/Local/Skyrim Special Edition/plugins.txt";
        // The folder is made even for a case without plugins.txt, so that such a case has a
        // missing file in a place that exists and not a missing prefix.
        fs::create_directories(pluginsTxt.parent_path());
        fs::create_directories(user / "Documents/My Games/Skyrim Special Edition");
        if (param.pluginsTxt) {
            WriteFile(pluginsTxt, param.pluginsTxt);
        }
        if (param.skyrimIni) {
            WriteFile(user / "Documents/My Games/Skyrim Special Edition/Skyrim.ini", param.skyrimIni);
        }
        if (param.skyrimCustomIni) {
            WriteFile(user / "Documents/My Games/Skyrim Special Edition/SkyrimCustom.ini", param.skyrimCustomIni);
        }
        if (param.breaks) {
            param.breaks(game);
        }
        if (param.manifest) {
            WriteFile(steamApps / "appmanifest_489830.acf", param.manifest);
        }
        if (param.frenchWording) {
            AddFrenchWording(game);
        }

        const ProgramRun native = game.RunNativeChecker({});
        const ProgramRun windows = game.RunWindowsChecker({});
        const ProgramRun json = game.RunNativeChecker({ "--json" });
        std::string log;
        const ProgramRun played =
            game.RunGameAsUser(user, { std::string{ "--language=" } + param.gameLanguage, "drop:quest", "store:letter" }, log);

        EXPECT_EQ(native.exitCode, param.exitCode) << native.output;
        ExpectSameReports(native, windows);
        EXPECT_THAT(VerdictLine(native.output), HasSubstr(param.verdict)) << native.output;
        EXPECT_THAT(json.output, HasSubstr(*param.reason ? std::string{ "\"reason\": \"" } + param.reason + "\""
                                                         : std::string{ "\"verdict\": {\"works\": true" }));
        EXPECT_EQ(played.exitCode, 0) << played.output;
        if (const auto quoted = QuotedMessage(native.output)) {
            EXPECT_THAT(log, HasSubstr(*quoted)) << "the check quotes a message that the plugin did not give";
        }
        // With a wording drawn at random from a list that is only partly translated, either
        // outcome would be right, so nothing is asked then.
        if (param.reads != Reads::chance) {
            const bool bare = played.output.find("(no translation)") != std::string::npos;
            EXPECT_EQ(bare, param.reads == Reads::bareKeys) << played.output;
            EXPECT_THAT(Lines(played.output), Contains(StartsWith("game: the player reads "))) << played.output;
        }
        if (param.fix) {
            param.fix(game);
            const ProgramRun fixed = game.RunNativeChecker({});
            EXPECT_EQ(fixed.exitCode, 0) << fixed.output;
            ExpectSameReports(fixed, game.RunWindowsChecker({}));
            EXPECT_THAT(VerdictLine(fixed.output), HasSubstr("will work: it will start")) << fixed.output;
            // No warning of any kind may remain. The Agreement cases have to put up with one about
            // the load order, but here the prefix has a plugins.txt.
            EXPECT_THAT(fixed.output, Not(HasSubstr("Warning: "))) << fixed.output;
            std::string logAfter;
            const ProgramRun playedAfter = game.RunGameAsUser(
                user, { std::string{ "--language=" } + param.gameLanguage, "drop:quest", "store:letter" }, logAfter);
            EXPECT_THAT(playedAfter.output, Not(HasSubstr("(no translation)"))) << playedAfter.output;
            // The plugin's own log has to fall silent as well. Were only the check's report looked
            // at, the check could be content with something that the plugin still warns about.
            EXPECT_THAT(logAfter, Not(HasSubstr("[warning]"))) << logAfter;
        }
        std::cout << "  check: " << VerdictLine(native.output) << "\n";
    }

    constexpr const char* French = "Data/Interface/Translations/Brindlewick_FRENCH.txt";

    // The French file put aside, and back as the advice says.
    void PutFrenchAside(const GameLayout& game)
    {
        // Moved out of the game folder, to the folder of the case, so that the check cannot come
        // across it. PutFrenchBack returns the same file and so stands for a reinstallation
        // without needing a second copy.
        fs::rename(game / French, game.caseFolder() / "Brindlewick_FRENCH.txt");
    }

    void PutFrenchBack(const GameLayout& game)
    {
        fs::rename(game.caseFolder() / "Brindlewick_FRENCH.txt", game / French);
    }

    // Has to lead to the same folder as `user` in the PlayerFiles test: the fixes write where that
    // test laid out the load order and the ini files.
    fs::path ProtonUser(const GameLayout& game)
    {
        return game.root().parent_path().parent_path() / "compatdata/489830/pfx/drive_c/users/steamuser";
    }

    void EnableTheEsl(const GameLayout& game)
    {
        WriteFile(ProtonUser(game) / "AppData/Local/Skyrim Special Edition/plugins.txt", EnablingLoadOrder);
    }

    void FrenchInSkyrimCustomIni(const GameLayout& game)
    {
        WriteFile(ProtonUser(game) / "Documents/My Games/Skyrim Special Edition/SkyrimCustom.ini",
                  "[General]\r\nsLanguage=FRENCH\r\n");
    }


    // Each row expects exit code 0 and gives no reason, since a load order or a language that does
    // not fit costs only the game's translation. The verdict text tells the rows apart. In the row
    // that is not in the load order, "# *Brindlewick.esl" is a comment and must not count as an
    // entry that enables it.
    INSTANTIATE_TEST_SUITE_P(Proton, PlayerFiles, ::testing::Values(
        PlayerCase{ "the esl enabled, with a byte order mark and CR LF", EnablingLoadOrder, nullptr, nullptr, false,
                    0, "will work", "", "ENGLISH", Reads::sentences },
        PlayerCase{ "the esl listed but not enabled", "*Unofficial.esp\r\nBrindlewick.esl\r\n", nullptr, nullptr, false,
                    0, "To use the game's translation, enable Brindlewick.esl in the load order", "", "ENGLISH",
                    Reads::sentences, nullptr, nullptr, EnableTheEsl },
        PlayerCase{ "the esl not in the load order", "*Unofficial.esp\n# *Brindlewick.esl\n", nullptr, nullptr, false,
                    0, "or add the line *Brindlewick.esl to", "", "ENGLISH", Reads::sentences, nullptr, nullptr, EnableTheEsl },
        PlayerCase{ "a French wording more with the language in Skyrim.ini", EnablingLoadOrder,
                    "[Display]\r\niSize W=1920\r\n[General]\r\nsLanguage=FRENCH\r\n",
                    "\"AppState\"\n{\n\t\"UserConfig\"\n\t{\n\t\t\"language\"\t\t\"english\"\n\t}\n}\n", true,
                    0, "will work", "", "FRENCH", Reads::sentences },
        // The plugin learns the language from the ini files alone: for it,
        // the game runs in English, whose file lacks the sixth wording.
        PlayerCase{ "a French wording more with Steam's language", EnablingLoadOrder, nullptr,
                    "\"AppState\"\n{\n\t\"UserConfig\"\n\t{\n\t\t\"language\"\t\t\"french\"\n\t}\n}\n", true,
                    0, "To use the game's translation, set sLanguage=FRENCH under [General] in SkyrimCustom.ini", "",
                    "FRENCH", Reads::sentences, nullptr, nullptr, FrenchInSkyrimCustomIni },
        PlayerCase{ "a French wording more in a game of unknown language", EnablingLoadOrder, nullptr, nullptr, true,
                    0, "To use the game's translation, set totalMessageCount to 5 in the settings file "
                       "Data/SKSE/Plugins/Brindlewick.toml, or add $BRWK_Msg05 to the files of the languages you play in",
                    "", "ENGLISH", Reads::sentences },
        // The game reads SkyrimCustom.ini after Skyrim.ini: its value wins.
        PlayerCase{ "the language in SkyrimCustom.ini over Skyrim.ini's, without its file", EnablingLoadOrder,
                    "[General]\r\nsLanguage=ENGLISH\r\n", nullptr, false,
                    0, "To use the game's translation, reinstall Brindlewick to put its translation file back", "", "FRENCH",
                    Reads::sentences,
                    "[General]\r\nsLanguage=FRENCH\r\n", PutFrenchAside, PutFrenchBack }),
        [](const auto& param_info) { return CaseName(param_info.param.what); });

    // Without plugins.txt the game enables no plugin of the player's: the
    // .esl is off, and the plugin shows its own wording, with a warning in
    // its log and in the check, whose exit code stays 0; the load order
    // that the warning asks for puts both away.
    TEST(LoadOrder, MissingWhereTheGameKeepsItIsAWarningThatNamesTheEsl)
    {
        const GameLayout game{ "no plugins.txt", "steamapps/common/Skyrim Special Edition" };
        const fs::path user = game.root().parent_path().parent_path() / "compatdata/489830/pfx/drive_c/users/steamuser";
        const fs::path pluginsTxt = user / "AppData/Local/Skyrim Special Edition/plugins.txt";
        fs::create_directories(pluginsTxt.parent_path());

        const ProgramRun native = game.RunNativeChecker({});
        ExpectSameReports(native, game.RunWindowsChecker({}));
        std::string log;
        const ProgramRun played = game.RunGameAsUser(user, { "drop:quest" }, log);
        EXPECT_EQ(native.exitCode, 0) << native.output;
        EXPECT_THAT(VerdictLine(native.output), HasSubstr("will work: it will start")) << native.output;
        EXPECT_THAT(Lines(native.output), Contains(StartsWith("  WARNING  Load order: "))) << native.output;
        // One and the same line has to start with "Warning: " and name the file. Two separate
        // checks could be met by two different lines.
        EXPECT_THAT(Lines(native.output), Contains(AllOf(StartsWith("Warning: "), HasSubstr("Brindlewick.esl is not enabled"))))
            << native.output;
        EXPECT_THAT(played.output, HasSubstr("game: the player reads \"")) << played.output;
        EXPECT_THAT(played.output, Not(HasSubstr("(no translation)"))) << played.output;
        const auto quoted = QuotedMessage(native.output);
        // Ends the test when the report quotes nothing, because the next line dereferences the
        // optional.
        ASSERT_TRUE(quoted.has_value()) << native.output;
        // The level is part of what is looked for, so the quoted message has to be a warning in
        // the log and not merely appear somewhere in it.
        EXPECT_THAT(log, HasSubstr("[warning] " + *quoted));

        WriteFile(pluginsTxt, EnablingLoadOrder);
        const ProgramRun fixed = game.RunNativeChecker({});
        EXPECT_EQ(fixed.exitCode, 0) << fixed.output;
        EXPECT_THAT(fixed.output, Not(HasSubstr("Warning: "))) << fixed.output;
        // The same string takes the second log, so the last check relies on the run replacing what
        // the first one left there. The first log did have a warning.
        const ProgramRun playedAfter = game.RunGameAsUser(user, { "drop:quest" }, log);
        EXPECT_THAT(playedAfter.output, Not(HasSubstr("(no translation)")));
        EXPECT_THAT(log, Not(HasSubstr("[warning]"))) << log;
    }
}

namespace
{
    using namespace checktest;
    using ::testing::Contains;
    using ::testing::HasSubstr;
    using ::testing::Not;
    namespace fs = std::filesystem;

    // --- Mod Organizer 2 ---------------------------------------------------

    // A value as Qt's settings writer puts it in ModOrganizer.ini: each
    // backslash doubled, each byte of a byte array (or UTF-16 unit of a
    // text) from 0x7F as \x and hex digits, and the hex digits right after
    // such an escape escaped too, since Qt's reader takes every one.
    std::string QtWritten(std::string_view text, bool byteArray)
    {
        // One list of units serves both kinds of value. For a byte array each byte is a unit, for
        // a text each UTF-16 unit is one, so "é" (C3 A9 in UTF-8) is written as \xc3\xa9 in the
        // first and as \xe9 in the second.
        std::u16string units;
        if (byteArray) {
            for (const char c : text) {
                // Without the step through unsigned char, the byte C3 could turn negative and
                // widen to FFC3, and the escape would have four digits.
                units += static_cast<char16_t>(static_cast<unsigned char>(c));
            }
        } else {
            units = Checker::details::Utf16FromUtf8(text).value();
        }
        std::string written;
        bool afterEscape = false;
        for (const char16_t unit : units) {
            // The comparison with 0x80 comes first because isxdigit is defined only for values
            // that fit an unsigned char, and a UTF-16 unit can be larger.
            const bool hexDigit = unit < 0x80 && std::isxdigit(static_cast<int>(unit));
            // A hex digit after an escape has to be escaped too, and the flag then stays set for
            // the character after it. For the text "défi": d is plain, é gives \xe9, f is a hex
            // digit and gives \x66, i is none and stays plain. The result is d\xe9\x66i.
            if (unit >= 0x7F || (afterEscape && hexDigit)) {
                // Room for the longest escape, \xffff, which has six characters and a terminating
                // zero.
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\x%x", static_cast<unsigned>(unit));
                written += escape;
                afterEscape = true;
                continue;
            }
            afterEscape = false;
            written += unit == u'\\' ? std::string{ "\\\\" } : std::string(1, static_cast<char>(unit));
        }
        return written;
    }

    // "Z:\tmp\..." under Wine, as ModOrganizer.ini holds a folder.
    std::string IniPath(const fs::path& path, bool byteArray = true)
    {
        // /tmp/a becomes Z:\tmp\a, and QtWritten then doubles each backslash, so the ini holds
        // Z:\\tmp\\a. The slashes have to be turned first, since the doubling applies to
        // backslashes alone.
        std::string windows = "Z:" + path.string();
        std::replace(windows.begin(), windows.end(), '/', '\\');
        return QtWritten(windows, byteArray);
    }

    void MoveInto(const fs::path& from, const fs::path& to)
    {
        fs::create_directories(to.parent_path());
        fs::rename(from, to);
    }

    enum class Where
    {
        portable,  // the instance folder beside the game, its mods in it
        global,    // among MO2's global instances, its mods elsewhere (on "another drive")
        unlisted   // shaped as a global instance, but not among them
    };

    // The folder names that a case gives the game, the mods folder and the profile.
    struct Names
    {
        const char* game = "Games/Skyrim Special Edition";
        const char* mods = "mods";
        // Many of the changes below write to profiles/Default by name. A case that gives the
        // profile another name has to do without them; the one that does so uses AsInstalled.
        const char* profile = "Default";
    };

    // A game folder, and beside it an MO2 instance whose mods hold what the
    // release and the address library put in the Data folder: Brindlewick
    // (with both checkers) and Address Library, above the game's DLC. A
    // global instance is in the Wine prefix's own Local AppData, where the
    // Windows build looks for them; the Linux build is sent there too.
    class ModOrganizerLayout
    {
    public:
        ModOrganizerLayout(std::string_view name, Where where, const Names& names = {}) :
            game{ name, names.game },
            instance{ where == Where::portable ? game.caseFolder() / "MO2"
                      : where == Where::global ? WineLocalAppData() / "ModOrganizer" / ("Brindlewick test " + std::string{ name })
                                               : game.caseFolder() / "AppData/Local/ModOrganizer/Skyrim Special Edition" },
            // A global instance may keep its mods and profiles elsewhere, named from base_directory.
            base{ where == Where::portable ? instance : game.caseFolder() / "Drive D/MO2 data" },
            mods{ base / names.mods }, _global{ where == Where::global }
        {
            const fs::path data = game / "Data";
            const fs::path mod = mods / "Brindlewick";
            for (const char* file : { "Brindlewick.esl", "Interface", "SKSE/Plugins/Brindlewick.dll",
                                      "SKSE/Plugins/Brindlewick.toml", "SKSE/Plugins/brindlewick-check.exe" }) {
                // The files are moved and not copied, so the game's own Data folder no longer has
                // the plugin. A check that looked there and ignored the instance would find it
                // missing.
                MoveInto(data / file, mod / file);
            }
            MoveInto(data / "SKSE/Plugins/versionlib-1-6-353-0.bin", mods / "Address Library/SKSE/Plugins/versionlib-1-6-353-0.bin");
            // The Linux checker goes beside the Windows one so that both can be started from
            // within the mod, where a player would double-click it. It is a copy, as other tests
            // start the built file itself.
            fs::copy_file(BRINDLEWICK_NATIVE_CHECKER, mod / "SKSE/Plugins/brindlewick-check");
            const fs::path profile = base / "profiles" / names.profile;
            fs::create_directories(base / "overwrite");
            fs::create_directories(profile);
            // A plus sign enables a mod and a minus sign disables it. The line with an asterisk is
            // the game's own content and counts as neither: the report has to say 2 mods enabled,
            // 0 disabled. Mods further up in this file have the higher priority.
            WriteFile(profile / "modlist.txt", "# This file was automatically generated by Mod Organizer.\r\n+Brindlewick\r\n"
                                               "+Address Library\r\n*DLC: Dawnguard\r\n");
            WriteFile(profile / "plugins.txt", "# This file was automatically generated by Mod Organizer.\r\n*Brindlewick.esl\r\n");
            // gamePath and selected_profile are byte arrays in this file, while the folders under
            // [Settings] are texts. The two are escaped differently, which is why QtWritten and
            // IniPath take a flag.
            std::string ini = "[General]\r\ngameName=Skyrim Special Edition\r\ngamePath=@ByteArray(" + IniPath(game.root()) +
                              ")\r\nselected_profile=@ByteArray(" + QtWritten(names.profile, true) + ")\r\n\r\n[Settings]\r\n";
            if (where != Where::portable) {
                // Only an instance that keeps its data elsewhere names a base folder. A portable
                // one leaves it out, and %BASE_DIR% in the next setting then has to mean the
                // instance folder.
                ini += "base_directory=" + IniPath(base, false) + "\r\nprofiles_directory=%BASE_DIR%/profiles\r\n";
            }
            ini += "mod_directory=%BASE_DIR%/" + QtWritten(names.mods, false) + "\r\n";
            fs::create_directories(instance);
            WriteFile(instance / "ModOrganizer.ini", ini);
        }
        ~ModOrganizerLayout()
        {
            if (_global) {
                // A global instance lies in the Wine prefix, which all tests share, so it has to
                // be taken away or later runs would find it among the instances. The error code
                // keeps remove_all from throwing, since an exception leaving a destructor ends the
                // program.
                std::error_code ec;
                fs::remove_all(instance, ec);
            }
        }
        // A copy of a global layout would delete the instance folder when it ends, while the first
        // object still uses it.
        ModOrganizerLayout(const ModOrganizerLayout&) = delete;
        ModOrganizerLayout& operator=(const ModOrganizerLayout&) = delete;

        [[nodiscard]] fs::path mod(std::string_view name) const { return mods / name; }

        // The order of these members is the order in which they are initialised: instance needs
        // game, base needs instance, and mods needs base. Reordering them would make the
        // constructor read members that do not exist yet.
        GameLayout game;
        fs::path instance;
        fs::path base;
        fs::path mods;

    private:
        bool _global;
    };

    enum class From
    {
        modFolder,      // double-clicked in Brindlewick's mod folder
        instanceFolder  // given the instance folder
    };

    struct ModOrganizerCase
    {
        const char* what;
        Where where;
        void (*changes)(const ModOrganizerLayout&);
        From from;
        int exitCode;
        const char* verdict;
        const char* reason;  // "" when it works
        std::vector<const char*> lines;  // each in a line of the report
        std::vector<const char*> absent{};  // in no line of the report
        // What the warning or the verdict says to do; after it the check says that the plugin works, with no warning.
        void (*advice)(const ModOrganizerLayout&) = nullptr;
        // Last, so that rows with the usual folder names can leave it out. A row that sets it has
        // to fill in `absent` and `advice` first.
        Names names{};
    };

    void PrintTo(const ModOrganizerCase& param, std::ostream* out) { *out << param.what; }

    class ModOrganizer : public ::testing::TestWithParam<ModOrganizerCase>
    {};

    // Lays out an instance, changes it and runs both builds in the same way, from the mod folder
    // or with the instance named. The game is not played here: the lines of the report say which
    // mod each file comes from. Where a case has advice, the check runs again and must have no
    // warning left.
    TEST_P(ModOrganizer, ChecksTheDataFolderThatItShowsTheGame)
    {
        const ModOrganizerCase& param = GetParam();
        const ModOrganizerLayout layout{ CaseName(param.what), param.where, param.names };
        param.changes(layout);

        const fs::path plugins = layout.mod("Brindlewick") / "SKSE/Plugins";
        const bool fromMod = param.from == From::modFolder;
        // Started from the mod folder, the checker gets no argument and has to find the instance
        // from its own place on disk. The working folder is the temporary one, so that it gives no
        // hint either.
        const std::vector<std::string> native =
            fromMod ? std::vector<std::string>{ (plugins / "brindlewick-check").string() }
                    : std::vector<std::string>{ BRINDLEWICK_NATIVE_CHECKER, layout.instance.string() };
        std::vector<std::string> json = native;
        json.push_back("--json");
        const std::vector<std::string> windowsArguments =
            fromMod ? std::vector<std::string>{} : std::vector<std::string>{ "Z:" + layout.instance.string() };
        // The Linux build finds MO2's global instances where the Windows one does, in the prefix.
        const auto runNative = [](const std::vector<std::string>& command) {
            ::setenv("LOCALAPPDATA", WineLocalAppData().c_str(), 1);
            // LOCALAPPDATA is set for this one run only and removed right after it. The Windows
            // build takes its value from the Wine prefix and has to be started without this one.
            const ProgramRun run = checktest::Run(command, fs::temp_directory_path());
            ::unsetenv("LOCALAPPDATA");
            return run;
        };
        const ProgramRun nativeRun = runNative(native);
        const ProgramRun jsonRun = runNative(json);
        const ProgramRun windows = RunWindows(plugins / "brindlewick-check.exe", windowsArguments, fs::temp_directory_path());

        EXPECT_EQ(nativeRun.exitCode, param.exitCode) << nativeRun.output;
        ExpectSameReports(nativeRun, windows);
        EXPECT_THAT(VerdictLine(nativeRun.output), HasSubstr(param.verdict)) << nativeRun.output;
        EXPECT_THAT(jsonRun.output, HasSubstr(*param.reason ? std::string{ "\"reason\": \"" } + param.reason + "\""
                                                            : std::string{ "\"verdict\": {\"works\": true" }));
        // The strings are looked for one by one, in any place and order. That allows a long line
        // to be given in pieces around parts that change with each run, such as the temporary
        // folder.
        for (const char* line : param.lines) {
            EXPECT_THAT(nativeRun.output, HasSubstr(line)) << nativeRun.output;
        }
        for (const char* line : param.absent) {
            EXPECT_THAT(nativeRun.output, Not(HasSubstr(line))) << nativeRun.output;
        }
        std::cout << "  check: " << VerdictLine(nativeRun.output) << "\n";
        if (param.advice) {
            param.advice(layout);
            const ProgramRun followed = runNative(native);
            const ProgramRun followedOnWindows =
                RunWindows(plugins / "brindlewick-check.exe", windowsArguments, fs::temp_directory_path());
            EXPECT_EQ(followed.exitCode, 0) << followed.output;
            ExpectSameReports(followed, followedOnWindows);
            EXPECT_THAT(VerdictLine(followed.output), HasSubstr("will work")) << followed.output;
            EXPECT_THAT(followed.output, Not(HasSubstr("Warning:"))) << followed.output;
        }
    }

    void AsInstalled(const ModOrganizerLayout&) {}

    // As MO2 writes its list: every mod ticked.
    void EnableEveryMod(const ModOrganizerLayout& layout)
    {
        Edit(layout.base / "profiles/Default/modlist.txt", [](std::string& text) {
            // The first line has no line feed before it, so the loop below would miss a disabled
            // mod there, and that is where most of these cases put it.
            if (text.starts_with('-')) {
                text[0] = '+';
            }
            // Looks for a minus sign only right after a line feed, so a hyphen within a mod's name
            // is left alone. The search can go on from the same place, because the sign found has
            // already been replaced.
            for (auto at = text.find("\n-"); at != std::string::npos; at = text.find("\n-", at)) {
                text[at + 1] = '+';
            }
        });
    }

    void DisableAddressLibrary(const ModOrganizerLayout& layout)
    {
        WriteFile(layout.base / "profiles/Default/modlist.txt", "+Brindlewick\r\n-Address Library\r\n");
    }

    // One of Brindlewick's files in a mod of its own (the player's own
    // settings, a translation), which is disabled.
    template <const char* File, const char* Mod>
    void InDisabledModOfItsOwn(const ModOrganizerLayout& layout)
    {
        // Works for a single file as well as for a folder: Interface moves with all that is in it.
        // The new mod is listed first, so once it is enabled nothing below can hide its file.
        MoveInto(layout.mod("Brindlewick") / File, layout.mod(Mod) / File);
        WriteFile(layout.base / "profiles/Default/modlist.txt",
                  std::string{ "-" } + Mod + "\r\n+Brindlewick\r\n+Address Library\r\n");
    }

    // Named arrays at namespace scope, because a template argument of pointer type cannot point to
    // a string literal.
    constexpr char SettingsFile[] = "SKSE/Plugins/Brindlewick.toml";
    constexpr char SettingsMod[] = "My Settings";
    constexpr char TranslationsFolder[] = "Interface";
    constexpr char TranslationsMod[] = "Translations";
    constexpr char EslFile[] = "Brindlewick.esl";
    constexpr char EslMod[] = "Plugin File";

    // The translations in a disabled mod of their own, the English file
    // saved again as UTF-8 by the player: enabled, the game still reads
    // none of it.
    fs::path EnglishInTranslationsMod(const ModOrganizerLayout& layout)
    {
        return layout.mod(TranslationsMod) / TranslationsFolder / "Translations/Brindlewick_ENGLISH.txt";
    }

    void TranslationsInADisabledModInUtf8(const ModOrganizerLayout& layout)
    {
        // Has to come first, as the file's new place in the Translations mod exists only after the
        // move.
        InDisabledModOfItsOwn<TranslationsFolder, TranslationsMod>(layout);
        std::string utf8;
        for (const std::string& line : Utf16Lines(ReadFile(EnglishInTranslationsMod(layout)))) {
            // No byte-order mark is written, unlike in TranslationInUtf8. The check has to
            // recognise the encoding from the text, and the step that saves it again has no mark
            // to remove.
            utf8 += line + "\r\n";
        }
        WriteFile(EnglishInTranslationsMod(layout), utf8);
    }

    void EnableTheModAndSaveItsFileAsUtf16(const ModOrganizerLayout& layout)
    {
        // Both halves of the advice are needed: enabling the mod alone would show the game a file
        // in an encoding that it does not read.
        EnableEveryMod(layout);
        std::string lines = ReadFile(EnglishInTranslationsMod(layout));
        std::erase(lines, '\r');
        WriteFile(EnglishInTranslationsMod(layout), Utf16File(lines));
    }

    // A profile that has no load order of its own yet; ticking the .esl in MO2 writes one.
    void NoPluginsTxtInTheProfile(const ModOrganizerLayout& layout)
    {
        fs::remove(layout.base / "profiles/Default/plugins.txt");
    }

    void TickTheEslInModOrganizer(const ModOrganizerLayout& layout)
    {
        WriteFile(layout.base / "profiles/Default/plugins.txt", "*Brindlewick.esl\r\n");
    }

    void DisableBrindlewick(const ModOrganizerLayout& layout)
    {
        WriteFile(layout.base / "profiles/Default/modlist.txt", "-Brindlewick\r\n+Address Library\r\n");
    }

    // The player changed a setting from MO2's own editor, which keeps the change in overwrite.
    void SettingsInOverwrite(const ModOrganizerLayout& layout)
    {
        fs::create_directories(layout.base / "overwrite/SKSE/Plugins");
        // One value differs from the shipped settings, so the two copies really are different and
        // the warning is due. The other keys are all there, and the plugin still works with this
        // file.
        WriteFile(layout.base / "overwrite/SKSE/Plugins/Brindlewick.toml",
                  "[General]\nprintQuestFormID = true\ntotalMessageCount = 5\nuseRandomMessages = false\n");
    }

    // An older copy in another mod, of higher priority, with a settings file that lacks a key.
    void OlderCopyAbove(const ModOrganizerLayout& layout)
    {
        fs::create_directories(layout.mod("Old Brindlewick") / "SKSE/Plugins");
        WriteFile(layout.mod("Old Brindlewick") / "SKSE/Plugins/Brindlewick.toml", "[General]\nprintQuestFormID = false\n");
        // The mod listed first wins, so the game gets the incomplete file although Brindlewick's
        // own copy has nothing wrong with it. The check has to report the missing value and also
        // say which mod the file came from.
        WriteFile(layout.base / "profiles/Default/modlist.txt", "+Old Brindlewick\r\n+Brindlewick\r\n+Address Library\r\n");
    }

    void MoveSettingsFromOverwriteIntoTheMod(const ModOrganizerLayout& layout)
    {
        // rename replaces the file that is already in the mod, so the player's change is kept and
        // only one copy remains. Deleting the file from overwrite, the other way out, brings the
        // mod's own settings back.
        fs::rename(layout.base / "overwrite/SKSE/Plugins/Brindlewick.toml",
                   layout.mod("Brindlewick") / "SKSE/Plugins/Brindlewick.toml");
    }

    void DeleteSettingsFromOverwrite(const ModOrganizerLayout& layout)
    {
        fs::remove(layout.base / "overwrite/SKSE/Plugins/Brindlewick.toml");
    }

    void GiveBrindlewickTheHigherPriority(const ModOrganizerLayout& layout)
    {
        WriteFile(layout.base / "profiles/Default/modlist.txt", "+Brindlewick\r\n+Old Brindlewick\r\n+Address Library\r\n");
    }

    // Another settings file in a mod of lower priority, which Brindlewick's own hides.
    void OlderSettingsBelow(const ModOrganizerLayout& layout)
    {
        fs::create_directories(layout.mod("Old Settings") / "SKSE/Plugins");
        WriteFile(layout.mod("Old Settings") / "SKSE/Plugins/Brindlewick.toml", "[General]\nprintQuestFormID = false\n");
        // Listed below Brindlewick, the incomplete file is never the one the game reads. The check
        // must not warn about it, and this guards against warnings for every duplicate.
        WriteFile(layout.base / "profiles/Default/modlist.txt", "+Brindlewick\r\n+Old Settings\r\n+Address Library\r\n");
    }

    // The same settings file and address library again, in a mod of higher priority.
    void SameCopiesAbove(const ModOrganizerLayout& layout)
    {
        for (const char* file : { "SKSE/Plugins/Brindlewick.toml", "SKSE/Plugins/versionlib-1-6-353-0.bin" }) {
            // Each file is copied from the mod that owns it, picked by its extension: the .bin
            // from Address Library, the settings from Brindlewick.
            const fs::path from = layout.mod(std::string_view{ file }.ends_with(".bin") ? "Address Library" : "Brindlewick") / file;
            fs::create_directories((layout.mod("Copies") / file).parent_path());
            // The copies have the same bytes as the files they hide. It does not matter then which
            // one wins, so the report names the mod Copies as the source but gives no warning.
            fs::copy_file(from, layout.mod("Copies") / file);
        }
        WriteFile(layout.base / "profiles/Default/modlist.txt", "+Copies\r\n+Brindlewick\r\n+Address Library\r\n");
    }

    // A damaged address library in another mod, of higher priority.
    void DamagedLibraryAbove(const ModOrganizerLayout& layout)
    {
        const fs::path file = "SKSE/Plugins/versionlib-1-6-353-0.bin";
        fs::create_directories((layout.mod("Old Address Library") / file).parent_path());
        const std::string bytes = ReadFile(layout.mod("Address Library") / file);
        // Cut by 20 bytes, as in TruncateLibrary. The undamaged library stays in its own mod
        // further down the list, so removing the file from the old mod is enough to put things
        // right.
        WriteFile(layout.mod("Old Address Library") / file, bytes.substr(0, bytes.size() - 20));
        WriteFile(layout.base / "profiles/Default/modlist.txt",
                  "+Brindlewick\r\n+Old Address Library\r\n+Address Library\r\n");
    }

    void RemoveLibraryFromTheOldMod(const ModOrganizerLayout& layout)
    {
        fs::remove(layout.mod("Old Address Library") / "SKSE/Plugins/versionlib-1-6-353-0.bin");
    }

    // What a program started from MO2's list of executables sees: the
    // enabled mods' files (and overwrite's) in the game's Data folder too,
    // the one of highest priority where two mods hold one.
    void ShowTheModsInTheGamesDataFolder(const ModOrganizerLayout& layout)
    {
        // From the lowest priority to the highest, since each later copy replaces files of the
        // same name. Brindlewick's settings are copied first, and those from overwrite, if there
        // are any, end up on top.
        for (const fs::path& layer : { layout.mod("Address Library"), layout.mod("Brindlewick"), layout.base / "overwrite" }) {
            fs::copy(layer, layout.game / "Data", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        }
    }

    void RunFromTheListOfExecutables(const ModOrganizerLayout& layout)
    {
        ShowTheModsInTheGamesDataFolder(layout);
    }

    void RunFromTheListOfExecutablesWithSettingsInOverwrite(const ModOrganizerLayout& layout)
    {
        // The settings have to be in overwrite before the layers are copied, or the Data folder
        // would show the mod's copy and no longer match what the instance gives the game.
        SettingsInOverwrite(layout);
        ShowTheModsInTheGamesDataFolder(layout);
    }

    // Deleted from overwrite, it leaves MO2's Data folder too.
    void DeleteSettingsFromOverwriteAsSeenInside(const ModOrganizerLayout& layout)
    {
        DeleteSettingsFromOverwrite(layout);
        // Copying adds and replaces files but removes none. The settings still in Data from the
        // first time are replaced here by the mod's copy, so the folder again shows what the
        // instance holds.
        ShowTheModsInTheGamesDataFolder(layout);
    }

    void EslNotEnabled(const ModOrganizerLayout& layout)
    {
        // Without the asterisk the file is known to the load order but not enabled, a case the
        // report words differently from one where it is absent.
        WriteFile(layout.base / "profiles/Default/plugins.txt", "Brindlewick.esl\r\n");
    }

    void NoGamePath(const ModOrganizerLayout& layout)
    {
        // Replaces the whole ini, so the settings for the folders are gone too. Without a game
        // there is nothing to check, and the verdict's reason is the instance itself.
        WriteFile(layout.instance / "ModOrganizer.ini", "[General]\r\nselected_profile=@ByteArray(Default)\r\n");
    }

    // Without selected_profile MO2 takes the profile named Default.
    void NoSelectedProfile(const ModOrganizerLayout& layout)
    {
        // The mods folder is not named either. The case has to find it under its usual name beside
        // the ini, where the portable layout put it.
        WriteFile(layout.instance / "ModOrganizer.ini", "[General]\r\ngamePath=@ByteArray(" + IniPath(layout.game.root()) + ")\r\n");
    }

    void RemoveGameFolder(const ModOrganizerLayout& layout)
    {
        fs::remove_all(layout.game.root());
    }

    void RemoveGameExecutable(const ModOrganizerLayout& layout)
    {
        fs::remove(layout.game / "SkyrimSE.exe");
    }

    const char* const GamePathVerdict = "Start Mod Organizer 2 and choose the game's folder again, the one that holds SkyrimSE.exe";

    // Where the check is started matters: From::modFolder makes it work out the instance from its
    // own path, From::instanceFolder hands it over. The last row has no way to do so, since its
    // mods are elsewhere and its instance is not among the global ones, and the verdict has to say
    // that no instance keeps its mods there.
    INSTANTIATE_TEST_SUITE_P(Instances, ModOrganizer, ::testing::Values(
        ModOrganizerCase{ "a portable instance, from the mod folder", Where::portable, AsInstalled, From::modFolder, 0, "will work", "",
                          { "ok       Mod Organizer 2: instance ", "profile Default, 2 mods enabled, 0 disabled; ",
                            "Brindlewick.dll, Brindlewick.toml, Brindlewick_ENGLISH.txt",
                            "from mod Brindlewick; versionlib-1-6-353-0.bin from mod Address Library.",
                            "MO2/profiles/Default/plugins.txt enables Brindlewick.esl." } },
        ModOrganizerCase{ "a portable instance, named by its folder", Where::portable, AsInstalled, From::instanceFolder, 0, "will work", "",
                          { "ok       Plugin: ", "MO2/mods/Brindlewick/SKSE/Plugins/Brindlewick.dll is installed." } },
        ModOrganizerCase{ "a global instance with its mods elsewhere", Where::global, AsInstalled, From::instanceFolder, 0, "will work", "",
                          { "MO2 data/mods/Address Library/SKSE/Plugins/versionlib-1-6-353-0.bin, format 2" } },
        ModOrganizerCase{ "a disabled mod", Where::portable, DisableBrindlewick, From::instanceFolder, 1, "Enable the mod Brindlewick in Mod Organizer 2", "plugin",
                          { "1 mod enabled, 1 disabled" }, {}, EnableEveryMod },
        ModOrganizerCase{ "the address library's mod disabled", Where::portable, DisableAddressLibrary, From::modFolder, 1,
                          "Enable the mod Address Library in Mod Organizer 2", "address_library",
                          { "PROBLEM  Address library: Data/SKSE/Plugins/versionlib-1-6-353-0.bin is missing." },
                          {}, EnableEveryMod },
        ModOrganizerCase{ "the settings in a disabled mod", Where::portable, InDisabledModOfItsOwn<SettingsFile, SettingsMod>,
                          From::modFolder, 1, "Enable the mod My Settings in Mod Organizer 2", "settings",
                          { "PROBLEM  Settings: Data/SKSE/Plugins/Brindlewick.toml is missing." }, {}, EnableEveryMod },
        ModOrganizerCase{ "the translations in a disabled mod", Where::portable, InDisabledModOfItsOwn<TranslationsFolder, TranslationsMod>,
                          From::modFolder, 0, "the plugin shows its own wording, since the game cannot translate it. To "
                          "use the game's translation, enable the mod Translations in Mod Organizer 2", "",
                          { "WARNING  Translations: " }, {}, EnableEveryMod },
        ModOrganizerCase{ "the translations in a disabled mod, saved as UTF-8", Where::portable, TranslationsInADisabledModInUtf8,
                          From::modFolder, 0, "To use the game's translation, enable the mod Translations in Mod Organizer 2", "",
                          { "in the game's Data folder. Then save ", "MO2/mods/Translations/Interface/Translations/"
                            "Brindlewick_ENGLISH.txt again as UTF-16 LE with its byte-order mark (in Notepad: Save As, "
                            "Encoding \"UTF-16 LE\"): it is saved as UTF-8, which the script extender does not read." },
                          {}, EnableTheModAndSaveItsFileAsUtf16 },
        ModOrganizerCase{ "no plugins.txt in the profile", Where::portable, NoPluginsTxtInTheProfile, From::modFolder, 0,
                          "will work", "",
                          { "WARNING  Load order: there is no ", "MO2/profiles/Default/plugins.txt, the load order that Mod "
                            "Organizer 2 gives the game, so Brindlewick.esl is not enabled.",
                            "To use the game's translation, tick Brindlewick.esl in Mod Organizer 2's list of plugins "
                            "(the Plugins tab), which writes " },
                          { "the mod page says where" }, TickTheEslInModOrganizer },
        ModOrganizerCase{ "the esl in a disabled mod", Where::portable, InDisabledModOfItsOwn<EslFile, EslMod>,
                          From::modFolder, 0, "To use the game's translation, enable the mod Plugin File in Mod Organizer 2",
                          "", { "WARNING  Plugin file: Data/Brindlewick.esl is missing." }, {}, EnableEveryMod },
        ModOrganizerCase{ "overwrite winning over a mod, moved into the mod", Where::portable, SettingsInOverwrite, From::modFolder, 0,
                          "will work", "",
                          { "WARNING  Mod Organizer 2: ", "MO2/overwrite/SKSE/Plugins/Brindlewick.toml: printQuestFormID = true",
                            "Warning: Brindlewick.toml in overwrite hides a different copy in mod Brindlewick. Mod Organizer "
                            "2 keeps overwrite above every mod, so no priority in its list of mods changes that: delete it "
                            "from ", "MO2/overwrite, or move it into mod Brindlewick to keep it." },
                          {}, MoveSettingsFromOverwriteIntoTheMod },
        ModOrganizerCase{ "overwrite winning over a mod, deleted there", Where::portable, SettingsInOverwrite, From::modFolder, 0,
                          "will work", "", { "Warning: Brindlewick.toml in overwrite hides a different copy" }, {},
                          DeleteSettingsFromOverwrite },
        ModOrganizerCase{ "two mods shipping the same file", Where::portable, OlderCopyAbove, From::modFolder, 1,
                          "[General] totalMessageCount: value is not found", "settings",
                          { "Warning: Brindlewick.toml from mod Old Brindlewick hides a different copy in mod Brindlewick, "
                            "which holds Brindlewick.dll: remove it from mod Old Brindlewick, or give mod Brindlewick the "
                            "higher priority (in Mod Organizer 2's list of mods, drag it below mod Old Brindlewick)." },
                          {}, GiveBrindlewickTheHigherPriority },
        ModOrganizerCase{ "Brindlewick's own copy winning", Where::portable, OlderSettingsBelow, From::modFolder, 0, "will work", "",
                          { "ok       Mod Organizer 2: " }, { "Warning:" } },
        ModOrganizerCase{ "the same files in two mods", Where::portable, SameCopiesAbove, From::modFolder, 0, "will work", "",
                          { "versionlib-1-6-353-0.bin, Brindlewick.toml from mod Copies" }, { "Warning:" } },
        ModOrganizerCase{ "another mod's address library winning", Where::portable, DamagedLibraryAbove, From::modFolder, 1,
                          "Install the address library for version 1.6.353.0 again: the file installed is damaged",
                          "address_library",
                          { "Warning: versionlib-1-6-353-0.bin from mod Old Address Library hides a different copy in mod "
                            "Address Library, and the game reads the one from mod Old Address Library. If the one in mod "
                            "Address Library is what you want, give mod Address Library the higher priority (in Mod "
                            "Organizer 2's list of mods, drag it below mod Old Address Library), or remove it from mod Old "
                            "Address Library." },
                          { "Brindlewick's mod" }, RemoveLibraryFromTheOldMod },
        ModOrganizerCase{ "run from MO2's list of executables", Where::portable, RunFromTheListOfExecutables, From::modFolder, 0,
                          "will work", "",
                          { "ok       Mod Organizer 2: ", "from mod Address Library; the game's Data folder shows each of them "
                            "too, with the same content: the check runs inside Mod Organizer 2, from its list of executables." },
                          { "Warning:" } },
        ModOrganizerCase{ "run from MO2's list of executables, with settings in overwrite", Where::portable,
                          RunFromTheListOfExecutablesWithSettingsInOverwrite, From::modFolder, 0, "will work", "",
                          { "the check runs inside Mod Organizer 2",
                            "Warning: Brindlewick.toml in overwrite hides a different copy in mod Brindlewick. " },
                          { "the one in the game's Data folder" }, DeleteSettingsFromOverwriteAsSeenInside },
        ModOrganizerCase{ "the esl not enabled in the profile", Where::portable, EslNotEnabled, From::modFolder, 0,
                          "To use the game's translation, enable Brindlewick.esl in the load order", "",
                          { "MO2/profiles/Default/plugins.txt lists, but does not enable, Brindlewick.esl." }, {},
                          TickTheEslInModOrganizer },
        ModOrganizerCase{ "an ini without gamePath", Where::portable, NoGamePath, From::modFolder, 1,
                          "Start Mod Organizer 2 once and choose the game", "mod_organizer",
                          { "MO2/ModOrganizer.ini names no game folder ([General] gamePath).",
                            "Until then, Mod Organizer 2 cannot start the game from this instance." } },
        ModOrganizerCase{ "an ini without selected_profile", Where::portable, NoSelectedProfile, From::modFolder, 0, "will work", "",
                          { "profile Default, 2 mods enabled" } },
        ModOrganizerCase{ "folders named beyond ASCII, as Qt escapes them", Where::portable, AsInstalled, From::modFolder, 0,
                          "will work", "",
                          { "check of the game in ", "Jeux Ã©" "cole/Skyrim Special Edition",
                            "profile DÃ©" "faut, 2 mods enabled",
                            "MO2/Mods dÃ©" "fi/Brindlewick/SKSE/Plugins/Brindlewick.dll is installed." }, {}, nullptr,
                          Names{ "Jeux Ã©" "cole/Skyrim Special Edition", "Mods dÃ©" "fi", "DÃ©" "faut" } },
        ModOrganizerCase{ "the game folder gone", Where::portable, RemoveGameFolder, From::modFolder, 1, GamePathVerdict, "game",
                          { "PROBLEM  Game: there is no folder \"", "Skyrim Special Edition\", the game folder that ",
                            "MO2/ModOrganizer.ini names ([General] gamePath).",
                            "Until then, the game cannot be started from this instance of Mod Organizer 2." } },
        ModOrganizerCase{ "the game's executable gone", Where::portable, RemoveGameExecutable, From::modFolder, 1,
                          GamePathVerdict, "game",
                          { "PROBLEM  Game: there is no SkyrimSE.exe (looked in the current folder, \"",
                            "Skyrim Special Edition\", the game folder that " } },
        ModOrganizerCase{ "a global instance with its mods elsewhere, from the mod folder", Where::global, AsInstalled,
                          From::modFolder, 0, "will work", "",
                          { "Drive D/MO2 data/mods/Brindlewick/SKSE/Plugins/Brindlewick.dll is installed." } },
        ModOrganizerCase{ "an instance with its mods elsewhere, not a global one, from the mod folder", Where::unlisted,
                          AsInstalled, From::modFolder, 1,
                          "brindlewick-check sits in a mod's folder, not in the game's Data/SKSE/Plugins, and no Mod "
                          "Organizer 2 instance keeps its mods there", "game",
                          { "and three folders above the checker, \"", "Drive D/MO2 data/mods\")." } }),

        [](const auto& param_info) { return CaseName(param_info.param.what); });
}

namespace
{
    using namespace checktest;
    using ::testing::HasSubstr;
    namespace fs = std::filesystem;

    std::string Backslashed(std::string path)
    {
        std::replace(path.begin(), path.end(), '/', '\\');
        return path;
    }

    // A folder of the Wine prefix that a case lays out, gone when the case ends.
    struct PrefixFolder
    {
        fs::path path;
        ~PrefixFolder()
        {
            // The error code stops remove_all from throwing out of the destructor. A path that is
            // already gone is no error, so an object may be made before its folder is.
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    };

    // The game in a Steam library whose Proton prefix holds the load order
    // `pluginsTxt`.
    void WriteProtonLoadOrder(const GameLayout& game, std::string_view pluginsTxt)
    {
        // Expects the game to be laid out under steamapps/common, as two levels up has to be the
        // steamapps folder.
        const fs::path local = game.root().parent_path().parent_path() /
                               "compatdata/489830/pfx/drive_c/users/steamuser/AppData/Local/Skyrim Special Edition";
        fs::create_directories(local);
        WriteFile(local / "plugins.txt", pluginsTxt);
    }

    // A folder named with a separator at its end (as a shell's completion
    // writes it), as "." or through "..": the same folder, and so the same
    // Steam library, whose Proton prefix lists the .esl without enabling it.
    TEST(NamedFolder, LeadsToTheSameSteamLibraryHoweverItIsSpelt)
    {
        const GameLayout game{ "spelt", "steamapps/common/Skyrim Special Edition" };
        WriteProtonLoadOrder(game, "*Unofficial.esp\r\nBrindlewick.esl\r\n");
        const std::string root = game.root().string();
        struct Spelling
        {
            const char* what;
            std::string native, windows;
        };
        // Each spelling is given in the way of its system: for a root of /tmp/g the first is
        // /tmp/g/ and Z:\tmp\g\. All of them name the folder that the runs are started in.
        const Spelling spellings[] = {
            { "a separator at the end", root + "/", "Z:" + Backslashed(root) + "\\" },
            { "the current folder", ".", "." },
            { "a way through Data", "Data/..", "Data\\.." },
        };
        for (const Spelling& spelling : spellings) {
            SCOPED_TRACE(spelling.what);
            // Started directly, with the game folder as the working folder, because "." and
            // "Data/.." mean something only from there.
            const ProgramRun native = checktest::Run({ BRINDLEWICK_NATIVE_CHECKER, spelling.native }, game.root());
            const ProgramRun windows = RunWindows(game / "Data/SKSE/Plugins/brindlewick-check.exe", { spelling.windows }, game.root());
            EXPECT_EQ(native.exitCode, 0) << native.output;
            ExpectSameReports(native, windows);
            // This text shows that the Steam library was found. The load order lists the .esl
            // without enabling it, and only a checker that reached the prefix can know that.
            EXPECT_THAT(VerdictLine(native.output), HasSubstr("To use the game's translation, enable Brindlewick.esl in the load order")) << native.output;
        }
    }

    // A global instance of Mod Organizer 2 that names a game installed by
    // hand, one the player may no longer start the game through: its
    // profile's load order lacks the .esl, the system's enables it.
    TEST(GlobalInstance, ThatNamesTheGameIsAssumedOrLeftOutWithNoModOrganizer)
    {
        const GameLayout game{ "stale", "steamapps/common/Skyrim Special Edition" };
        // The two load orders disagree on purpose: the prefix enables the .esl, the instance's
        // profile does not list it. Whether the report warns therefore shows which of the two was
        // read.
        WriteProtonLoadOrder(game, "*Unofficial.esp\r\n*Brindlewick.esl\r\n");
        // Made before the folder, so that the instance is taken out of the shared prefix however
        // the test ends.
        const PrefixFolder instance{ WineLocalAppData() / "ModOrganizer" / "Brindlewick test stale" };
        fs::create_directories(instance.path / "profiles/Default");
        WriteFile(instance.path / "ModOrganizer.ini", "[General]\r\ngamePath=@ByteArray(" + IniPath(game.root()) + ")\r\n");
        WriteFile(instance.path / "profiles/Default/plugins.txt", "*Unofficial.esp\r\n");
        struct Way
        {
            std::vector<std::string> arguments;
            int exitCode;
            const char* verdict;
            bool throughInstance;
        };
        const Way ways[] = {
            { {}, 0, "To use the game's translation, enable Brindlewick.esl in the load order", true },
            { { "--no-mod-organizer" }, 0, "will work", false },
        };
        for (const Way& way : ways) {
            SCOPED_TRACE(way.throughInstance ? "with the instance" : "without Mod Organizer 2");
            ::setenv("LOCALAPPDATA", WineLocalAppData().c_str(), 1);
            // The Linux build is told where the global instances are through LOCALAPPDATA, set
            // around this run alone. The Windows build finds the same folder by itself in its
            // prefix.
            const ProgramRun native = game.RunNativeChecker(way.arguments);
            ::unsetenv("LOCALAPPDATA");
            const ProgramRun windows = game.RunWindowsChecker(way.arguments);

            EXPECT_EQ(native.exitCode, way.exitCode) << native.output;
            ExpectSameReports(native, windows);
            EXPECT_THAT(VerdictLine(native.output), HasSubstr(way.verdict)) << native.output;
            // One flag decides three things: the warning, the note on what the check assumes and
            // the line about the instance. They have to appear together or not at all, so the
            // option really leaves the instance out and does not just hide one message.
            EXPECT_EQ(native.output.find("Warning: ") != std::string::npos, way.throughInstance) << native.output;
            EXPECT_EQ(native.output.find("This check assumes that you start the game through this instance, a global "
                                         "instance of Mod Organizer 2 that names this game folder; if you do not, run "
                                         "the check again with --no-mod-organizer.") != std::string::npos,
                      way.throughInstance)
                << native.output;
            EXPECT_EQ(native.output.find("Mod Organizer 2: instance ") != std::string::npos, way.throughInstance);
        }
    }

    // --- Windows alone ------------------------------------------------------

    // A folder named by its device name, or through a server's share (under
    // Wine the prefix's dosdevices/unc/SERVER is one), is the folder it names.
    TEST(WindowsFolderNames, OfADeviceOrAServerAreTheFoldersTheyName)
    {
        const GameLayout game{ "share", "share/Skyrim Special Edition" };
        // The process number keeps two test runs that share the Wine prefix from using the same
        // server name.
        const std::string server = "brindlewick-test-" + std::to_string(::getpid());
        const fs::path servers = fs::path{ BRINDLEWICK_RELEASE_DIR } / "wine/prefix/dosdevices/unc";
        fs::create_directories(servers);
        // remove_all deletes a symbolic link itself and not what it points to, so the end of the
        // test takes the name away and leaves the case's folder to its layout.
        const PrefixFolder link{ servers / server };
        // The server stands for the folder of the case, so its share folder holds the game:
        // \\SERVER\share\Skyrim Special Edition is the layout's root under another name.
        fs::create_directory_symlink(game.caseFolder(), link.path);
        const std::string root = game.root().string();
        struct Name
        {
            std::string given, shown;
        };
        const Name names[] = {
            { "\\\\?\\Z:" + Backslashed(root), "//?/Z:" + root },
            { "\\\\" + server + "\\share\\Skyrim Special Edition", "//" + server + "/share/Skyrim Special Edition" },
        };
        for (const Name& name : names) {
            SCOPED_TRACE(name.given);
            const ProgramRun run = RunWindows(game / "Data/SKSE/Plugins/brindlewick-check.exe", { name.given },
                                              fs::temp_directory_path());
            EXPECT_EQ(run.exitCode, 0) << run.output;
            // This output has not been through Lines, so it still has its CR LF. Including the
            // line end makes sure that nothing follows the folder's name. The checker writes the
            // name with forward slashes, as `shown` gives it.
            EXPECT_THAT(run.output, HasSubstr("Brindlewick 1.4.0 check of the game in " + name.shown + "\r\n"));
            EXPECT_THAT(VerdictLine(run.output), HasSubstr("will work"));
        }
    }

    // Double-clicked, the checker has a console window of its own, which
    // Windows closes as soon as it ends: on every way out it waits for Enter.
    TEST(DoubleClickedWindow, WaitsForEnterOnEveryWayOut)
    {
        const ModOrganizerLayout layout{ "window", Where::portable };
        // Needed for the second way out, where the verdict is that the plugin will not work. The
        // first ends at its arguments, before any folder is looked at.
        RemoveGameFolder(layout);
        const fs::path checker = layout.mod("Brindlewick") / "SKSE/Plugins/brindlewick-check.exe";
        // Wine's server for the window's runs, started as the other runs start it.
        (void)RunWindows(checker, { "--help" }, fs::temp_directory_path());
        struct Way
        {
            const char* what;
            std::vector<std::string> arguments;
            int exitCode;
            // The text is expected without its spaces, so the words run together: "name one game
            // folder only" is looked for as nameonegamefolderonly.
            const char* shows;  // without spaces, as the window's text is read
        };
        const Way ways[] = {
            { "two files dropped onto it", { "a", "b" }, 2, "brindlewick-check:nameonegamefolderonly" },
            { "an instance whose game folder is gone", {}, 1,
              "Verdict:Brindlewickwillnotwork.ModOrganizer2keepsthegame'sfolderasgamePath" },
        };
        for (const Way& way : ways) {
            SCOPED_TRACE(way.what);
            const TerminalRun run = RunWindowsInWindow(checker, way.arguments, fs::temp_directory_path());
            EXPECT_EQ(run.exitCode, way.exitCode) << run.output;
            EXPECT_THAT(run.output, HasSubstr(way.shows));
            // Asking and waiting are checked apart: a prompt that is printed by a program that
            // then ends at once would still let the window close before the player has read the
            // report.
            EXPECT_TRUE(run.askedForEnter) << run.output;
            EXPECT_TRUE(run.waitedForEnter);
        }
    }
}
