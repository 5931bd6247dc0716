// The image-source front: the source list, demand-driven start and stop, source changes,
// the idle poll, memory failures, image scale and routing to the selected back end.
#include "acquisition/qv_video_capture.h"
#include "acquisition_test_support.h"

#include <algorithm>

namespace {

// Builds the front over fake back ends that write their calls to a shared journal. The tests then
// compare the part of the journal written after a mark, which checks the order of calls across
// back ends as well as their number.
class front_test : public acquisition_test {
protected:
    // The four back ends of the program, with the sources they list.
    void build_front()
    {
        // Each fake takes the types it serves and the sources it lists. The lists are joined in
        // this order, so vid_card indexes run 0 Card A, 1 Card B, 2 RF, 3 Terason, 4 RF with
        // Terason, 5 Telemed; an index is not a type.
        std::vector<std::unique_ptr<image_source_backend>> backends;
        backends.push_back(std::make_unique<fake_backend>(
            journal, "grabber", std::vector<std::int32_t>{1},
            std::vector<vid_card_list_t>{{"Card A", 1}, {"Card B", 1}}));
        backends.push_back(std::make_unique<fake_backend>(journal, "digitiser", std::vector<std::int32_t>{3},
                                                          std::vector<vid_card_list_t>{{"RF", 3}}));
        backends.push_back(std::make_unique<fake_backend>(
            journal, "terason", std::vector<std::int32_t>{4, 5},
            std::vector<vid_card_list_t>{{"Terason", 4}, {"RF with Terason", 5}}));
        backends.push_back(std::make_unique<fake_backend>(journal, "telemed", std::vector<std::int32_t>{12},
                                                          std::vector<vid_card_list_t>{{"Telemed", 12}}));
        build_front(std::move(backends));
    }

    void build_front(std::vector<std::unique_ptr<image_source_backend>> backends)
    {
        // The raw pointers are taken before the move, since the front owns the back ends
        // afterwards. They are valid only as long as that front lives.
        fakes.clear();
        for (auto& backend : backends)
            fakes.push_back(static_cast<fake_backend*>(backend.get()));
        front = std::make_unique<qv_video_capture>(std::move(backends));
    }

    // One back end listing the given sources and serving the given types.
    void build_front_listing(std::vector<vid_card_list_t> sources, std::vector<std::int32_t> served = {})
    {
        // With served left empty the source is listed, but no back end answers for its type.
        std::vector<std::unique_ptr<image_source_backend>> backends;
        backends.push_back(std::make_unique<fake_backend>(journal, "only", std::move(served), std::move(sources)));
        build_front(std::move(backends));
    }

    // Adding a consumer to the event is what makes the front start, and removing the last one
    // makes it stop; the tests call no start or stop themselves.
    void add_consumer(counting_proc& consumer) { res->video_capture_event->add_proc(&consumer); }
    void remove_consumer(counting_proc& consumer) { res->video_capture_event->remove_proc(&consumer); }
    // Counts the procedures waiting on the idle event, which shows whether the front's poll is
    // installed.
    int idle_procs() { return res->idle_event->read_worrylist_length(nullptr); }
    void idle_passes(int n)
    {
        for (int i = 0; i < n; ++i)
            res->idle_event->write();
    }
    // The mark is a journal size taken earlier, so the journal must not have been cleared or
    // shortened since.
    std::vector<std::string> journal_since(std::size_t mark)
    {
        return std::vector<std::string>(journal.begin() + static_cast<std::ptrdiff_t>(mark), journal.end());
    }

    // Declared before front so that it is destroyed after it: the back ends still write to the
    // journal while they are destroyed.
    std::vector<std::string> journal;
    std::vector<fake_backend*> fakes;
    std::unique_ptr<qv_video_capture> front;
};

TEST_F(front_test, builds_every_back_end_in_order_and_lists_their_sources)
{
    build_front();
    // The source is selected only after the last back end is constructed, because its type comes
    // from the joined list.
    EXPECT_EQ(journal, (std::vector<std::string>{"grabber construct", "digitiser construct", "terason construct",
                                                 "telemed construct", "grabber selected 1"}));
    std::vector<wxString> names;
    for (const auto& entry : *res->vid_card_list->read())
        names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<wxString>{"Card A", "Card B", "RF", "Terason", "RF with Terason", "Telemed"}));
    EXPECT_EQ(front->type(), image_source_direct_show);
}

TEST_F(front_test, starts_with_the_first_consumer_and_stops_with_the_last)
{
    build_front();
    const std::size_t mark = journal.size();
    EXPECT_FALSE(front->acquiring()) << "nothing starts without a consumer";
    counting_proc first, second;
    add_consumer(first);
    EXPECT_TRUE(front->acquiring());
    EXPECT_EQ(idle_procs(), 1);
    add_consumer(second);
    remove_consumer(first);
    // The second consumer causes no second start, and the first may leave without a stop while
    // another remains.
    EXPECT_EQ(journal_since(mark), (std::vector<std::string>{"grabber start 1"}));
    remove_consumer(second);
    EXPECT_FALSE(front->acquiring());
    EXPECT_EQ(idle_procs(), 0);
    EXPECT_EQ(journal_since(mark), (std::vector<std::string>{"grabber start 1", "grabber stop"}));
}

TEST_F(front_test, polls_the_selected_back_end_on_every_idle_pass_while_acquiring)
{
    build_front();
    idle_passes(3);
    EXPECT_EQ(fakes[0]->polls, 0);
    counting_proc consumer;
    add_consumer(consumer);
    idle_passes(3);
    EXPECT_EQ(fakes[0]->polls, 3);
    remove_consumer(consumer);
    idle_passes(3);
    EXPECT_EQ(fakes[0]->polls, 3);
}

TEST_F(front_test, changing_the_source_while_acquiring_restarts_with_the_new_back_end)
{
    build_front();
    counting_proc consumer;
    add_consumer(consumer);
    std::size_t mark = journal.size();
    // Index 4 is type 5. The old back end has to stop before the new one is selected and started,
    // so two sources do not run at once.
    res->vid_card->write(4);  // "RF with Terason"
    EXPECT_EQ(journal_since(mark), (std::vector<std::string>{"grabber stop", "terason selected 5", "terason start 5"}));
    EXPECT_EQ(front->type(), image_source_terason_rf);
    EXPECT_TRUE(front->acquiring());

    remove_consumer(consumer);
    mark = journal.size();
    // Without a consumer a change only selects; index 5 is type 12.
    res->vid_card->write(5);  // "Telemed", while idle
    EXPECT_EQ(journal_since(mark), (std::vector<std::string>{"telemed selected 12"}));
    EXPECT_FALSE(front->acquiring());
}

TEST_F(front_test, an_empty_list_selects_nothing_and_a_consumer_only_logs)
{
    log_catcher log;
    build_front_listing({});
    EXPECT_EQ(front->type(), image_source_none);
    counting_proc consumer;
    add_consumer(consumer);
    EXPECT_FALSE(front->acquiring());
    EXPECT_EQ(log.count(wxLOG_Error, "start_acquisition: Trying to start video grabbing when no hardware has been found."), 1);
    // With an empty list a later write to vid_card must leave no trace in the journal.
    const std::size_t mark = journal.size();
    res->vid_card->write(1);
    EXPECT_TRUE(journal_since(mark).empty()) << "RES_VID_CARD is not watched";
    remove_consumer(consumer);
}

TEST_F(front_test, an_index_past_the_end_of_the_list_selects_nothing)
{
    build_front();
    counting_proc consumer;
    add_consumer(consumer);
    // Created after the consumer was added, so the single error counted below stems from the
    // change of source.
    log_catcher log;
    // The list has six entries, 0 to 5, so 6 is the first index past the end. The running source
    // is stopped and the restart finds nothing to start.
    res->vid_card->write(6);
    EXPECT_EQ(front->type(), image_source_none);
    EXPECT_FALSE(front->acquiring());
    EXPECT_EQ(log.count(wxLOG_Error, "start_acquisition: Trying to start video grabbing when no hardware has been found."), 1);
    remove_consumer(consumer);
}

TEST_F(front_test, a_type_without_back_end_acquires_and_delivers_nothing)
{
    // These types are known to the front, unlike 13 in the next test, but no back end serves them.
    // Acquisition counts as running and the idle poll is installed, yet the poll has nobody to
    // ask.
    for (std::int32_t type : {2, 6, 7, 8, 9, 10, 11}) {
        SCOPED_TRACE(type);
        journal.clear();
        build_front_listing({{"No back end", type}});
        counting_proc consumer;
        add_consumer(consumer);
        EXPECT_TRUE(front->acquiring());
        EXPECT_EQ(idle_procs(), 1);
        idle_passes(3);
        EXPECT_EQ(consumer.calls, 0);
        EXPECT_EQ(fakes[0]->polls, 0);
        remove_consumer(consumer);
        EXPECT_FALSE(front->acquiring());
        // Without this, the next pass would construct its front while the old one still lives,
        // since assigning to front destroys the old object only after the new one is built.
        front.reset();
    }
}

TEST_F(front_test, an_unknown_type_is_reported_and_never_started)
{
    log_catcher log;
    // The fake even claims to serve 13, which shows that the front judges the type itself: the
    // journal holds no selection and no start. Construction and start each log their own message.
    build_front_listing({{"Future", 13}}, {13});
    EXPECT_EQ(log.count(wxLOG_Error, "ERROR: unknown image source found in qv_video_capture."), 1);
    counting_proc consumer;
    add_consumer(consumer);
    EXPECT_FALSE(front->acquiring());
    EXPECT_EQ(log.count(wxLOG_Error, "ERROR: unknown image source found in start acquisition."), 1);
    EXPECT_EQ(journal, (std::vector<std::string>{"only construct"}));
    remove_consumer(consumer);
}

TEST_F(front_test, an_allocation_failure_raises_stop_imaging_once_until_a_poll_succeeds)
{
    build_front();
    log_catcher log;
    counting_proc stop_listener;
    res->stop_imaging->add_proc(&stop_listener);
    // Captured by reference, so the test can switch the failure on and off between idle passes.
    bool failing = true;
    fakes[0]->on_poll = [&] {
        if (failing)
            throw std::bad_alloc();
    };
    counting_proc consumer;
    add_consumer(consumer);
    const wxString message =
        "Insufficient memory to proceed !\n\nSave this data set and close it\nbefore attempting to record more data.";

    // Five polls fail in a row but raise one report. The successful pass further down rearms it,
    // so the two failing passes after that add exactly one more.
    idle_passes(5);
    EXPECT_EQ(stop_listener.calls, 1);
    EXPECT_EQ(log.count(wxLOG_Error, message), 1);
    EXPECT_TRUE(front->acquiring()) << "acquisition goes on";
    EXPECT_EQ(fakes[0]->polls, 5);

    failing = false;
    idle_passes(1);
    failing = true;
    idle_passes(2);
    EXPECT_EQ(stop_listener.calls, 2) << "a new failure after a good poll is reported again";
    EXPECT_EQ(log.count(wxLOG_Error, message), 2);
    remove_consumer(consumer);
    // The event keeps a pointer to the listener, so it has to be taken off before the local object
    // goes out of scope.
    res->stop_imaging->remove_proc(&stop_listener);
}

TEST_F(front_test, image_scale_by_source_type)
{
    std::vector<vid_card_list_t> sources;
    // Listed in the order of their types, so type n sits at index n - 1, which the loop below
    // relies on.
    for (std::int32_t type = 1; type <= 12; ++type)
        sources.push_back({wxString::Format("source %d", type), type});
    build_front_listing(sources, {1, 3, 4, 5, 12});
    res->rf_scale->write(0.02);
    struct scale_case {
        std::int32_t type;
        bool result;
        double x, y;
    };
    // Three outcomes are told apart: false with x and y untouched (1, 2), true with zero scales
    // (6, 8), and true with a real scale. Types 4 and 12 expect different values for x and y, so a
    // swap of the two would show.
    const scale_case cases[] = {
        {1, false, -1, -1}, {2, false, -1, -1}, {3, true, 0.02, 0.02},   {4, true, 0.5, 0.25},
        {5, true, 0.02, 0.02}, {6, true, 0, 0},   {7, true, 0.02, 0.02},   {8, true, 0, 0},
        {9, true, 0.02, 0.02}, {10, true, 0.02, 0.02}, {11, true, 0.02, 0.02}, {12, true, 0.5, 0.25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        res->vid_card->write(c.type - 1);
        // -1 is no scale that occurs in the table, so it marks values that were not written.
        double x = -1, y = -1;
        EXPECT_EQ(front->get_image_scale(x, y), c.result);
        EXPECT_DOUBLE_EQ(x, c.x);
        EXPECT_DOUBLE_EQ(y, c.y);
    }
    // Back to type 1, which gave no scale in the table; only buf_rf changes the answer now.
    res->vid_card->write(0);
    res->buf_rf->write(true);
    double x = -1, y = -1;
    EXPECT_TRUE(front->get_image_scale(x, y)) << "RF data force the RF scale";
    EXPECT_DOUBLE_EQ(x, 0.02);
    EXPECT_DOUBLE_EQ(y, 0.02);
}

TEST_F(front_test, auto_crop_and_vector_timing_reach_only_the_back_ends_that_have_them)
{
    build_front();
    std::size_t mark = journal.size();
    front->rf_auto_crop();
    front->pre_get_vector_timing(1);
    EXPECT_TRUE(journal_since(mark).empty()) << "the frame grabber has neither";
    res->vid_card->write(2);  // "RF"
    mark = journal.size();
    front->rf_auto_crop();
    // The argument is passed through to the back end, as the 2 in the journal shows.
    front->pre_get_vector_timing(2);
    EXPECT_EQ(journal_since(mark), (std::vector<std::string>{"digitiser auto_crop", "digitiser timing 2"}));
    res->vid_card->write(5);
    mark = journal.size();
    front->rf_auto_crop();
    // Telemed takes part in the auto crop only, so this call has to vanish without an entry.
    front->pre_get_vector_timing(1);
    EXPECT_EQ(journal_since(mark), (std::vector<std::string>{"telemed auto_crop"}));
    EXPECT_FALSE(front->inject_image(nullptr, 4, 4));
}

TEST_F(front_test, construction_clamps_the_image_size_to_the_source)
{
    // The limits must be in place before build_front, because the clamping is done by the
    // constructor.
    res->max_video_width->write(640);
    res->max_video_height->write(480);
    build_front();
    EXPECT_EQ(res->buf_width->read(), 640);
    EXPECT_EQ(res->buf_height->read(), 480);
}

TEST_F(front_test, destruction_stops_acquisition_and_destroys_back_ends_in_order)
{
    build_front();
    counting_proc consumer;
    add_consumer(consumer);
    const std::size_t mark = journal.size();
    front.reset();
    // The running back end is stopped while it still exists; after that the back ends go in the
    // order they were built.
    EXPECT_EQ(journal_since(mark), (std::vector<std::string>{"grabber stop", "grabber destroy", "digitiser destroy",
                                                             "terason destroy", "telemed destroy"}));
    EXPECT_EQ(idle_procs(), 0);
    remove_consumer(consumer);  // no watcher left to call
    // Both calls act on resources the front was watching. A procedure it had left registered would
    // be called here on a destroyed object.
    res->vid_card->write(3);
}

TEST_F(front_test, a_published_frame_reaches_the_rate_counter_before_the_consumers)
{
    build_front();
    vid_stat_t record;
    record.time = 123456789;
    // The record is published by address from inside the poll, so it has to outlive the idle
    // passes; the consumer below checks that it receives this very object and not a copy.
    fakes[0]->on_poll = [&] { publish_video_frame(record); };
    std::vector<std::string> order;
    counting_proc rate([&] {
        order.push_back("rate");
        // The rate event carries just the time of the frame, whereas the capture event carries the
        // record.
        EXPECT_EQ(res->video_rate_count_event->read(), 123456789u);
    });
    counting_proc consumer([&] {
        order.push_back("frame");
        EXPECT_EQ(res->video_capture_event->read(), &record);
    });
    res->video_rate_count_event->add_proc(&rate);
    add_consumer(consumer);
    // Two passes show that the order holds for each frame and not only for the first.
    idle_passes(2);
    EXPECT_EQ(order, (std::vector<std::string>{"rate", "frame", "rate", "frame"}));
    remove_consumer(consumer);
    res->video_rate_count_event->remove_proc(&rate);
}

TEST(frame_delivery_times, due_limit_never_wraps_and_the_rate_cap_needs_a_positive_rate)
{
    // The delay is in milliseconds and the times are in units of 100 ns: 50 * 10,000 = 500,000 is
    // taken off. From 400,000 the unsigned difference would wrap to a huge value, so the limit
    // stops at 0.
    EXPECT_EQ(due_limit(1'000'000, 50), 500'000u);
    EXPECT_EQ(due_limit(400'000, 50), 0u);
    EXPECT_EQ(due_limit(0, 50), 0u);
    EXPECT_EQ(due_limit(1'000, -5), 1'000u) << "a negative delay counts as none";
    EXPECT_EQ(frame_rate_interval(25), 400'000u);
    // 10,000,000 / 3 is rounded down. A rate of 0 or less gives 0, meaning no cap, and avoids the
    // division by zero.
    EXPECT_EQ(frame_rate_interval(3), 3'333'333u);
    EXPECT_EQ(frame_rate_interval(0), 0u);
    EXPECT_EQ(frame_rate_interval(-1), 0u);
}

}  // namespace

namespace {

class program_sources_test : public acquisition_test {
protected:
    // The environment belongs to the whole process, so the variable is removed even when an ASSERT
    // ends the test early.
    ~program_sources_test() override { unsetenv("QUORVANE_SIMULATE"); }
};

TEST_F(program_sources_test, the_simulated_grabber_is_listed_only_when_asked_for)
{
    unsetenv("QUORVANE_SIMULATE");
    {
        // The inner scope destroys this front before the second is built, so the two do not share
        // the resources.
        qv_video_capture front(make_image_source_backends());
        EXPECT_TRUE(res->vid_card_list->read()->empty());
        EXPECT_EQ(front.type(), image_source_none);
    }
    // Has to precede make_image_source_backends, as the variable decides which sources the new
    // back ends list.
    setenv("QUORVANE_SIMULATE", "capture", 1);
    qv_video_capture front(make_image_source_backends());
    const std::vector<vid_card_list_t>& list = *res->vid_card_list->read();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "Quorvane simulated capture");
    EXPECT_EQ(list[0].type, image_source_direct_show);
    EXPECT_EQ(front.type(), image_source_direct_show);
}

}  // namespace
