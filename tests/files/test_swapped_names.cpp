// A name given a FIFO while a data set is read: between the reader's look at the name and its
// open, another program may put a FIFO where the data file or its image file was. The reader
// must refuse it by name and never read from it: a plain open would block for good without a
// writer, or take whatever a writer sends as the data set.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "files/data_set_io.h"
#include "tests/files/data_set_fixture.h"
#include "tests/files/name_swapper.h"
#include "tools/synthetic_recording.h"

namespace {

class swapped_names : public data_set_test, public testing::WithParamInterface<const char*> {};

TEST_P(swapped_names, a_fifo_put_in_place_of_a_data_set_file_is_refused_and_never_read)
{
    synthetic_recording_options o;
    o.frames = 3;
    o.width = 32;
    o.height = 24;
    ASSERT_TRUE(write_synthetic_recording(path("scan.qv"), o));
    ASSERT_TRUE(wxMkdir(path("spare")));
    const std::string name = path(GetParam()).utf8_string();
    const std::string regular = path("spare/regular").utf8_string();
    const std::string fifo = path("spare/fifo").utf8_string();
    ASSERT_EQ(::link(name.c_str(), regular.c_str()), 0);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    const std::string refusal = name + " is a FIFO, not a file that can be read.";
    int refusals = 0;
    int reads = 0;
    {
        qv_test::name_swapper swapper(name, regular, fifo);
        ASSERT_TRUE(swapper.writer_opened());
        // Until the reader has met the FIFO often enough to have met it at every step of a read.
        for (; refusals < 50 && reads < 20000 && !swapper.fifo_was_read(); ++reads) {
            captured_log log;
            clear_data();
            try_read_quorvane_file(path("scan.qv"));
            refusals += log.contains(wxLOG_Error, refusal) ? 1 : 0;
        }
        EXPECT_FALSE(swapper.fifo_was_read()) << "after " << reads << " reads, " << refusals << " refusals";
    }
    EXPECT_GT(refusals, 0) << "the FIFO was never met in " << reads << " reads";
    clear_data();
    EXPECT_TRUE(try_read_quorvane_file(path("scan.qv")));
}

INSTANTIATE_TEST_SUITE_P(files, swapped_names, testing::Values("scan.qv", "scan.qvi"));

} // namespace
