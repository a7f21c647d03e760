// The driver of the native build's fuzz targets, which have no libFuzzer:
// runs the target once on each file named, or on each file of each folder
// named, as libFuzzer would run a corpus. A failed check aborts as it does
// under libFuzzer; the exit code is 0 when every input ran.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

namespace
{
    void run_file(const std::filesystem::path& file)
    {
        std::ifstream in{ file, std::ios::binary };
        const std::vector<char> bytes{ std::istreambuf_iterator<char>{ in }, std::istreambuf_iterator<char>{} };
        std::printf("%s\n", file.c_str());
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
}

int main(int argc, char** argv)
{
    if (LLVMFuzzerInitialize) {
        LLVMFuzzerInitialize(&argc, &argv);
    }
    std::size_t inputs = 0;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path named{ argv[i] };
        if (std::filesystem::is_directory(named)) {
            std::vector<std::filesystem::path> files;
            for (const auto& entry : std::filesystem::directory_iterator{ named }) {
                if (entry.is_regular_file()) {
                    files.push_back(entry.path());
                }
            }
            std::sort(files.begin(), files.end());
            for (const auto& file : files) {
                run_file(file);
                ++inputs;
            }
        } else {
            run_file(named);
            ++inputs;
        }
    }
    std::printf("%zu inputs ran\n", inputs);
    return inputs > 0 ? 0 : 1;
}
