/*
 * Learns the game's language from the first source that gives one: the two ini files in the
 * player's game folder, then Steam's manifest for the game. Each result carries a description of
 * where it was read. A folder that is not known, a file without text or a missing value just
 * passes the search on, and no result is left when all sources fail.
 */
#include "installation/GameLanguage.h"

#include <algorithm>
#include <cctype>

#include "system/AsciiCase.h"
#include "system/FileText.h"
#include "installation/GamePaths.h"
#include "installation/ModOrganizer.h"
#include "PlayerFiles.h"

namespace Checker
{
    namespace
    {
        // A language name goes into a file name: letters only.
        std::optional<std::string> Plain(std::string name)
        {
            // Takes unsigned char because isalpha is undefined for negative values. An empty name
            // is refused too.
            const bool letters = !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
                return std::isalpha(c) != 0;
            });
            return letters ? std::optional{ AsciiUpper(std::move(name)) } : std::nullopt;
        }

        // The game reads SkyrimCustom.ini after Skyrim.ini: a value there
        // wins. Either is found in any letter case, as the game finds it.
        std::optional<GameLanguage> IniLanguageIn(const Path& folder)
        {
            std::optional<GameLanguage> language;
            // The order matters: a later value replaces an earlier one, and a file without a value
            // leaves it as it was.
            for (const char* name : { "Skyrim.ini", "SkyrimCustom.ini" }) {
                const Path ini = ResolveInFolder(folder, name);
                const auto text = ReadFileText(ini);
                if (auto value = text ? PlayerFiles::IniLanguage(*text) : std::nullopt) {
                    language = GameLanguage{ std::move(*value), "sLanguage in " + Utf8(ini) };
                }
            }
            return language;
        }
    }

    namespace details
    {
        std::optional<std::string> SteamLanguage(std::string_view manifest)
        {
            // The quotes are part of the key, so a longer name that merely contains the word does
            // not match.
            constexpr std::string_view Key = "\"language\"";
            const auto key = manifest.find(Key);
            // A failed search hands npos on to the next step, so one check at the end covers all
            // three. In "language" "french", the quotes found after the key enclose french, which
            // becomes FRENCH.
            const auto open = key == std::string_view::npos ? key : manifest.find('"', key + Key.size());
            const auto close = open == std::string_view::npos ? open : manifest.find('"', open + 1);
            if (close == std::string_view::npos) {
                return std::nullopt;
            }
            const std::string steam{ manifest.substr(open + 1, close - open - 1) };
            // Steam's names for the two Chinese scripts; the game has one Chinese.
            return steam == "schinese" || steam == "tchinese" ? std::optional<std::string>{ "CHINESE" } : Plain(steam);
        }
    }

    std::optional<GameLanguage> LearnGameLanguage(const PlayerFolders& folders)
    {
        // The ini files come first, so Steam's language counts only when neither names one.
        if (folders.gameIniFolder) {
            if (auto language = IniLanguageIn(*folders.gameIniFolder)) {
                return language;
            }
        }
        if (folders.steamApps) {
            const auto manifest = *folders.steamApps / "appmanifest_489830.acf";
            if (const auto text = ReadFileText(manifest)) {
                if (auto name = details::SteamLanguage(*text)) {
                    return GameLanguage{ std::move(*name), "Steam's language in " + Utf8(manifest) };
                }
            }
        }
        return std::nullopt;
    }
}
