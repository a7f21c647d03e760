#pragma once
// The single checks that RunChecks strings together, each giving one
// finding, and the facts that later checks build on.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ExecutableImage.h"
#include "GameLanguage.h"
#include "ModOrganizer.h"
#include "Findings.h"
#include "REL/LibraryFormat.h"
#include "REL/Version.h"

namespace Checker::details
{
    struct GameFacts
    {
        std::optional<ExecutableImage> image;
        std::optional<REL::GameVersion> version;
    };

    struct LibraryFacts
    {
        REL::GameVersion version;
        bool read{ false };
        std::vector<REL::IdOffsetPair> table;
        std::map<std::uint64_t, std::uint64_t> offsets;  // of the IDs the plugin uses that the table holds
    };

    // The current folder is the game folder while these run.
    [[nodiscard]] Finding CheckGame(const std::string& executable, GameFacts& facts);
    [[nodiscard]] Finding CheckPluginFile();
    [[nodiscard]] Finding CheckAddressLibrary(REL::GameVersion version, LibraryFacts& facts);
    [[nodiscard]] Finding CheckIds(LibraryFacts& facts);
    [[nodiscard]] Finding CheckDropPath(const GameFacts& game, const LibraryFacts& library);
    [[nodiscard]] Finding CheckStorePath(const GameFacts& game, const LibraryFacts& library);
    [[nodiscard]] Finding CheckSettings();
    [[nodiscard]] Finding CheckScriptExtender();
    // The game's language's file, or with none known every language's file.
    [[nodiscard]] Finding CheckTranslations(const std::optional<GameLanguage>& language);
    [[nodiscard]] Finding CheckEsl();
    [[nodiscard]] Finding CheckLoadOrder(const std::optional<std::filesystem::path>& pluginsTxt);
    // After the other checks: where each file they read came from.
    [[nodiscard]] Finding CheckModOrganizer(const ModOrganizerInstance& instance);

    [[nodiscard]] Finding NotChecked(std::string check, std::string line);
    // Whether a file the game needs is there, with its path and presence
    // as facts; the caller words the line and the advice.
    [[nodiscard]] Finding FilePresence(std::string check, const std::filesystem::path& path);

    // "1.6.353.0", as players read versions.
    [[nodiscard]] std::string Dotted(REL::GameVersion version);
    // `relative` as the game would find it from the game folder, for opening and for showing.
    [[nodiscard]] std::filesystem::path InGame(std::string_view relative);
    [[nodiscard]] std::string Shown(const std::filesystem::path& path);
}
