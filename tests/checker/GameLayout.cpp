#include "GameLayout.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <gtest/gtest.h>

#include "installation/ExecutableImage.h"
#include "REL/LibraryFile.h"

namespace checktest
{
    namespace
    {
        namespace fs = std::filesystem;

        const fs::path ReleaseFolder{ BRINDLEWICK_RELEASE_DIR };
        const fs::path SourceFolder{ BRINDLEWICK_SOURCE_DIR };

        fs::path Built(std::string_view relative)
        {
            const fs::path file = ReleaseFolder / relative;
            if (!fs::exists(file)) {
                throw std::runtime_error(file.string() + " is missing: build the Windows tree first (make test builds both)");
            }
            return file;
        }

        // The log lies under the documents folder of the release tree, not in the case's folder,
        // so all cases share it. RunGame therefore deletes it before a run.
        fs::path PluginLog()
        {
            return ReleaseFolder / "wine" / "documents" / "My Games" / "Skyrim Special Edition" / "SKSE" / "Brindlewick.log";
        }

        // The release's player files: package/ holds what the archive puts in
        // the Data folder, with or without a Data folder of its own.
        void CopyPackage(const fs::path& data)
        {
            const fs::path package = SourceFolder / "package";
            const fs::path from = fs::exists(package / "Data") ? package / "Data" : package;
            fs::create_directories(data);
            // Copying a directory onto an existing one copies its contents, so
            // package/Data/Interface ends up as Data/Interface and not as Data/Data/Interface.
            fs::copy(from, data, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        }

        // Until the release's own translation file and .esl are in package/,
        // ones of the same form stand in for them.
        void AddMissingPlayerFiles(const fs::path& data)
        {
            const fs::path english = data / "Interface" / "Translations" / "Brindlewick_ENGLISH.txt";
            bool found = false;
            if (fs::exists(english.parent_path())) {
                // Both spellings are looked for because a Linux file system tells letter case
                // apart. A plain exists() on the upper-case name would miss the other one, and a
                // second file differing only in case would be put beside it.
                for (const auto& entry : fs::directory_iterator{ english.parent_path() }) {
                    found = found || entry.path().filename().string() == "Brindlewick_english.txt" ||
                            entry.path().filename() == english.filename();
                }
            }
            if (!found) {
                std::string lines;
                // Makes the keys $BRWK_Msg00 to $BRWK_Msg04, each parted from its text by a tab.
                // The {} stays in the text as it is.
                for (int i = 0; i < 5; ++i) {
                    lines += "$BRWK_Msg0" + std::to_string(i) + "\tYou cannot part with this: {} needs it (" +
                             std::to_string(i) + ").\n";
                }
                fs::create_directories(english.parent_path());
                WriteFile(english, Utf16File(lines));
            }
            if (!fs::exists(data / "Brindlewick.esl")) {
                // 24 bytes in all: the four letters and twenty zeros.
                WriteFile(data / "Brindlewick.esl", std::string{ "TES4" } + std::string(20, '\0'));
            }
        }

        // The program's own temporary folder, removed when it ends.
        class Scratch
        {
        public:
            // The folder is made on the first call and removed when the program exits normally.
            // Forked children must leave with _exit, as they do below: a plain exit would run this
            // destructor in the child and delete the parent's folder.
            static const fs::path& folder()
            {
                static const Scratch instance;
                return instance._folder;
            }

            ~Scratch()
            {
                // The error_code overload keeps a failed removal from throwing out of a
                // destructor.
                std::error_code ec;
                fs::remove_all(_folder, ec);
            }

        private:
            Scratch()
            {
                // mkdtemp writes the real name over the six X's, so it needs a writable string,
                // and base holds the final path afterwards.
                std::string base = (fs::temp_directory_path() / "brindlewick-check-XXXXXX").string();
                if (::mkdtemp(base.data()) == nullptr) {
                    throw std::runtime_error("cannot make a temporary folder");
                }
                _folder = base;
            }

            fs::path _folder;
        };

        // The folder every case copies, made on first use.
        fs::path MakeTemplate()
        {
            ::unsetenv("SKSE_RUNTIME");
            const fs::path folder = Scratch::folder() / "template";
            const fs::path plugins = folder / "Data" / "SKSE" / "Plugins";
            fs::create_directories(plugins);
            fs::copy_file(Built("tests/standin/SkyrimSE.exe"), folder / "SkyrimSE.exe");
            // The script extender's loader and runtime DLL, which the stand-in
            // game only looks for: its own host stands in for them.
            WriteFile(folder / "skse64_loader.exe", "MZ");
            WriteFile(folder / "skse64_1_6_353.dll", "MZ");
            // The order matters: the package comes first, then only what it lacks is added, and
            // last the fresh build replaces any plugin or checker that came with the package.
            CopyPackage(folder / "Data");
            AddMissingPlayerFiles(folder / "Data");
            fs::copy_file(Built("Brindlewick.dll"), plugins / "Brindlewick.dll", fs::copy_options::overwrite_existing);
            fs::copy_file(Built("brindlewick-check.exe"), plugins / "brindlewick-check.exe", fs::copy_options::overwrite_existing);
            // The stand-in's library maps its own image, so the game writes it.
            const ProgramRun written = RunWindows(folder / "SkyrimSE.exe", { "--write-address-library" }, folder);
            // This also catches a game that was killed or never started, since exitCode then keeps
            // its initial -1.
            if (written.exitCode != 0) {
                throw std::runtime_error("the stand-in game could not write its address library: " + written.output);
            }
            return folder;
        }

        // Cases must not change anything in this folder, because every later GameLayout is copied
        // from it.
        const fs::path& Template()
        {
            static const fs::path folder = MakeTemplate();
            return folder;
        }

        // A folder name made from a test's name ("Case/with_param").
        fs::path CaseFolder(std::string_view name)
        {
            std::string folder{ name };
            // "Case/with_param" becomes "Case-with_param". With the slash it would be a nested
            // folder, and removing the case's folder would leave its parent behind.
            std::replace(folder.begin(), folder.end(), '/', '-');
            return Scratch::folder() / folder;
        }
    }

    // The exit code is the program's own, or 126 when the child could not set up its files or
    // folder, 127 when the command could not be started, and -1 when fork failed or a signal ended
    // the child. The child changes to `folder` before it starts the command, so a relative program
    // path would be looked up from there.
    ProgramRun Run(const std::vector<std::string>& command, const fs::path& folder)
    {
        // A file, unlike a pipe, cannot fill up and block the child, so the parent can simply wait
        // and read afterwards. Each run truncates it.
        const fs::path output = Scratch::folder() / "output.txt";
        const pid_t child = ::fork();
        if (child == 0) {
            const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            // With /dev/null as its input, a program that asks for a key reads end of file instead
            // of waiting on the tester's terminal.
            const int in = ::open("/dev/null", O_RDONLY);
            if (out < 0 || in < 0 || ::chdir(folder.c_str()) != 0) {
                ::_exit(126);
            }
            ::dup2(in, 0);
            ::dup2(out, 1);
            ::dup2(out, 2);
            std::vector<char*> argv;
            for (const std::string& word : command) {
                argv.push_back(const_cast<char*>(word.c_str()));
            }
            // execvp finds the end of the arguments by this null pointer.
            argv.push_back(nullptr);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        int status = 0;
        ProgramRun run;
        if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)) {
            run.exitCode = WEXITSTATUS(status);
        }
        run.output = ReadFile(output);
        return run;
    }

    ProgramRun RunWindows(const fs::path& program, const std::vector<std::string>& arguments, const fs::path& folder)
    {
        // The script receives the Wine state folder first, then the program, then the program's
        // own arguments.
        std::vector<std::string> command{ "sh", (SourceFolder / "cmake" / "wine-run.sh").string(),
                                          (ReleaseFolder / "wine").string(), program.string() };
        command.insert(command.end(), arguments.begin(), arguments.end());
        return Run(command, folder);
    }

    namespace
    {
        // What a terminal shows, without its control sequences and without
        // spaces: Wine's console draws a space as a move of the cursor.
        std::string TerminalText(std::string_view bytes)
        {
            std::string text;
            for (std::size_t i = 0; i < bytes.size(); ++i) {
                if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
                    // Skips ESC and '[', then the parameters up to the final byte, which lies in
                    // 0x40 to 0x7E. The outer loop's ++i steps over that byte, so "\x1b[2Jok"
                    // gives "ok".
                    for (i += 2; i < bytes.size() && (bytes[i] < 0x40 || bytes[i] > 0x7E); ++i) {
                    }
                } else if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == ']') {
                    // This kind of sequence, such as a window title, is dropped up to its BEL:
                    // "\x1b]0;title\aok" gives "ok".
                    for (; i < bytes.size() && bytes[i] != '\a'; ++i) {
                    }
                } else if (static_cast<unsigned char>(bytes[i]) > ' ') {
                    // The cast keeps the bytes of UTF-8 characters beyond ASCII, which would be
                    // negative where char is signed. Line ends go the same way as spaces.
                    text += bytes[i];
                }
            }
            return text;
        }

        // A child of ours under a terminal, read from as it runs.
        class TerminalChild
        {
        public:
            // Takes over both the process and the terminal: the destructor ends the one and closes
            // the other.
            TerminalChild(pid_t pid, int terminal) : _pid(pid), _terminal(terminal) {}
            ~TerminalChild()
            {
                // A child that outlasted its time is killed first, so the wait that follows cannot
                // hang. One already reaped must not be signalled, since its process ID may belong
                // to another process by then.
                if (!_ended && _pid > 0) {
                    ::kill(_pid, SIGKILL);
                    ::waitpid(_pid, nullptr, 0);
                }
                ::close(_terminal);
            }
            // A copy would kill the child and close the terminal a second time.
            TerminalChild(const TerminalChild&) = delete;
            TerminalChild& operator=(const TerminalChild&) = delete;

            // Reads for up to `seconds`, until `until` holds or the child ends.
            template <class Until>
            void readFor(double seconds, const Until& until)
            {
                const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
                while (!until() && !ended() && std::chrono::steady_clock::now() < end) {
                    pollfd wanted{ _terminal, POLLIN, 0 };
                    char buffer[4096];
                    // Waiting at most 100 ms at a time lets the loop notice the deadline or the
                    // child's end even when nothing is printed.
                    if (::poll(&wanted, 1, 100) > 0) {
                        const ssize_t n = ::read(_terminal, buffer, sizeof buffer);
                        // On Linux, read fails once the child's side of the terminal is closed.
                        // That counts as no bytes, and ended() then stops the loop.
                        _bytes.append(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
                    }
                }
            }

            bool ended()
            {
                int status = 0;
                // A child can be reaped only once, so the result is kept in _ended and _exitCode,
                // and later calls do not wait again. WNOHANG makes the call return at once while
                // the child still runs.
                if (!_ended && ::waitpid(_pid, &status, WNOHANG) == _pid) {
                    _ended = true;
                    _exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                }
                return _ended;
            }

            // The `!` makes use of the result, because GCC still warns about an ignored write()
            // behind a bare cast to void.
            void type(std::string_view keys) { (void)!::write(_terminal, keys.data(), keys.size()); }
            // Works from all the bytes so far on every call, so a control sequence split between
            // two reads comes out right once its rest has arrived.
            [[nodiscard]] std::string text() const { return TerminalText(_bytes); }
            [[nodiscard]] int exitCode() const { return _exitCode; }

        private:
            pid_t _pid;
            int _terminal;
            std::string _bytes;
            bool _ended{ false };
            int _exitCode{ -1 };
        };

        // Runs in the child: the program under Wine as cmake/wine-run.sh runs
        // it, but on the terminal itself.
        [[noreturn]] void ExecInWine(const fs::path& program, const std::vector<std::string>& arguments, const fs::path& folder)
        {
            const fs::path state = ReleaseFolder / "wine";
            ::setenv("WINEPREFIX", (state / "prefix").c_str(), 1);
            ::setenv("LC_ALL", "C.UTF-8", 1);
            ::setenv("WINEDEBUG", "-all", 1);
            ::setenv("WINEDLLOVERRIDES", "mscoree,mshtml=;winemenubuilder.exe=d", 1);
            ::setenv("TMPDIR", (state / "tmp").c_str(), 1);
            ::setenv("XDG_CACHE_HOME", (state / "cache").c_str(), 1);
            ::unsetenv("DISPLAY");
            ::unsetenv("WAYLAND_DISPLAY");
            // setarch -R turns off address space randomisation. It is tried on `true` first,
            // because some containers forbid it, and then Wine starts without it. The second "sh"
            // becomes $0, so "$@" begins with wine64. Each exec keeps the process ID, so the exit
            // status and a kill concern Wine itself and not a shell around it.
            std::vector<std::string> command{ "sh", "-c",
                                              "if setarch \"$(uname -m)\" -R true 2>/dev/null; then "
                                              "exec setarch \"$(uname -m)\" -R \"$@\"; fi; exec \"$@\"",
                                              "sh", "/usr/lib/wine/wine64", program.string() };
            command.insert(command.end(), arguments.begin(), arguments.end());
            std::vector<char*> argv;
            for (std::string& word : command) {
                argv.push_back(word.data());
            }
            argv.push_back(nullptr);
            if (::chdir(folder.c_str()) == 0) {
                ::execvp(argv[0], argv.data());
            }
            ::_exit(127);
        }
    }

    TerminalRun RunWindowsInWindow(const fs::path& program, const std::vector<std::string>& arguments, const fs::path& folder)
    {
        int terminal = -1;
        // forkpty makes the new terminal the child's input, output and error output, and gives the
        // parent the other end in `terminal`.
        const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
        if (pid == 0) {
            ExecInWine(program, arguments, folder);
        }
        if (pid < 0) {
            throw std::runtime_error("cannot open a terminal");
        }
        TerminalChild child{ pid, terminal };
        TerminalRun run;
        // The prompt is written without spaces because text() has removed them.
        const auto asked = [&] { return child.text().find("PressEntertoclosethiswindow.") != std::string::npos; };
        // Ends early when the prompt appears, or when the program exits without asking.
        child.readFor(60, asked);
        run.askedForEnter = asked();
        if (run.askedForEnter) {
            // The condition never holds, so this reads for the whole second unless the child ends.
            // A child that is still alive afterwards really waited for the key.
            child.readFor(1, [] { return false; });
            run.waitedForEnter = !child.ended();
            // A terminal sends a carriage return for the Enter key, not a line feed.
            child.type("\r");
        }
        // Gives the program up to 60 seconds to finish. If it does not, exitCode stays -1 and
        // TerminalChild's destructor kills it.
        child.readFor(60, [] { return false; });
        run.exitCode = child.exitCode();
        run.output = child.text();
        return run;
    }

    fs::path WineLocalAppData()
    {
        for (const auto& user : fs::directory_iterator{ ReleaseFolder / "wine" / "prefix" / "drive_c" / "users" }) {
            // The user's folder name differs between machines, so the first one other than Public
            // that has a Local AppData folder is taken.
            if (user.path().filename() != "Public" && fs::exists(user.path() / "AppData" / "Local")) {
                return user.path() / "AppData" / "Local";
            }
        }
        throw std::runtime_error("the Wine prefix has no user's Local AppData yet: run a Windows program in it first");
    }

    // A missing file reads as an empty string, without an error. RunGame relies on this when the
    // plugin wrote no log.
    std::string ReadFile(const fs::path& file)
    {
        std::ifstream in{ file, std::ios::binary };
        return { std::istreambuf_iterator<char>{ in }, std::istreambuf_iterator<char>{} };
    }

    // The parent folder must exist already, since ofstream makes none. Binary mode keeps the bytes
    // as given.
    void WriteFile(const fs::path& file, std::string_view bytes)
    {
        std::ofstream out{ file, std::ios::binary | std::ios::trunc };
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    // Widens each byte with a zero byte, which is UTF-16 for ASCII text only. "A\n" becomes FF FE
    // 41 00 0D 00 0A 00.
    std::string Utf16File(std::string_view utf8Lines)
    {
        std::string bytes = "\xFF\xFE";
        for (const char c : utf8Lines) {
            if (c == '\n') {
                // The explicit length keeps the zero byte, where a plain literal would end at it.
                bytes += std::string{ "\r\0", 2 };
            }
            bytes += c;
            bytes += '\0';
        }
        return bytes;
    }

    std::vector<std::string> Utf16Lines(std::string_view bytes)
    {
        std::vector<std::string> lines(1);
        // Starts after the two bytes of the byte-order mark and takes the low byte of each unit. A
        // lone last byte is ignored.
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            const char c = bytes[i];
            if (c == '\n') {
                lines.emplace_back();
            } else if (c != '\r') {
                lines.back() += c;
            }
        }
        // The line end after the last line opens an empty one, which is dropped: "a\n\n" gives "a"
        // and one empty line. A file with no text gives no lines at all.
        if (lines.back().empty()) {
            lines.pop_back();
        }
        return lines;
    }

    GameLayout::GameLayout(std::string_view name, std::string_view place) :
        _case(CaseFolder(name)), _root(place.empty() ? _case : _case / place)
    {
        std::error_code ec;
        // Clears what an earlier layout of the same name may have left, so that the copy starts
        // from nothing.
        fs::remove_all(_case, ec);
        // fs::copy makes only the last folder of its target, so for a `place` such as
        // "steamapps/common/Game" the folders above it must be there first.
        fs::create_directories(_root.parent_path());
        fs::copy(Template(), _root, fs::copy_options::recursive);
    }

    GameLayout::~GameLayout()
    {
        std::error_code ec;
        fs::remove_all(_case, ec);
    }

    // Goes from the ID to an offset in the loaded image through the address library, then to a
    // position in the file through the executable's section table. The two differ: in a section
    // loaded at 0x1000 whose data starts at 0x200 in the file, 0x1010 lies at 0x210.
    std::uint64_t GameLayout::FilePosition(std::uint64_t id, std::uint32_t offset) const
    {
        const std::vector<REL::IdOffsetPair> table =
            REL::details::read_library((_root / "Data/SKSE/Plugins/versionlib-1-6-353-0.bin").wstring(), { 1, 6, 353, 0 });
        const auto entry = std::find_if(table.begin(), table.end(), [&](const REL::IdOffsetPair& pair) { return pair.id == id; });
        const std::string bytes = ReadFile(_root / "SkyrimSE.exe");
        Checker::ImageProblem why{};
        const auto image = Checker::ExecutableImage::parse({ bytes.begin(), bytes.end() }, why);
        const auto place = image && entry != table.end() ? image->place(entry->offset + offset) : std::nullopt;
        // Throws for an executable that does not parse, an ID the library lacks, and an address
        // with no bytes in the file, such as the zero-filled tail of a section.
        if (!place || !place->in_file) {
            throw std::runtime_error("no file position for ID " + std::to_string(id));
        }
        return place->file_offset;
    }

    ProgramRun GameLayout::RunGame(const std::vector<std::string>& actions, std::string& log) const
    {
        std::error_code ec;
        // Without this, a run in which the plugin never started would return the log of the run
        // before.
        fs::remove(PluginLog(), ec);
        std::vector<std::string> arguments{ "--keep-address-library", "--through-loader" };
        arguments.insert(arguments.end(), actions.begin(), actions.end());
        ProgramRun run = RunWindows(_root / "SkyrimSE.exe", arguments, _root);
        log = ReadFile(PluginLog());
        return run;
    }

    ProgramRun GameLayout::RunGameAsUser(const fs::path& user, std::vector<std::string> actions, std::string& log) const
    {
        const fs::path myGames = fs::path{ "Documents/My Games/Skyrim Special Edition" };
        const fs::path loadOrder = WineLocalAppData() / "Skyrim Special Edition/plugins.txt";
        const std::pair<fs::path, fs::path> files[] = {
            { user / "AppData/Local/Skyrim Special Edition/plugins.txt", loadOrder },
            { user / myGames / "Skyrim.ini", ReleaseFolder / "wine/documents/My Games/Skyrim Special Edition/Skyrim.ini" },
            { user / myGames / "SkyrimCustom.ini",
              ReleaseFolder / "wine/documents/My Games/Skyrim Special Edition/SkyrimCustom.ini" },
        };
        for (const auto& [from, to] : files) {
            // A file that this user lacks is simply not copied, so a case can leave out any of the
            // three.
            if (fs::exists(from)) {
                fs::create_directories(to.parent_path());
                fs::copy_file(from, to, fs::copy_options::overwrite_existing);
            }
        }
        // RunGame puts its own options before these, so the game sees them first, then the load
        // order, then the case's actions. The option is passed even when the user has no
        // plugins.txt.
        actions.insert(actions.begin(), "--load-order=" + loadOrder.string());
        ProgramRun run = RunGame(actions, log);
        std::error_code ec;
        for (const auto& [from, to] : files) {
            // The prefix is shared, so the files must go, or the next run would read this user's
            // load order and settings. A file that was never copied is no error here.
            fs::remove(to, ec);
        }
        return run;
    }

    ProgramRun GameLayout::RunWindowsChecker(const std::vector<std::string>& arguments) const
    {
        // The temporary folder holds no game, so the checker has to find it from its own location.
        return RunWindows(_root / "Data/SKSE/Plugins/brindlewick-check.exe", arguments, fs::temp_directory_path());
    }

    ProgramRun GameLayout::RunNativeChecker(const std::vector<std::string>& arguments) const
    {
        std::vector<std::string> command{ BRINDLEWICK_NATIVE_CHECKER };
        command.insert(command.end(), arguments.begin(), arguments.end());
        return Run(command, _root);
    }
}
