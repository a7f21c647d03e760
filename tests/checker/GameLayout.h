#pragma once
// A game folder laid out as a player's is after installing the release (the
// stand-in game, the script extender's loader and runtime DLL, the plugin,
// its settings, translations, .esl and checker, and the address library of
// the stand-in's image), and the programs run in it: both builds of the checker and the stand-in game with the plugin.
// The Windows programs run under Wine in the cross build's own prefix.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace checktest
{
    struct ProgramRun
    {
        int exitCode{ -1 };
        std::string output;  // standard output and error together
    };

    // Runs `command` in `folder`, its output into a file, and waits for it.
    [[nodiscard]] ProgramRun Run(const std::vector<std::string>& command, const std::filesystem::path& folder);

    // The same for a Windows program, under Wine.
    [[nodiscard]] ProgramRun RunWindows(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                        const std::filesystem::path& folder);

    // A Windows program in a console window of its own, as after a
    // double-click: under Wine a terminal gives it one that it alone is
    // attached to. Enter is typed once it asks for it.
    struct TerminalRun
    {
        int exitCode{ -1 };
        std::string output;       // what the window showed, without the terminal's control sequences and spaces
        bool askedForEnter{ false };
        bool waitedForEnter{ false };  // still running a second after it asked
    };
    [[nodiscard]] TerminalRun RunWindowsInWindow(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                                 const std::filesystem::path& folder);

    // The Local AppData folder of the Wine prefix's user, where the Windows
    // build finds Mod Organizer 2's global instances (Wine sets LOCALAPPDATA
    // itself).
    [[nodiscard]] std::filesystem::path WineLocalAppData();

    [[nodiscard]] std::string ReadFile(const std::filesystem::path& file);
    void WriteFile(const std::filesystem::path& file, std::string_view bytes);

    // A translation file as the script extender reads it: UTF-16 LE with its
    // byte-order mark, CR LF line ends.
    [[nodiscard]] std::string Utf16File(std::string_view utf8Lines);
    // Its lines, back as UTF-8 (for ASCII text).
    [[nodiscard]] std::vector<std::string> Utf16Lines(std::string_view bytes);

    class GameLayout
    {
    public:
        // A copy of the laid-out game folder, made once per test program, in
        // a folder of its own for the case, at `place` inside it (such as
        // "steamapps/common/Skyrim Special Edition").
        explicit GameLayout(std::string_view name, std::string_view place = {});
        ~GameLayout();
        GameLayout(const GameLayout&) = delete;
        GameLayout& operator=(const GameLayout&) = delete;

        [[nodiscard]] const std::filesystem::path& root() const noexcept { return _root; }
        // The case's own folder, which holds the game folder and whatever the case lays beside it.
        [[nodiscard]] const std::filesystem::path& caseFolder() const noexcept { return _case; }
        [[nodiscard]] std::filesystem::path operator/(std::string_view relative) const { return _root / relative; }

        // The file position in SkyrimSE.exe of `offset` bytes into the game
        // function that the folder's address library gives for `id`.
        [[nodiscard]] std::uint64_t FilePosition(std::uint64_t id, std::uint32_t offset) const;

        // The stand-in game started through the script extender's loader,
        // with the plugin, on the folder's own address library; `log`
        // receives the plugin's log.
        [[nodiscard]] ProgramRun RunGame(const std::vector<std::string>& actions, std::string& log) const;

        // The same as Proton starts it, with `user` (a Proton prefix's
        // drive_c/users/steamuser) as the game's own Windows user: the game
        // and the plugin both read that user's load order and ini files.
        // Under the build's Wine prefix they are copied, for the run, to
        // where its user keeps them, and the script extender is handed that
        // load order.
        [[nodiscard]] ProgramRun RunGameAsUser(const std::filesystem::path& user, std::vector<std::string> actions,
                                               std::string& log) const;

        // Data/SKSE/Plugins/brindlewick-check.exe, started elsewhere, so that it
        // finds the game three folders above its own; and the Linux build,
        // started in the game folder.
        [[nodiscard]] ProgramRun RunWindowsChecker(const std::vector<std::string>& arguments) const;
        [[nodiscard]] ProgramRun RunNativeChecker(const std::vector<std::string>& arguments) const;

    private:
        std::filesystem::path _case;
        std::filesystem::path _root;
    };
}
