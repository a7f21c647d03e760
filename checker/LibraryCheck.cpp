// The address library for the game's version, read into the checker's own
// memory by the plugin's reader (never into the plugin's shared table, which
// a running game may hold), and the IDs the plugin uses.

#include <fstream>
#include <system_error>

#include <fmt/format.h>

#include "CheckSteps.h"
#include "GamePaths.h"
#include "GameRecords.h"
#include "PluginRun.h"
#include "REL/BinaryFile.h"
#include "REL/ID.h"
#include "REL/LibraryFile.h"

namespace Checker::details
{
    namespace
    {
        // One address the plugin looks up, with the words that name it in messages and in the
        // JSON.
        struct UsedId
        {
            REL::AddressID id;
            const char* what;
            Stage stage;  // where start-up resolves it
        };

        // In the order the plugin resolves them at start-up: the warning's
        // game calls, then the two patch sites.
        constexpr UsedId UsedIds[] = {
            { Game::ID::LockFunction, "the container lock", Stage::warning_ids },
            { Game::ID::UnlockFunction, "the container unlock", Stage::warning_ids },
            { Game::ID::NotificationFunction, "the notification", Stage::warning_ids },
            { Game::ID::GameSettingTablePointer, "the game settings", Stage::warning_ids },
            { Game::ID::DropPathFunction, "the drop path", Stage::drop_id },
            { Game::ID::StorePathFunction, "the store path", Stage::store_id },
        };

        // `text` with every `from` made `to`.
        std::string Replaced(std::string text, std::string_view from, std::string_view to)
        {
            // The search resumes behind the inserted text, so a `to` that contains `from` is not
            // replaced again: "a" to "aa" turns "a" into "aa" and stops. An empty `from` would
            // match everywhere and never end, hence the test for it.
            for (std::size_t at = text.find(from); !from.empty() && from != to && at != std::string::npos;
                 at = text.find(from, at + to.size())) {
                text.replace(at, from.size(), to);
            }
            return text;
        }

        // Reads the first four bytes as a little-endian number, without the plugin's reader, so
        // the format can be named even for a file which that reader refuses. A file shorter than
        // four bytes gives no result.
        std::optional<std::int32_t> FormatNumber(const std::filesystem::path& path)
        {
            std::ifstream in{ path, std::ios::binary };
            unsigned char bytes[4]{};
            if (!in.read(reinterpret_cast<char*>(bytes), 4)) {
                return std::nullopt;
            }
            // The top byte is widened to unsigned first, since a value of 0x80 or more shifted by
            // 24 does not fit a signed int. The bytes 02 00 00 00 give 2.
            return static_cast<std::int32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | std::uint32_t{ bytes[3] } << 24);
        }

        // The header alone, as the plugin reads it, or no result where the
        // plugin stops at it.
        std::optional<REL::LibraryHeader> Header(const std::filesystem::path& path)
        {
            try {
                binfile::file_reader reader{ std::endian::little };
                reader.open(path.native());
                // The leading :: in the handlers below is needed: inside this namespace a plain
                // details would mean Checker::details.
                return REL::details::read(reader, path.wstring());
            } catch (const ::details::fatal_report&) {
                return std::nullopt;
            } catch (const std::system_error&) {
                return std::nullopt;
            }
        }

        // What is wrong with a file that the plugin's reader refused.
        std::string Fault(const std::filesystem::path& path, REL::GameVersion expected, std::string& advice)
        {
            // Call this only for a file the reader has refused, as it ends in "is damaged" when
            // nothing more exact is found. The advice for that case is set first and overwritten
            // by the more exact ones. Format is tried before version: a file that starts with 01
            // 00 00 00 is reported as format 1, whatever its header says about the version.
            const std::string install = fmt::format("Install the address library for version {}", Dotted(expected));
            advice = install + " again: the file installed is damaged.";
            const auto format = FormatNumber(path);
            if (format && *format != REL::LibraryFormat) {
                advice = install + fmt::format(" (a file of format {}, named versionlib-...).", REL::LibraryFormat);
                return fmt::format("is of format {}, and the plugin reads format {} only", *format, REL::LibraryFormat);
            }
            const auto header = Header(path);
            if (header && header->version != expected) {
                advice = install + ": the file installed belongs to another game version.";
                return fmt::format("is for game version {}, not {}", Dotted(header->version), Dotted(expected));
            }
            return "is damaged";
        }
    }

    // Tries the plugin's own reader first and looks for the cause only after a refusal, so the
    // verdict is the reader's and not a second opinion. On success it leaves the table and read
    // set for CheckIds; on a refusal read stays false and RunChecks skips that check.
    Finding CheckAddressLibrary(REL::GameVersion version, LibraryFacts& facts)
    {
        // Read under the name on disk, which both builds find in the same
        // way; the plugin's messages name the file with its own spelling.
        const std::string pluginPath = Utf8(std::filesystem::path{ REL::details::library_path(version) });
        const auto path = InGame(pluginPath);
        // Set before the read, because CheckIds takes the version for its advice from here.
        facts.version = version;
        Finding finding{ "address_library", Stage::address_library };
        finding.facts.add("path", Shown(path));
        try {
            // The path goes through Shown and back so that the reader gets the same spelling,
            // forward slashes included, that Replaced searches for in the message.
            facts.table = REL::details::read_library(PathFromUtf8(Shown(path)).wstring(), version);
            // Reached only when the reader did not throw, so read being true means that the table
            // was filled.
            facts.read = true;
        } catch (const ::details::fatal_report& stop) {
            finding.pluginMessage = Replaced(stop.message, Shown(path), pluginPath);
        }
        const FileKind kind = KindAt(path);
        // A folder under the file's name is not present either, but it has its own fact and
        // advice, since it has to be removed before the file can be put there.
        const bool present = kind == FileKind::file;
        finding.facts.add("present", present).add("is_folder", kind == FileKind::folder);
        if (facts.read) {
            // The plugin's reader takes only a file of format 2 for this version.
            finding.line = fmt::format("Address library: {}, format {}, for game version {}, {} entries.", Shown(path),
                                       REL::LibraryFormat, Dotted(version), facts.table.size());
            finding.facts.add("readable", true).add("format", std::int64_t{ REL::LibraryFormat })
                .add("version", Dotted(version)).add("entries", std::uint64_t{ facts.table.size() });
            return finding;
        }
        finding.status = Status::problem;
        finding.effect = "The plugin stops the game at start-up with a message box.";
        if (!present) {
            finding.line = fmt::format("Address library: {} {}.", Shown(path), Absence(kind));
            finding.advice = fmt::format("{}Install the address library for version {} (from the mod page of the "
                                         "address library, the file for this game version).",
                                         kind == FileKind::folder ? fmt::format("Remove the folder {}. ", Shown(path)) : "",
                                         Dotted(version));
        } else {
            // Fault returns the end of the sentence and writes the advice into the finding in the
            // same call.
            finding.line = fmt::format("Address library: {} {}.", Shown(path), Fault(path, version, finding.advice));
        }
        finding.facts.add("readable", false);
        return finding;
    }

    // Needs the table that CheckAddressLibrary read. Offsets of the IDs found are stored in facts
    // even when others are absent, so a later check must look for its ID in the map before using
    // it.
    Finding CheckIds(LibraryFacts& facts)
    {
        // Its stage is that of the first ID missing, which is where the
        // plugin stops.
        Finding finding{ "ids", Stage::warning_ids };
        std::vector<std::string> missing;
        std::vector<std::string> ids;
        for (const UsedId& used : UsedIds) {
            JsonObject entry;
            entry.add("id", used.id.id()).add("for", used.what);
            try {
                // An absent ID ends in an exception, caught here for each ID by itself. The loop
                // therefore goes on and lists all that are absent, where the plugin would stop at
                // the first.
                const std::uint64_t offset = REL::details::id2offset(facts.table, used.id.id());
                facts.offsets[used.id.id()] = offset;
                entry.add("present", true).add("offset", offset);
            } catch (const ::details::fatal_report& stop) {
                // An empty message marks the first absent ID; later ones change neither the
                // message nor the stage, so both belong to the same ID. This relies on UsedIds
                // being in start-up order.
                if (finding.pluginMessage.empty()) {
                    finding.pluginMessage = stop.message;
                    finding.stage = used.stage;
                }
                missing.push_back(fmt::format("ID {} ({})", used.id.id(), used.what));
                entry.add("present", false);
            }
            ids.push_back(entry.text());
        }
        // The entries are already JSON text, so the array is added raw and not as a quoted string.
        finding.facts.raw("ids", JsonArray(ids));
        if (missing.empty()) {
            finding.line = fmt::format("Address library IDs: all {} places that the plugin uses are in it.", std::size(UsedIds));
            return finding;
        }
        std::string list;
        for (std::size_t i = 0; i < missing.size(); ++i) {
            // The separator goes in front of each item but the first. With three items, i = 1
            // gives ", " and i = 2 gives " and ", so the list reads "A, B and C"; two items give
            // "A and B".
            list += (i == 0 ? "" : i + 1 == missing.size() ? " and " : ", ") + missing[i];
        }
        finding.status = Status::problem;
        finding.line = fmt::format("Address library IDs: {} {} missing.", list, missing.size() == 1 ? "is" : "are");
        // Names the version stored by CheckAddressLibrary, which is the game's own, and repeats
        // the list so that the advice can be read without the line.
        finding.advice = fmt::format("Install the address library for version {} again: the file installed lacks "
                                     "{}, which the plugin needs.",
                                     Dotted(facts.version), list);
        finding.effect = "The plugin stops the game at start-up with a message box.";
        return finding;
    }
}
