/*
 * Works out the Record page's answers afresh at each call, from the current resources or the
 * argument alone, and keeps no state. The tool's rule and the image source label both take an
 * empty selected_source_type() as having no source.
 */
#include "positions/record_page_rules.h"

#include "positions/image_source_selection.h"

#include "resources/resource_record.h"

#include <cmath>

bool record_tool_allowed()
{
    if (res->disable_recording->read())
        return false;
    const std::vector<vid_card_list_t>* sources = res->vid_card_list->read();
    if (sources == nullptr || sources->empty())
        return false;
    if (res->buf_rf->read()) {
        const std::optional<int> type = selected_source_type();
        // A missing selection refuses only here; without RF a non-empty list is enough.
        if (!type || !is_rf_source_type(*type))
            return false;
    }
    if (!res->pos_rec->read())
        return true;
    // Source 0 is the "no sensor" value, so a calibration date alone does not count.
    const bool calibrated_tracker = res->position_source->read() != 0 && !res->cal_date->read().empty();
    return calibrated_tracker || res->flapping->read();
}

wxString calibration_date_text()
{
    const wxString date = res->cal_date->read();
    return date.empty() ? wxString("No valid probe calibration") : "Probe calibrated on " + date;
}

wxString image_source_text()
{
    if (!selected_source_type())
        return "No image source available";
    // The early return is the only guard for this dereference and index.
    return "Using " + (*res->vid_card_list->read())[static_cast<std::size_t>(res->vid_card->read())].name;
}

std::optional<wxString> position_sensor_text(long source)
{
    switch (source) {
    case 0: return wxString("No position sensor available");
    case 1: return wxString("Detected Fastrak position sensor");
    case 2: return wxString("Detected Bird or Star position sensor");
    case 3: return wxString("Detected Polaris position sensor");
    case 4: return wxString("Detected Liberty/Patriot position sensor");
    case 6: return wxString("Detected Optitrack position sensor");
    default: return std::nullopt;
    }
}

int threshold_tenths(double centimetres)
{
    // The cast truncates, so adding 0.5 rounds non-negative values: 0.126 cm gives 13.1, then 13.
    return static_cast<int>(centimetres * 100.0 + 0.5);
}
