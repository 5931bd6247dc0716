// What the status line and the log say of the frames a recording lost: the frames a source held
// back for poses that did not come are said to be withheld for want of a pose, those it could
// not hand over in time are said to be lost to a busy computer.
#include "acquisition/lost_frames_report.h"
#include "acquisition_test_support.h"

namespace {

class lost_frames_text : public acquisition_test {};

TEST_F(lost_frames_text, names_why_the_frames_were_lost)
{
    struct text_case {
        std::uint64_t lost, withheld;
        const char* status;
        const char* logged;
    };
    const text_case cases[] = {
        {7, 0, "Recording: 7 frames lost, the computer was too busy to take them from the image source",
         "7 frames of the recording were lost: the computer was too busy to take them from the image source in time."},
        {7, 7, "Recording: 7 frames lost, they were withheld for want of a pose from the position sensor",
         "7 frames of the recording were lost: they were withheld for want of a pose from the position sensor."},
        {7, 4,
         "Recording: 7 frames lost, 4 were withheld for want of a pose from the position sensor, and for 3 the "
         "computer was too busy to take them from the image source",
         "7 frames of the recording were lost: 4 were withheld for want of a pose from the position sensor, and for 3 "
         "the computer was too busy to take them from the image source in time."},
    };
    for (const text_case& c : cases) {
        log_catcher log;
        lost_frames_report report;
        // Counts since the source was built: 2 lost before Record count for nothing.
        report.update(2, 2, frame_delivery::keep_current());
        report.update(2 + c.lost, 2 + c.withheld, frame_delivery::every_frame_since(0));
        EXPECT_EQ(res->alert_string->read(), c.status);
        EXPECT_EQ(log.count(wxLOG_Warning), 0) << "no box in the middle of a recording";
        report.update(2 + c.lost, 2 + c.withheld, frame_delivery::keep_current());
        EXPECT_EQ(log.count(wxLOG_Warning, c.logged), 1) << c.logged;
    }
}

}  // namespace
