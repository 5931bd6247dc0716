/*
 * Makes the global objects that a main frame works on, and takes them down again. The constructor
 * installs the program parts and creates the globals, build_frame() puts a frame over them, and
 * the destructor removes that frame first. Since the globals are shared, only one fixture can live
 * at a time.
 */
#include "frame_fixture.h"

#include "app/program_parts.h"
#include "stand_in_program_parts.h"
#include "calibration/calib_internals.h"
#include "gui_test_support.h"

#include <wx/app.h>
#include <wx/filesys.h>
#include <wx/fs_arc.h>

namespace qv_test {

namespace {
int live_objects = 0;
}

int live_calibration_objects()
{
    return live_objects;
}

void install_counted_calibration_objects()
{
    program_parts& parts = installed_program_parts();
    parts.create_calibration_object = [] {
        ++live_objects;
        return new calib_internals;
    };
    parts.delete_calibration_object = [](calib_internals* object) {
        // Deleting null is legal and must leave the count alone.
        if (object)
            --live_objects;
        delete object;
    };
}

frame_fixture::frame_fixture()
{
    // Start-up makes zip archives readable before the frame loads its help books.
    static const bool archives_readable = [] {
        // wxFileSystem takes ownership, so one handler serves all fixtures of the process.
        wxFileSystem::AddHandler(new wxArchiveFSHandler);
        return true;
    }();
    (void)archives_readable;
    install_stand_in_program_parts();
    install_counted_calibration_objects();
    res = new resource_record;
    gl_attributes = make_gl_attributes();
    frame_buffer = new dynabuf;
    auto source = std::make_unique<manual_tick_source>(1'000'000'000);
    // Taken before the move empties `source`; it dangles once the destructor deletes the clock.
    clock_source = source.get();
    program_clock = new timestamp(std::move(source));
}

frame_fixture::~frame_fixture()
{
    // Goes first, while the globals the frame uses still exist.
    destroy_frame();
    delete program_clock;
    program_clock = nullptr;
    delete frame_buffer;
    frame_buffer = nullptr;
    delete[] gl_attributes;
    gl_attributes = nullptr;
    delete res;
    res = nullptr;
}

MainFrame* frame_fixture::build_frame(int width, int height, const std::function<void()>& before)
{
    res->exec_dir->write(QV_PROGRAM_FOLDER);  // where the help books are built
    if (before)
        before();
    frame = new MainFrame("quorvane", 0, 0, width, height);
    frame->wall_clock_ms = [this] { return wall_ms; };
    return frame;
}

void frame_fixture::show_frame()
{
    frame->Show();
    wait_until_shown(frame);
    flush_events();
}

void frame_fixture::destroy_frame()
{
    if (!frame)
        return;
    frame->Destroy();
    frame = nullptr;
    // Destroy() only queues the frame; the toolkit deletes it while these events run.
    flush_events();
}

void frame_fixture::load_frames(const std::vector<std::uint64_t>& stamps)
{
    frame_buffer->erase_frames(0, 0);
    for (std::uint64_t stamp : stamps)
        frame_buffer->push_timestamp(stamp);
    res->buf_frames->write(static_cast<std::int32_t>(stamps.size()));
}

} // namespace qv_test
