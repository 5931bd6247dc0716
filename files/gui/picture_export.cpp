/*
 * Writes the selected frames as picture files, one per frame. One renderer, sized from the buffer,
 * serves the whole export: each frame is rendered into its RGB buffer and saved from there before
 * the next one replaces it. A single frame goes to the chosen path itself, several go to numbered
 * paths derived from it with progress shown.
 */
#include "files/gui/picture_export.h"

#include <wx/log.h>

#include <memory>

#include "files/file_naming.h"
#include "files/file_ui.h"
#include "files/frame_pictures.h"
#include "files/gui/picture_writer.h"
#include "files/safe_save.h"
#include "resources/dynabuf.h"
#include "resources/resource_record.h"

namespace {

bool rf_shown_as_two_images()
{
    return res->buf_rf->current_value() && res->rf_dual_display->current_value()
           && res->rf_display->current_value() > 1;
}

wxString exporting_message(long frame, const wxString& path)
{
    return wxString::Format("Currently exporting frame %li to '%s'.", frame, path);
}

void export_one_frame(frame_picture_renderer& renderer, long frame, const wxString& path, picture_type type)
{
    const image_handle image = frame_buffer->imagecp(static_cast<std::int32_t>(frame));
    const picture_size size = renderer.render(image);
    // A 0 x 0 size means that there was nothing to render. The frame is logged and skipped, and
    // the export goes on with the next one.
    if (size.width <= 0) {
        wxLogError("Frame %li has no image; it was not exported.", frame);
        return;
    }
    // Written beside its name: a picture that fails part-way leaves an earlier one intact.
    safe_save::write_file(path, [&](const wxString& temporary) {
        return save_rgb_picture(renderer.rgb(), size, temporary, type);
    });
}

} // namespace

bool export_frames_as_pictures(const frame_selection& selection, const wxString& chosen_path, int filter_index)
{
    const picture_format& format = picture_format_of_filter(filter_index);
    frame_picture_renderer renderer(res->buf_width->current_value(), res->buf_height->current_value(),
                                    rf_shown_as_two_images());
    // Checked before any rendering, because render() writes into these buffers unconditionally.
    if (!renderer.ok()) {
        wxLogError("Error allocating buffer for saving image file.\n");
        return false;
    }
    const std::vector<std::int32_t> kept = kept_frame_indices(selection);
    // One frame needs no number, so the file gets exactly the name that the user confirmed.
    if (kept.size() == 1) {
        export_one_frame(renderer, kept.front(), chosen_path, format.type);
        return true;
    }
    const auto progress = current_file_ui().open_progress(
        {"Export frame", exporting_message(0, chosen_path), static_cast<int>(kept.size()), true, true});
    for (std::size_t written = 0; written < kept.size(); ++written) {
        const long frame = kept[written];
        // The number is the frame's place in the buffer, not its place in the selection: keeping
        // frames 3 and 12 gives "0003." and "0012.".
        const wxString path = numbered_picture_path(chosen_path, wxString::Format("%04li.", frame), format.extension);
        // `written` counts the frames already handled, so the bar starts at 0 while the message
        // names the frame about to be written.
        if (progress)
            progress->update(static_cast<int>(written), exporting_message(frame, path));
        export_one_frame(renderer, frame, path, format.type);
    }
    return true;
}
