/*
 * Gives tests their own places on disk and restores the process state they change. Paths are built
 * from the temporary folder, the program's name and the running case's name, so that equally named
 * cases in different programs stay apart. ScratchFolder and ScopedEnvironment change the current
 * directory and an environment variable for their lifetime and put the old value back in their
 * destructors. The file helpers work on raw bytes, which lets read_lines() split on the exact line
 * endings.
 */
#include "support/TestSupport.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <windows.h>

#include "Log.h"

namespace test
{
    namespace
    {
        std::string case_name()
        {
            const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
            // No test is running outside a test body or fixture, and the info is then null.
            // Parameterized names contain slashes, which would nest folders: "Sizes/Fit.Works/0"
            // becomes "Sizes_Fit.Works_0".
            std::string name = info ? std::string{ info->test_suite_name() } + "." + info->name() : "no-test";
            for (char& c : name) {
                if (c == '/' || c == '\\' || c == ':') {
                    c = '_';
                }
            }
            return name;
        }

        std::filesystem::path utf8_path(std::string_view bytes)
        {
            // A path made from char8_t text is decoded as UTF-8, one made from char text in the
            // ANSI code page.
            return std::u8string(bytes.begin(), bytes.end());
        }

        std::filesystem::path case_root()
        {
            return std::filesystem::temp_directory_path() / "brindlewick-tests" / executable_path().stem() / case_name();
        }
    }

    ScratchFolder::ScratchFolder(std::string_view tag) :
        _path(case_root() / (tag.empty() ? std::string{ "scratch" } : std::string{ tag })),
        _previous(std::filesystem::current_path())
    {
        // A death test's child runs the test again from its start and finds
        // the folder in use as its parent's current directory, which Windows
        // will not remove: it then works in the folder as it is.
        std::error_code ec;
        std::filesystem::remove_all(_path, ec);
        std::filesystem::create_directories(_path);
        std::filesystem::current_path(_path);
    }

    ScratchFolder::~ScratchFolder()
    {
        // The overload with an error code does not throw for a failed change, which a destructor
        // must not let out. The folder itself stays on disk until the next run of the case empties
        // it.
        std::error_code ec;
        std::filesystem::current_path(_previous, ec);
    }

    ScopedEnvironment::ScopedEnvironment(std::wstring name, std::optional<std::wstring> value) :
        _name(std::move(name))
    {
        // With no buffer the call returns the size including the terminator, and 0 for a missing
        // variable. For "abc" that is 4; the second call returns 3, which trims the terminator. A
        // variable that is set but empty gives 1 and so is kept as an empty string, distinct from
        // a missing one.
        const DWORD needed = ::GetEnvironmentVariableW(_name.c_str(), nullptr, 0);
        if (needed != 0) {
            std::wstring old(needed, L'\0');
            old.resize(::GetEnvironmentVariableW(_name.c_str(), old.data(), needed));
            _previous = std::move(old);
        }
        ::SetEnvironmentVariableW(_name.c_str(), value ? value->c_str() : nullptr);
    }

    ScopedEnvironment::~ScopedEnvironment()
    {
        ::SetEnvironmentVariableW(_name.c_str(), _previous ? _previous->c_str() : nullptr);
    }

    std::filesystem::path case_file(std::string_view name)
    {
        auto folder = case_root();
        std::filesystem::create_directories(folder);
        return folder / std::string{ name };
    }

    std::filesystem::path source_path(std::string_view relative)
    {
        return utf8_path(BRINDLEWICK_SOURCE_DIR) / utf8_path(relative);
    }

    std::filesystem::path executable_path()
    {
        // Room for the longest path Windows allows; the returned length then cuts the buffer to
        // size.
        std::wstring buffer(32768, L'\0');
        buffer.resize(::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size())));
        return buffer;
    }

    std::wstring executable_name()
    {
        return executable_path().filename().wstring();
    }

    std::string read_file(const std::filesystem::path& file)
    {
        // Binary mode keeps CR LF intact. A file that cannot be opened reads as an empty string.
        std::ifstream in(file, std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        return content.str();
    }

    void write_file(const std::filesystem::path& file, std::string_view bytes)
    {
        // A bare file name has no parent folder to create.
        if (file.has_parent_path()) {
            std::filesystem::create_directories(file.parent_path());
        }
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    std::vector<std::string> read_lines(const std::filesystem::path& file)
    {
        const std::string text = read_file(file);
        std::vector<std::string> lines;
        std::size_t start = 0;
        for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
            lines.push_back(text.substr(start, end - start));
        }
        // Keeps a last line without an ending, while a final CR LF adds no empty line: "a\r\nb"
        // and "a\r\nb\r\n" both give "a" and "b".
        if (start < text.size()) {
            lines.push_back(text.substr(start));
        }
        return lines;
    }

    void log_to_file(const std::filesystem::path& file)
    {
        OpenLog(file);
    }

    std::filesystem::path fatal_log_file()
    {
        return case_file("fatal.log");
    }

    std::string fatal_log_file_contents()
    {
        return read_file(fatal_log_file());
    }
}
