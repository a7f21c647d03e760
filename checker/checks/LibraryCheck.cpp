// The address library for the game's version, read into the checker's own
// memory by the plugin's reader (never into the plugin's shared table, which
// a running game may hold), and the IDs the plugin uses.

#include <system_error>

#include <fmt/format.h>

#include "checks/CheckSteps.h"
#include "system/FileText.h"
#include "installation/GamePaths.h"
#include "GameRecords.h"
#include "checks/PluginRun.h"
#include "REL/BinaryFile.h"
#include "REL/ID.h"
#include "REL/LibraryFile.h"
#include "TextConversion.h"

namespace Checker::details
{
    namespace
    {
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

        const char* UsedFor(REL::AddressID id)
        {
            for (const UsedId& used : UsedIds) {
                if (used.id.id() == id.id()) {
                    return used.what;
                }
            }
            return "a place";
        }

        const char* Holds(REL::AddressID id)
        {
            return id.use().kind == REL::PlaceUse::Kind::code ? "code" : "data";
        }

        // `text` with every `from` made `to`.
        std::string Replaced(std::string text, std::string_view from, std::string_view to)
        {
            for (std::size_t at = text.find(from); !from.empty() && from != to && at != std::string::npos;
                 at = text.find(from, at + to.size())) {
                text.replace(at, from.size(), to);
            }
            return text;
        }

        std::optional<std::int32_t> FormatNumber(const Path& path)
        {
            const auto start = ReadFileStart(path, 4);
            if (!start) {
                return std::nullopt;
            }
            const auto* bytes = reinterpret_cast<const unsigned char*>(start->data());
            return static_cast<std::int32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | std::uint32_t{ bytes[3] } << 24);
        }

        // The plugin's reader takes the path as wide text, and names the file
        // with it in its messages. A Linux name that is not UTF-8 has no wide
        // form: the check ends there, with the error it always ended with.
        std::wstring PluginPath(const Path& path)
        {
            const auto wide = utf8_to_utf16(Shown(path));
            if (!wide && !path.empty()) {
                throw std::system_error(std::make_error_code(std::errc::illegal_byte_sequence),
                                        "filesystem error: Cannot convert character sequence");
            }
            return wide.value_or(L"");
        }

        // The header alone, as the plugin reads it, or no result where the
        // plugin stops at it.
        std::optional<REL::LibraryHeader> Header(const Path& path)
        {
            try {
                binfile::file_reader reader{ std::endian::little };
                reader.open(path.native());
                return REL::details::read(reader, PluginPath(path));
            } catch (const ::details::fatal_report&) {
                return std::nullopt;
            } catch (const std::system_error&) {
                return std::nullopt;
            }
        }

        // What is wrong with a file that the plugin's reader refused.
        std::string Fault(const Path& path, REL::GameVersion expected, std::string& advice)
        {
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

    Finding CheckAddressLibrary(REL::GameVersion version, LibraryFacts& facts)
    {
        // Read under the name on disk, which both builds find in the same
        // way; the plugin's messages name the file with its own spelling.
        const std::string pluginPath = utf16_to_utf8(REL::details::library_path(version)).value_or("");
        const auto path = InGame(pluginPath);
        facts.version = version;
        Finding finding{ "address_library", Stage::address_library };
        finding.facts.add("path", Shown(path));
        try {
            facts.table = REL::details::read_library(PluginPath(path), version);
            facts.read = true;
        } catch (const ::details::fatal_report& stop) {
            finding.pluginMessage = Replaced(stop.message, Shown(path), pluginPath);
        }
        const FileKind kind = KindAt(path);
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
            if (auto enable = EnableModHolding(pluginPath, kind)) {
                finding.advice = std::move(*enable);
            }
        } else {
            finding.line = fmt::format("Address library: {} {}.", Shown(path), Fault(path, version, finding.advice));
        }
        finding.facts.add("readable", false);
        return finding;
    }

    std::optional<PlaceFault> CheckPlace(const GameFacts& game, const LibraryFacts& library, REL::AddressID id)
    {
        const auto offset = library.offsets.find(id.id());
        if (!game.image || offset == library.offsets.end()) {
            return std::nullopt;
        }
        const auto problem = REL::details::check_place(game.image->layout(), offset->second, id.use());
        if (!problem) {
            return std::nullopt;
        }
        // The plugin's words, which name the library as the plugin spells its path.
        return PlaceFault{ REL::details::place_problem_text(offset->second, id.use(), *problem),
                           REL::details::place_problem_message(library.version, id.id(), offset->second, id.use(), *problem) };
    }

    void BlameLibraryForPlace(Finding& finding, const LibraryFacts& library, REL::AddressID id, const PlaceFault& fault)
    {
        finding.status = Status::problem;
        finding.pluginMessage = fault.pluginMessage;
        finding.advice = fmt::format("Install the address library for version {} again: the file installed puts ID {} "
                                     "({}) outside the game's {}, so it is damaged or made for another game.",
                                     Dotted(library.version), id.id(), UsedFor(id), Holds(id));
        finding.effect = "The plugin stops the game at start-up with a message box.";
    }

    Finding CheckIds(const GameFacts& game, LibraryFacts& facts)
    {
        // Its stage is that of the first ID missing, which is where the
        // plugin stops.
        Finding finding{ "ids", Stage::warning_ids };
        std::vector<std::string> missing;
        std::vector<std::string> misplaced;
        // The first fault the plugin meets, as it resolves the IDs in this order.
        const UsedId* firstMisplaced = nullptr;
        std::optional<PlaceFault> firstFault;
        std::vector<std::string> ids;
        for (const UsedId& used : UsedIds) {
            JsonObject entry;
            entry.add("id", used.id.id()).add("for", used.what);
            try {
                const std::uint64_t offset = REL::details::id2offset(facts.table, used.id.id());
                facts.offsets[used.id.id()] = offset;
                entry.add("present", true).add("offset", offset);
                // A patch site's place is judged by the site's check, right before its
                // code, where the plugin checks it.
                const bool site = used.stage != Stage::warning_ids;
                const auto fault = site ? std::nullopt : CheckPlace(game, facts, used.id);
                if (fault) {
                    entry.add("place", fault->where);
                    misplaced.push_back(fmt::format("ID {} ({}) {}", used.id.id(), used.what, fault->where));
                    if (finding.pluginMessage.empty()) {
                        finding.pluginMessage = fault->pluginMessage;
                    }
                    if (firstMisplaced == nullptr) {
                        firstMisplaced = &used;
                        firstFault = fault;
                    }
                }
            } catch (const ::details::fatal_report& stop) {
                if (finding.pluginMessage.empty()) {
                    finding.pluginMessage = stop.message;
                    finding.stage = used.stage;
                }
                missing.push_back(fmt::format("ID {} ({})", used.id.id(), used.what));
                entry.add("present", false);
            }
            ids.push_back(entry.text());
        }
        finding.facts.raw("ids", JsonArray(ids));
        if (missing.empty() && misplaced.empty()) {
            finding.line = fmt::format("Address library IDs: all {} places that the plugin uses are in it.", std::size(UsedIds));
            return finding;
        }
        if (missing.empty()) {
            finding.line = fmt::format("Address library IDs: the library puts {}.", Listed(misplaced));
            BlameLibraryForPlace(finding, facts, firstMisplaced->id, *firstFault);
            return finding;
        }
        const std::string list = Listed(missing);
        finding.status = Status::problem;
        finding.line = fmt::format("Address library IDs: {} {} missing{}.", list, missing.size() == 1 ? "is" : "are",
                                   misplaced.empty() ? "" : fmt::format("; the library puts {}", Listed(misplaced)));
        finding.advice = fmt::format("Install the address library for version {} again: the file installed lacks "
                                     "{}, which the plugin needs.",
                                     Dotted(facts.version), list);
        finding.effect = "The plugin stops the game at start-up with a message box.";
        return finding;
    }
}
