// Finding an Optitrack system against the simulated Motive API: the library checks, the one
// start a run, profile and calibration, the choice of bodies and their enabling, and the
// warning of each failure.
#include "platform/simulated_motive.h"
#include "positions/optitrack_probe.h"

#include "captured_log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

// Order matters: the tests expect the bodies at zero-based indices 0, 1 and 2 as listed, so
// pointer selection 3 resolves to index 2, the pen. A body whose name is "-" counts as unnamed in
// the other profiles below.
constexpr const char* three_named = "body probe 4 0\nbody ref 3 1\nbody pen 5 2\ncamera left 640 480 7\n";

// State carries across probes within one test but not between tests: each test gets its own
// directory, motive and session. The tests without parameters use it directly, and the
// parameterized ones through a derived class.
class optitrack_probe_test : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X characters in place, so this has to be a writable array and
        // not a pointer to a literal.
        char name[] = "/tmp/qv_motive_XXXXXX";
        folder = ::mkdtemp(name);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    void write_file(const char* name, const std::string& text) const
    {
        std::ofstream(std::filesystem::path(folder) / name) << text;
    }

    // Replaces the simulated API and starts a fresh session, so the started state of an earlier
    // session is lost. The pose callback returns a default pose and the clock stays at zero, since
    // probing is tested without motion. The fixture keeps ownership; the returned reference is
    // valid until the next call or the end of the test.
    simulated_motive& make_motive(simulated_motive_config config = {})
    {
        motive = std::make_unique<simulated_motive>(std::move(config), [](int, std::uint64_t) { return simulated_pose{}; },
                                                    [] { return std::uint64_t{0}; });
        session = motive_session{};
        session.library = motive.get();
        return *motive;
    }

    // Clears only the output bodies, so indices from an earlier probe cannot satisfy a later
    // expectation. The session is deliberately kept, which lets a test probe repeatedly against
    // one started API.
    bool probe(int tool, int pointer)
    {
        bodies = tracker_tools{};
        return probe_for_optitrack(session, wxString(folder), tool, pointer, bodies);
    }

    std::string folder;
    // Owns the object that session.library points to, so it must stay alive for as long as the
    // session is probed.
    std::unique_ptr<simulated_motive> motive;
    motive_session session;
    tracker_tools bodies;
};

// --- The choice of bodies -----------------------------------------------------------------

struct choice_case {
    // Becomes the suffix of the test name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    int tool, pointer, body_count;
    // Expected zero-based body indices, with -1 for no body.
    int probe, reference, pointer_body;
    bool ok;
};

class body_choice : public testing::TestWithParam<choice_case> {};

TEST_P(body_choice, follows_the_selection_table)
{
    const auto& c = GetParam();
    const optitrack_choice choice = choose_optitrack_bodies(c.tool, c.pointer, c.body_count);
    EXPECT_EQ(choice.ok, c.ok);
    EXPECT_EQ(choice.bodies.probe, c.probe);
    EXPECT_EQ(choice.bodies.reference, c.reference);
    EXPECT_EQ(choice.bodies.pointer, c.pointer_body);
}

// Selections 1 to 3 and 10 to 16 name a single body: 10 gives index 3 and 16 gives index 9. The
// values between them name a probe and a reference, such as 7 for indices 1 and 2. A tool index
// beyond the body count is still reported with ok false, as tool 3 with two bodies gives 2,
// whereas an unreachable pointer gives -1. A relative value for the pointer selects none and is no
// failure.
INSTANTIATE_TEST_SUITE_P(
    selections, body_choice,
    testing::Values(choice_case{"auto", 0, 0, 1, 0, -1, -1, true},
                    choice_case{"tool_3_needs_three_bodies", 3, 0, 2, 2, -1, -1, false},
                    choice_case{"one_relative_to_two", 4, 0, 2, 0, 1, -1, true},
                    choice_case{"two_relative_to_three", 7, 0, 3, 1, 2, -1, true},
                    choice_case{"three_relative_to_two", 9, 0, 3, 2, 1, -1, true},
                    choice_case{"tool_4", 10, 0, 4, 3, -1, -1, true},
                    choice_case{"tool_10_with_nine_bodies", 16, 0, 9, 9, -1, -1, false},
                    choice_case{"pointer_on_tool_3_with_two_bodies", 1, 3, 2, 0, -1, -1, false},
                    choice_case{"relative_pointer_values_choose_none", 1, 5, 3, 0, -1, -1, true},
                    choice_case{"pointer_on_tool_5", 1, 11, 5, 0, -1, 4, true},
                    choice_case{"tool_selection_above_the_table", 17, 0, 3, -1, -1, -1, false},
                    choice_case{"negative_tool_selection", -1, 0, 3, -1, -1, -1, false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Probing -----------------------------------------------------------------------------------

struct probe_case {
    const char* name;
    // May be empty, which leaves the default configuration; it is tested before the call because
    // calling an empty std::function throws.
    std::function<void(simulated_motive_config&)> configure;
    const char* profile;  // null: no profile file
    bool calibration;
    int tool, pointer;
    // Independent of the warning: a probe can warn and still succeed, as with start code 7 or the
    // old build.
    bool found;
    const char* warning;  // part of the one warning expected; null: none
    // Compared only when the probe is expected to succeed, so failing rows leave it empty.
    tracker_tools bodies;
};

// The fixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class probing : public optitrack_probe_test, public testing::WithParamInterface<probe_case> {};

TEST_P(probing, finds_or_warns_once)
{
    const auto& c = GetParam();
    simulated_motive_config config;
    if (c.configure)
        c.configure(config);
    make_motive(config);
    if (c.profile)
        write_file("quorvane.motive", c.profile);
    if (c.calibration)
        write_file("quorvane.cal", "calibration");
    captured_log log;
    EXPECT_EQ(probe(c.tool, c.pointer), c.found);
    if (c.warning) {
        // Exactly one warning is required, so a probe that goes on after a failure and warns again
        // is caught.
        EXPECT_EQ(log.count(wxLOG_Warning), 1u);
        EXPECT_TRUE(log.contains(wxLOG_Warning, c.warning)) << (log.records().empty() ? "" : log.records()[0].text);
    } else {
        EXPECT_EQ(log.count(wxLOG_Warning), 0u);
    }
    if (c.found) {
        EXPECT_EQ(bodies.probe, c.bodies.probe);
        EXPECT_EQ(bodies.reference, c.bodies.reference);
        EXPECT_EQ(bodies.pointer, c.bodies.pointer);
    }
    // The streamed message is evaluated only when the expectation fails, so front() is never
    // called on an empty list.
    EXPECT_TRUE(motive->order_faults().empty()) << motive->order_faults().front();
}

// Builds a configure function for a table row. The names are captured by value because the
// returned function runs long after this call's argument is gone.
const auto missing = [](std::vector<std::string> names) {
    return [names](simulated_motive_config& config) { config.missing_libraries.insert(names.begin(), names.end()); };
};

// Rows follow the probe's stages: libraries, start, build, profile, calibration, bodies. With both
// tbb.dll and qwindows.dll missing, only tbb.dll is reported. Auto selection skips unnamed bodies:
// with "-" first, the probe is index 1, though the bare selection table gives 0. The lists of
// available tools number bodies from 1 and leave out unnamed ones.
INSTANTIATE_TEST_SUITE_P(
    cases, probing,
    testing::Values(
        probe_case{"ready", {}, three_named, true, 1, 3, true, nullptr, {0, -1, 2}},
        probe_case{"tbb_missing_stops_before_qwindows", missing({"tbb.dll", "plugins\\platforms\\qwindows.dll"}),
                   three_named, true, 1, 0, false,
                   "The Motive API NPTrackingToolsx64.dll was found, but tbb.dll was not.\nPlease check that this dll is "
                   "also installed.", {}},
        probe_case{"qwindows_missing", missing({"plugins\\platforms\\qwindows.dll"}), three_named, true, 1, 0, false,
                   "but qwindows.dll was not.\nPlease copy the Motive plugins directory to the Quorvane app directory.", {}},
        probe_case{"api_not_loadable", [](simulated_motive_config& c) { c.load_fails = true; }, three_named, true, 1, 0,
                   false, "Still couldn't load the Motive API, despite checking for libraries.", {}},
        probe_case{"start_refused_in_use", [](simulated_motive_config& c) { c.init_code = 15; }, three_named, true, 1,
                   0, false,
                   "TT_Initialise() failed with error 15.\nLooks like the devices are already in use by another program.", {}},
        probe_case{"start_failed", [](simulated_motive_config& c) { c.init_code = 3; }, three_named, true, 1, 0, false,
                   "TT_Initialise() failed with error 3 (FAILED).", {}},
        probe_case{"start_unable", [](simulated_motive_config& c) { c.init_code = 10; }, three_named, true, 1, 0, false,
                   "TT_Initialise() failed with error 10 (UNABLE TO INITIALIZE).", {}},
        probe_case{"other_start_code_goes_on", [](simulated_motive_config& c) { c.init_code = 7; }, three_named, true, 1,
                   0, true, "TT_Initialise() failed with error 7.\nThe software may still run correctly.", {0, -1, -1}},
        probe_case{"old_build_goes_on", [](simulated_motive_config& c) { c.build_number = 59338; }, three_named, true,
                   2, 0, true, "This version of Quorvane was built against Motive 2.3.6.", {1, -1, -1}},
        probe_case{"no_profile", {}, nullptr, true, 1, 0, false, "but profile:\n /", {}},
        probe_case{"profile_not_loaded", [](simulated_motive_config& c) { c.profile_result = 2; }, three_named, true, 1,
                   0, false, "profile 'quorvane.motive' could not be loaded.\nPlease select a valid Motive profile.", {}},
        probe_case{"calibration_not_loaded", [](simulated_motive_config& c) { c.calibration_result = 1; }, three_named,
                   true, 1, 0, false, "camera calibration 'quorvane.cal' could not be loaded.", {}},
        probe_case{"no_calibration_is_fine", {}, three_named, false, 1, 0, true, nullptr, {0, -1, -1}},
        probe_case{"no_bodies", {}, "camera left 640 480 0\n", true, 1, 0, false,
                   "However, this profile does not contain any trackable bodies.", {}},
        probe_case{"auto_takes_the_first_named_body", {}, "body - 3 0\nbody second 3 1\nbody third 3 2\n", true, 0, 0,
                   true, nullptr, {1, -1, -1}},
        probe_case{"auto_with_no_named_body", {}, "body - 3 0\nbody - 3 1\n", true, 0, 0, false,
                   "does not contain the requested tool selection.\nAvailable tools are:\n", {}},
        probe_case{"two_relative_to_three_with_two_bodies", {}, "body alpha 3 0\nbody beta 3 1\n", true, 7, 0, false,
                   "Available tools are:\n 1: 'alpha'\n 2: 'beta'\n", {}},
        probe_case{"unnamed_probe_body", {}, "body alpha 3 0\nbody - 3 1\n", true, 2, 0, false,
                   "Available tools are:\n 1: 'alpha'\n", {}},
        probe_case{"unnamed_pointer_body", {}, "body alpha 3 0\nbody - 3 1\n", true, 1, 2, false,
                   "Available tools are:\n 1: 'alpha'\n", {}},
        probe_case{"pointer_on_tool_3_with_two_bodies", {}, "body alpha 3 0\nbody beta 3 1\n", true, 1, 3, false,
                   "does not contain the requested tool selection.", {}},
        probe_case{"tool_selection_from_a_file_above_the_table", {}, three_named, true, 17, 0, false,
                   "does not contain the requested tool selection.", {}},
        probe_case{"missing_function", [](simulated_motive_config& c) { c.missing_functions = {"TT_BuildNumber"}; },
                   three_named, true, 1, 0, false,
                   "The Motive API library NPTrackingToolsx64.dll was found, but function TT_BuildNumber was not found "
                   "in it.\nPlease check that the right dll version is installed.", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// No simulated motive is made, so the session stays as default-constructed. The log must be empty
// at every level, not just free of warnings.
TEST_F(optitrack_probe_test, without_the_library_nothing_is_said)
{
    captured_log log;
    EXPECT_FALSE(probe(1, 0));
    EXPECT_TRUE(log.records().empty());
}

// Code 15 refuses the first start and leaves the session unstarted, so the second probe
// initializes again; code 7 is accepted, so the third does not. That makes two initialize calls.
// The profile is also loaded twice, because the first probe stops before reaching it.
TEST_F(optitrack_probe_test, a_refused_start_is_tried_again_and_an_accepted_one_never)
{
    write_file("quorvane.motive", three_named);
    simulated_motive_config config;
    config.init_code = 15;
    make_motive(config);
    wxLogNull quiet;
    EXPECT_FALSE(probe(1, 0));
    EXPECT_FALSE(session.started);
    // Changes the live object, since another make_motive call would reset both the session and the
    // call counts.
    motive->config().init_code = 7;
    EXPECT_TRUE(probe(1, 0));
    EXPECT_TRUE(session.started);
    EXPECT_TRUE(probe(1, 0));
    EXPECT_EQ(motive->calls("TT_Initialize"), 2);
    EXPECT_EQ(motive->calls("TT_LoadProfile"), 2);  // the profile is loaded again at every probe
    EXPECT_TRUE(motive->order_faults().empty());
}

// Selection 4 uses indices 0 and 1; then tool 1 with pointer 3 uses 0 and 2. The second probe must
// therefore disable body 1 and enable body 2 again, while the spare at index 3 stays off
// throughout.
TEST_F(optitrack_probe_test, only_the_chosen_bodies_stay_enabled)
{
    write_file("quorvane.motive", std::string(three_named) + "body spare 2 3\n");
    make_motive();
    ASSERT_TRUE(probe(4, 0));
    std::vector<bool> enabled;
    for (const auto& body : motive->bodies())
        enabled.push_back(body.enabled);
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas.
    EXPECT_EQ(enabled, (std::vector<bool>{true, true, false, false}));
    ASSERT_TRUE(probe(1, 3));
    // Without this the second reading would be appended to the first, giving eight entries instead
    // of four.
    enabled.clear();
    for (const auto& body : motive->bodies())
        enabled.push_back(body.enabled);
    EXPECT_EQ(enabled, (std::vector<bool>{true, false, true, false}));
}

TEST_F(optitrack_probe_test, an_unreadable_profile_is_not_loaded)
{
    // The word "three" stands where the other profiles have a number. The load result is left at
    // its default here, so the failure comes from the file's content, yet it gives the same
    // warning as a refused load.
    write_file("quorvane.motive", "body alpha three 0\n");
    make_motive();
    captured_log log;
    EXPECT_FALSE(probe(1, 0));
    EXPECT_TRUE(log.contains(wxLOG_Warning, "profile 'quorvane.motive' could not be loaded."));
}

}  // namespace
