#include "GameRun.h"

#include <windows.h>

#include "SKSE/Logger.h"
#include "WinAPI.h"

namespace standin
{
    namespace
    {
        std::filesystem::path PluginLog()
        {
            const auto folder = SKSE::log_directory();
            return folder ? std::filesystem::path{ *folder } / "Brindlewick.log" : std::filesystem::path{};
        }

        void RemovePlayerFiles()
        {
            std::error_code ec;
            std::filesystem::remove(LoadOrderFile(), ec);
            std::filesystem::remove(GameIniFile("Skyrim.ini"), ec);
            std::filesystem::remove(GameIniFile("SkyrimCustom.ini"), ec);
        }

        std::vector<std::string> SplitLines(const std::string& text)
        {
            // Both line endings are accepted, and a final newline adds no empty line:
            // "a\r\n\r\nb\n" gives "a", "" and "b". Only a line ended by a newline loses its '\r'.
            std::vector<std::string> lines;
            std::size_t start = 0;
            for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
                std::string line = text.substr(start, end - start);
                if (!line.empty() && line.back() == '\r') {
                    line.pop_back();
                }
                lines.push_back(std::move(line));
            }
            if (start < text.size()) {
                lines.push_back(text.substr(start));
            }
            return lines;
        }

        // The child's output goes to a file rather than a pipe: a program
        // that Wine starts on the child's behalf (for a message box, say) may
        // inherit the handle and hold a pipe open long after the child ends.
        HANDLE OutputFile(const std::filesystem::path& file)
        {
            // TRUE makes the handle inheritable; without it the child could not write to the file,
            // even though CreateProcessW is told to pass handles on.
            SECURITY_ATTRIBUTES inherit{ sizeof inherit, nullptr, TRUE };
            return ::CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        }

        // The exit code, or -1 (after a failure) when the game does not end.
        int WaitForExit(const PROCESS_INFORMATION& process)
        {
            DWORD code = 0;
            // The wait is limited to 60000 ms, one minute. After that the child is killed and the
            // caller gets -1, not the 99 given to TerminateProcess.
            if (::WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
                ::TerminateProcess(process.hProcess, 99);
                ADD_FAILURE() << "the game did not end";
                return -1;
            }
            ::GetExitCodeProcess(process.hProcess, &code);
            return static_cast<int>(code);
        }
    }

    std::string SettingsText(bool printQuestFormID, long long totalMessageCount, bool useRandomMessages)
    {
        return std::string{ "[General]\n" } + "printQuestFormID = " + (printQuestFormID ? "true" : "false") + "\n" +
               "totalMessageCount = " + std::to_string(totalMessageCount) + "\n" +
               "useRandomMessages = " + (useRandomMessages ? "true" : "false") + "\n";
    }

    std::filesystem::path LoadOrderFile()
    {
        const auto local = SKSE::details::known_folder(WinAPI::SHGetKnownFolderPathLocalAppData);
        return std::filesystem::path{ local.value_or(L"") } / "Skyrim Special Edition" / "plugins.txt";
    }

    std::filesystem::path GameIniFile(std::string_view name)
    {
        return std::filesystem::path{ SKSE::documents_folder().value_or(L"") } / "My Games" / "Skyrim Special Edition" / name;
    }

    GameFolder::GameFolder(std::string_view settings) : _scratch("game")
    {
        const auto here = test::executable_path().parent_path();
        const auto plugins = path() / "Data" / "SKSE" / "Plugins";
        std::filesystem::create_directories(plugins);
        std::filesystem::copy_file(here / "SkyrimSE.exe", path() / "SkyrimSE.exe");
        std::filesystem::copy_file(here / "Brindlewick.dll", plugins / "Brindlewick.dll");
        test::write_file(plugins / "Brindlewick.toml", settings);

        // An empty light plugin: a header record and nothing else.
        test::write_file(path() / "Data" / "Brindlewick.esl", std::string{ "TES4" } + std::string(20, '\0'));
        const auto translations = path() / "Data" / "Interface" / "Translations";
        std::filesystem::create_directories(translations);
        std::filesystem::copy_file(test::source_path("package/Interface/Translations/Brindlewick_ENGLISH.txt"),
                                   translations / "Brindlewick_ENGLISH.txt");
        RemovePlayerFiles();
        std::filesystem::create_directories(LoadOrderFile().parent_path());
        test::write_file(LoadOrderFile(), "*Brindlewick.esl\r\n");
    }

    GameFolder::~GameFolder()
    {
        RemovePlayerFiles();
    }

    GameRun GameFolder::run(const std::vector<std::wstring>& arguments) const
    {
        GameRun result;
        std::error_code ec;
        std::filesystem::remove(PluginLog(), ec);

        const auto outputFile = test::case_file("game-output.txt");
        HANDLE output = OutputFile(outputFile);
        if (output == INVALID_HANDLE_VALUE) {
            ADD_FAILURE() << "cannot create " << outputFile;
            return result;
        }
        const auto program = path() / "SkyrimSE.exe";
        std::wstring commandLine = L"\"" + program.wstring() + L"\" \"--load-order=" + LoadOrderFile().wstring() + L"\"";
        for (const auto& argument : arguments) {
            commandLine += L" " + argument;
        }
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = output;
        startup.hStdError = output;
        startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
        PROCESS_INFORMATION process{};
        const bool started = ::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                              path().c_str(), &startup, &process);
        ::CloseHandle(output);
        if (!started) {
            ADD_FAILURE() << "cannot start " << program;
            return result;
        }
        result.exitCode = WaitForExit(process);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);

        result.output = SplitLines(test::read_file(outputFile));
        result.logText = test::read_file(PluginLog());
        result.log = SplitLines(result.logText);
        return result;
    }

    std::vector<std::string> LogMessages(const GameRun& run)
    {
        std::vector<std::string> messages;
        for (const std::string& line : run.log) {
            // Skipping three characters keeps the bracket: "(a.cpp:7): [info] hi" becomes "[info]
            // hi". A line without the mark is kept whole.
            const auto level = line.find("): [");
            messages.push_back(level == std::string::npos ? line : line.substr(level + 3));
        }
        return messages;
    }
}
