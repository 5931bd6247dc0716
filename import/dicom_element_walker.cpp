#include "import/dicom_element_walker.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::uint32_t undefined_length = 0xFFFFFFFF;
constexpr std::uint32_t item_tag = 0xFFFEE000;
constexpr std::uint32_t item_end_tag = 0xFFFEE00D;
constexpr std::uint32_t sequence_end_tag = 0xFFFEE0DD;
constexpr std::uint32_t pixel_data_tag = 0x7FE00010;
constexpr std::uint32_t directory_records_tag = 0x00041220;
constexpr std::uint32_t ultrasound_regions_tag = 0x00186011;
constexpr std::uint32_t shared_groups_tag = 0x52009229;
constexpr std::uint32_t per_frame_groups_tag = 0x52009230;
constexpr std::uint32_t pixel_measures_tag = 0x00289110;
constexpr std::uint32_t plane_orientation_tag = 0x00209116;
constexpr std::uint32_t plane_position_tag = 0x00209113;
constexpr std::uint32_t pixel_value_transformation_tag = 0x00289145;
constexpr std::uint32_t plane_position_volume_tag = 0x0020930E;
constexpr std::uint32_t plane_orientation_volume_tag = 0x0020930F;
constexpr std::uint32_t modality_lut_tag = 0x00283000;
constexpr std::size_t text_capacity = 1024;
constexpr int max_nesting = 64;
// More ultrasound regions than this are stepped over: no scanner writes as many, and a
// damaged file of countless items would otherwise hold one record each.
constexpr std::size_t max_regions = 64;

struct element {
    std::uint32_t tag = 0;
    char vr[3] = {};
    std::uint32_t length = 0;
};

std::uint16_t to16(const std::uint8_t* p, bool big)
{
    return big ? std::uint16_t(p[0] << 8 | p[1]) : std::uint16_t(p[1] << 8 | p[0]);
}

std::uint32_t to32(const std::uint8_t* p, bool big)
{
    return big ? std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3]
               : std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
}

double to_double(const std::uint8_t* p, bool big)
{
    const std::uint64_t high = to32(big ? p : p + 4, big), low = to32(big ? p + 4 : p, big);
    const std::uint64_t bits = high << 32 | low;
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

bool has_long_header(const char* vr)
{
    static const char* const long_vrs[] = {"OB", "OD", "OF", "OL", "OV", "OW", "SQ", "SV", "UC", "UN", "UR", "UT", "UV"};
    for (const char* candidate : long_vrs)
        if (vr[0] == candidate[0] && vr[1] == candidate[1])
            return true;
    return false;
}

bool is_known_vr(const char* vr)
{
    static const char* const known[] = {"AE", "AS", "AT", "CS", "DA", "DS", "DT", "FD", "FL", "IS", "LO",
                                        "LT", "OB", "OD", "OF", "OL", "OV", "OW", "PN", "SH", "SL", "SQ",
                                        "SS", "ST", "SV", "TM", "UC", "UI", "UL", "UN", "UR", "US", "UT", "UV"};
    for (const char* candidate : known)
        if (vr[0] == candidate[0] && vr[1] == candidate[1])
            return true;
    return false;
}

class walker {
public:
    walker(dicom_file_source& file, dicom_header& header) : file_(file), header_(header) {}

    dicom_walk_result run()
    {
        skip_preamble();
        std::uint32_t previous = 0;
        bool first = true;
        element e;
        while (read_element_header(e)) {
            if ((e.tag >> 16) != 0x0002 && !group_two_done_) {
                group_two_done_ = true;
                if (!start_data_set(e))
                    return header_.transfer_syntax == big_endian_pixels_syntax ? dicom_walk_result::unsupported_syntax
                                                                               : damaged_if_dicom();
            }
            // Top-level groups ascend and no tag repeats: anything else is not a data set, so a
            // large file of another kind is turned away after a few bytes.
            if (!first && ((e.tag >> 16) < (previous >> 16) || e.tag == previous))
                return dicom_walk_result::not_dicom;
            if (first && !preamble_ && (e.tag >> 16) > 0x0008)
                return dicom_walk_result::not_dicom;
            first = false;
            previous = e.tag;
            if (e.tag == pixel_data_tag) {
                if (!read_pixel_data(e))
                    return damaged("a fragment of its pixel data is cut short or reaches beyond the end of the file");
                mark_lengths_past_end();
                return dicom_walk_result::pixel_data;
            }
            if (e.tag == directory_records_tag)
                is_directory_ = true;
            if (!handle(e))
                return damaged_if_dicom();
        }
        if (is_directory_)
            return dicom_walk_result::directory;
        return file_.left() > 0 ? damaged_if_dicom() : dicom_walk_result::not_dicom;
    }

private:
    dicom_walk_result damaged(const char* what)
    {
        header_.damage = what;
        return dicom_walk_result::damaged;
    }

    // A file that announced itself as DICOM (preamble or file meta group) and then breaks off:
    // damaged, not some other kind of file.
    dicom_walk_result damaged_if_dicom()
    {
        if (!preamble_ && !group_two_done_)
            return dicom_walk_result::not_dicom;
        if (header_.transfer_syntax == deflated_syntax)
            return damaged("its deflated data set is damaged");
        return damaged("its data set is cut short or damaged before the pixel data");
    }

    // The data set after the file meta group, in its transfer syntax: its first element is read
    // again when it was read before the data set was known to be implicit or deflated.
    bool start_data_set(element& e)
    {
        if (header_.transfer_syntax == big_endian_pixels_syntax)
            return false;
        if (header_.transfer_syntax == implicit_little_endian_syntax)
            implicit_ = true;
        if (header_.transfer_syntax == deflated_syntax && !file_.inflate_from(element_start_))
            return false;
        if (implicit_ || header_.transfer_syntax == deflated_syntax)
            return file_.seek(element_start_) && read_element_header(e);
        return true;
    }

    void skip_preamble()
    {
        char magic[4] = {};
        preamble_ = file_.seek(128) && file_.read(magic, 4) && std::memcmp(magic, "DICM", 4) == 0;
        if (!preamble_)
            file_.seek(0);
        first_element_ = file_.position();
    }

    bool big_for_group(std::uint16_t group) const { return group != 0x0002 && header_.big_endian; }

    bool read_element_header(element& e)
    {
        element_start_ = file_.position();
        std::uint8_t raw[8];
        if (!file_.read(raw, 8))
            return false;
        const std::uint16_t little_group = to16(raw, false);
        const bool big = big_for_group(little_group);
        e.tag = std::uint32_t(to16(raw, big)) << 16 | to16(raw + 2, big);
        const bool explicit_vr = std::isupper(raw[4]) && std::isupper(raw[5])
                                 && !(implicit_ && (e.tag >> 16) != 0x0002);
        if (!explicit_vr) {
            e.vr[0] = e.vr[1] = 0;
            e.length = to32(raw + 4, big);
            return true;
        }
        e.vr[0] = static_cast<char>(raw[4]);
        e.vr[1] = static_cast<char>(raw[5]);
        header_.unknown_vr = header_.unknown_vr || !is_known_vr(e.vr);
        if (!has_long_header(e.vr)) {
            e.length = to16(raw + 6, big);
            return true;
        }
        std::uint8_t length[4];
        if (!file_.read(length, 4))
            return false;
        e.length = to32(length, big);
        return true;
    }

    // Item and delimiter tags carry no value representation: tag and 32-bit length.
    bool read_item_header(std::uint32_t& tag, std::uint32_t& length)
    {
        std::uint8_t raw[8];
        if (!file_.read(raw, 8))
            return false;
        const bool big = header_.big_endian;
        tag = std::uint32_t(to16(raw, big)) << 16 | to16(raw + 2, big);
        length = to32(raw + 4, big);
        return true;
    }

    // Skips a sequence of undefined length: its items, and every sequence nested in them.
    bool skip_undefined_sequence(int depth)
    {
        if (depth > max_nesting)
            return false;
        for (;;) {
            std::uint32_t tag = 0;
            std::uint32_t length = 0;
            if (!read_item_header(tag, length))
                return false;
            if (tag == sequence_end_tag)
                return true;
            if (tag != item_tag)
                return false;
            if (length != undefined_length) {
                if (!file_.skip(length))
                    return false;
            } else if (!skip_undefined_item(depth + 1)) {
                return false;
            }
        }
    }

    bool skip_undefined_item(int depth)
    {
        return read_item_elements(true, 0, [&](const element& e) { return skip_value(e, depth); });
    }

    bool read_text(const element& e, char* text)
    {
        if (e.length >= text_capacity)
            return file_.skip(e.length) && (text[0] = 0, true);
        if (!file_.read(text, e.length))
            return false;
        text[e.length] = 0;
        return true;
    }

    bool read_us(const element& e, int& value)
    {
        if (e.length < 2)
            return file_.skip(e.length);
        std::uint8_t raw[2];
        if (!file_.read(raw, 2) || !file_.skip(e.length - 2))
            return false;
        value = to16(raw, big_for_group(std::uint16_t(e.tag >> 16)));
        return true;
    }

    static std::string trimmed(const char* text)
    {
        std::string value(text);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\0'))
            value.pop_back();
        return value;
    }

    static int read_doubles(const char* text, double* values, int count)
    {
        int read = 0;
        const char* p = text;
        while (read < count) {
            char* end = nullptr;
            const double v = std::strtod(p, &end);
            if (end == p)
                break;
            values[read++] = v;
            p = end;
            while (*p == ' ')
                ++p;
            if (*p != '\\')
                break;
            ++p;
        }
        return read;
    }

    // Pixel Spacing and its kin give the rows' spacing (down the image) before the columns'
    // (across): kept across first.
    static bool read_spacing(const char* text, double* spacing)
    {
        double values[2] = {};
        if (read_doubles(text, values, 2) != 2)
            return false;
        spacing[0] = values[1];
        spacing[1] = values[0];
        return true;
    }

    // Steps over a value the walk does not read: by its length, or item by item.
    bool skip_value(const element& e, int depth)
    {
        return e.length == undefined_length ? skip_undefined_sequence(depth + 1) : file_.skip(e.length);
    }

    // The items of a sequence whose contents the walk reads: every element of item k goes to
    // take(k, element, depth), which reads its value or steps over it. A defined length must
    // hold its items exactly. `items` counts them.
    template <typename Take>
    bool read_items(const element& sequence, int depth, Take take, std::size_t* items = nullptr)
    {
        if (depth > max_nesting)
            return false;
        const bool undefined = sequence.length == undefined_length;
        if (!undefined && sequence.length > file_.left())
            return false;
        const std::uint64_t end = undefined ? 0 : file_.position() + sequence.length;
        for (std::size_t item = 0;; ++item) {
            if (!undefined && file_.position() >= end)
                return file_.position() == end;
            std::uint32_t tag = 0;
            std::uint32_t length = 0;
            if (!read_item_header(tag, length))
                return false;
            if (tag == sequence_end_tag)
                return undefined;
            if (tag != item_tag || (length != undefined_length && length > file_.left()))
                return false;
            if (items)
                *items = item + 1;
            const bool item_undefined = length == undefined_length;
            const std::uint64_t item_end = item_undefined ? 0 : file_.position() + length;
            if (!read_item_elements(item_undefined, item_end, [&](const element& e) { return take(item, e, depth + 1); }))
                return false;
        }
    }

    // The elements of one item, up to its end or its delimiter.
    template <typename Take>
    bool read_item_elements(bool undefined, std::uint64_t end, Take take)
    {
        while (undefined || file_.position() < end) {
            const std::uint64_t start = file_.position();
            std::uint32_t tag = 0;
            std::uint32_t length = 0;
            if (!read_item_header(tag, length))
                return false;
            if (tag == item_end_tag)
                return undefined;
            element e;
            if (!file_.seek(start) || !read_element_header(e) || !take(e))
                return false;
        }
        return file_.position() == end;
    }

    ultrasound_region& region_of_item(std::size_t item)
    {
        auto& regions = header_.ultrasound_regions;
        if (item >= regions.size())
            regions.resize(item + 1);
        return regions[item];
    }

    // The first `size` bytes of a value (US, UL, FD) into `raw`, the rest stepped over; `whole`
    // tells whether the value held them. False when the file ends first.
    bool read_binary(const element& e, std::size_t size, std::uint8_t* raw, bool& whole)
    {
        whole = e.length >= size;
        if (!whole)
            return file_.skip(e.length);
        return file_.read(raw, size) && file_.skip(e.length - size);
    }

    bool take_region_value(ultrasound_region& region, const element& e, int depth)
    {
        const bool big = big_for_group(std::uint16_t(e.tag >> 16));
        std::uint8_t raw[8];
        bool whole = false;
        switch (e.tag) {
        case 0x00186018: case 0x0018601A: case 0x0018601C: case 0x0018601E: {
            std::uint32_t* bounds[] = {&region.min_x, &region.min_y, &region.max_x, &region.max_y};
            if (!read_binary(e, 4, raw, whole))
                return false;
            if (whole)
                *bounds[((e.tag & 0xFF) - 0x18) / 2] = to32(raw, big);
            return true;
        }
        case 0x00186024: case 0x00186026:
            if (!read_binary(e, 2, raw, whole))
                return false;
            if (whole)
                (e.tag == 0x00186024 ? region.units_x : region.units_y) = to16(raw, big);
            return true;
        case 0x0018602C: case 0x0018602E: {
            if (!read_binary(e, 8, raw, whole))
                return false;
            const bool x = e.tag == 0x0018602C;
            (x ? region.has_delta_x : region.has_delta_y) = whole;
            (x ? region.delta_x : region.delta_y) = whole ? to_double(raw, big) : 0;
            return true;
        }
        default: return skip_value(e, depth);
        }
    }

    // An element of a functional group item: the sequences that place the frame and the one
    // that rescales its values.
    bool take_group_value(dicom_plane_geometry& geometry, const element& e, int depth)
    {
        switch (e.tag) {
        case pixel_measures_tag: case plane_orientation_tag: case plane_position_tag:
        case pixel_value_transformation_tag: case plane_position_volume_tag: case plane_orientation_volume_tag:
            return read_items(e, depth, [&](std::size_t, const element& value, int inner) {
                return take_plane_value(geometry, value, inner);
            });
        default: return skip_value(e, depth);
        }
    }

    // `count` binary doubles (FD); true in `whole` when the value held them all.
    bool read_doubles_binary(const element& e, double* out, int count, bool& whole)
    {
        std::uint8_t raw[6 * 8];
        const bool big = big_for_group(std::uint16_t(e.tag >> 16));
        if (!read_binary(e, std::size_t(count) * 8, raw, whole))
            return false;
        for (int k = 0; whole && k < count; ++k)
            out[k] = to_double(raw + 8 * k, big);
        return true;
    }

    bool take_plane_value(dicom_plane_geometry& geometry, const element& e, int depth)
    {
        if (e.tag == 0x00209301)
            return read_doubles_binary(e, geometry.volume_position, 3, geometry.has_volume_position);
        if (e.tag == 0x00209302)
            return read_doubles_binary(e, geometry.volume_orientation, 6, geometry.has_volume_orientation);
        if (e.tag != 0x00280030 && e.tag != 0x00180050 && e.tag != 0x00200037 && e.tag != 0x00200032
            && e.tag != 0x00281052 && e.tag != 0x00281053)
            return skip_value(e, depth);
        char text[text_capacity];
        if (!read_text(e, text))
            return false;
        switch (e.tag) {
        case 0x00280030: geometry.has_spacing = read_spacing(text, geometry.spacing); break;
        case 0x00180050: geometry.has_thickness = read_doubles(text, &geometry.slice_thickness, 1) == 1; break;
        case 0x00200037: geometry.has_orientation = read_doubles(text, geometry.orientation, 6) == 6; break;
        case 0x00281052: geometry.has_intercept = read_doubles(text, &geometry.intercept, 1) == 1; break;
        case 0x00281053: geometry.has_slope = read_doubles(text, &geometry.slope, 1) == 1; break;
        default: geometry.has_position = read_doubles(text, geometry.position, 3) == 3; break;
        }
        return true;
    }

    bool handle(const element& e)
    {
        if (e.tag == ultrasound_regions_tag)
            return read_items(e, 0, [&](std::size_t item, const element& value, int depth) {
                return item < max_regions ? take_region_value(region_of_item(item), value, depth) : skip_value(value, depth);
            });
        if (e.tag == shared_groups_tag) {
            header_.has_shared_groups = true;
            return read_items(e, 0, [&](std::size_t, const element& value, int depth) {
                return take_group_value(header_.shared_groups, value, depth);
            });
        }
        // Number of Frames comes before: items past it are counted, not kept.
        if (e.tag == per_frame_groups_tag) {
            header_.has_per_frame_groups = true;
            auto& groups = header_.per_frame_groups;
            return read_items(
                e, 0,
                [&](std::size_t item, const element& value, int depth) {
                    if (item >= std::size_t(std::max(header_.frames, 1)))
                        return skip_value(value, depth);
                    if (item >= groups.size())
                        groups.resize(item + 1);
                    return take_group_value(groups[item], value, depth);
                },
                &header_.per_frame_items);
        }
        if (e.tag == modality_lut_tag)
            header_.has_modality_lut = true;
        if (e.length == undefined_length)
            return skip_undefined_sequence(0);
        int* us_target = nullptr;
        switch (e.tag) {
        case 0x00280002: us_target = &header_.samples; break;
        case 0x00280006: us_target = &header_.planar_configuration; break;
        case 0x00280010: us_target = &header_.rows; break;
        case 0x00280011: us_target = &header_.columns; break;
        case 0x00280100: us_target = &header_.bits_allocated; break;
        case 0x00280101: us_target = &header_.bits_stored; break;
        case 0x00280103: us_target = &header_.pixel_representation; break;
        case 0x00280120: us_target = &header_.pixel_padding; break;
        default: break;
        }
        if (us_target)
            return read_us(e, *us_target);
        if (!is_text_tag(e.tag))
            return file_.skip(e.length);
        char text[text_capacity];
        if (!read_text(e, text))
            return false;
        take_text(e.tag, text);
        return true;
    }

    static bool is_text_tag(std::uint32_t tag)
    {
        switch (tag) {
        case 0x00020010: case 0x00080010: case 0x00080033: case 0x00080060: case 0x0008103E: case 0x00180050:
        case 0x0020000E: case 0x00200032: case 0x00200037: case 0x00201041: case 0x00280004: case 0x00280008:
        case 0x00280030: case 0x00181164: case 0x00281050: case 0x00281051: case 0x00281052: case 0x00281053:
            return true;
        default:
            return false;
        }
    }

    void take_text(std::uint32_t tag, const char* text)
    {
        switch (tag) {
        case 0x00020010:
            // Only the file meta group at the file's start names it; GDCM reads no other.
            if (group_two_done_)
                break;
            header_.transfer_syntax = trimmed(text);
            header_.big_endian = header_.transfer_syntax == explicit_big_endian_syntax;
            break;
        case 0x00080010:
            header_.has_recognition_code = true;
            header_.recognition_code = trimmed(text);
            break;
        case 0x00280004: header_.photometric = trimmed(text); break;
        case 0x00080033: header_.content_time = static_cast<std::int32_t>(std::strtol(text, nullptr, 10)); break;
        case 0x00080060: header_.is_ct = std::strncmp(text, "CT", 2) == 0; break;
        case 0x0008103E: header_.description = trimmed(text); break;
        case 0x00180050: read_doubles(text, &header_.slice_thickness, 1); break;
        case 0x0020000E: header_.series_uid = trimmed(text); break;
        case 0x00200032:
            header_.has_position = read_doubles(text, header_.position, 3) == 3;
            break;
        case 0x00200037: header_.has_orientation = read_doubles(text, header_.orientation, 6) == 6; break;
        case 0x00201041: header_.has_location = read_doubles(text, &header_.slice_location, 1) == 1; break;
        case 0x00280008:
            // Kept in range: the claim is checked against the pixel data later.
            header_.frames = static_cast<int>(std::clamp(std::strtoll(text, nullptr, 10), 0LL, 0x7FFFFFFFLL));
            break;
        case 0x00280030: header_.has_spacing = read_spacing(text, header_.spacing); break;
        case 0x00181164: header_.has_imager_spacing = read_spacing(text, header_.imager_spacing); break;
        case 0x00281050: header_.window_present |= read_doubles(text, &header_.window_centre, 1) == 1; break;
        case 0x00281051: header_.window_present |= read_doubles(text, &header_.window_width, 1) == 1; break;
        case 0x00281052: header_.rescale_present |= read_doubles(text, &header_.intercept, 1) == 1; break;
        case 0x00281053: header_.rescale_present |= read_doubles(text, &header_.slope, 1) == 1; break;
        default: break;
        }
    }

    // What a look through the file's lengths found.
    enum class scan { go_on, past_end, malformed };
    static constexpr std::uint64_t no_end = ~std::uint64_t(0);

    // GDCM reads every element of the file, also inside the sequences the walk steps over
    // whole and after the pixel data, and asks for memory for each declared length before
    // reading the value: a file where any of them runs past the end is marked. Where the
    // elements, items or fragments do not follow one another to the file's end, GDCM reads
    // the file again by other rules, whose lengths this look cannot follow, and ends the
    // program on some of them: such a file is marked too.
    void mark_lengths_past_end()
    {
        if (!header_.encapsulated || header_.transfer_syntax == deflated_syntax)
            return;
        const scan found = file_.seek(first_element_) ? elements_fit(no_end, 0) : scan::malformed;
        header_.length_past_end = found == scan::past_end;
        header_.malformed_layout = found == scan::malformed;
    }

    // The elements up to `end`, or up to an item's end delimiter; at the top, up to the
    // file's end.
    scan elements_fit(std::uint64_t end, int depth)
    {
        while (file_.position() < end) {
            if (depth == 0 && file_.left() == 0)
                return scan::go_on;
            const std::uint64_t start = file_.position();
            std::uint32_t tag = 0;
            std::uint32_t length = 0;
            if (!read_item_header(tag, length))
                return scan::malformed;
            if (tag == item_end_tag)
                return depth == 0 ? scan::malformed : scan::go_on;
            element e;
            if (!file_.seek(start) || !read_element_header(e))
                return scan::malformed;
            if (const scan s = element_fits(e, depth); s != scan::go_on)
                return s;
        }
        return file_.position() == end || end == no_end ? scan::go_on : scan::malformed;
    }

    scan element_fits(const element& e, int depth)
    {
        if (depth > max_nesting)
            return scan::malformed;
        if (e.length == undefined_length && !may_have_undefined_length(e))
            return scan::malformed;
        if (e.length == undefined_length)
            return items_fit(e.tag == pixel_data_tag, no_end, depth + 1);
        if (e.length > file_.left())
            return scan::past_end;
        const std::uint64_t end = file_.position() + e.length;
        if (holds_items(e))
            if (const scan s = items_fit(false, end, depth + 1); s != scan::go_on)
                return s;
        return file_.seek(end) ? scan::go_on : scan::malformed;
    }

    // Sequences, and values of unknown representation, may leave their length undefined, and
    // so may pixel data as fragments of bytes or words: GDCM ends the program on any other.
    static bool may_have_undefined_length(const element& e)
    {
        const auto is = [&](const char* vr) { return e.vr[0] == vr[0] && e.vr[1] == vr[1]; };
        if (e.vr[0] == 0 || is("SQ") || is("UN"))
            return true;
        return e.tag == pixel_data_tag && (is("OB") || is("OW"));
    }

    // A sequence of defined length: one declared so, or, without a value representation, a
    // value that starts with an item (GDCM reads such a value as a sequence).
    bool holds_items(const element& e)
    {
        if (e.vr[0] == 'S' && e.vr[1] == 'Q')
            return true;
        if (e.vr[0] != 0 || e.length < 8)
            return false;
        const std::uint64_t start = file_.position();
        std::uint32_t tag = 0;
        std::uint32_t length = 0;
        const bool item = read_item_header(tag, length) && tag == item_tag;
        return file_.seek(start) && item;
    }

    // The items of a sequence, or the fragments of pixel data, up to `end` or a delimiter.
    scan items_fit(bool fragments, std::uint64_t end, int depth)
    {
        while (file_.position() < end) {
            std::uint32_t tag = 0;
            std::uint32_t length = 0;
            if (!read_item_header(tag, length))
                return scan::malformed;
            // GDCM reads the delimiter of fragments as one more fragment, asking for its length.
            if (tag == sequence_end_tag)
                return length > file_.left() ? scan::past_end : scan::go_on;
            if (tag != item_tag || (fragments && length == undefined_length))
                return scan::malformed;
            if (length == undefined_length) {
                if (const scan s = elements_fit(no_end, depth + 1); s != scan::go_on)
                    return s;
                continue;
            }
            if (length > file_.left())
                return scan::past_end;
            const std::uint64_t item_end = file_.position() + length;
            if (!fragments)
                if (const scan s = elements_fit(item_end, depth + 1); s != scan::go_on)
                    return s;
            if (!file_.seek(item_end))
                return scan::malformed;
        }
        return file_.position() == end || end == no_end ? scan::go_on : scan::malformed;
    }

    bool read_pixel_data(const element& e)
    {
        header_.pixel_words = e.vr[0] == 'O' && e.vr[1] == 'W';
        if (e.length != undefined_length) {
            header_.value_offset = file_.position();
            header_.value_length = std::min<std::uint64_t>(e.length, file_.left());
            return true;
        }
        header_.encapsulated = true;
        std::uint32_t tag = 0;
        std::uint32_t length = 0;
        if (!read_item_header(tag, length) || tag != item_tag || length == undefined_length || length % 4 != 0
            || length > file_.left())
            return false;
        header_.offset_table.resize(length / 4);
        for (std::uint32_t& entry : header_.offset_table) {
            std::uint8_t raw[4];
            if (!file_.read(raw, 4))
                return false;
            entry = to32(raw, false);
        }
        for (;;) {
            const std::uint64_t start = file_.position();
            if (!read_item_header(tag, length))
                return !header_.fragments.empty();  // a missing delimiter at the end is tolerated
            if (tag == sequence_end_tag)
                return true;
            if (tag != item_tag || length == undefined_length || length > file_.left())
                return false;
            header_.fragments.push_back({file_.position(), length, start});
            if (!file_.skip(length))
                return false;
        }
    }

    dicom_file_source& file_;
    dicom_header& header_;
    bool preamble_ = false;
    bool implicit_ = false;
    bool group_two_done_ = false;
    bool is_directory_ = false;
    std::uint64_t element_start_ = 0;
    std::uint64_t first_element_ = 0;
};

} // namespace

dicom_walk_result walk_dicom_elements(dicom_file_source& file, dicom_header& header)
{
    if (!file.is_open())
        return dicom_walk_result::not_dicom;
    return walker(file, header).run();
}
