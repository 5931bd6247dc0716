// Fuzz target of the grey TIFF reader: the input as a TIFF file, its pages counted and then
// its first, last and one-past-last pages read.
#include "import/grey_tiff_reader.h"
#include "tests/fuzz/fuzz_session.h"

#include <wx/log.h>

#include <vector>

namespace {

constexpr long max_pixels = 1 << 22;

void read_pages(const wxString& path)
{
    grey_tiff_facts facts;
    if (read_grey_tiff(path, 0, nullptr, nullptr, facts) != grey_tiff_result::read)
        return;
    for (int page : {0, facts.pages - 1, facts.pages}) {
        grey_tiff_facts page_facts;
        if (read_grey_tiff(path, page, nullptr, nullptr, page_facts) != grey_tiff_result::read)
            continue;
        const long pixels = long(page_facts.width) * page_facts.height;
        if (pixels <= 0 || pixels > max_pixels)
            continue;
        std::vector<std::uint16_t> samples(static_cast<std::size_t>(pixels));
        std::vector<std::uint8_t> image(static_cast<std::size_t>(pixels));
        read_grey_tiff(path, page, samples.data(), image.data(), page_facts);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzz_session session(false);
    wxLogNull quiet;
    read_pages(session.write_file("page.tif", data, size));
    return 0;
}
