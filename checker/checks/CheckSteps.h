#pragma once
// The single checks that RunChecks strings together, each giving one
// finding, and the facts that later checks build on. One header for all,
// as only Checks.cpp calls them: each is defined in the *Check.cpp of its
// subject (CheckGame and CheckPluginFile in GameCheck.cpp, CheckIds in
// LibraryCheck.cpp, the two paths in SiteCheck.cpp, CheckEsl in
// TranslationCheck.cpp).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "checks/Checks.h"
#include "installation/ExecutableImage.h"
#include "installation/GameLanguage.h"
#include "installation/ModOrganizer.h"
#include "checks/Findings.h"
#include "system/Path.h"
#include "checks/PluginWording.h"
#include "REL/ID.h"
#include "REL/LibraryFormat.h"
#include "REL/Version.h"

namespace Checker::details
{
    struct GameFacts
    {
        bool found{ false };  // the executable is where the checker looked
        std::optional<ExecutableImage> image;
        std::optional<REL::GameVersion> version;
        bool supported{ false };
    };

    struct LibraryFacts
    {
        REL::GameVersion version;
        bool read{ false };
        std::vector<REL::IdOffsetPair> table;
        std::map<std::uint64_t, std::uint64_t> offsets;  // of the IDs the plugin uses that the table holds
    };

    // Where the folder to check is not there at all: nothing else is checked.
    [[nodiscard]] Finding MissingGameFolder(const CheckOptions& options);
    // The current folder is the game folder while these run.
    [[nodiscard]] Finding CheckGame(const CheckOptions& options, GameFacts& facts);
    [[nodiscard]] Finding CheckPluginFile();
    [[nodiscard]] Finding CheckAddressLibrary(REL::GameVersion version, LibraryFacts& facts);
    [[nodiscard]] Finding CheckIds(const GameFacts& game, LibraryFacts& facts);
    [[nodiscard]] Finding CheckDropPath(const GameFacts& game, const LibraryFacts& library);
    [[nodiscard]] Finding CheckStorePath(const GameFacts& game, const LibraryFacts& library);
    [[nodiscard]] Finding CheckSettings();
    // The script extender built for the game's version, or with that
    // unknown for the version the plugin is made for.
    [[nodiscard]] Finding CheckScriptExtender(const GameFacts& game);
    // The game's language's file, or with none known every language's file.
    // `settingsRead`: the wordings are judged by the settings read, or by
    // the built-in ones when the settings could not be read.
    // `wording`: what the plugin shows where the game cannot translate a key.
    [[nodiscard]] Finding CheckTranslations(const std::optional<GameLanguage>& language, bool settingsRead,
                                            const PluginWording& wording);
    [[nodiscard]] Finding CheckEsl();
    // `fromModOrganizer`: `pluginsTxt` is the profile's, which MO2 gives the game.
    [[nodiscard]] Finding CheckLoadOrder(const std::optional<Path>& pluginsTxt, bool fromModOrganizer);
    // After the other checks: where each file they read came from.
    [[nodiscard]] Finding CheckModOrganizer(const ModOrganizerInstance& instance);

    // A place that the plugin refuses before it touches it, where it checks
    // it: at the ID's resolution. `where` says where the library puts the
    // ID; `pluginMessage` is the plugin's fatal message.
    struct PlaceFault
    {
        std::string where;
        std::string pluginMessage;
    };
    // No result when the place is good, or when the ID's offset or the
    // game's image is not known.
    [[nodiscard]] std::optional<PlaceFault> CheckPlace(const GameFacts& game, const LibraryFacts& library, REL::AddressID id);
    // For a finding that such a place decides: the library is at fault.
    void BlameLibraryForPlace(Finding& finding, const LibraryFacts& library, REL::AddressID id, const PlaceFault& fault);

    [[nodiscard]] Finding NotChecked(std::string check, Stage stage, std::string line);

    enum class FileKind
    {
        missing,
        folder,  // a folder where the file belongs
        file
    };
    [[nodiscard]] FileKind KindAt(const Path& path);
    // "is missing", "is a folder, not a file"
    [[nodiscard]] std::string_view Absence(FileKind kind);

    // Whether a file the game needs is there, with its path and presence
    // as facts; the caller words the line and the advice.
    [[nodiscard]] Finding FilePresence(std::string check, Stage stage, const Path& path);

    // For a file under Data ("Data/SKSE/Plugins/x.bin") that is `kind` in
    // the Data folder the game sees: when it is missing there and a mod
    // that Mod Organizer 2 keeps disabled holds it, the advice to enable
    // that mod. None otherwise: a folder in its place must go first.
    [[nodiscard]] std::optional<std::string> EnableModHolding(std::string_view relative, FileKind kind);

    // The plugin's archive unpacked one level off: into a folder inside
    // the game's own Data folder, or into the game folder.
    struct Misplacement
    {
        std::string where;   // "it is in Data/Data/SKSE/Plugins, one level too deep"
        std::string advice;  // where to move what
    };
    [[nodiscard]] std::optional<Misplacement> UnpackedOneLevelOff();

    // "a, b and c", as a sentence lists things.
    [[nodiscard]] std::string Listed(const std::vector<std::string>& items);

    // "1.6.353.0", as players read versions.
    [[nodiscard]] std::string Dotted(REL::GameVersion version);
    // `relative` as the game would find it from the game folder, for opening and for showing.
    [[nodiscard]] Path InGame(std::string_view relative);
    [[nodiscard]] std::string Shown(const Path& path);
}
