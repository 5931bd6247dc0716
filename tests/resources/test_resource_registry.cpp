/*
 * Checks the name hash and the registry of resources that is built on it. The hash tests call
 * resource_name_hash directly on UTF-16 and wide units. The registry tests construct resources
 * with new, which enters them without a further call, then look them up by name or walk them from
 * first_resource through next_resource. That registry is state shared by the whole program, so
 * what one test leaves in it would be seen by the next.
 */
#include "resource_test_support.h"

#include <string>

namespace {

// The bucket is the low nine bits of the hash: 0x36c85ff6 & 0x1ff is 0x1f6, slot 502. A change to
// the hash or to the table size shows up here first.
struct hash_case {
    std::u16string name;
    std::uint32_t hash;
    std::uint32_t bucket;
};

const hash_case hash_cases[] = {
    {u"", 0xbd49d10du, 269},
    {u"RES_TOOL", 0x36c85ff6u, 502},
    {u"RES_BUF_FRAMES", 0xfa765f8fu, 399},
    {u"IM", 0xea025bbcu, 444},
    {u"RES_IDLE_EVENT", 0xbca9a393u, 403},
    {u"RES_THICKNESS_SMOOTH_FILL", 0x39f1a895u, 149},  // two full rounds and a tail of one
};

std::uint32_t hash_of(const std::u16string& name)
{
    // The length is passed in units, not bytes, and the empty name is hashed like the others, with
    // length 0.
    return resource_name_hash(name.data(), static_cast<std::uint32_t>(name.size()));
}

}  // namespace

TEST(ResourceNameHash, MatchesTheKnownValuesAndBuckets)
{
    for (const hash_case& c : hash_cases) {
        SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
        EXPECT_EQ(hash_of(c.name), c.hash);
        EXPECT_EQ(hash_of(c.name) & 0x1ffu, c.bucket);
    }
}

TEST(ResourceNameHash, WideAndUtf16UnitsHashAlike)
{
    // Where wchar_t is wider than 16 bits the units differ in size but not in value, so the
    // expected hash is the one from the table above.
    const std::wstring wide = L"RES_THICKNESS_SMOOTH_FILL";
    EXPECT_EQ(resource_name_hash(wide.data(), static_cast<std::uint32_t>(wide.size())), 0x39f1a895u);
}

// A unit above 255 is added whole at its byte position, overlapping the next one, so the
// result is not the hash of the name's UTF-8 bytes.
TEST(ResourceNameHash, UnitAboveByteRangeOverlapsTheNextPosition)
{
    const std::u16string name = u"RES_\u00e9\u4e2d";
    const std::string utf8 = "RES_\xc3\xa9\xe4\xb8\xad";
    const std::u16string bytes_as_units(utf8.begin(), utf8.end());
    // Built from the same rule: unit 5 (0x4e2d) adds 0x4e2d << 8 into b.
    std::u16string low_only = name;
    // Keeps the low byte of 0x4e2d and clears the high byte 0x4e, so a hash that cut units down to
    // bytes would give both names the same result.
    low_only[5] = 0x2d;
    EXPECT_NE(hash_of(name), hash_of(bytes_as_units));
    EXPECT_NE(hash_of(name), hash_of(low_only));
}

using ResourceRegistry = resource_test;

TEST_F(ResourceRegistry, FindsResourcesByExactName)
{
    auto* tool = new long_res_t(0, u"RES_TOOL", 0, 12);
    auto* frames = new long_res_t(0, u"RES_BUF_FRAMES", 1, 0);
    auto* idle = new flag_res_t(u"RES_IDLE_EVENT", 0, 12);

    // The last four names are near misses: a lookup has to compare case and full length, so
    // neither a prefix nor a trailing blank finds RES_TOOL.
    const struct {
        wxString name;
        base_res_t* expected;
    } cases[] = {
        {"RES_TOOL", tool},
        {"RES_BUF_FRAMES", frames},
        {"RES_IDLE_EVENT", idle},
        {"res_tool", nullptr},
        {"RES_TOOL ", nullptr},
        {"RES_TOO", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(base_res_t::find_resource(c.name), c.expected);
    }
    // The UTF-16 overload has to agree with the wxString one.
    EXPECT_EQ(base_res_t::find_resource(std::u16string_view(u"RES_TOOL")), tool);
}

TEST_F(ResourceRegistry, LaterResourceOfTheSameNameHidesTheEarlier)
{
    // Equal names hash to the same slot, so both stay registered and the lookup has to reach the
    // newer one first.
    auto* first = new long_res_t(1, u"RES_TWIN", 0, 12);
    auto* second = new long_res_t(2, u"RES_TWIN", 0, 12);
    EXPECT_EQ(base_res_t::find_resource(wxString("RES_TWIN")), second);
    EXPECT_NE(base_res_t::find_resource(wxString("RES_TWIN")), first);
}

TEST_F(ResourceRegistry, FindsNamesBeyondTheFirstPlane)
{
    // U+1F600 takes two UTF-16 units but a single wchar_t where that is 32 bits wide, so a lookup
    // that copied units without converting them would miss it.
    auto* emoji = new bool_res_t(false, u"RES_\U0001F600", 0, 12);
    EXPECT_EQ(base_res_t::find_resource(wxString::FromUTF8("RES_\xf0\x9f\x98\x80")), emoji);
    EXPECT_EQ(emoji->name_text(), wxString::FromUTF8("RES_\xf0\x9f\x98\x80"));
}

TEST_F(ResourceRegistry, ListsResourcesNewestFirst)
{
    new long_res_t(0, u"RES_A", 0, 12);
    new long_res_t(0, u"RES_B", 0, 12);
    new long_res_t(0, u"RES_C", 0, 12);
    wxString order;
    for (base_res_t* r = base_res_t::first_resource(); r; r = r->next_resource())
        order << r->name_text() << " ";
    EXPECT_EQ(order, "RES_C RES_B RES_A ");
}

TEST_F(ResourceRegistry, DeleteAllLeavesNoResourceToFind)
{
    new long_res_t(0, u"RES_TOOL", 0, 12);
    base_res_t::delete_all_resources();
    EXPECT_EQ(base_res_t::first_resource(), nullptr);
    EXPECT_EQ(base_res_t::find_resource(wxString("RES_TOOL")), nullptr);
    // A new registry can be built afterwards.
    auto* again = new long_res_t(0, u"RES_TOOL", 0, 12);
    EXPECT_EQ(base_res_t::find_resource(wxString("RES_TOOL")), again);
}

TEST_F(ResourceRegistry, ResourceDestroyedAloneLeavesTheOthersReachable)
{
    auto* a = new long_res_t(0, u"RES_A", 0, 12);
    auto* b = new long_res_t(0, u"RES_B", 0, 12);
    auto* c = new long_res_t(0, u"RES_C", 0, 12);
    // The list runs c, b, a, so this removes the middle one: c has to be linked on to a, and the
    // name lookup has to forget b as well.
    delete b;
    EXPECT_EQ(base_res_t::find_resource(wxString("RES_B")), nullptr);
    EXPECT_EQ(base_res_t::find_resource(wxString("RES_A")), a);
    EXPECT_EQ(base_res_t::first_resource(), c);
    EXPECT_EQ(c->next_resource(), a);
}

TEST_F(ResourceRegistry, HashTableCheckLogsEachOccupiedSlot)
{
    // Two resources of one name count as two occupants of slot 502.
    new long_res_t(0, u"RES_TOOL", 0, 12);
    new long_res_t(0, u"RES_TOOL", 0, 12);
    new long_res_t(0, u"IM", 0, 12);
    // Capturing starts after construction, so the two records expected below come from the check
    // alone: one for each occupied slot, none for empty ones.
    log_capture log;
    base_res_t::check_out_hash_table();
    EXPECT_TRUE(log.contains(wxLOG_Debug, "Hash slot 444 has 1 occupants"));
    EXPECT_TRUE(log.contains(wxLOG_Debug, "Hash slot 502 has 2 occupants"));
    EXPECT_EQ(log.records().size(), 2u);
}
