#include "resource_test_support.h"

#include <memory>

namespace {

using calls_t = std::vector<std::string>;
using strings = std::vector<std::string>;

// Registers a recording procedure on each given resource, in the given order.
std::unique_ptr<recording_proc> proc_on(calls_t& calls, const std::string& label,
                                        std::initializer_list<base_res_t*> resources)
{
    auto proc = std::make_unique<recording_proc>(calls, label);
    for (base_res_t* r : resources)
        r->add_proc(proc.get());
    return proc;
}

// A resource kind that only records the order of its commits.
class commit_probe_t final : public base_res_t {
public:
    commit_probe_t(const char16_t* name, calls_t& commits) : base_res_t(name, 0, 12), commits_(commits) {}
    bool commit_pending_write() override
    {
        commits_.push_back(name_text().ToStdString());
        return true;
    }
    bool parse_value_no_changeprocs(const wxString&) override { return false; }
    void write_out_value(wxTextOutputStream&) override {}
    void cancel_pending_write() override {}
    void restore_saved_value() override {}
    void save_current_value() override {}

private:
    calls_t& commits_;
};

class CommitPass : public resource_test {
protected:
    long_res_t* const a = new long_res_t(0, u"RES_A", 0, 12);
    long_res_t* const b = new long_res_t(0, u"RES_B", 0, 12);
    long_res_t* const c = new long_res_t(0, u"RES_C", 0, 12);
    calls_t calls;
};

}  // namespace

TEST_F(CommitPass, WriteCommitsAndRunsTheProcedure)
{
    auto p = proc_on(calls, "P", {a});
    p->set_action([&] {
        EXPECT_EQ(a->read(), 7);
        EXPECT_EQ(a->previous_value(), 0);
        EXPECT_TRUE(a->has_changed());
        EXPECT_TRUE(a->was_written());
    });
    a->write(7);
    EXPECT_EQ(calls, strings{"P"});
    EXPECT_FALSE(a->has_changed());
    EXPECT_FALSE(a->was_written());
    EXPECT_FALSE(a->is_queued());
}

TEST_F(CommitPass, UnchangedWriteOnlySetsTheWrittenMark)
{
    auto p = proc_on(calls, "P", {a});
    a->write(0);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(a->was_written());  // stays until the resource takes part in a pass
    a->write(1);
    EXPECT_FALSE(a->was_written());
}

TEST_F(CommitPass, WriteAndWriteBackCommitsOnceWithoutChange)
{
    auto p = proc_on(calls, "P", {a});
    p->set_action([&] { EXPECT_FALSE(a->has_changed()); });
    a->write_no_changeprocs(5);
    a->write_no_changeprocs(0);
    base_res_t::make_pending_writes_happen();
    EXPECT_EQ(calls, strings{"P"});
    EXPECT_EQ(a->read(), 0);
}

TEST_F(CommitPass, ProcedureOnSeveralWrittenResourcesRunsOnceWhereFirstQueued)
{
    auto x = proc_on(calls, "X", {a});
    auto p = proc_on(calls, "P", {b, c, a});  // newest first on a: P before X
    auto y = proc_on(calls, "Y", {c});
    a->write_no_changeprocs(1);
    b->write_no_changeprocs(1);
    c->write_no_changeprocs(1);
    base_res_t::make_pending_writes_happen();
    EXPECT_EQ(calls, (strings{"P", "X", "Y"}));
}

TEST_F(CommitPass, ResourcesCommitMostRecentlyQueuedFirst)
{
    calls_t commits;
    auto* first = new commit_probe_t(u"FIRST", commits);
    auto* second = new commit_probe_t(u"SECOND", commits);
    first->queue_change();
    second->queue_change();
    base_res_t::make_pending_writes_happen();
    EXPECT_EQ(commits, (strings{"SECOND", "FIRST"}));
}

TEST_F(CommitPass, WriteInsideProcedureCommitsAtOnceAndRequeuesProceduresThatRan)
{
    // Queue order B, A, C; A writes c, watched by B (already ran) and C (waiting).
    auto cp = proc_on(calls, "C", {a, c});
    auto ap = proc_on(calls, "A", {a});
    auto bp = proc_on(calls, "B", {a, c});
    ap->set_action([&] {
        c->write(9);
        EXPECT_EQ(c->read(), 9);
    });
    a->write(1);
    EXPECT_EQ(calls, (strings{"B", "A", "C", "B"}));
}

TEST_F(CommitPass, ProcedureWritingItsOwnTriggerDoesNotRunAgain)
{
    auto p = proc_on(calls, "P", {a});
    p->set_action([&] { a->write(a->read() + 1); });
    a->write(1);
    EXPECT_EQ(calls, strings{"P"});
    EXPECT_EQ(a->read(), 2);
}

// B re-queues A, which already ran, then writes its own trigger: C and D, still waiting,
// must run once each and A once more at the end.
TEST_F(CommitPass, RequeueingAProcedureThatRanKeepsTheWaitingOnes)
{
    auto* d = new long_res_t(0, u"RES_D", 0, 12);
    auto dp = proc_on(calls, "D", {d});
    auto cp = proc_on(calls, "C", {c});
    auto bp = proc_on(calls, "B", {b});
    auto ap = proc_on(calls, "A", {a});
    bp->set_action([&] {
        a->write(a->read() + 1);
        b->write(b->read() + 1);
    });
    a->write_no_changeprocs(1);
    b->write_no_changeprocs(1);
    c->write_no_changeprocs(1);
    d->write_no_changeprocs(1);
    base_res_t::make_pending_writes_happen();
    EXPECT_EQ(calls, (strings{"A", "B", "C", "D", "A"}));
}

TEST_F(CommitPass, FlagRaisedThreeTimesRunsItsProceduresOnce)
{
    auto* event = new flag_res_t(u"RES_EVENT", 0, 12);
    auto p = proc_on(calls, "P", {event});
    event->write_no_changeprocs();
    event->write_no_changeprocs();
    event->write_no_changeprocs();
    base_res_t::make_pending_writes_happen();
    EXPECT_EQ(event->read(), 3u);
    EXPECT_EQ(calls, strings{"P"});
}

TEST_F(CommitPass, ProcedureAddedAfterQueueingWaitsForTheNextQueueing)
{
    auto late = std::make_unique<recording_proc>(calls, "LATE");
    auto p = proc_on(calls, "P", {a});
    p->set_action([&] { b->add_proc(late.get()); });
    a->write_no_changeprocs(1);
    b->write_no_changeprocs(1);
    base_res_t::make_pending_writes_happen();
    EXPECT_EQ(calls, strings{"P"});
    b->write(2);
    EXPECT_EQ(calls, (strings{"P", "LATE"}));
}

TEST_F(CommitPass, WriteNoChangeprocsInsideProcedureWaitsForAnExplicitCommit)
{
    auto q = proc_on(calls, "Q", {b});
    auto p = proc_on(calls, "P", {a});
    p->set_action([&] {
        b->write_no_changeprocs(4);
        EXPECT_EQ(b->read(), 0);
        base_res_t::make_pending_writes_happen();
        EXPECT_EQ(b->read(), 4);
    });
    a->write(1);
    EXPECT_EQ(calls, (strings{"P", "Q"}));
}

TEST_F(CommitPass, SuspendedWritesWaitForTheFirstPassAfterLifting)
{
    auto p = proc_on(calls, "P", {a, b});
    base_res_t::suspend_writes(true);
    a->write(1);
    b->write(2);
    EXPECT_EQ(a->read(), 0);
    EXPECT_EQ(b->read(), 0);
    EXPECT_TRUE(calls.empty());
    base_res_t::suspend_writes(false);
    EXPECT_TRUE(calls.empty());  // lifting runs nothing by itself
    base_res_t::make_pending_writes_happen();
    EXPECT_EQ(a->read(), 1);
    EXPECT_EQ(b->read(), 2);
    EXPECT_EQ(calls, strings{"P"});
}

TEST_F(CommitPass, DiscardDropsPendingValuesButKeepsRaisedFlags)
{
    auto* event = new flag_res_t(u"RES_EVENT", 0, 12);
    auto p = proc_on(calls, "P", {a, event});
    a->write_no_changeprocs(3);
    event->write_no_changeprocs();
    base_res_t::discard_pending_writes();
    EXPECT_EQ(a->pending_value(), 0);
    EXPECT_FALSE(a->was_written());
    EXPECT_FALSE(a->is_queued());
    EXPECT_EQ(event->read(), 1u);
    base_res_t::make_pending_writes_happen();
    EXPECT_TRUE(calls.empty());
    a->write(3);  // the resource queues normally afterwards
    EXPECT_EQ(calls, strings{"P"});
}

// The owner of a queued procedure may remove and delete it before the pass runs it.
TEST_F(CommitPass, ProcedureRemovedWhileQueuedDoesNotRun)
{
    auto* doomed = new recording_proc(calls, "DOOMED");
    a->add_proc(doomed);
    auto first = proc_on(calls, "FIRST", {a});
    first->set_action([&] {
        a->remove_proc(doomed);
        delete doomed;
    });
    a->write(1);
    EXPECT_EQ(calls, strings{"FIRST"});

    // Removed between a batched write and its pass.
    auto* later = new recording_proc(calls, "LATER");
    b->add_proc(later);
    b->write_no_changeprocs(1);
    b->remove_proc(later);
    delete later;
    base_res_t::make_pending_writes_happen();
    EXPECT_EQ(calls, strings{"FIRST"});
}

TEST_F(CommitPass, UncommittedWriteIsReportedAndCarriedIntoTheNextPass)
{
    auto q = proc_on(calls, "Q", {b});
    auto p = proc_on(calls, "P", {a});
    p->set_action([&] { b->write_no_changeprocs(4); });
    {
        log_capture log;
        a->write(1);
        const wxString expected[] = {
            "*********************************************************************************",
            "* PROBLEM IN RESOURCE MANAGER - YOU HAVE A write_no_changeprocs CALLED POSSIBLY  ",
            "* INDIRECTLY FROM WITHIN A CHANGEPROC WITH NO APPROPRIATE CALL TO write          ",
            "* OR make_pending_writes_happen.  THE RESOURCE IS RES_B                 ",
            "*********************************************************************************",
        };
        ASSERT_EQ(log.records().size(), 5u);
        for (std::size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(log.records()[i].level, wxLOG_Debug);
            EXPECT_EQ(log.records()[i].text, expected[i]);
        }
    }
    EXPECT_EQ(calls, (strings{"P", "Q"}));  // Q was queued with the write and ran, seeing 0
    EXPECT_EQ(b->read(), 0);

    base_res_t::make_pending_writes_happen();
    EXPECT_EQ(b->read(), 4);
    EXPECT_EQ(calls, (strings{"P", "Q", "Q"}));
    b->write(5);  // not stuck: later writes commit as usual
    EXPECT_EQ(b->read(), 5);
    EXPECT_EQ(calls, (strings{"P", "Q", "Q", "Q"}));
}

// The running procedure removes itself (its entry goes to the released list) and discards:
// the loop must still step safely from it, the value it left pending is dropped, and the
// procedures of resources committed earlier in the pass still run.
TEST_F(CommitPass, DiscardInsideAPassCancelsOnlyTheUncommittedValues)
{
    auto* d = new long_res_t(0, u"RES_D", 0, 12);
    auto* self_removing = new recording_proc(calls, "S");
    auto w = proc_on(calls, "W", {b});
    auto late = proc_on(calls, "LATE", {c});
    self_removing->set_action([&] {
        a->remove_proc(self_removing);
        d->write_no_changeprocs(7);
        base_res_t::discard_pending_writes();
        EXPECT_EQ(d->pending_value(), 0);
        EXPECT_TRUE(b->has_changed());
        c->write(1);  // queued anew after the discard: runs in this pass
    });
    a->add_proc(self_removing);
    a->write_no_changeprocs(1);
    b->write_no_changeprocs(1);
    {
        log_capture log;
        base_res_t::make_pending_writes_happen();
        EXPECT_TRUE(log.records().empty());  // the cancelled value is not left stuck
    }
    delete self_removing;
    EXPECT_EQ(calls, (strings{"S", "W", "LATE"}));
    EXPECT_EQ(b->read(), 1);  // committed before the procedures ran
    EXPECT_EQ(c->read(), 1);
    EXPECT_EQ(d->read(), 0);
    EXPECT_FALSE(d->is_queued());
    EXPECT_FALSE(b->has_changed());
    b->write(2);
    EXPECT_EQ(calls, (strings{"S", "W", "LATE", "W"}));
}

// A commit that reports no change must not hide an earlier change of the same pass.
TEST_F(CommitPass, ChangedInPassStaysSetWhenALaterCommitFindsNoChange)
{
    auto q = proc_on(calls, "Q", {a, b});
    auto p = proc_on(calls, "P", {a});  // newest on a: runs before Q
    p->set_action([&] {
        a->write_no_changeprocs(5);
        a->write_no_changeprocs(1);  // back to the committed value: the commit finds no change
        base_res_t::make_pending_writes_happen();
    });
    q->set_action([&] {
        EXPECT_TRUE(a->has_changed());
        EXPECT_FALSE(b->has_changed());
    });
    a->write(1);
    EXPECT_EQ(calls, (strings{"P", "Q"}));
}

// --- Removing procedures during a pass --------------------------------------------------

// P watches a and b, both written in one batch; R, queued before P, takes P off a only.
TEST_F(CommitPass, ProcedureRemovedFromOneResourceStillRunsForAnother)
{
    auto p = proc_on(calls, "P", {a, b});
    auto r = proc_on(calls, "R", {a});
    r->set_action([&] { a->remove_proc(p.get()); });
    a->write_no_changeprocs(1);
    b->write_no_changeprocs(1);
    base_res_t::make_pending_writes_happen();
    EXPECT_EQ(calls, (strings{"R", "P"}));
}

TEST_F(CommitPass, ProcedureRemovedAndAddedAgainKeepsItsRun)
{
    auto p = proc_on(calls, "P", {a});
    auto r = proc_on(calls, "R", {a});
    r->set_action([&] {
        a->remove_proc(p.get());
        a->add_proc(p.get());
    });
    a->write(1);
    EXPECT_EQ(calls, (strings{"R", "P"}));
    a->write(2);  // registered once, in front of R now
    EXPECT_EQ(calls, (strings{"R", "P", "P", "R"}));
}

TEST_F(CommitPass, RunningProcedureRemovedFromItsTriggerIsNotQueuedAgainByItsWrites)
{
    auto p = proc_on(calls, "P", {a, b});
    p->set_action([&] {
        a->remove_proc(p.get());
        b->write(b->read() + 1);
    });
    a->write(1);
    EXPECT_EQ(calls, strings{"P"});
    EXPECT_EQ(b->read(), 1);
}

// --- Procedures and watchers -----------------------------------------------------------

class Watchers : public CommitPass {};

TEST_F(Watchers, AreCalledOnAddAndRemoveButNotForDuplicatesOrStrangers)
{
    std::vector<std::int32_t> counts;
    recording_proc watcher(calls, "W");
    watcher.set_action([&] { counts.push_back(a->read_worrylist_length(nullptr)); });
    EXPECT_EQ(a->read_worrylist_length(&watcher), 0);
    EXPECT_TRUE(calls.empty());  // registering a watcher does not call it

    recording_proc p(calls, "P");
    recording_proc stranger(calls, "X");
    a->add_proc(&p);
    a->add_proc(&p);
    a->add_proc(nullptr);
    a->remove_proc(&stranger);
    a->remove_proc(&p);
    EXPECT_EQ(counts, (std::vector<std::int32_t>{1, 0}));
    EXPECT_EQ(a->read_worrylist_length(&watcher), 0);  // already registered: no second entry
    a->add_proc(&p);
    EXPECT_EQ(counts.size(), 3u);
    a->remove_worrylist_watcher(&watcher);
    a->remove_proc(&p);
    EXPECT_EQ(counts.size(), 3u);
}

TEST_F(Watchers, OwnRegistrationsDoNotNotifyAgainAndNewWatchersJoinTheRunningNotification)
{
    recording_proc p(calls, "P");
    recording_proc extra(calls, "EXTRA");
    recording_proc late(calls, "LATE");
    recording_proc first(calls, "FIRST");
    first.set_action([&] {
        a->add_proc(&extra);              // same resource: no nested notification
        a->read_worrylist_length(&late);  // appended: called at the end of this one
    });
    a->read_worrylist_length(&first);
    a->add_proc(&p);
    EXPECT_EQ(calls, (strings{"FIRST", "LATE"}));
    EXPECT_EQ(a->read_worrylist_length(nullptr), 2);
}

TEST_F(Watchers, SelfRemovalDoesNotStopTheWatchersAfterIt)
{
    recording_proc p(calls, "P");
    recording_proc second(calls, "SECOND");
    recording_proc first(calls, "FIRST");
    first.set_action([&] { a->remove_worrylist_watcher(&first); });
    recording_proc removed_early(calls, "NEVER");
    second.set_action([&] {});
    recording_proc remover(calls, "REMOVER");
    remover.set_action([&] { a->remove_worrylist_watcher(&removed_early); });

    a->read_worrylist_length(&first);
    a->read_worrylist_length(&remover);
    a->read_worrylist_length(&removed_early);
    a->read_worrylist_length(&second);
    a->add_proc(&p);
    EXPECT_EQ(calls, (strings{"FIRST", "REMOVER", "SECOND"}));
    calls.clear();
    a->remove_proc(&p);
    EXPECT_EQ(calls, (strings{"REMOVER", "SECOND"}));
}

TEST_F(Watchers, ProducerStartsWithItsFirstConsumerAndStopsWithTheLast)
{
    bool running = false;
    recording_proc producer(calls, "W");
    producer.set_action([&] { running = a->read_worrylist_length(nullptr) > 0; });
    a->read_worrylist_length(&producer);
    recording_proc view1(calls, "V1");
    recording_proc view2(calls, "V2");
    a->add_proc(&view1);
    EXPECT_TRUE(running);
    a->add_proc(&view2);
    a->remove_proc(&view1);
    EXPECT_TRUE(running);
    a->remove_proc(&view2);
    EXPECT_FALSE(running);
}

TEST_F(Watchers, ProceduresCanBeRemovedFromInsideAPass)
{
    recording_proc q(calls, "Q");
    auto p = proc_on(calls, "P", {a});
    p->set_action([&] { a->remove_proc(p.get()); });
    a->add_proc(&q);
    a->write(1);
    EXPECT_EQ(calls, (strings{"Q", "P"}));
    EXPECT_EQ(a->read_worrylist_length(nullptr), 1);
    a->write(2);
    EXPECT_EQ(calls, (strings{"Q", "P", "Q"}));
}
