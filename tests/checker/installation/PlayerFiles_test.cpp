// The player's own files that the checker reads: the game's language from
// Steam, and the folders they are in
// for the Steam and GOG builds, under Proton and under Mod Organizer 2.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CheckerPath.h"
#include "installation/GameLanguage.h"
#include "installation/PlayerFolders.h"

namespace
{
    using namespace Checker;
    using checktest::Checked;
    namespace fs = std::filesystem;

    // Skyrim.ini's sLanguage is read by the plugin's own reader (PlayerFiles_test in tests/src).
    TEST(GameLanguage, ComesFromSteamsManifest)
    {
        // The language is found with tabs and line breaks between key and value, and with
        // "UserConfig" inside "AppState" or, as in the next check, at the top. The answer is the
        // game's own name for it, in capitals.
        EXPECT_EQ(details::SteamLanguage("\"AppState\"\n{\n\t\"UserConfig\"\n\t{\n\t\t\"language\"\t\t\"german\"\n\t}\n}"), "GERMAN");
        EXPECT_EQ(details::SteamLanguage("\"UserConfig\" { \"language\" \"schinese\" }"), "CHINESE");
        // A manifest without a language gives no value, so that a caller can tell "not said" from
        // a language.
        EXPECT_EQ(details::SteamLanguage("\"AppState\" { }"), std::nullopt);
    }

    // Steam names the two Chinese scripts apart; the game has one Chinese,
    // with one translation file.
    TEST(GameLanguage, IsTheGamesChineseForBothOfSteamsChineseScripts)
    {
        for (const char* steam : { "schinese", "tchinese" }) {
            EXPECT_EQ(details::SteamLanguage(std::string{ "\"UserConfig\" { \"language\" \"" } + steam + "\" }"), "CHINESE")
                << steam;
        }
    }

    // Gives each case an empty folder of its own, in which it builds the game, prefix or profile
    // it needs. The expected paths are all put together from root, so that nothing installed on
    // the machine counts.
    class Folders : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // mkdtemp writes the letters it chose over the six X's, so the name has to be in a
            // string that can be changed, and base names the new folder only after the call.
            std::string base = (fs::temp_directory_path() / "checker-player-XXXXXX").string();
            // A failure leaves SetUp here, before root is set, so TearDown has no folder to remove
            // by mistake.
            ASSERT_NE(::mkdtemp(base.data()), nullptr);
            root = base;
        }
        void TearDown() override { fs::remove_all(root); }

        fs::path root;
    };

    TEST_F(Folders, AreTheGamesProtonPrefixUnderProtonElseTheSystems)
    {
        const fs::path game = root / "steamapps/common/Skyrim Special Edition";
        fs::create_directories(game);
        // There is no prefix beside the game yet, so the folders passed in are the ones used. The
        // nullopt in the braces stands where the Mod Organizer instance goes in the case further
        // down.
        const PlayerFolders plain =
            FindPlayerFolders({ Checked(game), std::nullopt }, Checked(root / "Local"), Checked(root / "Documents"));
        EXPECT_EQ(plain.loadOrder, Checked(root / "Local/Skyrim Special Edition/plugins.txt"));
        EXPECT_EQ(plain.gameIniFolder, Checked(root / "Documents/My Games/Skyrim Special Edition"));
        // Two folders up from the game: steamapps/common/Skyrim Special Edition gives steamapps.
        EXPECT_EQ(plain.steamApps, Checked(root / "steamapps"));

        // The prefix lies under the same steamapps as the game. It is made only after the first
        // call, which needs it to be absent.
        const fs::path user = root / "steamapps/compatdata/489830/pfx/drive_c/users/steamuser";
        fs::create_directories(user);
        // Without the system's two folders, both answers can only come from the prefix.
        const PlayerFolders proton = FindPlayerFolders({ Checked(game), std::nullopt }, std::nullopt, std::nullopt);
        EXPECT_EQ(proton.loadOrder, Checked(user / "AppData/Local/Skyrim Special Edition/plugins.txt"));
        EXPECT_EQ(proton.gameIniFolder, Checked(user / "Documents/My Games/Skyrim Special Edition"));
    }

    TEST_F(Folders, AreNamedForTheGogBuildInItsGameFolder)
    {
        // An empty file is enough: its name in the game folder, not its text, marks the build.
        std::ofstream{ root / "goggame-1711230643.info" };
        const PlayerFolders gog = FindPlayerFolders({ Checked(root), std::nullopt }, Checked(root / "Local"), std::nullopt);
        EXPECT_EQ(gog.loadOrder, Checked(root / "Local/Skyrim Special Edition GOG/plugins.txt"));
        EXPECT_FALSE(gog.steamApps);
        // Without a Documents folder there is no folder for the ini files, yet the load order is
        // still found: the two do not depend on each other.
        EXPECT_FALSE(gog.gameIniFolder);
    }

    TEST_F(Folders, AreTheProfilesUnderModOrganizerWhenItKeepsTheGamesIniThere)
    {
        ModOrganizerInstance instance;
        instance.profiles = Checked(root / "profiles");
        instance.profile = "Default";
        fs::create_directories(root / "profiles/Default");
        // The profile has no settings.ini yet. The load order is the profile's already, while the
        // ini files stay in Documents. No plugins.txt exists here, so the path is given without
        // the file being there.
        const PlayerFolders shared =
            FindPlayerFolders({ Checked(root), instance }, Checked(root / "Local"), Checked(root / "Documents"));
        EXPECT_EQ(shared.loadOrder, Checked(root / "profiles/Default/plugins.txt"));
        EXPECT_EQ(shared.gameIniFolder, Checked(root / "Documents/My Games/Skyrim Special Edition"));

        // The unnamed stream is closed at the end of this statement, so the text is on disk before
        // the next call looks for it.
        std::ofstream{ root / "profiles/Default/settings.ini" } << "[General]\nLocalSettings=true\n";
        EXPECT_EQ(FindPlayerFolders({ Checked(root), instance }, Checked(root / "Local"), Checked(root / "Documents")).gameIniFolder,
                  Checked(root / "profiles/Default"));
    }

    struct IniCase
    {
        const char* what;
        const char* skyrimIni;   // nullptr: none
        const char* customIni;   // nullptr: none
        const char* customName;  // the name SkyrimCustom.ini has on disk
        const char* language;
        const char* from;        // the file it is read from
    };

    // The game reads SkyrimCustom.ini after Skyrim.ini, in Documents or in
    // MO2's profile alike: its sLanguage wins.
    TEST_F(Folders, GiveTheLanguageOfTheIniThatTheGameReadsLast)
    {
        const IniCase cases[] = {
            { "Skyrim.ini alone", "[General]\r\nsLanguage=ENGLISH\r\n", nullptr, "SkyrimCustom.ini", "ENGLISH", "Skyrim.ini" },
            { "SkyrimCustom.ini's value wins", "[General]\r\nsLanguage=ENGLISH\r\n", "[General]\r\nsLanguage=FRENCH\r\n",
              "SkyrimCustom.ini", "FRENCH", "SkyrimCustom.ini" },
            { "SkyrimCustom.ini without sLanguage", "[General]\r\nsLanguage=ENGLISH\r\n", "[Display]\r\nbFull Screen=0\r\n",
              "SkyrimCustom.ini", "ENGLISH", "Skyrim.ini" },
            { "SkyrimCustom.ini alone, saved in lower case", nullptr, "[General]\nsLanguage=german\n", "skyrimcustom.ini",
              "GERMAN", "skyrimcustom.ini" },
        };
        for (const IniCase& each : cases) {
            const fs::path folder = root / each.what;
            fs::create_directories(folder);
            // A null text writes no file at all, which is a different case from a file without
            // sLanguage.
            if (each.skyrimIni) {
                std::ofstream{ folder / "Skyrim.ini" } << each.skyrimIni;
            }
            if (each.customIni) {
                std::ofstream{ folder / each.customName } << each.customIni;
            }
            // Only the ini folder is set, so the language cannot come from a Steam manifest.
            PlayerFolders folders;
            folders.gameIniFolder = Checked(folder);
            const auto language = LearnGameLanguage(folders);
            // Has to be an ASSERT, as the value is dereferenced below. A failure ends the whole
            // test, and later cases are not run.
            ASSERT_TRUE(language) << each.what;
            EXPECT_EQ(language->name, each.language) << each.what;
            // The source gives the file's name as it is on disk, so the last case expects
            // "skyrimcustom.ini" and not the usual spelling.
            EXPECT_EQ(language->source, "sLanguage in " + (folder / each.from).string()) << each.what;
        }
    }
}
