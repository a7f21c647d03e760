/*
 * Runs the checks one after another with the game folder as the current folder and gathers their
 * findings into a report. Facts flow forward: the game check fills in the version that the address
 * library check needs, and the table read there feeds the check of the IDs. Where such a fact is
 * absent, a not_checked finding takes the place of the check, so the report still has an entry for
 * it. The verdict is drawn afterwards from the findings alone, in start-up order, not in the order
 * they were added.
 */
#include "Checks.h"

#include <system_error>

#include <fmt/format.h>

#include "CheckSteps.h"
#include "DataFolder.h"
#include "GamePaths.h"

namespace Checker
{
    namespace details
    {
        std::string Dotted(REL::GameVersion version)
        {
            return fmt::format("{}.{}.{}.{}", version.major, version.minor, version.patch, version.build);
        }

        std::filesystem::path InGame(std::string_view relative)
        {
            return FindForGame(relative);
        }

        std::string Shown(const std::filesystem::path& path)
        {
            return Utf8(path);
        }

        Finding NotChecked(std::string check, std::string line)
        {
            return Finding{ std::move(check), Status::not_checked, std::move(line) };
        }

        Finding FilePresence(std::string check, const std::filesystem::path& path)
        {
            std::error_code ec;
            // A folder of that name, or a path whose status cannot be read, counts as absent; the
            // error code keeps either from throwing.
            const bool present = std::filesystem::is_regular_file(path, ec);
            Finding finding{ std::move(check), present ? Status::ok : Status::problem };
            finding.facts.add("path", Shown(path)).add("present", present);
            return finding;
        }
    }

    namespace
    {
        // The current folder for the time of the checks: the plugin's code
        // opens its files relative to it, as it does in the game.
        class InFolder
        {
        public:
            // _ec is declared before _previous because the initialiser of _previous already writes
            // to it.
            explicit InFolder(const std::filesystem::path& folder) : _previous(std::filesystem::current_path(_ec))
            {
                // This overload throws when the folder cannot be entered, so no check runs in the
                // wrong place.
                std::filesystem::current_path(folder);
            }
            ~InFolder()
            {
                // A destructor must not throw, so a failure to go back is dropped.
                std::error_code ec;
                std::filesystem::current_path(_previous, ec);
            }
            InFolder(const InFolder&) = delete;
            InFolder& operator=(const InFolder&) = delete;

        private:
            std::error_code _ec;
            std::filesystem::path _previous;
        };
    }

    Report RunChecks(const CheckOptions& options)
    {
        using namespace details;
        Report report;
        // Made absolute before the current folder changes; afterwards a relative folder would
        // resolve against itself.
        report.folder = std::filesystem::absolute(options.folder);
        const InFolder inFolder{ options.folder };
        auto& findings = report.findings;
        // Set before the first check, since checks such as CheckPluginFile ask CurrentDataFolder()
        // for it.
        UseDataFolder(options.instance ? options.instance->dataFolder() : DataFolder{});

        GameFacts game;
        findings.push_back(CheckGame(options.executable, game));
        findings.push_back(CheckScriptExtender());
        findings.push_back(CheckPluginFile());
        LibraryFacts library;
        if (game.version) {
            findings.push_back(CheckAddressLibrary(*game.version, library));
        } else {
            findings.push_back(NotChecked("address_library", "Address library: not checked, since the game's version is unknown."));
        }
        // Stays false both when the library was refused and when an unknown version kept it from
        // being tried.
        if (library.read) {
            findings.push_back(CheckIds(game, library));
        } else {
            findings.push_back(NotChecked("ids", "Address library IDs: not checked, since the address library could not be read."));
        }
        findings.push_back(CheckDropPath(game, library));
        findings.push_back(CheckStorePath(game, library));
        findings.push_back(CheckSettings());
        findings.push_back(CheckTranslations(LearnGameLanguage(options.player)));
        findings.push_back(CheckEsl());
        findings.push_back(CheckLoadOrder(options.player.loadOrder));
        if (options.instance) {
            // Run last, as it reports on files the other checks read, but placed first for the
            // reader.
            findings.insert(findings.begin(), CheckModOrganizer(*options.instance));
        }
        return report;
    }

    // The pointer leads into findings, so it holds only while the report lives and that vector is
    // unchanged.
    const Finding* Report::reason() const
    {
        // The game and the script extender come first, then the plugin's
        // start-up in its own order: settings, address library, patches.
        static constexpr std::string_view Order[] = { "mod_organizer", "game", "script_extender", "plugin", "settings",
                                                      "address_library", "ids", "drop_path", "store_path",
                                                      "translations", "esl", "load_order" };
        for (const std::string_view check : Order) {
            for (const Finding& finding : findings) {
                // Warnings and not_checked entries never count. With problems in both drop_path
                // and settings, settings is returned, though its finding was added later.
                if (finding.check == check && finding.status == Status::problem) {
                    return &finding;
                }
            }
        }
        return nullptr;
    }
}
