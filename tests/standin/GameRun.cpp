#include "GameRun.h"

#include <windows.h>

#include "SKSE/Logger.h"

namespace standin
{
    namespace
    {
        std::filesystem::path PluginLog()
        {
            const auto folder = SKSE::log_directory();
            return folder ? *folder / "Brindlewick.log" : std::filesystem::path{};
        }

        std::vector<std::string> SplitLines(const std::string& text)
        {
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

        // Everything the child writes to its standard output until it ends.
        std::string ReadAll(HANDLE pipe)
        {
            std::string text;
            char buffer[4096];
            DWORD got = 0;
            while (::ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got != 0) {
                text.append(buffer, got);
            }
            return text;
        }
    }

    std::string SettingsText(bool printQuestFormID, long long totalMessageCount, bool useRandomMessages)
    {
        return std::string{ "[General]\n" } + "printQuestFormID = " + (printQuestFormID ? "true" : "false") + "\n" +
               "totalMessageCount = " + std::to_string(totalMessageCount) + "\n" +
               "useRandomMessages = " + (useRandomMessages ? "true" : "false") + "\n";
    }

    GameFolder::GameFolder(std::string_view settings) : _scratch("game")
    {
        const auto here = test::executable_path().parent_path();
        const auto plugins = path() / "Data" / "SKSE" / "Plugins";
        std::filesystem::create_directories(plugins);
        std::filesystem::copy_file(here / "SkyrimSE.exe", path() / "SkyrimSE.exe");
        std::filesystem::copy_file(here / "Brindlewick.dll", plugins / "Brindlewick.dll");
        test::write_file(plugins / "Brindlewick.toml", settings);
    }

    GameRun GameFolder::run(const std::vector<std::wstring>& arguments) const
    {
        GameRun result;
        std::error_code ec;
        std::filesystem::remove(PluginLog(), ec);

        SECURITY_ATTRIBUTES inherit{ sizeof inherit, nullptr, TRUE };
        HANDLE readEnd = nullptr;
        HANDLE writeEnd = nullptr;
        if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
            ADD_FAILURE() << "CreatePipe failed";
            return result;
        }
        ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

        const auto program = path() / "SkyrimSE.exe";
        std::wstring commandLine = L"\"" + program.wstring() + L"\"";
        for (const auto& argument : arguments) {
            commandLine += L" " + argument;
        }
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = writeEnd;
        startup.hStdError = writeEnd;
        startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
        PROCESS_INFORMATION process{};
        const bool started = ::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                              path().c_str(), &startup, &process);
        ::CloseHandle(writeEnd);
        if (!started) {
            ::CloseHandle(readEnd);
            ADD_FAILURE() << "cannot start " << program;
            return result;
        }
        result.output = SplitLines(ReadAll(readEnd));
        ::CloseHandle(readEnd);
        if (::WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0) {
            DWORD code = 0;
            ::GetExitCodeProcess(process.hProcess, &code);
            result.exitCode = static_cast<int>(code);
        } else {
            ::TerminateProcess(process.hProcess, 99);
            ADD_FAILURE() << "the game did not end";
        }
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
        result.logText = test::read_file(PluginLog());
        result.log = SplitLines(result.logText);
        return result;
    }

    std::vector<std::string> LogMessages(const GameRun& run)
    {
        std::vector<std::string> messages;
        for (const std::string& line : run.log) {
            const auto level = line.find("): [");
            messages.push_back(level == std::string::npos ? line : line.substr(level + 3));
        }
        return messages;
    }
}
