// The bytes of both patch sites, read from the executable file at the
// places the address library gives, against the plugin's own patterns.

#include <fmt/format.h>

#include "checks/CheckSteps.h"
#include "GameRecords.h"
#include "PatchSites.h"
#include "REL/BytePattern.h"

namespace Checker::details
{
    namespace
    {
        // One place that the plugin rewrites, described as data so that CheckSite can judge each
        // of them by the same steps. All the patterns belong to the one function, so a single
        // library lookup serves them.
        struct Site
        {
            const char* check;
            // A finding names the stage at which start-up would stop: this one when the function's
            // place is at fault, the next one when its bytes are.
            Stage idStage;     // where start-up resolves the site's ID and checks its place,
            Stage stage;       // then compares the site's code
            const char* name;  // as the player reads it
            REL::AddressID function;
            // Each pattern's offset counts from the start of the function, not from the pattern
            // before it.
            std::vector<Hooks::details::SitePattern> patterns;
        };

        // One pattern against the file: its facts, and for a mismatch the
        // words that say where.
        struct Comparison
        {
            JsonObject facts;
            // Empty when the pattern matches, which is how FirstDifference tells a match from a
            // mismatch.
            std::optional<std::string> difference;
        };

        // Reads as many bytes as the pattern is long, at the function's offset plus the pattern's
        // own, and looks for the first that differs. The facts are filled in on every way out, but
        // the words only on a failure.
        Comparison Compare(const Site& site, const Hooks::details::SitePattern& pattern, const ExecutableImage& image,
                           std::uint64_t functionOffset)
        {
            const REL::BytePattern expected{ pattern.bytes };
            const std::uint64_t rva = functionOffset + pattern.offset;
            const auto bytes = image.read(rva, expected.size());
            Comparison result;
            result.facts.add("offset", std::uint64_t{ pattern.offset }).add("pattern", pattern.bytes);
            // Without bytes there is nothing to compare, so this counts as a mismatch of its own
            // kind, and inside_image tells it apart from differing code.
            if (!bytes) {
                result.facts.add("matches", false).add("inside_image", false);
                result.difference = fmt::format("the address library puts ID {} +0x{:X} outside the game's image",
                                                site.function.id(), pattern.offset);
                return result;
            }
            // The pattern gets a bare pointer, so the buffer must hold expected.size() bytes, as
            // the read above asked for.
            const auto index = expected.mismatch(bytes->data());
            // This tests whether there is an index, not its value: a difference in the very first
            // byte gives index 0 and is still a mismatch.
            result.facts.add("matches", !index);
            if (!index) {
                return result;
            }
            // Counted from the function's start, as the message shows it: a pattern at +0x20 that
            // differs at index 3 gives +0x23.
            const std::uint64_t at = pattern.offset + *index;
            // Dereferenced without a test, so this relies on a mismatch being reported only where
            // the pattern names a definite byte.
            const std::uint8_t wanted = *expected.expected(*index);
            const std::uint8_t found = (*bytes)[*index];
            // The place is asked for the differing byte itself, not for the pattern's start, so
            // that the file position leads straight to it.
            const auto place = image.place(rva + *index);
            const bool inFile = place && place->in_file;
            result.facts.add("differs_at", at).add("expected", std::uint64_t{ wanted }).add("found", std::uint64_t{ found });
            // A byte of the image need not have a counterpart in the file; then both the fact and
            // the words leave the position out.
            if (inFile) {
                result.facts.add("file_position", place->file_offset);
            }
            result.difference = fmt::format("the byte at ID {} +0x{:X}{} is {:02X}, where the plugin expects {:02X}",
                                            site.function.id(), at,
                                            inFile ? fmt::format(" (file position 0x{:X})", place->file_offset) : "",
                                            found, wanted);
            return result;
        }

        // The first difference over the site's patterns, each one's facts
        // into `patterns`.
        std::optional<std::string> FirstDifference(const Site& site, const ExecutableImage& image,
                                                   std::uint64_t functionOffset, std::vector<std::string>& patterns)
        {
            std::optional<std::string> first;
            for (const auto& pattern : site.patterns) {
                Comparison comparison = Compare(site, pattern, image, functionOffset);
                patterns.push_back(comparison.facts.text());
                // The loop goes on after a difference so that the facts cover every pattern, while
                // the player reads only about the earliest one. A matching pattern moves in an
                // empty value, which leaves the slot open for the next.
                if (!first) {
                    first = std::move(comparison.difference);
                }
            }
            return first;
        }

        // Goes from the cheapest doubt to the last: missing input, then a bad place for the
        // function, then differing bytes. Each one returns its own finding, so the code below it
        // can rely on what was tested above.
        Finding CheckSite(const Site& site, const GameFacts& game, const LibraryFacts& library)
        {
            const auto offset = library.offsets.find(site.function.id());
            // Past this test the image, the version and the offset may all be dereferenced, as the
            // code below does without asking again.
            if (!game.image || !game.version || offset == library.offsets.end()) {
                return NotChecked(site.check, site.stage, fmt::format("{}: not checked, since {}.", site.name,
                                                          !game.image ? "the game could not be read"
                                                                      : "the address library does not give its place"));
            }
            Finding finding{ site.check, site.stage };
            // The plugin checks where the library puts the function before it
            // reads a byte there.
            if (const auto fault = CheckPlace(game, library, site.function)) {
                finding.facts.add("id", site.function.id()).add("offset", offset->second).add("place", fault->where);
                finding.line = fmt::format("{}: the address library puts ID {} {}.", site.name, site.function.id(),
                                           fault->where);
                BlameLibraryForPlace(finding, library, site.function, *fault);
                // The finding was made with the code stage; a bad place stops start-up earlier,
                // when the ID is resolved.
                finding.stage = site.idStage;
                return finding;
            }
            std::vector<std::string> patterns;
            const auto difference = FirstDifference(site, *game.image, offset->second, patterns);
            finding.facts.add("id", site.function.id()).raw("patterns", JsonArray(patterns));
            if (!difference) {
                // Joins the offsets for the player: patterns at 0x10 and 0x40 read "+0x10 and
                // +0x40", and a single one has no "and".
                std::string places;
                for (const auto& pattern : site.patterns) {
                    places += fmt::format("{}+0x{:X}", places.empty() ? "" : " and ", pattern.offset);
                }
                finding.line = fmt::format("{}: the game's code is what the plugin rewrites (ID {}, {}).", site.name,
                                           site.function.id(), places);
                return finding;
            }
            finding.status = Status::problem;
            finding.line = fmt::format("{}: the game's code differs from what the plugin rewrites: {}.", site.name, *difference);
            // Built by the plugin's own function from the game's version, so the text here follows
            // the plugin's when that changes.
            finding.pluginMessage = REL::details::pattern_mismatch_message(*game.version);
            finding.advice = fmt::format(
                "If the game's executable was changed (by hand, or by a tool that patches the game on disk), restore "
                "the original one of version {0}. If it is the original, this game build is not supported yet: look on "
                "the mod page for an update.",
                Dotted(*game.version));
            finding.effect = "The plugin stops the game at start-up with a message box.";
            return finding;
        }
    }

    Finding CheckDropPath(const GameFacts& game, const LibraryFacts& library)
    {
        // Both patterns must match for the site to pass, and they are compared in this order, so a
        // difference in the first is the one reported.
        return CheckSite({ "drop_path", Stage::drop_id, Stage::drop_code, "Drop path (dropping a quest item)",
                           Game::ID::DropPathFunction,
                           { Hooks::details::DropRefusal, Hooks::details::DropEpilogue } },
                         game, library);
    }

    Finding CheckStorePath(const GameFacts& game, const LibraryFacts& library)
    {
        return CheckSite({ "store_path", Stage::store_id, Stage::store_code, "Store path (storing a quest item)",
                           Game::ID::StorePathFunction,
                           { Hooks::details::StoreRefusal } },
                         game, library);
    }
}
