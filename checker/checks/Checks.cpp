/*
 * Runs the checks in a fixed order and gathers their findings into one report. RunChecks enters
 * the game folder, then hands the facts of the early checks to the later ones: the game's version
 * and image go to the script extender and address library checks, the library's table to the two
 * path checks, and the outcome of the settings check to the translations check. When the folder or
 * the game is absent, the remaining checks are still listed, as not checked. The helpers in
 * details are shared with the files that define the single checks.
 */
#include "checks/Checks.h"

#include <optional>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "checks/CheckSteps.h"
#include "installation/DataFolder.h"
#include "system/FileSystem.h"
#include "installation/GamePaths.h"

namespace Checker
{
    namespace details
    {
        std::string Dotted(REL::GameVersion version)
        {
            return fmt::format("{}.{}.{}.{}", version.major, version.minor, version.patch, version.build);
        }

        // The first item is tested before the last, so a list of one gets no " and ". With three
        // items the separators are "", ", " and " and ", giving "a, b and c"; an empty list gives
        // an empty string.
        std::string Listed(const std::vector<std::string>& items)
        {
            std::string list;
            for (std::size_t i = 0; i < items.size(); ++i) {
                list += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
            }
            return list;
        }

        Path InGame(std::string_view relative)
        {
            return FindForGame(relative);
        }

        std::string Shown(const Path& path)
        {
            return Utf8(path);
        }

        // Sets only the name, stage, status and line; the finding's other members keep their
        // defaults.
        Finding NotChecked(std::string check, Stage stage, std::string line)
        {
            return Finding{ std::move(check), stage, Status::not_checked, std::move(line) };
        }

        // A device or a pipe counts as the file: it is there, and no folder.
        FileKind KindAt(const Path& path)
        {
            // Whenever FileStatus gives no result, the path counts as missing.
            const auto info = FileStatus(path);
            return !info ? FileKind::missing : info->type == FileType::folder ? FileKind::folder : FileKind::file;
        }

        // Meant for a kind other than file: FileKind::file would also be worded as "is missing".
        std::string_view Absence(FileKind kind)
        {
            return kind == FileKind::folder ? "is a folder, not a file" : "is missing";
        }

        Finding FilePresence(std::string check, Stage stage, const Path& path)
        {
            const FileKind kind = KindAt(path);
            const bool present = kind == FileKind::file;
            // The line stays empty here. A folder in the file's place is a problem just as a
            // missing file is, and is_folder lets the report tell the two apart.
            Finding finding{ std::move(check), stage, present ? Status::ok : Status::problem };
            finding.facts.add("path", Shown(path)).add("present", present).add("is_folder", kind == FileKind::folder);
            return finding;
        }

        std::optional<std::string> EnableModHolding(std::string_view relative, FileKind kind)
        {
            constexpr std::string_view Data = "Data/";
            // The Data folder is searched by paths below it, so "Data/SKSE/Plugins/x.bin" is
            // looked up as "SKSE/Plugins/x.bin". A path without the prefix is taken as it stands.
            const std::string_view underData = relative.starts_with(Data) ? relative.substr(Data.size()) : relative;
            const DataFile file = CurrentDataFolder().find(underData);
            if (kind != FileKind::missing || file.disabled.empty()) {
                return std::nullopt;
            }
            // When several disabled mods hold the file, only the first in the list is named. Of
            // the path, the player sees just the file name, such as x.bin.
            return fmt::format("Enable the mod {} in Mod Organizer 2 (tick it in the list of mods): it holds {}, and a "
                               "disabled mod's files are not in the game's Data folder.",
                               file.disabled.front(), Utf8(PathFromUtf8(underData).filename()));
        }
    }

    namespace
    {
        // The current folder for the time of the checks: the plugin's code
        // opens its files relative to it, as it does in the game.
        class InFolder
        {
        public:
            // A folder that cannot be entered ends the check: the report would describe another one.
            explicit InFolder(const Path& folder) : _previous(CurrentFolder())
            {
                // Zero means that the folder was entered. On an error the constructor throws, so
                // the destructor does not run, and RunChecks ends with the exception instead of a
                // report.
                if (const int error = ChangeFolder(folder)) {
                    throw std::system_error(error, std::generic_category(), "filesystem error: cannot set current path");
                }
            }
            // Runs on each way out of RunChecks, exceptions included. A failure to go back is
            // ignored, since a destructor must not throw.
            ~InFolder() { (void)ChangeFolder(_previous); }
            // A copy would change the current folder back a second time, perhaps while checks are
            // still running.
            InFolder(const InFolder&) = delete;
            InFolder& operator=(const InFolder&) = delete;

        private:
            Path _previous;
        };

        using namespace details;

        // Each check's name as its line begins.
        std::string CheckTitle(std::string_view check)
        {
            // Looked up by the name that a finding carries, so "esl" gives "Plugin file". A check
            // added to NothingToCheck or CheckVersionedParts needs an entry here too, or its line
            // begins with the raw name.
            constexpr std::pair<std::string_view, const char*> Titles[] = {
                { "script_extender", "Script extender" },
                { "plugin", "Plugin" },
                { "address_library", "Address library" },
                { "ids", "Address library IDs" },
                { "drop_path", "Drop path (dropping a quest item)" },
                { "store_path", "Store path (storing a quest item)" },
                { "settings", "Settings" },
                { "translations", "Translations" },
                { "esl", "Plugin file" },
                { "load_order", "Load order" },
            };
            for (const auto& [name, title] : Titles) {
                if (name == check) {
                    return title;
                }
            }
            return std::string{ check };
        }

        // Every check after the game's, when there is no game to check.
        void NothingToCheck(std::vector<Finding>& findings)
        {
            // The same order in which RunChecks adds these checks, so a report without a game
            // lists them as a full one does. A check added there belongs here as well.
            constexpr std::pair<const char*, Stage> Rest[] = {
                { "script_extender", Stage::script_extender }, { "plugin", Stage::plugin_file },
                { "address_library", Stage::address_library }, { "ids", Stage::warning_ids },
                { "drop_path", Stage::drop_code },             { "store_path", Stage::store_code },
                { "settings", Stage::settings },               { "translations", Stage::translations },
                { "esl", Stage::esl },                         { "load_order", Stage::load_order },
            };
            for (const auto& [check, stage] : Rest) {
                findings.push_back(NotChecked(check, stage, fmt::format("{}: not checked, since there is no game here.",
                                                                        CheckTitle(check))));
            }
        }

        // Mod Organizer 2's finding leads the report, but is made last: it
        // says where each file that the other checks read came from. A global
        // instance found from the game folder alone may be one the player no
        // longer starts the game through.
        void AddModOrganizer(const CheckOptions& options, std::vector<Finding>& findings)
        {
            if (!options.instance) {
                return;
            }
            Finding finding = CheckModOrganizer(*options.instance);
            // Only when the game folder was itself taken from the instance is the link between the
            // two certain; otherwise the line states the assumption and how to drop it.
            const bool assumed = options.gameFrom != GameFrom::instance;
            if (assumed) {
                finding.line += " This check assumes that you start the game through this instance, a global "
                                "instance of Mod Organizer 2 that names this game folder; if you do not, run the "
                                "check again with --no-mod-organizer.";
            }
            finding.facts.add("assumed", assumed);
            // Goes in front of the findings already made, so this has to be called after the last
            // of them is added.
            findings.insert(findings.begin(), std::move(finding));
        }

        // Why the checks that need the game's version cannot run, if they cannot.
        std::optional<std::string> VersionGap(const GameFacts& game)
        {
            // Asked before supported, which is false by default: the other order would call an
            // unknown version unsupported. Both texts are written to follow a check's title and a
            // colon.
            if (!game.version) {
                return "not checked, since the game's version is unknown";
            }
            if (!game.supported) {
                return "not checked, this game version is not supported";
            }
            return std::nullopt;
        }

        // The address library, its IDs and both patch sites.
        void CheckVersionedParts(const GameFacts& game, std::vector<Finding>& findings)
        {
            LibraryFacts library;
            // No gap also means that game.version holds a value, which the dereference for
            // CheckAddressLibrary relies on.
            if (const auto gap = VersionGap(game)) {
                constexpr std::pair<const char*, Stage> Versioned[] = {
                    { "address_library", Stage::address_library }, { "ids", Stage::warning_ids },
                    { "drop_path", Stage::drop_code }, { "store_path", Stage::store_code } };
                for (const auto& [check, stage] : Versioned) {
                    findings.push_back(NotChecked(check, stage, fmt::format("{}: {}.", CheckTitle(check), *gap)));
                }
                return;
            }
            // The order matters: CheckAddressLibrary fills library, CheckIds takes it by non-const
            // reference and can add to it, and the two path checks then read it. They run even
            // when the library could not be read, with whatever facts it holds by then.
            findings.push_back(CheckAddressLibrary(*game.version, library));
            findings.push_back(library.read ? CheckIds(game, library)
                                            : NotChecked("ids", Stage::warning_ids,
                                                         "Address library IDs: not checked, since the address "
                                                         "library could not be read."));
            findings.push_back(CheckDropPath(game, library));
            findings.push_back(CheckStorePath(game, library));
        }
    }

    Report RunChecks(const CheckOptions& given)
    {
        CheckOptions options = given;
        options.folder = Normal(given.folder);
        Report report;
        report.folder = options.folder;
        auto& findings = report.findings;
        // Set on every run, before the first check, with a default DataFolder where there is no
        // instance.
        UseDataFolder(options.instance ? options.instance->dataFolder() : DataFolder{});
        // An MO2 instance may name a game folder that is gone.
        if (!IsFolder(options.folder)) {
            // Takes the place of the game's finding. This branch returns before InFolder is made,
            // because entering a folder that is not there would throw instead of giving a report.
            findings.push_back(MissingGameFolder(options));
            NothingToCheck(findings);
            AddModOrganizer(options, findings);
            return report;
        }
        // Has to be a named object, so that it lasts until the function returns; a temporary would
        // switch back at once. The current folder belongs to the whole process, so two runs at the
        // same time would disturb each other.
        const InFolder inFolder{ options.folder };

        GameFacts game;
        findings.push_back(CheckGame(options, game));
        if (!game.found) {
            NothingToCheck(findings);
            AddModOrganizer(options, findings);
            return report;
        }
        findings.push_back(CheckScriptExtender(game));
        findings.push_back(CheckPluginFile());
        CheckVersionedParts(game, findings);
        findings.push_back(CheckSettings());
        // Reads the finding just added, so nothing may be pushed between CheckSettings and this
        // line. Any status but ok makes the translations check describe its settings as the
        // built-in ones.
        const bool settingsRead = findings.back().status == Status::ok;
        const PluginWording wording = PlanPluginWording(options.player);
        findings.push_back(CheckTranslations(LearnGameLanguage(options.player), settingsRead, wording));
        findings.push_back(CheckEsl());
        findings.push_back(CheckLoadOrder(options.player.loadOrder, options.instance.has_value()));
        AddModOrganizer(options, findings);
        // Asked once all findings are in. In the other cases, the two early returns among them,
        // pluginWarning keeps its default.
        if (report.works()) {
            report.pluginWarning = wording.plan.warning;
        }
        return report;
    }
}
