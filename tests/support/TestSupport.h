#pragma once
// Helpers shared by the test programs.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace test
{
    // A fresh, empty folder of this test case's own under the temporary
    // folder, made the current directory while the object lives.
    class ScratchFolder
    {
    public:
        explicit ScratchFolder(std::string_view tag = "");
        ~ScratchFolder();
        ScratchFolder(const ScratchFolder&) = delete;
        ScratchFolder& operator=(const ScratchFolder&) = delete;

        [[nodiscard]] const std::filesystem::path& path() const noexcept { return _path; }

    private:
        std::filesystem::path _path;
        std::filesystem::path _previous;
    };

    // Sets (or, with no value, removes) an environment variable, and puts
    // the old value back when it goes.
    class ScopedEnvironment
    {
    public:
        ScopedEnvironment(std::wstring name, std::optional<std::wstring> value);
        ~ScopedEnvironment();
        ScopedEnvironment(const ScopedEnvironment&) = delete;
        ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    private:
        std::wstring _name;
        std::optional<std::wstring> _previous;
    };

    // A path of this test case's own in the temporary folder, the same in a
    // death test's child as in its parent; not created.
    [[nodiscard]] std::filesystem::path case_file(std::string_view name);

    // A file or folder of the checkout, named from its top ("package/...").
    // The build names the checkout in UTF-8, which a Windows program would
    // read in the ANSI code page ("ü" as "Ã¼"); it is converted here.
    [[nodiscard]] std::filesystem::path source_path(std::string_view relative);

    // The running test program's full path and bare file name.
    [[nodiscard]] std::filesystem::path executable_path();
    [[nodiscard]] std::wstring executable_name();

    [[nodiscard]] std::string read_file(const std::filesystem::path& file);
    void write_file(const std::filesystem::path& file, std::string_view bytes);

    // Lines of a log file, split at CR LF.
    [[nodiscard]] std::vector<std::string> read_lines(const std::filesystem::path& file);

    // Makes the plugin's logger, on `file`, the default logger.
    void log_to_file(const std::filesystem::path& file);

    // The log lines that a fatal report in a child process left behind.
    [[nodiscard]] std::string fatal_log_file_contents();
    [[nodiscard]] std::filesystem::path fatal_log_file();
}

// Runs `statement` in a child process with the plugin's logger on a file of
// the test case's own, expects the process to end with exit code 1 and the
// log to hold a critical line with `message`.
#define EXPECT_FATAL_REPORT(statement, message)                                              \
    do {                                                                                     \
        std::error_code test_ec_;                                                            \
        std::filesystem::remove(::test::fatal_log_file(), test_ec_);                         \
        EXPECT_EXIT(                                                                         \
            {                                                                                \
                ::test::log_to_file(::test::fatal_log_file());                               \
                statement;                                                                   \
            },                                                                               \
            ::testing::ExitedWithCode(1), "");                                               \
        EXPECT_THAT(::test::fatal_log_file_contents(),                                       \
                    ::testing::HasSubstr(std::string{ "[critical] " } + (message)));          \
    } while (false)
