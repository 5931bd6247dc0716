// qv_summary: prints a summary of a data set (frames, size, kind, pose range, calibration,
// segmentation counts) without opening the window.
//
//   qv_summary FILE.qv
//
// Exit codes: 0 summarised, 1 not read, 2 wrong arguments, 75 another program was saving in
// the file's folder and had not finished (try again later).
#include <cstdio>
#include <cstring>

#include "files/data_set_io.h"
#include "files/folder_lock.h"
#include "tools/data_set_summary_text.h"
#include "tools/record_session.h"

namespace {

// sysexits' EX_TEMPFAIL: the same command may succeed later.
constexpr int folder_busy_exit_code = 75;

// Asked for, the usage goes to standard output; after wrong arguments, to standard error.
void usage(std::FILE* out)
{
    std::fprintf(out, "usage: qv_summary FILE.qv\n");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        usage(stdout);
        return 0;
    }
    // A data file whose name starts with a dash is given as ./-name.qv.
    if (argc != 2 || argv[1][0] == '-') {
        usage(stderr);
        return 2;
    }
    record_session session;
    if (!session.ok())
        return 1;
    if (!try_read_quorvane_file(wxString::FromUTF8(argv[1])))
        return folder_lock::waits_given_up() > 0 ? folder_busy_exit_code : 1;
    std::fputs(data_set_summary_text().utf8_str(), stdout);
    return 0;
}
