// The built record against the catalogue's own summary tables: totals, kinds, file flags,
// groups, names, declaration order, member order and defaults.
#include "resource_record_fixture.h"

#include "views/graphics_power.h"

#include <cstddef>
#include <functional>
#include <map>

namespace {

// The cast also accepts classes derived from kind and gives false for a null pointer. Adding up
// counts of several kinds is therefore right only while none of them derives from another.
template <typename kind>
bool is_kind(const base_res_t* resource)
{
    return dynamic_cast<const kind*>(resource) != nullptr;
}

// A name that finds nothing shows as a null pointer, so a test that needs the resource itself
// asserts on it first.
base_res_t* find(std::u16string_view name) { return base_res_t::find_resource(name); }

// Walks the whole registry on each call, so the tests can combine any conditions on flags, group
// and kind without keeping counts of their own.
int count_if(const std::function<bool(const base_res_t*)>& test)
{
    int n = 0;
    for (const base_res_t* r : registry_newest_first())
        n += test(r) ? 1 : 0;
    return n;
}

// Declaration number of a resource: the registry lists the last declared first.
int declaration_number(const base_res_t* resource)
{
    // With 604 resources, index 0 has number 604 and index 603 has number 1.
    const auto all = registry_newest_first();
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i] == resource)
            return static_cast<int>(all.size() - i);
    }
    // Numbers start at 1, so 0 can stand for a resource that is not in the registry, a null
    // pointer included, and matches no entry of a table.
    return 0;
}

using resource_record_catalogue = resource_record_test;

TEST_F(resource_record_catalogue, holds_604_resources)
{
    // The registry and the constant are checked separately, so a resource added to one without the
    // other is noticed.
    EXPECT_EQ(registry_newest_first().size(), 604u);
    EXPECT_EQ(resource_count, 604);
}

TEST_F(resource_record_catalogue, counts_by_kind_match_the_summary)
{
    // The label joins each test to its expected count. at() throws for a label missing from the
    // second table, which fails the test instead of comparing with 0.
    const std::pair<const char*, std::function<bool(const base_res_t*)>> kinds[] = {
        {"long_res_t", is_kind<long_res_t>},
        {"bool_res_t", is_kind<bool_res_t>},
        {"double_res_t", is_kind<double_res_t>},
        {"wxString_res_t", is_kind<wxString_res_t>},
        {"flag_res_t", is_kind<flag_res_t>},
        {"genflag_res_t<surface_interp*>", is_kind<genflag_res_t<surface_interp*>>},
    };
    const std::map<std::string, int> expected = {
        {"long_res_t", 158}, {"bool_res_t", 89}, {"double_res_t", 55}, {"wxString_res_t", 31},
        {"flag_res_t", 32}, {"genflag_res_t<surface_interp*>", 201},
    };
    int plain = 0;
    for (const auto& [kind, test] : kinds) {
        const int n = count_if(test);
        EXPECT_EQ(n, expected.at(kind)) << kind;
        plain += n;
    }
    // The six kinds add up to 158 + 89 + 55 + 31 + 32 + 201 = 566, which leaves 38 for the generic
    // kinds that the next test lists one by one.
    EXPECT_EQ(604 - plain, 38) << "other instances of gen_res_t and genflag_res_t";
}

// Each generic resource has exactly the value type the value-kinds table gives it.
TEST_F(resource_record_catalogue, generic_resources_have_their_value_types)
{
    // Each entry names the full template instance, since gen_res_t and genflag_res_t of one value
    // type are different classes. The entry "#" is the list of comment lines, held as a pointer to
    // a vector of strings.
    const std::pair<std::u16string_view, std::function<bool(const base_res_t*)>> generic[] = {
        {u"RES_POSITION_SOURCE", is_kind<gen_res_t<sensor_t>>},
        {u"RES_POINTER_SOURCE", is_kind<gen_res_t<sensor_t>>},
        {u"RES_POLARIS_PORT", is_kind<gen_res_t<polaris_port_t>>},
        {u"RES_POLARIS_POINTER", is_kind<gen_res_t<polaris_port_t>>},
        {u"RES_POS_DETECT", is_kind<gen_res_t<pos_detect_t>>},
        {u"RES_VIDEO_STANDARD", is_kind<gen_res_t<video_standard_t>>},
        {u"RES_TOOL", is_kind<gen_res_t<tool_selection_t>>},
        {u"RES_ALERT_COLOUR", is_kind<gen_res_t<alert_t>>},
        {u"RES_CALIB_SCALE_POINTS", is_kind<gen_res_t<scale_point_pos_t>>},
        {u"RES_ASCII_FILENAME", is_kind<gen_res_t<wxFileName>>},
        {u"RES_OBJECT", is_kind<gen_res_t<contour_object*>>},
        {u"RES_CURVE", is_kind<gen_res_t<curve_set*>>},
        {u"RES_LANDMARKS", is_kind<gen_res_t<landmarks*>>},
        {u"RES_SWEEPS", is_kind<gen_res_t<multi_sweeps*>>},
        {u"RES_PANORAMA", is_kind<gen_res_t<panorama_internals*>>},
        {u"RES_RESLICE", is_kind<gen_res_t<reslice_info*>>},
        {u"RES_THICKNESS", is_kind<genflag_res_t<thickness*>>},
        {u"RES_FIT_MODEL", is_kind<genflag_res_t<fit_model*>>},
        {u"RES_WRL_OBJECT", is_kind<genflag_res_t<wrl_object*>>},
        {u"RES_CALIB_ACTIVE", is_kind<genflag_res_t<calib_internals*>>},
        {u"RES_CORRELATION", is_kind<genflag_res_t<image_correlation*>>},
        {u"RES_SENSOR_VOLUME", is_kind<genflag_res_t<sensor_volume_t*>>},
        {u"RES_POSITION_CAPTURE_EVENT", is_kind<genflag_res_t<pos_stat_t*>>},
        {u"RES_POINTER_CAPTURE_EVENT", is_kind<genflag_res_t<pos_stat_t*>>},
        {u"RES_VIDEO_CAPTURE_EVENT", is_kind<genflag_res_t<vid_stat_t*>>},
        {u"RES_LIVE_POS_CAPTURE_EVENT", is_kind<genflag_res_t<vidpos_stat_t*>>},
        {u"RES_DICOM_FRAME_LIST", is_kind<genflag_res_t<std::vector<std::int32_t>*>>},
        {u"#", is_kind<genflag_res_t<std::vector<wxString>*>>},
        {u"RES_TERASON_PRESET_LIST", is_kind<genflag_res_t<std::vector<wxFileName>*>>},
        {u"RES_VID_CARD_LIST", is_kind<genflag_res_t<std::vector<vid_card_list_t>*>>},
        {u"RES_UTX_PRESET_LIST", is_kind<genflag_res_t<std::vector<utx_preset_t>*>>},
        {u"RES_ULAOP_SEQUENCE_LIST", is_kind<genflag_res_t<std::vector<ulaop_sequence_t>*>>},
        {u"RES_CALIPERS", is_kind<genflag_res_t<calipers_t>>},
        {u"RES_TEMPLATE_FILENAME", is_kind<genflag_res_t<wxFileName>>},
        {u"RES_SCRIPT_FILENAME", is_kind<genflag_res_t<wxFileName>>},
        {u"RES_DEBUG_FILENAME", is_kind<genflag_res_t<wxFileName>>},
        {u"RES_BIN_IM_FILENAME", is_kind<genflag_res_t<wxString>>},
        {u"RES_VIDEO_RATE_COUNT_EVENT", is_kind<genflag_res_t<std::uint64_t>>},
    };
    // Ties this table to the remainder of 38 in the count by kind: a new generic resource has to
    // be added here as well.
    EXPECT_EQ(std::size(generic), 38u);
    for (const auto& [name, has_kind] : generic) {
        const base_res_t* r = find(name);
        // Ends the test at the first missing name, so that a lookup failure is not reported as a
        // wrong kind.
        ASSERT_NE(r, nullptr) << text_of(name);
        EXPECT_TRUE(has_kind(r)) << text_of(name);
    }
}

TEST_F(resource_record_catalogue, counts_by_file_flags_match_the_summary)
{
    // The comment lines ("#") belong to the data-file header only: a template holds no comment.
    const std::map<std::uint32_t, int> expected = {
        {0, 345}, {1, 3}, {2, 22}, {5, 8}, {8, 22}, {10, 103}, {16, 58}, {18, 43},
    };
    std::map<std::uint32_t, int> found;
    for (const base_res_t* r : registry_newest_first())
        ++found[r->flags];
    // Comparing whole maps also catches a combination of flags that the table does not list, which
    // separate checks per key would miss.
    EXPECT_EQ(found, expected);
}

TEST_F(resource_record_catalogue, settings_file_holds_101_resources_of_the_plain_kinds)
{
    const auto in_settings = [](const base_res_t* r) { return r->in_settings_file(); };
    // Agrees with the flag table: 58 resources with flags 16 and 43 with flags 18 make 101.
    EXPECT_EQ(count_if(in_settings), 101);
    EXPECT_EQ(count_if([&](const base_res_t* r) { return in_settings(r) && is_kind<long_res_t>(r); }), 45);
    EXPECT_EQ(count_if([&](const base_res_t* r) { return in_settings(r) && is_kind<double_res_t>(r); }), 26);
    EXPECT_EQ(count_if([&](const base_res_t* r) { return in_settings(r) && is_kind<bool_res_t>(r); }), 18);
    // The four kinds give 45 + 26 + 18 + 12 = 101, the whole settings file, so no flag and no
    // generic resource is stored there.
    EXPECT_EQ(count_if([&](const base_res_t* r) { return in_settings(r) && is_kind<wxString_res_t>(r); }), 12);
}

TEST_F(resource_record_catalogue, counts_by_group_match_the_summary)
{
    // The counts add up to 604. Group 11 has no entry because no resource uses it, and the
    // comparison of whole maps would fail if one did.
    const std::map<std::int32_t, int> expected = {
        {0, 5}, {1, 3}, {2, 5}, {3, 33}, {4, 7}, {5, 33}, {6, 53},
        {7, 28}, {8, 37}, {9, 3}, {10, 9}, {12, 388},
    };
    std::map<std::int32_t, int> found;
    for (const base_res_t* r : registry_newest_first())
        ++found[r->group];
    EXPECT_EQ(found, expected);
    // 201 is also the number of all resources of this kind, so every surface is in group 12 and
    // they make up more than half of its 388.
    EXPECT_EQ(count_if([](const base_res_t* r) {
                  return r->group == 12 && is_kind<genflag_res_t<surface_interp*>>(r);
              }),
              201);
    // Of group 12 only RES_END_HEADER, RES_VERSION and RES_BSCAN_OPACITY are in data or
    // template files, and 41 resources in the settings file.
    EXPECT_EQ(count_if([](const base_res_t* r) { return r->group == 12 && (r->flags & 15) != 0; }), 3);
    // The mask 15 in the check before is 1 | 2 | 4 | 8, the file bits other than the settings
    // file's 16.
    EXPECT_EQ(count_if([](const base_res_t* r) { return r->group == 12 && r->in_settings_file(); }), 41);
}

TEST_F(resource_record_catalogue, every_name_finds_its_own_resource)
{
    // This also proves that the names are unique: if two resources shared one, the lookup would
    // give the same pointer for both and fail for one of them.
    for (base_res_t* r : registry_newest_first())
        EXPECT_EQ(base_res_t::find_resource(r->name_text()), r) << r->name_text();
}

TEST_F(resource_record_catalogue, members_are_named_after_their_resources)
{
    // Pairs such as curve_flag and curve need care, because CURVE and RES_CURVE are two separate
    // resources whose names differ by the prefix alone.
    const std::pair<const base_res_t*, std::u16string_view> members[] = {
        {res->comment, u"#"},
        {res->im, u"IM"},
        {res->curve_flag, u"CURVE"},
        {res->curve, u"RES_CURVE"},
        {res->object_flag, u"OBJECT"},
        {res->object, u"RES_OBJECT"},
        {res->sweeps_flag, u"SWEEPS"},
        {res->sweeps, u"RES_SWEEPS"},
        {res->current_object, u"CURRENT_OBJECT"},
        {res->current_max_objects, u"CURRENT_MAX_OBJECTS"},
        {res->redisplay_review_window, u"REDISPLAY_REVIEW_WINDOW"},
        {res->find_location_y, u"FIND_LOCATION_Y"},
        {res->position_source, u"RES_POSITION_SOURCE"},
        {res->calib_line_avail, u"RES_CALIB_LINE_AVAIL"},
        {res->end_header, u"RES_END_HEADER"},
        {res->surface0, u"RES_SURFACE0"},
        {res->surface200, u"RES_SURFACE200"},
        {res->wrl_object, u"RES_WRL_OBJECT"},
    };
    for (const auto& [member, name] : members) {
        // Both directions are checked: the member must carry the name, and the name must lead back
        // to that very object and not to another one of the same kind.
        EXPECT_EQ(name_of(member), name);
        EXPECT_EQ(find(name), member);
    }
}

TEST_F(resource_record_catalogue, resources_are_declared_in_catalogue_order)
{
    // Samples that include both ends of runs, so that an inserted or missing declaration shifts a
    // number: RES_SURFACE0 at 329 and RES_SURFACE200 at 529 enclose 201 surfaces. Since sections
    // are written newest first, this order also sets the order of lines in files.
    const std::pair<int, std::u16string_view> declared[] = {
        {1, u"RES_END_HEADER"}, {2, u"RES_DICOM_FRAME_LIST"}, {10, u"RES_BUF_FRAMES"}, {11, u"#"},
        {12, u"CURVE"}, {19, u"IM"}, {20, u"RES_BIN_IM_FILENAME"}, {21, u"RES_FLAP_TYPE"},
        {91, u"RES_TMD_TGC0"}, {95, u"RES_TMD_TGC4"}, {182, u"RES_CORRECTED_POS"},
        {213, u"RES_VID_CARD"}, {285, u"RES_VID_GROUP_DELAY"}, {286, u"RES_RESLICE"},
        {317, u"REDISPLAY_REVIEW_WINDOW"}, {328, u"RES_CURRENT_VISUAL_PAGE"}, {329, u"RES_SURFACE0"},
        {529, u"RES_SURFACE200"}, {530, u"RES_OBJECT"}, {540, u"RES_SWEEP_ADJUSTMENT"},
        {568, u"RES_FRAMES_IN_VOL"}, {581, u"RES_CALIPERS"}, {604, u"RES_WRL_OBJECT"},
    };
    for (const auto& [number, name] : declared)
        EXPECT_EQ(declaration_number(find(name)), number) << text_of(name);
}

TEST_F(resource_record_catalogue, surfaces_and_time_gains_are_consecutive_runs)
{
    const auto all = registry_newest_first();
    for (int i = 0; i < surface_resource_count; ++i) {
        const std::u16string name = name_from("RES_SURFACE" + std::to_string(i));
        // Number n lies at index 604 - n. For i = 0 that is 604 - 329 = 275, and for i = 200 it is
        // 604 - 529 = 75.
        EXPECT_EQ(name_of(all[604 - (329 + i)]), name);
        // The accessor by index must give the same object as the lookup by name, or code using one
        // would miss changes made through the other.
        EXPECT_EQ(res->surface(i), find(name));
    }
    for (int i = 0; i < tmd_tgc_resource_count; ++i) {
        const std::u16string name = name_from("RES_TMD_TGC" + std::to_string(i));
        EXPECT_EQ(res->tmd_tgc(i), find(name));
    }
    // Valid indexes are 0 to 200 for surfaces and 0 to 4 for time gains. The first index past the
    // end and a negative one give null, so callers with a computed index have to check the result.
    EXPECT_EQ(res->surface(201), nullptr);
    EXPECT_EQ(res->surface(-1), nullptr);
    EXPECT_EQ(res->tmd_tgc(5), nullptr);
}

TEST_F(resource_record_catalogue, data_header_resources_are_declarations_1_to_11)
{
    const auto all = registry_newest_first();
    for (std::size_t i = 0; i < all.size(); ++i) {
        const int number = static_cast<int>(all.size() - i);
        // Checks both ways at once: numbers 1 to 11 must have the bit and all later ones must not.
        // The 11 are the 3 resources with flags 1 and the 8 with flags 5.
        EXPECT_EQ((all[i]->flags & res_flag_data_header) != 0, number <= 11) << all[i]->name_text();
    }
}

// The member column: a member's place in the record is its offset in pointers.
TEST_F(resource_record_catalogue, members_lie_in_member_order)
{
    // Member order is not declaration order: comment is member 1 but declaration 11, while
    // end_header is member 2 but declaration 1. Moving a member therefore leaves the written files
    // alone but breaks this table.
    const std::pair<int, std::size_t> places[] = {
        {1, offsetof(resource_record, comment)},
        {2, offsetof(resource_record, end_header)},
        {3, offsetof(resource_record, buf_frames)},
        {13, offsetof(resource_record, bin_im_filename)},
        {36, offsetof(resource_record, im)},
        {45, offsetof(resource_record, position_source)},
        {200, offsetof(resource_record, tmd_tgc0)},
        {204, offsetof(resource_record, tmd_tgc4)},
        {297, offsetof(resource_record, object)},
        {301, offsetof(resource_record, surface0)},
        {501, offsetof(resource_record, surface200)},
        {562, offsetof(resource_record, thickness)},
        {593, offsetof(resource_record, thickness_surf)},
        {603, offsetof(resource_record, invert_bscan)},
        {604, offsetof(resource_record, calipers)},
    };
    for (const auto& [member, offset] : places)
        EXPECT_EQ(offset / sizeof(base_res_t*), static_cast<std::size_t>(member - 1)) << member;
    // Equality leaves room for nothing but the 604 pointers: another data member or a virtual
    // function in the record would make it larger.
    EXPECT_EQ(sizeof(resource_record), 604 * sizeof(base_res_t*));
}

TEST_F(resource_record_catalogue, plain_defaults_match_the_catalogue)
{
    // The texts are in the form get_as_string gives, so doubles need six decimals and no exponent:
    // 0.01 is "0.010000".
    const std::pair<std::u16string_view, const char*> defaults[] = {
        {u"RES_BUF_WIDTH", "768"},
        {u"RES_BUF_HEIGHT", "576"},
        {u"RES_POS_REC", "true"},
        {u"RES_VID_MOVE_THRESH", "0.030000"},
        {u"RES_VID_RATE", "-1"},
        {u"RES_ULTRASONIX_PORT", "127.0.0.1"},
        {u"RES_UTX_SETTINGS_PATH", "D:\\Ultrasonix Settings\\User Settings\\imaging\\"},
        {u"RES_SERIAL_SPEED", "38400"},
        {u"RES_SERIAL_PORT", "COM0"},
        {u"RES_FLAP_PORT", "COM4"},
        {u"RES_FLAP_MODE", "2"},
        {u"RES_FLAP_LOOP", "true"},
        {u"RES_XSCALE", "0.010000"},
        {u"RES_RF_FRAME_SYNC", "2.500000"},
        {u"RES_RF_PROBE", "-1"},
        {u"RES_RF_PROBE_NAME", "Sonix L14-5/38"},
        {u"RES_TMD_TGC2", "50"},
        {u"RES_THICKNESS_C", "10000000000.000000"},
        {u"RES_THICKNESS_LINE", "1.800000"},
        {u"RES_THICKNESS_OUTLIER_REJECT", "37"},
        {u"RES_DICOM_WIN_WIDTH", "2048.000000"},
        {u"RES_STRAIN_NORM_RANGE", "3.000000"},
        {u"RES_VERSION", "6.03"},
        {u"RES_RESLICE_OPACITY", "0.500000"},
        {u"RES_EXEC_DIR", "C:"},
        {u"RES_ALERT_STRING", " "},
        {u"RES_CAL_ACCEPT_RATIO", "0.600000"},
        {u"RES_FILENAME_STUB", "quorvane_data"},
        {u"RES_SCRIPT_FUNC_ARG", "INITIAL_STATE"},
        {u"CURRENT_MAX_OBJECTS", "12"},
        {u"RES_ICON_SIZE", "-1"},
        {u"RES_BACKGROUND", "#323232"},
        {u"RES_PASSWORD", "pelmkoth"},
        {u"RES_THICKNESS_SURF", "-1"},
        {u"RES_RFSCOPE_GAIN", "100"},
    };
    for (const auto& [name, text] : defaults) {
        const wxString key = text_of(name);
        // An unknown name gives an empty string. Since each expected text has at least one
        // character, even if only a blank, a missing resource cannot pass unnoticed.
        EXPECT_EQ(base_res_t::get_as_string(key), wxString(text)) << key;
    }
}

TEST_F(resource_record_catalogue, graphics_power_follows_the_machine)
{
    // This default depends on the machine, so it is compared with the function that computes it
    // and not with a number. The two checks after it fix both possible inputs of
    // graphics_power_for on any machine.
    EXPECT_EQ(res->cpu_graphics_power->read(), default_graphics_power());
    EXPECT_EQ(graphics_power_for(true), 10000);
    EXPECT_EQ(graphics_power_for(false), 49999);
}

TEST_F(resource_record_catalogue, value_and_pointer_defaults)
{
    // These resources are read through their typed members, which compares the enum values
    // themselves and needs no text form.
    EXPECT_EQ(res->position_source->read(), sensor_none);
    EXPECT_EQ(res->polaris_port->read(), polaris_port_auto);
    EXPECT_EQ(res->pos_detect->read(), pos_detect_auto);
    EXPECT_EQ(res->video_standard->read(), video_standard_pal);
    EXPECT_EQ(res->tool->read(), tool_drag);
    EXPECT_EQ(res->alert_colour->read(), alert_none);
    // The extra parentheses keep the commas inside the braces from being taken as separators of
    // macro arguments.
    EXPECT_EQ(res->calib_scale_points->read(), (scale_point_pos_t{-10, -10, -10, -10}));
    const calipers_t calipers = res->calipers->read();
    EXPECT_EQ(calipers.first_x, 0.0);
    EXPECT_EQ(calipers.second_y, 0.0);
    EXPECT_FALSE(calipers.first_set);
    EXPECT_EQ(calipers.view, 0);
    EXPECT_EQ(res->ascii_filename->read().GetFullPath(), "");
    EXPECT_EQ(res->template_filename->read().GetFullPath(), "");
    EXPECT_EQ(res->bin_im_filename->read(), "");
    EXPECT_EQ(res->video_rate_count_event->read(), 0u);
    // Pointer resources start out null, so code that reads one before anything has been written to
    // it must be ready for that.
    EXPECT_EQ(res->vid_card_list->read(), nullptr);
    EXPECT_EQ(res->utx_preset_list->read(), nullptr);
    EXPECT_EQ(res->video_capture_event->read(), nullptr);
    EXPECT_EQ(res->live_pos_capture_event->read(), nullptr);
    EXPECT_EQ(res->panorama->read(), nullptr);
    EXPECT_EQ(res->correlation->read(), nullptr);
    EXPECT_EQ(res->calib_active->read(), nullptr);
    for (int i = 0; i < surface_resource_count; ++i)
        EXPECT_EQ(res->surface(i)->read(), nullptr) << i;
    // Going through the registry covers every flag_res_t without a list of names. A count above 0
    // would mean that building the record had already raised an event nobody triggered.
    for (const base_res_t* r : registry_newest_first()) {
        if (const auto* flag = dynamic_cast<const flag_res_t*>(r)) {
            EXPECT_EQ(flag->raise_count_value(), 0u) << r->name_text();
        }
    }
}

}  // namespace
