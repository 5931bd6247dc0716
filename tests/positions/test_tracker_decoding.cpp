// Decoding of tracker replies and the tables of the position-sensor layer, without a line.
#include "positions/ascension_trackers.h"
#include "positions/bird_sensor_selection.h"
#include "positions/init_outcome_text.h"
#include "positions/optitrack_pose.h"
#include "positions/polhemus_trackers.h"
#include "positions/relative_pose.h"
#include "resources/mtx.h"

#include "captured_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

using bytes = std::vector<unsigned char>;

// Appends the four bytes of the float's bit pattern, lowest byte first. Shifting fixes that order
// whatever the byte order of the machine running the test: 1.5f is 0x3FC00000 and goes out as 00
// 00 C0 3F.
void append_float(bytes& out, float value)
{
    std::uint32_t bits = 0;
    // Copying the bytes keeps the bit pattern; a cast to an integer would convert the value
    // instead, and reading through a converted pointer would break the aliasing rules.
    std::memcpy(&bits, &value, 4);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(bits >> (8 * i)));
}

// Lets floats be compared by their bits. With == a lost sign on -0.0f would pass unnoticed, since
// -0.0f == 0.0f, and a NaN would not even equal itself.
std::uint32_t bits_of(float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// --- Polhemus -------------------------------------------------------------------------

TEST(polhemus_pose, six_little_endian_floats_become_the_pose_bit_for_bit)
{
    // Values that a detour through text, rounding or arithmetic would disturb: 0.1f has no exact
    // binary form, 1e-30f would vanish in fixed decimals, -0.0f differs from zero by its sign bit
    // alone, and the last is one float step below 90.
    const float values[6] = {-12.375f, 0.1f, 1e-30f, 179.99998f, -0.0f, std::nextafter(90.0f, 0.0f)};
    bytes record;
    for (float v : values)
        append_float(record, v);
    // The pointer is to the first of the six numbers, not to a record's header, and no length goes
    // with it: the caller must have made sure that 24 bytes are there.
    const pose_t pose = polhemus_pose(record.data());
    const float got[6] = {pose.x, pose.y, pose.z, pose.azimuth, pose.elevation, pose.roll};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(bits_of(got[i]), bits_of(values[i])) << "number " << i;
}

// Builds a record of 29 bytes: a header of 3, six floats in bytes 3 to 26, then CR at 27 and LF at
// 28. The station is a character, '1' rather than 1. The cases below that change one byte count on
// these offsets.
bytes fastrak_record(char station, float x, unsigned char first = '0')
{
    bytes r{first, static_cast<unsigned char>(station), ' '};
    for (float v : {x, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f})
        append_float(r, v);
    r.push_back('\r');
    r.push_back('\n');
    return r;
}

// Builds a record of 34 bytes: a header of 8, six floats in bytes 8 to 31, then CR at 32 and LF at
// 33. Here the station is a plain number, 1 rather than '1'. The 26 in byte 6 equals the 24 bytes
// of numbers plus the two of the line end.
bytes liberty_record(unsigned char station, float x, unsigned char b0 = 'L', unsigned char b1 = 'Y',
                     unsigned char error = 0x00)
{
    bytes r{b0, b1, station, 'P', error, 0, 26, 0};
    for (float v : {x, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f})
        append_float(r, v);
    r.push_back('\r');
    r.push_back('\n');
    return r;
}

// Puts records end to end in the order given, with nothing between them, as a reply of several
// stations arrives. The order matters, as the same records in another order are refused.
bytes joined(std::initializer_list<bytes> parts)
{
    bytes all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// A record with one byte or one of its six numbers changed.
bytes with_byte(bytes record, std::size_t at, unsigned char value)
{
    // The record came in by value, so the caller's own bytes stay as they were and one good record
    // can serve for many altered ones. The index is not checked and must lie within the record.
    record[at] = value;
    return record;
}

// Replaces one of the six numbers, counted from 0: x, y, z, azimuth, elevation, roll. With a pose
// offset of 3, number 3 covers bytes 15 to 18, a Fastrak record's azimuth; with 8, number 4 covers
// bytes 24 to 27, a Liberty record's elevation.
bytes with_number(bytes record, std::size_t pose_offset, int number, float value)
{
    bytes encoded;
    append_float(encoded, value);
    // Overwrites in place, so the record keeps its length and a refusal is due to the value alone.
    // A number above 5 would land on the line end and run past the record.
    std::copy(encoded.begin(), encoded.end(), record.begin() + static_cast<std::ptrdiff_t>(pose_offset + 4 * number));
    return record;
}

// One reply and what should come of it. Stations are given as they stand in the record: character
// codes for Fastrak ('1' is 49), plain numbers for Liberty and Patriot.
struct station_case {
    const char* name;
    // Points at one of the shared layout tables and does not own it; the test also takes the
    // pose's offset within a record from it.
    const polhemus_record_layout* layout;
    std::vector<int> stations;  // the unit's active stations, in its order
    bytes reply;
    float expected_x;  // NAN: the reply is refused
};

class polhemus_reply : public testing::TestWithParam<station_case> {};

// Separates two rules. The records must match the unit's stations in number and order, but the one
// taken is that of the lowest station, not the first: with stations '3' and '2', the second
// record's 9.0 is expected. Distinct x values show which record was chosen.
TEST_P(polhemus_reply, takes_the_lowest_station_of_a_reply_of_exactly_the_units_stations_and_refuses_the_rest)
{
    const auto& c = GetParam();
    const unsigned char* record =
        polhemus_station_record(*c.layout, c.reply.data(), static_cast<unsigned>(c.reply.size()), c.stations);
    // NaN equals nothing, itself included, so the mark for a refused reply has to be found with
    // isnan. A refusal is a null pointer, and the early return keeps it from being read below.
    if (std::isnan(c.expected_x)) {
        EXPECT_EQ(record, nullptr);
        return;
    }
    // Must stop the test on failure, since the next check adds an offset to the pointer and reads
    // from it.
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(polhemus_pose(record + c.layout->pose_offset).x, c.expected_x);
}

// Length alone does not pass a reply: sensors 1, 2, 1 for a unit of 1, 2, 3 make the right 102
// bytes and are refused. One bad record refuses the whole reply, even when the wanted station's
// own record is good. Limits are inclusive: 304.8 cm (10 x 30.48) and 180 degrees of azimuth pass,
// 305 and 181 do not. Names may hold only letters, digits and underscores and must differ, as they
// become test names.
INSTANTIATE_TEST_SUITE_P(
    replies, polhemus_reply,
    testing::Values(
        station_case{"fastrak_one", &fastrak_layout, {'1'}, fastrak_record('1', 1.5f), 1.5f},
        station_case{"fastrak_two_stations", &fastrak_layout, {'1', '2'}, joined({fastrak_record('1', 1.5f), fastrak_record('2', 9.0f)}), 1.5f},
        station_case{"fastrak_station_two_first", &fastrak_layout, {'3', '2'}, joined({fastrak_record('3', 7.0f), fastrak_record('2', 9.0f)}), 9.0f},
        station_case{"fastrak_two_extra_bytes", &fastrak_layout, {'1'}, joined({fastrak_record('1', 1.5f), bytes{0, 0}}), NAN},
        station_case{"fastrak_short", &fastrak_layout, {'1'}, bytes(28, '0'), NAN},
        station_case{"fastrak_wrong_header", &fastrak_layout, {'1'}, fastrak_record('1', 1.5f, '2'), NAN},
        station_case{"fastrak_second_record_bad", &fastrak_layout, {'1', '2'}, joined({fastrak_record('1', 1.5f), fastrak_record('2', 9.0f, 'x')}), NAN},
        station_case{"liberty_one", &liberty_layout, {1}, liberty_record(1, 2.5f), 2.5f},
        station_case{"liberty_LY_status_0x20", &liberty_layout, {1}, liberty_record(1, 2.5f, 'L', 'Y', 0x20), 2.5f},
        station_case{"patriot_PA", &liberty_layout, {1}, liberty_record(1, 2.5f, 'P', 'A'), 2.5f},
        station_case{"liberty_status_0x01", &liberty_layout, {1}, liberty_record(1, 2.5f, 'L', 'Y', 0x01), NAN},
        station_case{"liberty_two_sensors", &liberty_layout, {2, 1}, joined({liberty_record(2, 4.0f), liberty_record(1, 2.5f)}), 2.5f},
        // Two replies run together: one answered an earlier request.
        station_case{"fastrak_one_station_twice", &fastrak_layout, {'1', '2'}, joined({fastrak_record('1', 1.5f), fastrak_record('1', 9.0f)}), NAN},
        station_case{"liberty_one_sensor_twice", &liberty_layout, {1, 2, 3}, joined({liberty_record(1, 2.5f), liberty_record(2, 4.0f), liberty_record(1, 3.0f)}), NAN},
        station_case{"liberty_record_and_a_half", &liberty_layout, {1, 2}, joined({liberty_record(1, 2.5f), bytes(17, 0)}), NAN},
        station_case{"empty", &liberty_layout, {1}, bytes{}, NAN},
        // A reply of two stations cut after the first record, or whose second record came
        // late: the second station's record is no pose of the probe's, alone or ahead of the
        // next reply's.
        station_case{"fastrak_cut_after_the_first_of_two", &fastrak_layout, {'1', '2'}, fastrak_record('1', 1.5f), NAN},
        station_case{"fastrak_late_second_record_alone", &fastrak_layout, {'1', '2'}, fastrak_record('2', 9.0f), NAN},
        station_case{"fastrak_late_second_record_as_a_one_station_reply", &fastrak_layout, {'1'}, fastrak_record('2', 9.0f), NAN},
        station_case{"fastrak_late_second_record_ahead_of_the_next_reply", &fastrak_layout, {'1', '2'},
                     joined({fastrak_record('2', 9.0f), fastrak_record('1', 1.5f)}), NAN},
        station_case{"liberty_cut_after_the_first_of_two", &liberty_layout, {1, 2}, liberty_record(1, 2.5f), NAN},
        station_case{"liberty_late_second_record_ahead_of_the_next_reply", &liberty_layout, {1, 2},
                     joined({liberty_record(2, 4.0f), liberty_record(1, 2.5f)}), NAN},
        station_case{"patriot_stations_in_another_order", &liberty_layout, {1, 2},
                     joined({liberty_record(2, 4.0f, 'P', 'A'), liberty_record(1, 2.5f, 'P', 'A')}), NAN},
        // Every byte as the tracker sends it, every number within its range.
        station_case{"fastrak_station_5", &fastrak_layout, {'1'}, fastrak_record('5', 1.5f), NAN},
        station_case{"fastrak_error_code", &fastrak_layout, {'1'}, with_byte(fastrak_record('1', 1.5f), 2, 'A'), NAN},
        station_case{"fastrak_no_line_end", &fastrak_layout, {'1'}, with_byte(fastrak_record('1', 1.5f), 28, 0), NAN},
        station_case{"fastrak_x_huge", &fastrak_layout, {'1'}, fastrak_record('1', 1.7e37f), NAN},
        station_case{"fastrak_x_nan", &fastrak_layout, {'1'}, fastrak_record('1', NAN), NAN},
        station_case{"fastrak_ten_feet", &fastrak_layout, {'1'}, fastrak_record('1', 304.8f), 304.8f},
        station_case{"fastrak_beyond_ten_feet", &fastrak_layout, {'1'}, fastrak_record('1', 305.0f), NAN},
        station_case{"fastrak_azimuth_180", &fastrak_layout, {'1'}, with_number(fastrak_record('1', 1.5f), 3, 3, 180.0f), 1.5f},
        station_case{"fastrak_azimuth_181", &fastrak_layout, {'1'}, with_number(fastrak_record('1', 1.5f), 3, 3, 181.0f), NAN},
        station_case{"fastrak_elevation_91", &fastrak_layout, {'1'}, with_number(fastrak_record('1', 1.5f), 3, 4, 91.0f), NAN},
        station_case{"fastrak_roll_infinite", &fastrak_layout, {'1'}, with_number(fastrak_record('1', 1.5f), 3, 5, INFINITY), NAN},
        station_case{"fastrak_other_station_out_of_range", &fastrak_layout, {'1', '2'},
                     joined({fastrak_record('1', 1.5f), fastrak_record('2', -1e30f)}), NAN},
        station_case{"liberty_LA", &liberty_layout, {1}, liberty_record(1, 2.5f, 'L', 'A'), NAN},
        station_case{"patriot_PY", &liberty_layout, {1}, liberty_record(1, 2.5f, 'P', 'Y'), NAN},
        station_case{"liberty_station_0", &liberty_layout, {1}, liberty_record(0, 2.5f), NAN},
        station_case{"liberty_station_17", &liberty_layout, {1}, liberty_record(17, 2.5f), NAN},
        station_case{"liberty_command_not_P", &liberty_layout, {1}, with_byte(liberty_record(1, 2.5f), 3, 'Q'), NAN},
        station_case{"liberty_reserved_byte", &liberty_layout, {1}, with_byte(liberty_record(1, 2.5f), 5, 1), NAN},
        station_case{"liberty_wrong_size", &liberty_layout, {1}, with_byte(liberty_record(1, 2.5f), 6, 24), NAN},
        station_case{"liberty_no_line_end", &liberty_layout, {1}, with_byte(liberty_record(1, 2.5f), 32, 0), NAN},
        station_case{"liberty_y_huge", &liberty_layout, {1}, with_number(liberty_record(1, 2.5f), 8, 1, -2e38f), NAN},
        station_case{"liberty_elevation_minus_90", &liberty_layout, {1}, with_number(liberty_record(1, 2.5f), 8, 4, -90.0f), 2.5f}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Ascension ------------------------------------------------------------------------

struct word_case {
    // The first byte of the pair gives the lower seven bits of the word; its bit 7 may carry the
    // phasing mark and is not part of the value.
    unsigned char low;
    unsigned char high;
    // The fourteen bits stand at the top of a signed 16-bit word, so values go in steps of 4 and
    // the sign comes from bit 6 of the high byte.
    int word;
};

class bird_words : public testing::TestWithParam<word_case> {};

TEST_P(bird_words, fourteen_bit_words_drop_the_phasing_bit)
{
    EXPECT_EQ(bird_word(GetParam().low, GetParam().high), GetParam().word);
}

// Worked through: 0x81 loses bit 7 and leaves 1, shifted by 2 to give 4; 0x20 shifted by 9 gives
// 16384; together 16388. 0x40 in the high byte gives 32768, which as a signed word is -32768, and
// 0x7F twice gives 65532, which is -4.
INSTANTIATE_TEST_SUITE_P(words, bird_words,
                         testing::Values(word_case{0x81, 0x20, 16388}, word_case{0x00, 0x20, 16384},
                                         word_case{0x00, 0x40, -32768}, word_case{0x7F, 0x3F, 32764},
                                         word_case{0x80, 0x00, 0}, word_case{0x7F, 0x7F, -4}));

TEST(bird_scaling, position_and_angle_words_scale_as_the_tracker_gives_them)
{
    // Ranges are in inches and results in centimetres. The word 16384 is half of full scale, so a
    // range of 36 gives 18 inches, and 18 x 2.54 = 45.72.
    EXPECT_NEAR(bird_position(16384, 36.0f), 45.72, 0.01);
    EXPECT_NEAR(bird_position(16384, 72.0f), 91.44, 0.01);
    EXPECT_NEAR(bird_position(-32768, 144.0f), -365.77, 0.02);
    // The largest positive word stands for 179.99 degrees, not 180. The factor in the next check
    // is 179.99 / 32767, which puts -16384 at about -89.998.
    EXPECT_FLOAT_EQ(bird_angle(32767), 179.99f);
    EXPECT_FLOAT_EQ(bird_angle(-16384), static_cast<float>(-16384 * 0.005493026520584735));
}

// The second argument is the address expected after the record; 0 stands for a single bird, whose
// twelve bytes have no address behind them. Both the place of the phasing bit and the address
// decide whether the bytes count as one record.
TEST(bird_records, are_framed_only_as_a_bird_sends_them)
{
    // A record of a single bird: the phasing bit starts it, every other byte has bit 7 clear.
    bytes single{0x80, 0x10, 0x7F, 0x3F, 0x00, 0x20, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00};
    EXPECT_TRUE(bird_record_framed(single.data(), 0));
    // Starts at 1 because byte 0 already has bit 7 set, so setting it again would leave a good
    // record. The altered copy is a temporary that lives until the call has returned, so its data
    // pointer holds for the call.
    for (std::size_t at = 1; at < single.size(); ++at)
        EXPECT_FALSE(bird_record_framed(with_byte(single, at, single[at] | 0x80).data(), 0)) << "byte " << at;
    // In a group each record is followed by its bird's address.
    bytes grouped = single;
    // The address becomes byte 12, directly after the six two-byte words.
    grouped.push_back(2);
    EXPECT_TRUE(bird_record_framed(grouped.data(), 2));
    EXPECT_FALSE(bird_record_framed(grouped.data(), 1));
    // 0x82 is address 2 with bit 7 set: the address byte too must keep that bit clear, or it could
    // be taken for the start of a record.
    EXPECT_FALSE(bird_record_framed(with_byte(grouped, 12, 0x82).data(), 2));
}

TEST(bird_scaling, every_position_word_lies_within_the_reach_of_its_range)
{
    for (float range : {36.0f, 72.0f, 144.0f}) {
        // The word of greatest magnitude is the negative one, as the positive side ends at 32767.
        // With it on all three axes the sensor stands at a corner of the cube, sqrt(3) times as
        // far away as along one axis: for 36 inches about 91.44 cm becomes 158.4 cm. A smaller
        // reach would refuse positions the words can express.
        const float corner = bird_position(-32768, range);
        EXPECT_LE(std::sqrt(3.0) * std::abs(corner), bird_reach(range) + 1e-3) << range;
    }
}

TEST(relative_poses, equal_the_product_of_the_transforms)
{
    const pose_t probe{10, -4, 30, 25, -10, 40};
    const pose_t reference{-3, 8, 12, -60, 20, 5};
    // The probe comes first and the reference second; the result is the probe's pose as seen from
    // the reference.
    const pose_t relative = relative_pose(probe, reference);
    // Composing the relative pose with the reference gives the probe back.
    const mtx back = mtx_multiply(mtx_from_pose_f(reference), mtx_from_pose_f(relative));
    // Matrices are compared rather than angles, since different sets of angles can describe the
    // same turn. The order of the product above matters: reference first, then relative.
    const mtx want = mtx_from_pose_f(probe);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(back.m[r][c], want.m[r][c], 1e-4) << r << "," << c;
    // A sensor measured against itself stands at the origin.
    const pose_t self = relative_pose(probe, probe);
    for (float v : {self.x, self.y, self.z, self.azimuth, self.elevation, self.roll})
        EXPECT_NEAR(v, 0.0, 1e-4);
}

// Tool numbers are the choices made by the user, while the expected tools are sensor indices from
// 0, with -1 for none. When nothing is to be found, the expected tools are not looked at.
struct selection_case {
    int probe_tool;
    int pointer_tool;
    std::vector<bool> powered;
    bool found;
    tracker_tools expected;
};

class star_selection : public testing::TestWithParam<selection_case> {};

TEST_P(star_selection, tools_name_powered_sensors)
{
    const auto& c = GetParam();
    // An index beyond the list counts as not powered. The size is compared first because the
    // vector does not check its index.
    const auto usable = [&c](int sensor) { return sensor < static_cast<int>(c.powered.size()) && c.powered[static_cast<std::size_t>(sensor)]; };
    const auto got = select_bird_sensors(c.probe_tool, c.pointer_tool, usable);
    // Ends the test on a mismatch, so that the fields below are not read from an empty result.
    ASSERT_EQ(got.has_value(), c.found);
    if (!got)
        return;
    EXPECT_EQ(got->probe, c.expected.probe);
    EXPECT_EQ(got->reference, c.expected.reference);
    EXPECT_EQ(got->pointer, c.expected.pointer);
    EXPECT_EQ(got->dedicated_pointer, c.expected.dedicated_pointer);
}

// Ten sensors, indices 0 to 9: just enough for probe tool 16, which means sensor 9, and one too
// few for a sensor 10.
const std::vector<bool> all_on(10, true);

// Probe tools 1 to 3 are sensors 0 to 2, 4 to 9 are the ordered pairs of those three as probe and
// reference, and from 10 on the sensor is the number less 7, so 10 is sensor 3 and 16 is sensor 9.
// Pointer 12 follows the same step to sensor 5. Of the pointers listed, 3 alone counts as
// dedicated, and 5 gives no pointer without failing the selection. A chosen sensor without power
// fails it.
INSTANTIATE_TEST_SUITE_P(
    table, star_selection,
    testing::Values(selection_case{0, 0, all_on, true, {0, -1, -1, false}},
                    selection_case{1, 0, all_on, true, {0, -1, -1, false}},
                    selection_case{2, 0, all_on, true, {1, -1, -1, false}},
                    selection_case{3, 0, all_on, true, {2, -1, -1, false}},
                    selection_case{4, 0, {true, true}, true, {0, 1, -1, false}},
                    selection_case{5, 0, all_on, true, {0, 2, -1, false}},
                    selection_case{6, 0, all_on, true, {1, 0, -1, false}},
                    selection_case{7, 0, all_on, true, {1, 2, -1, false}},
                    selection_case{8, 0, all_on, true, {2, 0, -1, false}},
                    selection_case{9, 0, all_on, true, {2, 1, -1, false}},
                    selection_case{10, 0, all_on, true, {3, -1, -1, false}},
                    selection_case{16, 0, all_on, true, {9, -1, -1, false}},
                    selection_case{0, 1, all_on, true, {0, -1, 0, false}},
                    selection_case{0, 2, all_on, true, {0, -1, 1, false}},
                    selection_case{0, 3, all_on, true, {0, -1, 2, true}},
                    selection_case{0, 12, all_on, true, {0, -1, 5, false}},
                    selection_case{0, 5, all_on, true, {0, -1, -1, false}},
                    selection_case{3, 0, {true, true, false}, false, {}},
                    selection_case{4, 0, {true}, false, {}},          // reference beyond the reply
                    selection_case{0, 3, {true, true}, false, {}},     // pointer beyond the reply
                    selection_case{17, 0, all_on, false, {}}));

// --- Optitrack ------------------------------------------------------------------------

TEST(optitrack_pose, identity_quaternion_mirrors_x_and_gives_centimetres)
{
    // Positions go in as metres, followed by the quaternion with its scalar part last, so 0, 0, 0,
    // 1 is no turn. The x of 0.1 comes out as -10.
    const pose_t pose = optitrack_pose_to_euler(0.1f, 0.2f, 0.3f, 0, 0, 0, 1);
    EXPECT_FLOAT_EQ(pose.x, -10.0f);
    EXPECT_FLOAT_EQ(pose.y, 20.0f);
    EXPECT_FLOAT_EQ(pose.z, 30.0f);
    // The sign of a zero does not matter here, since -0.0f compares equal to 0.
    EXPECT_EQ(pose.azimuth, 0.0f);
    EXPECT_EQ(pose.elevation, 0.0f);
    EXPECT_EQ(pose.roll, 0.0f);
}

// Mirroring x reverses turns about y and z but not those about x, hence -60, -60 and +60. The last
// check has 2 x 0.7072 x 0.7072 = 1.0003, a sine just above 1, whose arcsine would be NaN unless
// it is held to 1; the expected elevation is 90.
TEST(optitrack_pose, single_axis_turns_give_their_angle)
{
    // A quaternion holds half the angle, so 30 degrees here makes a turn of 60.
    const float s = static_cast<float>(std::sin(M_PI / 6)), c = static_cast<float>(std::cos(M_PI / 6));  // 60 degrees
    EXPECT_NEAR(optitrack_pose_to_euler(0, 0, 0, 0, 0, s, c).azimuth, -60.0, 1e-4);
    EXPECT_NEAR(optitrack_pose_to_euler(0, 0, 0, 0, s, 0, c).elevation, -60.0, 1e-4);
    EXPECT_NEAR(optitrack_pose_to_euler(0, 0, 0, s, 0, 0, c).roll, 60.0, 1e-4);
    // A quaternion a little off unit length never gives an undefined elevation.
    EXPECT_NEAR(optitrack_pose_to_euler(0, 0, 0, 0, -0.7072f, 0, 0.7072f).elevation, 90.0, 1e-3);
}

// --- Status line -----------------------------------------------------------------------

struct outcome_case {
    // 0 means that no tracker was initialised; other values name the tracker that was, by a
    // numbering different from that of the kind below.
    int found;
    // What was looked for. It chooses the text of a failure; after a success the tracker found
    // decides, so found 1 with kind 8 still reads Fastrak.
    int kind;
    // Uses the numbering of the sensor selection above, but the text counts tools from 1: choice
    // 4, sensor 0 with reference 1, reads "tool 1 re 2".
    int probe_tool;
    int pointer_tool;
    const char* text;
};

class outcome_texts : public testing::TestWithParam<outcome_case> {};

TEST_P(outcome_texts, name_the_tracker_and_its_tools)
{
    const auto& c = GetParam();
    EXPECT_EQ(init_outcome_text(c.found, c.kind, c.probe_tool, c.pointer_tool), c.text);
}

// Fastrak and Liberty/Patriot texts leave the tools out even when both are set. Probe 0 and
// pointer 0 add nothing, nor do pointers 4 and 9 here. Choices from 10 on read as the number less
// 6: probe 10 is tool 4, and pointer 16 is tool 10.
INSTANTIATE_TEST_SUITE_P(
    table, outcome_texts,
    testing::Values(outcome_case{0, 0, 3, 3, "No position sensor found"},
                    outcome_case{0, 1, 3, 3, "Fastrak initialisation failed"},
                    outcome_case{0, 2, 3, 3, "Liberty/Patriot initialisation failed"},
                    outcome_case{0, 3, 1, 0, "Flock of birds initialisation failed on tool 1"},
                    outcome_case{0, 4, 2, 1, "MiniBird initialisation failed on tool 2, pointer on tool 1"},
                    outcome_case{0, 5, 0, 0, "LaserBird initialisation failed"},
                    outcome_case{0, 6, 4, 3, "Polaris initialisation failed on tool 1 re 2, pointer on tool 3"},
                    outcome_case{0, 7, 5, 2, "Optitrack initialisation failed on tool 1 re 3, pointer on tool 2"},
                    outcome_case{0, 8, 6, 10, "trakSTAR initialisation failed on tool 2 re 1, pointer on tool 4"},
                    outcome_case{1, 8, 7, 3, "Fastrak successfully initialised"},
                    outcome_case{2, 0, 8, 16, "Bird or Star successfully initialised on tool 3 re 1, pointer on tool 10"},
                    outcome_case{3, 6, 9, 0, "Polaris successfully initialised on tool 3 re 2"},
                    outcome_case{4, 0, 3, 3, "Liberty/Patriot successfully initialised"},
                    outcome_case{6, 7, 10, 4, "Optitrack successfully initialised on tool 4"},
                    outcome_case{6, 7, 16, 9, "Optitrack successfully initialised on tool 10"},
                    outcome_case{2, 0, 3, 3, "Bird or Star successfully initialised on tool 3, pointer on tool 3"}));

// An odd tool or pointer leaves the rest of the line standing, while an odd tracker or kind leaves
// an empty text. The four messages differ, so one logged by an earlier call cannot satisfy a later
// check.
TEST(outcome_texts, odd_values_add_nothing_and_say_so_at_debug_level)
{
    captured_log log;
    // Debug messages rank below the usual log level and would be dropped before they reached the
    // captured log, so the level is raised ahead of the first call.
    wxLog::SetLogLevel(wxLOG_Debug);
    EXPECT_EQ(init_outcome_text(2, 0, 17, 0), "Bird or Star successfully initialised");
    EXPECT_TRUE(log.contains(wxLOG_Debug, "Weird tool in display_init_outcome."));
    EXPECT_EQ(init_outcome_text(2, 0, 0, 6), "Bird or Star successfully initialised");
    EXPECT_TRUE(log.contains(wxLOG_Debug, "Weird pointer in display_init_outcome."));
    EXPECT_EQ(init_outcome_text(0, 9, 0, 0), "");
    EXPECT_TRUE(log.contains(wxLOG_Debug, "Weird lookfor in display_init_outcome."));
    EXPECT_EQ(init_outcome_text(5, 0, 0, 0), "");
    EXPECT_TRUE(log.contains(wxLOG_Debug, "Weird sensor in display_init_outcome."));
}

}  // namespace
