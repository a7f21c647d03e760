// The start-up step that reads what the game's process sees of the
// player's files, for the warning's own wording (OwnWording.h).

#include <exception>
#include <stdexcept>

#include "OwnWording.h"
#include "REL/BinaryFile.h"
#include "SKSE/Logger.h"
#include "Settings.h"

// Run once, at start-up: cold, optimised for size (OwnWording.cpp).
namespace Hooks
{
    namespace
    {
        // Each file is read only this far. Those the game writes and those
        // that ship are a few KiB; a larger one is read in part, never
        // whole, whatever it holds.
        constexpr std::size_t MostFileBytes = 1024 * 1024;

        // `name` in `folder`, read only this far.
        [[gnu::cold]] std::optional<std::string> ReadPlayerFile(std::wstring_view folder, std::wstring_view name)
        {
            std::wstring path{ folder };
            path += name;
            return binfile::read_start(path, MostFileBytes);
        }

        constexpr std::wstring_view Translations = L"Data/Interface/Translations/Brindlewick_";

        [[gnu::cold]] std::optional<std::string_view> Viewed(const std::optional<std::string>& bytes)
        {
            return bytes ? std::optional<std::string_view>{ *bytes } : std::nullopt;
        }

        // The game's own places: its load order in the local application
        // data folder, its ini files in the same My Games folder as the log,
        // the rest in the game's folder, the current one. Under Mod
        // Organizer 2 the game's process sees the profile's files there.
        [[gnu::cold]] WordingFiles ReadWordingFiles()
        {
            const auto local = SKSE::local_app_data_folder();
            const auto documents = SKSE::documents_folder();
            if (!local || !documents) {
                throw std::runtime_error("Windows could not name the local application data or Documents folder");
            }
            using SKSE::details::append_path;
            const std::wstring myGames = append_path(*documents, L"My Games\\Skyrim Special Edition\\");
            WordingFiles files;
            files.eslPresent = binfile::is_file(L"Data/Brindlewick.esl");
            files.pluginsTxt = ReadPlayerFile(append_path(*local, L"Skyrim Special Edition\\"), L"plugins.txt");
            // SkyrimCustom.ini's language wins: Skyrim.ini is read only when it names none.
            const auto custom = ReadPlayerFile(myGames, L"SkyrimCustom.ini");
            const bool customNames = custom && PlayerFiles::IniLanguage(*custom);
            files.language = PlayerFiles::GameLanguage(
                customNames ? std::nullopt : Viewed(ReadPlayerFile(myGames, L"Skyrim.ini")), Viewed(custom));
            // A language name is ASCII letters (PlayerFiles::IniLanguage),
            // so widening it unit by unit is exact.
            const std::wstring language{ files.language.begin(), files.language.end() };
            files.languageFile = ReadPlayerFile(Translations, language + L".txt");
            return files;
        }

        [[gnu::cold]] void UseOwnWording()
        {
            WordingFiles files = ReadWordingFiles();
            const std::uint64_t drawable =
                details::DrawableWordings(Config::totalMessageCount.value, Config::useRandomMessages.value);
            WordingPlan plan = PlanWordings(files, drawable);
            if (plan.game_translates_all()) {
                return;
            }
            // The English wordings matter only now: read after the game's
            // own case, which then costs one file less.
            if (files.language != "ENGLISH") {
                files.englishFile = ReadPlayerFile(Translations, L"ENGLISH.txt");
                plan = PlanWordings(files, drawable);
            }
            SKSE::log::warn("{}", *plan.warning);
            // Never freed: a game thread may be composing a warning while the process exits.
            UseWordings(new WordingPlan(std::move(plan)));
        }

        [[gnu::cold]] void ReportFailure(const char* what) noexcept
        {
            try {
                SKSE::log::error("Brindlewick could not check whether the game translates its warning ({}), so it hands "
                                 "the game the key as before. If the game shows a bare key such as "
                                 "$BRWK_Msg00{{Main Quest}}, enable Brindlewick.esl in the load order.",
                                 what);
            } catch (...) {
            }
        }
    }

    [[gnu::cold]] void UseOwnWordingWhereNeeded() noexcept
    {
        // After the patches: the host unloads a plugin whose entry point
        // fails, and the game's code already leads into it. So nothing here
        // may fail the start-up; without the plan the key shows, as before.
        try {
            UseOwnWording();
        } catch (const std::exception& e) {
            ReportFailure(e.what());
        } catch (...) {
            ReportFailure("an unknown error");
        }
    }
}
