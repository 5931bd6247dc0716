/*
 * Builds the globals res and frame_buffer that the tools work through and takes them down again,
 * doing neither if the toolkit failed to start.
 */
#include "tools/record_session.h"

#include <vector>

#include <wx/log.h>

#include "files/line_codecs.h"
#include "files/segmentation_filing.h"
#include "resources/dynabuf.h"
#include "resources/resource_record.h"

record_session::record_session()
{
    if (!toolkit_.IsOk())
        return;
    // SetActiveTarget hands back the previous target, which the caller must delete.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    wxLog::SetTimestamp("");
    res = new resource_record;
    frame_buffer = new dynabuf;
    res->vid_card_list->write(new std::vector<vid_card_list_t>);
    install_line_codecs();
    init_object_list(res->object->current_value());
    base_res_t::save_all_current();
}

record_session::~record_session()
{
    if (!toolkit_.IsOk())
        return;
    delete frame_buffer;
    frame_buffer = nullptr;
    delete res;
    res = nullptr;
}
