#pragma once
// What a data set shows to the program, to compare a data set put back to its start in place
// (restart_data_set) with a record and frame buffer made anew.
#include <gtest/gtest.h>

#include <wx/mstream.h>

#include <string>
#include <vector>

#include "tests/files/data_set_lifetime.h"

// What a data set shows to the program: the lines of every file region (values, comments,
// DICOM frame list, objects and contours, landmarks, fiducials, curves, sweeps, video cards,
// settings), the marks of each resource, and the frames held.
struct data_set_state {
    std::vector<std::string> marks;
    std::vector<std::string> regions;
    std::size_t images = 0;
    std::size_t positions = 0;
    std::size_t timestamps = 0;
};

inline data_set_state state_of_data_set()
{
    data_set_state state;
    // The marks first: writing the lines clears the unsaved ones.
    for (base_res_t* r = base_res_t::first_resource(); r; r = r->next_resource()) {
        state.marks.push_back(r->name_text().ToStdString() + (r->is_unsaved() ? " unsaved" : "")
                              + (r->was_written() ? " written" : "") + (r->is_queued() ? " queued" : "")
                              + (r->has_changed() ? " changed" : ""));
    }
    for (const std::int32_t region : {res_flag_data_header, res_flag_data_body, res_flag_template_header,
                                      res_flag_template_body, res_flag_settings_file}) {
        wxMemoryOutputStream out;
        EXPECT_TRUE(base_res_t::write_out_to_file(out, static_cast<std::int32_t>(region)));
        std::string bytes(out.GetSize(), '\0');
        out.CopyTo(bytes.data(), bytes.size());
        state.regions.push_back(bytes);
    }
    state.images = frame_buffer->images.size();
    state.positions = frame_buffer->positions.size();
    state.timestamps = frame_buffer->timestamps.size();
    return state;
}

inline void expect_same_state(const data_set_state& restarted, const data_set_state& fresh)
{
    EXPECT_EQ(restarted.marks, fresh.marks);
    const char* const region_names[] = {"data header", "data body", "template header", "template body", "settings"};
    for (std::size_t i = 0; i < fresh.regions.size(); ++i)
        EXPECT_EQ(restarted.regions[i], fresh.regions[i]) << region_names[i];
    EXPECT_EQ(restarted.images, fresh.images);
    EXPECT_EQ(restarted.positions, fresh.positions);
    EXPECT_EQ(restarted.timestamps, fresh.timestamps);
}

// The state of a record and frame buffer made now, over the settings store as it is.
inline data_set_state fresh_data_set_state()
{
    destroy_data_set();
    create_data_set();
    base_res_t::save_all_current();
    return state_of_data_set();
}

// The state of the record and frame buffer put back to their start in place.
inline data_set_state restarted_data_set_state()
{
    restart_data_set();
    base_res_t::save_all_current();
    return state_of_data_set();
}
