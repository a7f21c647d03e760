// The game executable, its version, and the plugin file beside it.

#include <fmt/format.h>

#include "checks/CheckSteps.h"
#include "installation/DataFolder.h"
#include "system/FileText.h"
#include "installation/GamePaths.h"
#include "installation/ModOrganizer.h"
#include "Plugin.h"
#include "REL/ModuleImage.h"
#include "TextConversion.h"

namespace Checker::details
{
    namespace
    {
        // Shared start of the problem findings for the executable. It sets neither effect nor
        // consequence: the effect stays empty and the consequence stays at its default, stops,
        // unless the caller changes them.
        Finding GameProblem(Stage stage, std::string line, std::string advice)
        {
            Finding finding{ "game", stage, Status::problem, std::move(line) };
            finding.advice = std::move(advice);
            return finding;
        }

        // Used where the fault lies in the executable itself: no usable program image, or no
        // version that can be read from it.
        constexpr const char* ReinstallGame =
            "Reinstall the game, or have Steam verify the integrity of its files.";

        // The parts as the version resource holds them: wide text, one unit
        // per UTF-16 unit, for the plugin's own parser.
        std::wstring Wide(const std::u16string& text)
        {
            // Copies unit by unit without converting. Where wchar_t is wider than 16 bits, a
            // surrogate pair therefore still takes two elements.
            return { text.begin(), text.end() };
        }

        // Needs options.instance to be set, as it is dereferenced unchecked. The callers here
        // reach it only after FromGamePath has returned true.
        std::string InstanceIni(const CheckOptions& options)
        {
            return Shown(options.instance->folder / ModOrganizerIni);
        }

        // The game folder comes from an instance's gamePath.
        bool FromGamePath(const CheckOptions& options)
        {
            // An instance can be chosen without naming a game. The folder is then reported as the
            // instance's own, and advice about its gamePath line would not fit, so the last test
            // matters.
            return options.gameFrom == GameFrom::instance && options.instance && options.instance->game;
        }

        // Where the checker looked for the executable, as a player reads it.
        std::string LookedIn(const CheckOptions& options)
        {
            const std::string folder = Utf8(options.folder);
            // Ends in ", and " so that it fits in front of the second folder. It is empty when no
            // current folder was recorded, and the sentence then names one folder.
            const std::string current =
                options.currentFolder ? fmt::format("the current folder, \"{}\", and ", Utf8(*options.currentFolder)) : "";
            // A case that breaks out of the switch ends at the last return, which names a single
            // folder.
            switch (options.gameFrom) {
            case GameFrom::named: return fmt::format("looked in \"{}\", the folder named", folder);
            case GameFrom::current: break;
            case GameFrom::instance:
                return FromGamePath(options)
                           ? fmt::format("looked in {}\"{}\", the game folder that {} names", current, folder,
                                         InstanceIni(options))
                           : fmt::format("looked in {}\"{}\", the folder of the Mod Organizer 2 instance", current, folder);
            case GameFrom::aboveChecker:
            case GameFrom::modFolder:
                // The test for an empty text comes first because it guards the dereference of
                // currentFolder. When both folders have the same text, naming them both would list
                // one place twice, so the single-folder sentence is used.
                if (!current.empty() && Utf8(*options.currentFolder) != folder) {
                    return fmt::format("looked in {}three folders above the checker, \"{}\"", current, folder);
                }
                break;
            }
            return fmt::format("looked in the current folder, \"{}\"", folder);
        }

        // What to do where there is no game, for each way the folder was chosen.
        std::string NoGameAdvice(const CheckOptions& options, bool folderGone)
        {
            const std::string& name = options.executable;
            // Another executable name cannot help when the folder itself is gone, so the hint is
            // dropped then. It starts with a space because it is appended to a finished sentence.
            const std::string otherName =
                folderGone ? "" : " If you start the game through an executable of another name, name it with --exe.";
            // Comes first because the wrong folder is then written in the instance's settings
            // file, and running the checker from elsewhere would leave that line as it is.
            if (FromGamePath(options)) {
                return fmt::format("Mod Organizer 2 keeps the game's folder as gamePath under [General] in {0}. Start "
                                   "Mod Organizer 2 and choose the game's folder again, the one that holds {1} (or, "
                                   "with Mod Organizer 2 closed, change that gamePath line to name it, each backslash "
                                   "doubled as the line has them now), then run this check again.{2}",
                                   InstanceIni(options), name, otherName);
            }
            if (options.gameFrom == GameFrom::modFolder) {
                return fmt::format("brindlewick-check sits in a mod's folder, not in the game's Data/SKSE/Plugins, and "
                                   "no Mod Organizer 2 instance keeps its mods there (no {0} four folders above it, "
                                   "and none among Mod Organizer 2's global instances). Name the instance folder, the "
                                   "one that holds {0}: brindlewick-check \"path of the instance folder\". Without "
                                   "Mod Organizer 2, run brindlewick-check in the game folder (the one that holds {1}).",
                                   ModOrganizerIni, name);
            }
            // Reached for a named folder, the current folder, the folder above the checker, and an
            // instance that names no game.
            return fmt::format("Run brindlewick-check in the game folder (the one that holds {0}), or name that folder: "
                               "brindlewick-check \"path of the game folder\".{1}",
                               name, otherName);
        }

        // Mod Organizer 2 starts the game from the folder its instance names.
        void NoteInstanceEffect(const CheckOptions& options, Finding& finding)
        {
            // Otherwise the effect stays empty: where the checker looked does not tell whether the
            // game can be started some other way.
            if (FromGamePath(options)) {
                finding.effect = "The game cannot be started from this instance of Mod Organizer 2.";
            }
        }

        // Takes each kind other than a plain file, so something of the right name may still exist
        // there as a folder.
        Finding NoGame(const CheckOptions& options, FileKind kind)
        {
            const std::string& name = options.executable;
            const std::string where = LookedIn(options);
            std::string line = options.nameSource == NameSource::environment
                                   ? fmt::format("Game: SKSE_RUNTIME names {}, which is not there ({}).", name, where)
                                   : fmt::format("Game: there is no {} ({}).", name, where);
            // Replaces either wording above, also when the name came from SKSE_RUNTIME: "which is
            // not there" would be untrue of a folder that is there.
            if (kind == FileKind::folder) {
                line = fmt::format("Game: {} is a folder, not the game's executable ({}).", name, where);
            }
            // A name from SKSE_RUNTIME is dealt with before the choice of folder, since the
            // variable may name the wrong file in the right folder. The default name is shown so
            // the player knows what removing the variable leads to.
            std::string advice =
                options.nameSource == NameSource::environment
                    ? fmt::format("SKSE_RUNTIME tells the plugin the name of the game's executable. Set it to that "
                                  "name, or remove it (the plugin then takes {}).",
                                  utf16_to_utf8(REL::details::DefaultRuntimeFileName).value_or(""))
                    : NoGameAdvice(options, false);
            Finding finding = GameProblem(Stage::game_folder, std::move(line), std::move(advice));
            NoteInstanceEffect(options, finding);
            // Here found means found as a file, so it is false for a folder of that name too.
            finding.facts.add("executable", name).add("folder", Utf8(options.folder)).add("found", false);
            return finding;
        }

        // The executable's bytes as a Windows image, or the finding that
        // says why they are none.
        std::optional<Finding> ReadImage(const Path& path, GameFacts& facts)
        {
            ReadFault fault{};
            auto bytes = ReadWholeFile(path, fault);
            if (!bytes) {
                const char* unreadable = fault == ReadFault::not_opened ? "it cannot be opened for reading" : "reading it failed";
                Finding finding = GameProblem(
                    Stage::game_file, fmt::format("Game: {} could not be checked: {}.", Shown(path), unreadable),
                    "Close whatever holds the file open, or check its permissions, then run the check again.");
                // Failing to read the file now does not show what the game will do later, for
                // example when another program holds it open for a while. The status is still
                // problem, so the report does not count as working.
                finding.consequence = Consequence::unknown;
                finding.facts.add("executable", Shown(path)).add("found", true).add("readable", false);
                return finding;
            }
            ImageProblem why{};
            // The bytes are moved into the parser and must not be used afterwards. The result is
            // stored even when parsing fails, so facts.image is then empty, and code that needs
            // the image has to test it.
            facts.image = ExecutableImage::parse(std::move(*bytes), why);
            if (facts.image) {
                return std::nullopt;
            }
            // Unlike the unreadable file above, this one was read in full and its content is at
            // fault, so the consequence stays at stops.
            Finding finding = GameProblem(
                Stage::game_file,
                fmt::format("Game: {} {}.", Shown(path), why == ImageProblem::damaged ? "is damaged" : "is not a Windows program"),
                ReinstallGame);
            finding.facts.add("executable", Shown(path)).add("found", true).add("readable", false);
            return finding;
        }
    }

    // Does not look at the disk: the caller must already know that the folder is absent. Check
    // name and stage match those of NoGame, so both cases take the same place in the report.
    Finding MissingGameFolder(const CheckOptions& options)
    {
        const std::string folder = Utf8(options.folder);
        std::string line = FromGamePath(options) ? fmt::format("Game: there is no folder \"{}\", the game folder that {} "
                                                               "names ([General] gamePath).",
                                                               folder, InstanceIni(options))
                                                 : fmt::format("Game: there is no folder \"{}\".", folder);
        // Passing true leaves out the hint about --exe.
        Finding finding = GameProblem(Stage::game_folder, std::move(line), NoGameAdvice(options, true));
        NoteInstanceEffect(options, finding);
        finding.facts.add("executable", options.executable).add("folder", folder).add("found", false);
        return finding;
    }

    // Fills facts step by step: found, then image, version and supported. An early return leaves
    // the later fields unset by this check, so a reader of facts must test a field before relying
    // on it.
    Finding CheckGame(const CheckOptions& options, GameFacts& facts)
    {
        const Path path = InGame(options.executable);
        const FileKind kind = KindAt(path);
        if (kind != FileKind::file) {
            return NoGame(options, kind);
        }
        // Set before the file is read, so an executable that is unreadable or damaged still counts
        // as found.
        facts.found = true;
        if (auto problem = ReadImage(path, facts)) {
            return std::move(*problem);
        }

        // The plugin reads the version after its settings, when it names
        // the running game.
        const auto text = facts.image->product_version();
        // Two failures end in an empty version: the file has no product version, or it has one
        // that the parser refuses. The text is kept so that the message below can tell them apart.
        facts.version = text ? REL::details::parse_product_version(Wide(*text)) : std::nullopt;
        if (!facts.version) {
            // The stage is game_module, which lies after the script extender, the plugin file and
            // the settings. A problem in one of those is therefore given as the reason ahead of
            // this one.
            Finding finding = GameProblem(
                Stage::game_module,
                fmt::format("Game: {} has {}.", Shown(path), text ? "a product version that cannot be read" : "no product version"),
                ReinstallGame);
            finding.effect = "The plugin stops the game at start-up with a message box.";
            finding.facts.add("executable", Shown(path)).add("found", true).add("readable", true).add("version", "");
            return finding;
        }

        const std::string version = Dotted(*facts.version);
        // An exact match is required, so a newer game version is refused just as an older one is.
        facts.supported = *facts.version == SupportedRuntime;
        // The stage is set for a good result too, which does no harm: Report::reason looks at
        // problems only.
        Finding finding{ "game", Stage::game_version, facts.supported ? Status::ok : Status::problem };
        // Added before the outcomes part, so a supported and an unsupported game carry the same
        // details.
        finding.facts.add("executable", Shown(path)).add("found", true).add("readable", true).add("version", version)
            .add("supported", facts.supported).add("supported_version", Dotted(SupportedRuntime));
        if (facts.supported) {
            finding.line = fmt::format("Game: {}, version {}.", Shown(path), version);
            return finding;
        }
        finding.line = fmt::format("Game: {}, version {}; {} {}.{}.{} is made for version {}.", Shown(path), version,
                                   PluginName, PluginVersion.major, PluginVersion.minor, PluginVersion.patch,
                                   Dotted(SupportedRuntime));
        // Back at that version, the game needs the script extender built for it.
        finding.advice = fmt::format("This game version is not supported yet. Look on the mod page for a {} update for "
                                     "game version {}, or return the game to version {} and use the script extender "
                                     "SKSE64 built for it.",
                                     PluginName, version, Dotted(SupportedRuntime));
        finding.effect = "The script extender does not load the plugin, and the game keeps its own warning.";
        return finding;
    }

    // Tries the more specific explanations first: a mod to enable, then files unpacked at the
    // wrong level, and last the general advice to install. The first that applies ends the check.
    Finding CheckPluginFile()
    {
        const std::string relative = fmt::format("Data/SKSE/Plugins/{}.dll", PluginName);
        const auto path = InGame(relative);
        Finding finding = FilePresence("plugin", Stage::plugin_file, path);
        if (finding.status == Status::ok) {
            finding.line = fmt::format("Plugin: {} is installed.", Shown(path));
            return finding;
        }
        // The kind tells a missing file from a folder of the same name, which changes both the
        // wording and the advice.
        const FileKind kind = KindAt(path);
        finding.line = fmt::format("Plugin: {} {}.", Shown(path), Absence(kind));
        finding.effect = "The game starts without the plugin and keeps its own warning.";
        // Only the advice is replaced here. The line and the effect set above still hold.
        if (auto enable = EnableModHolding(relative, kind)) {
            finding.advice = std::move(*enable);
            return finding;
        }
        // The line is written anew to add where the files were found, while the effect set above
        // is kept.
        if (auto misplaced = UnpackedOneLevelOff()) {
            finding.line = fmt::format("Plugin: {} {}; {}.", Shown(path), Absence(kind), misplaced->where);
            finding.advice = std::move(misplaced->advice);
            return finding;
        }
        // The numbered fields are filled out of order: {2} comes first in the text but last in the
        // arguments. With a folder in the file's place, the advice begins "Remove the folder ..."
        // and then says "Install ...", since the file cannot be put there before the folder is
        // gone. The Mod Organizer 2 hint is left out when the data folder is already composed.
        finding.advice = fmt::format("{2}Install {0}: its archive goes into the game's Data folder, as a mod manager "
                                     "installs it.{1}",
                                     PluginName,
                                     CurrentDataFolder().composed()
                                         ? ""
                                         : " With Mod Organizer 2, run this check from Brindlewick's folder in MO2's "
                                           "mods folder, or name the MO2 instance folder (the one that holds "
                                           "ModOrganizer.ini).",
                                     kind == FileKind::folder ? fmt::format("Remove the folder {}. ", Shown(path)) : "");
        return finding;
    }
}
