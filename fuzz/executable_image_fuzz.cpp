// The checker's reader of the game's executable, on any file: its headers
// and section table, the version resource, and code read at an address the
// address library gives. It must never read outside the file's bytes, nor
// allocate what the headers claim instead of what the file holds (the fuzz
// run's allocation limit makes such an allocation a finding); and a read of
// the image must give the file's byte wherever the file holds one, and zero
// where the loader would add zeros.
//
// Input: a 32-bit address, a 16-bit count, then the executable's bytes.

#include <vector>

#include "installation/ExecutableImage.h"
#include "FuzzSupport.h"

namespace
{
    // The bytes of `count` from `rva`, one place at a time.
    void expect_read_as_placed(const Checker::ExecutableImage& image, const std::vector<std::uint8_t>& file,
                               std::uint32_t rva, std::size_t count)
    {
        const auto bytes = image.read(rva, count);
        if (!bytes) {
            return;
        }
        fuzz::expect(bytes->size() == count, "a read gives as many bytes as asked for");
        for (std::size_t i = 0; i < count; ++i) {
            const auto place = image.place(std::uint64_t{ rva } + i);
            fuzz::expect(place.has_value(), "every byte of a read has a place in the image");
            const std::uint8_t expected = place->in_file ? file.at(place->file_offset) : 0;
            fuzz::expect((*bytes)[i] == expected, "a read gives the file's byte, or zero past the file's part");
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::ByteSource input{ data, size };
    const auto rva = input.take<std::uint32_t>();
    const std::size_t count = input.take<std::uint16_t>() % 1024;
    const auto rest = input.rest();
    const std::vector<std::uint8_t> file{ rest.begin(), rest.end() };

    Checker::ImageProblem why{};
    const auto image = Checker::ExecutableImage::parse(file, why);
    if (!image) {
        return 0;
    }
    (void)image->product_version();
    expect_read_as_placed(*image, file, rva, count);
    // A range as long as a section may claim: a view, never a copy.
    if (const auto range = image->range(rva, 0xFFFFFFFF)) {
        fuzz::expect(range->held.size() <= file.size(), "a range holds no more than the file");
    }
    return 0;
}
