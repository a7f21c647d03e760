/*
 * Gathers what the plugin's wording decision needs from the game folder and the player's folders,
 * then lets Hooks::PlanWordings decide. PlanPluginWording settles the language first, since the
 * translation file's name depends on it. It also uses the current values of the global settings,
 * so they have to be loaded before the call. A file that is not there becomes an empty optional,
 * not an error.
 */
#include "checks/PluginWording.h"

#include <fmt/format.h>

#include "checks/CheckSteps.h"
#include "system/FileText.h"
#include "installation/GamePaths.h"
#include "Plugin.h"
#include "PlayerFiles.h"
#include "Settings.h"

namespace Checker
{
    namespace
    {
        // A folder under the file's name counts as no file and is not read.
        std::optional<std::string> ReadIfFile(const Path& path)
        {
            return details::KindAt(path) == details::FileKind::file ? ReadFileText(path) : std::nullopt;
        }

        // The view borrows the caller's string, so that string must outlive it: PluginLanguage
        // keeps both ini texts in locals until GameLanguage returns.
        std::optional<std::string_view> Viewed(const std::optional<std::string>& bytes)
        {
            return bytes ? std::optional<std::string_view>{ *bytes } : std::nullopt;
        }

        std::string PluginLanguage(const PlayerFolders& folders)
        {
            if (!folders.gameIniFolder) {
                return PlayerFiles::GameLanguage(std::nullopt, std::nullopt);
            }
            // Found in any letter case, as the game's process finds them.
            const auto skyrim = ReadIfFile(ResolveInFolder(*folders.gameIniFolder, "Skyrim.ini"));
            const auto custom = ReadIfFile(ResolveInFolder(*folders.gameIniFolder, "SkyrimCustom.ini"));
            return PlayerFiles::GameLanguage(Viewed(skyrim), Viewed(custom));
        }

        std::optional<std::string> TranslationBytes(std::string_view language)
        {
            return ReadIfFile(details::InGame(fmt::format("Data/Interface/Translations/{}_{}.txt", PluginName, language)));
        }
    }

    PluginWording PlanPluginWording(const PlayerFolders& folders)
    {
        Hooks::WordingFiles files;
        files.language = PluginLanguage(folders);
        // The translations first, the .esl after them: Mod Organizer 2's
        // line names the files in the order the checks read them.
        files.languageFile = TranslationBytes(files.language);
        // As the plugin does: the English file only for another language.
        if (files.language != "ENGLISH") {
            files.englishFile = TranslationBytes("ENGLISH");
        }
        files.eslPresent = details::KindAt(details::InGame(fmt::format("Data/{}.esl", PluginName))) == details::FileKind::file;
        files.pluginsTxt = folders.loadOrder ? ReadIfFile(*folders.loadOrder) : std::nullopt;
        const std::uint64_t drawable =
            Hooks::details::DrawableWordings(Config::totalMessageCount.value, Config::useRandomMessages.value);
        // False also when the .esl is listed but not enabled, or when plugins.txt could not be
        // read.
        const bool loaded = files.eslPresent && files.pluginsTxt &&
                            PlayerFiles::StateInLoadOrder(*files.pluginsTxt, fmt::format("{}.esl", PluginName)) ==
                                PlayerFiles::PluginState::enabled;
        // PlanWordings works from the files themselves; `loaded` goes to the caller alone.
        return { files.language, loaded, Hooks::PlanWordings(files, drawable) };
    }

    namespace details
    {
        std::string OwnWordingAdvice(std::string_view fix)
        {
            std::string lowered{ fix };
            // Lowers an ASCII capital only, since the fix continues a sentence after a comma:
            // "Tick the box" becomes "tick the box".
            if (!lowered.empty() && lowered[0] >= 'A' && lowered[0] <= 'Z') {
                lowered[0] = static_cast<char>(lowered[0] - 'A' + 'a');
            }
            return fmt::format("{} will work; the plugin shows its own wording, since the game cannot translate it. To "
                               "use the game's translation, {}",
                               PluginName, lowered);
        }
    }
}
