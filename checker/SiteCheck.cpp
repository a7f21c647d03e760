// The bytes of both patch sites, read from the executable file at the
// places the address library gives, against the plugin's own patterns.

#include <fmt/format.h>

#include "CheckSteps.h"
#include "GameRecords.h"
#include "PatchSites.h"
#include "REL/BytePattern.h"

namespace Checker::details
{
    namespace
    {
        // One function that the plugin rewrites, described as data so that the drop path and the
        // store path can share CheckSite. The offsets of its patterns count from the start of the
        // function.
        struct Site
        {
            const char* check;
            const char* name;  // as the player reads it
            REL::AddressID function;
            std::vector<Hooks::details::SitePattern> patterns;
        };

        struct Difference
        {
            // Completes the sentence that CheckSite begins, so it is a clause without a capital
            // letter or a full stop.
            std::string line;
            JsonObject facts;
        };

        // The first pattern of `site` that the file does not match, or none.
        std::optional<Difference> FirstDifference(const Site& site, const ExecutableImage& image, std::uint64_t offset,
                                                  std::vector<std::string>& patterns)
        {
            // Only the first difference is kept for the sentence, but the loop goes on after it:
            // each pattern adds its JSON text to patterns, so the facts cover the whole site.
            std::optional<Difference> found;
            for (const auto& pattern : site.patterns) {
                const REL::BytePattern expected{ pattern.bytes };
                const std::uint64_t rva = offset + pattern.offset;
                const auto bytes = image.read(rva, expected.size());
                JsonObject facts;
                facts.add("offset", std::uint64_t{ pattern.offset }).add("pattern", pattern.bytes);
                const std::string where = fmt::format("ID {} +0x{:X}", site.function.id(), pattern.offset);
                // No bytes means that the range does not lie in the image. That points to the
                // place the library gave, not to changed code, so it has its own wording and no
                // found byte.
                if (!bytes) {
                    facts.add("matches", false).add("inside_image", false);
                    if (!found) {
                        found = Difference{ fmt::format("the address library puts {} outside the game's image", where), facts };
                    }
                } else if (const auto index = expected.mismatch(bytes->data())) {
                    // This position counts from the start of the function, while rva + *index
                    // counts from the start of the image. For a pattern at +0x20 that first
                    // differs at index 3, the report says +0x23.
                    const std::uint64_t at = pattern.offset + *index;
                    const auto place = image.place(rva + *index);
                    // Dereferencing expected(*index) relies on mismatch stopping only at a byte
                    // for which the pattern has a value.
                    facts.add("matches", false).add("differs_at", at).add("expected", std::uint64_t{ *expected.expected(*index) })
                        .add("found", std::uint64_t{ (*bytes)[*index] });
                    // A byte of the image need not have a place in the file; the position is given
                    // only when it has one.
                    if (place && place->in_file) {
                        facts.add("file_position", place->file_offset);
                    }
                    if (!found) {
                        found = Difference{ fmt::format("the byte at ID {} +0x{:X}{} is {:02X}, where the plugin expects {:02X}",
                                                        site.function.id(), at,
                                                        place && place->in_file ? fmt::format(" (file position 0x{:X})", place->file_offset) : "",
                                                        (*bytes)[*index], *expected.expected(*index)),
                                            facts };
                    }
                } else {
                    facts.add("matches", true);
                }
                patterns.push_back(facts.text());
            }
            return found;
        }

        Finding CheckSite(const Site& site, const GameFacts& game, const LibraryFacts& library)
        {
            const auto offset = library.offsets.find(site.function.id());
            // This has to come first: the image, the version and the library's entry are
            // dereferenced below without another test. A missing input gives a finding of not
            // checked instead of a problem, since it tells nothing about the game's code.
            if (!game.image || !game.version || offset == library.offsets.end()) {
                return NotChecked(site.check, fmt::format("{}: not checked, since {}.", site.name,
                                                          !game.image ? "the game could not be read"
                                                                      : "the address library does not give its place"));
            }
            Finding finding{ site.check };
            std::vector<std::string> patterns;
            const auto difference = FirstDifference(site, *game.image, offset->second, patterns);
            // Added before the result is looked at, so a match and a difference carry the same
            // facts.
            finding.facts.add("id", site.function.id()).raw("patterns", JsonArray(patterns));
            if (!difference) {
                std::string places;
                // Offsets 0x20 and 0x45 become "+0x20 and +0x45"; the first entry gets no "and"
                // before it.
                for (const auto& pattern : site.patterns) {
                    places += fmt::format("{}+0x{:X}", places.empty() ? "" : " and ", pattern.offset);
                }
                finding.line = fmt::format("{}: the game's code is what the plugin rewrites (ID {}, {}).", site.name,
                                           site.function.id(), places);
                return finding;
            }
            finding.status = Status::problem;
            finding.line = fmt::format("{}: the game's code differs from what the plugin rewrites: {}.", site.name, difference->line);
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
        // Both patterns lie in one function and are compared in this order, so when both differ
        // the sentence names the refusal, and the epilogue appears only in the facts.
        return CheckSite({ "drop_path", "Drop path (dropping a quest item)", Game::ID::DropPathFunction,
                           { Hooks::details::DropRefusal, Hooks::details::DropEpilogue } },
                         game, library);
    }

    Finding CheckStorePath(const GameFacts& game, const LibraryFacts& library)
    {
        // A single pattern, so the line for a match names one offset.
        return CheckSite({ "store_path", "Store path (storing a quest item)", Game::ID::StorePathFunction,
                           { Hooks::details::StoreRefusal } },
                         game, library);
    }
}
