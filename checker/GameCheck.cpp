// The game executable, its version, and the plugin file beside it.

#include <fstream>
#include <system_error>

#include <fmt/format.h>

#include "CheckSteps.h"
#include "DataFolder.h"
#include "GamePaths.h"
#include "Plugin.h"
#include "REL/ModuleImage.h"

namespace Checker::details
{
    namespace
    {
        // The game's executable is tens of megabytes: one read of its size.
        std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::filesystem::path& path)
        {
            // Gives no result when the size is unknown, the file does not open, or fewer bytes
            // arrive than the size promised. An empty file gives an empty vector, which is a
            // result, and is left for the image parser to judge.
            std::error_code ec;
            const auto size = std::filesystem::file_size(path, ec);
            std::ifstream in{ path, std::ios::binary };
            // Tested before the allocation: on an error file_size returns the largest value of its
            // type, which must not become the vector's size.
            if (ec || !in) {
                return std::nullopt;
            }
            std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
            if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
                return std::nullopt;
            }
            return bytes;
        }

        Finding GameProblem(std::string line, std::string advice)
        {
            // The name must stay "game", since Report::reason() finds the finding by it.
            Finding finding{ "game", Status::problem, std::move(line) };
            finding.advice = std::move(advice);
            return finding;
        }

        // Shared by the two cases where the file was read but its content is no use: an image that
        // does not parse and a version that does not.
        constexpr const char* ReinstallGame =
            "Reinstall the game, or have Steam verify the integrity of its files.";

        // The parts as the version resource holds them: wide text, one unit
        // per UTF-16 unit, for the plugin's own parser.
        std::wstring Wide(const std::u16string& text)
        {
            // Each unit is widened by itself, so a surrogate pair stays two elements even where
            // wchar_t has 32 bits.
            return { text.begin(), text.end() };
        }
    }

    // Goes from the coarsest fault to the finest and returns at the first: no file, unreadable or
    // not a program, no usable version, wrong version. What was learned up to that point stays in
    // facts for the later checks, so an image without a version is still handed on.
    Finding CheckGame(const std::string& executable, GameFacts& facts)
    {
        const std::filesystem::path path = InGame(executable);
        std::error_code ec;
        // RunChecks has already made the game folder current, so this is the folder the player has
        // to recognise in the message.
        const std::string folder = Utf8(std::filesystem::current_path(ec));
        if (!std::filesystem::is_regular_file(path, ec)) {
            Finding finding = GameProblem(
                fmt::format("Game: there is no {} in {}.", executable, folder),
                fmt::format("Run brindlewick-check in the game folder (the one that holds {0}), or name that folder: "
                            "brindlewick-check \"path of the game folder\". If you start the game through an "
                            "executable of another name, name it with --exe.",
                            executable));
            finding.facts.add("executable", executable).add("folder", folder).add("found", false);
            return finding;
        }
        const auto bytes = ReadWholeFile(path);
        ImageProblem why{};
        // An unreadable file and an unparsable one both leave the image empty; bytes tells them
        // apart below, and why has a meaning only when there were bytes to parse.
        facts.image = bytes ? ExecutableImage::parse(*bytes, why) : std::nullopt;
        if (!facts.image) {
            Finding finding = GameProblem(
                fmt::format("Game: {} {}.", Shown(path), bytes ? (why == ImageProblem::damaged ? "is damaged" : "is not a Windows program")
                                                                  : "cannot be read"),
                bytes ? ReinstallGame : "Close whatever holds the file open, or check its permissions, then run the check again.");
            // The facts hold found and readable separately, so that a reader of the JSON can tell
            // a file that is absent from one that gave no image.
            finding.facts.add("executable", Shown(path)).add("found", true).add("readable", false);
            return finding;
        }

        const auto text = facts.image->product_version();
        // A version resource that is absent and one whose text does not parse both end as an empty
        // version. RunChecks then skips the address library, and with it the IDs.
        facts.version = text ? REL::details::parse_product_version(Wide(*text)) : std::nullopt;
        if (!facts.version) {
            Finding finding = GameProblem(
                fmt::format("Game: {} has {}.", Shown(path), text ? "a product version that cannot be read" : "no product version"),
                ReinstallGame);
            finding.effect = "The plugin stops the game at start-up with a message box.";
            finding.facts.add("executable", Shown(path)).add("found", true).add("readable", true).add("version", "");
            return finding;
        }

        const std::string version = Dotted(*facts.version);
        // The match is with one version, not a range. An unsupported version still stays in facts,
        // so the address library is then checked for the version found, not for the supported one.
        const bool supported = *facts.version == SupportedRuntime;
        Finding finding{ "game", supported ? Status::ok : Status::problem };
        finding.facts.add("executable", Shown(path)).add("found", true).add("readable", true).add("version", version)
            .add("supported", supported).add("supported_version", Dotted(SupportedRuntime));
        if (supported) {
            finding.line = fmt::format("Game: {}, version {}.", Shown(path), version);
            return finding;
        }
        // The plugin's version is shown in three parts and the game's in four, which also helps to
        // keep the two apart in one sentence.
        finding.line = fmt::format("Game: {}, version {}; {} {}.{}.{} is made for version {}.", Shown(path), version,
                                   PluginName, PluginVersion.major, PluginVersion.minor, PluginVersion.patch,
                                   Dotted(SupportedRuntime));
        finding.advice = fmt::format("This game version is not supported yet. Look on the mod page for a {} update for "
                                     "game version {}, or return the game to version {}.",
                                     PluginName, version, Dotted(SupportedRuntime));
        finding.effect = "The script extender does not load the plugin, and the game keeps its own warning.";
        return finding;
    }

    // FilePresence supplies the status and the facts, and this adds the words. A file that is not
    // there leads to one of three pieces of advice: enable the disabled mod that holds it, install
    // it, or install it with a hint about Mod Organizer 2.
    Finding CheckPluginFile()
    {
        const auto path = InGame(fmt::format("Data/SKSE/Plugins/{}.dll", PluginName));
        Finding finding = FilePresence("plugin", path);
        if (finding.status == Status::ok) {
            finding.line = fmt::format("Plugin: {} is installed.", Shown(path));
            return finding;
        }
        finding.line = fmt::format("Plugin: {} is missing.", Shown(path));
        // This lookup takes a path relative to the Data folder, so the "Data/" that InGame needs
        // above is left out here.
        const DataFile file = CurrentDataFolder().find(fmt::format("SKSE/Plugins/{}.dll", PluginName));
        if (!file.disabled.empty()) {
            finding.advice = fmt::format("Enable the mod {} in Mod Organizer 2 (tick it in the list of mods): it "
                                         "holds {}.dll, and a disabled mod's files are not in the game's Data folder.",
                                         file.disabled.front(), PluginName);
            finding.effect = "The game starts without the plugin and keeps its own warning.";
            return finding;
        }
        // The second argument is the Mod Organizer 2 hint, and it is left empty when the Data
        // folder is already composed, as the player then needs no help in pointing the check at
        // the instance.
        finding.advice = fmt::format("Install {0}: its archive goes into the game's Data folder, as a mod manager "
                                     "installs it.{1}",
                                     PluginName,
                                     CurrentDataFolder().composed()
                                         ? ""
                                         : " With Mod Organizer 2, run this check from Brindlewick's folder in MO2's "
                                           "mods folder, or name the MO2 instance folder (the one that holds "
                                           "ModOrganizer.ini).");
        finding.effect = "The game starts without the plugin and keeps its own warning.";
        return finding;
    }
}
