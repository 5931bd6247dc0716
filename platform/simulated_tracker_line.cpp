/*
 * Plays a tracker on the device end of a pseudo-terminal. A worker thread repeats three steps: it
 * reads what the program wrote, asks the engine for unprompted data, and writes out the answers
 * whose time has come. Input reaches the engine byte by byte, stamped with its arrival time at the
 * line's speed, and the answers join one queue, `waiting`. A mutex guards the engine, the queue
 * and the records, because callers on other threads use them while the worker runs.
 */
#include "platform/simulated_tracker_line.h"

#include "platform/prompt_scheduling.h"
#include "platform/terminal_line_speed.h"

#include <algorithm>

#include <poll.h>
#include <unistd.h>

simulated_tracker_line::simulated_tracker_line(std::unique_ptr<tracker_simulator> engine,
                                               std::function<std::uint64_t()> clock_source)
    : tracker(std::move(engine)), clock(std::move(clock_source))
{
    // Without a terminal no worker starts, and close() then has no thread to join.
    if (!open_pseudo_terminal(terminal))
        return;
    running = true;
    worker = std::thread([this] { run(); });
}

simulated_tracker_line::~simulated_tracker_line()
{
    close();
}

void simulated_tracker_line::close()
{
    running = false;
    // The join comes before the lock is taken: the worker locks the same mutex in its loop, so
    // waiting for it with the mutex held could never end. Once it has ended, nothing in the loop
    // uses the descriptor that is closed below.
    if (worker.joinable())
        worker.join();
    std::lock_guard<std::mutex> guard(lock);
    close_pseudo_terminal(terminal);
}

void simulated_tracker_line::set_fault(tracker_reply_fault fault, int count)
{
    std::lock_guard<std::mutex> guard(lock);
    tracker->set_fault(fault, count);
}

void simulated_tracker_line::set_split(std::size_t at, std::uint64_t delay)
{
    std::lock_guard<std::mutex> guard(lock);
    tracker->set_split(at, delay);
}

void simulated_tracker_line::set_late_by(std::uint64_t delay)
{
    std::lock_guard<std::mutex> guard(lock);
    tracker->set_late_by(delay);
}

void simulated_tracker_line::burst_of_noise(std::uint64_t ticks)
{
    constexpr std::size_t chunk = 16;
    std::lock_guard<std::mutex> guard(lock);
    const std::uint64_t now = clock();
    const int baud = tracker->line_speed() > 0 ? tracker->line_speed() : 9600;
    const std::size_t bytes = std::max<std::size_t>(1, ticks / simulated_line_ticks(1, baud));
    // A small xorshift generator: the same noise on every run.
    std::uint32_t state = 0x9E3779B9u;
    std::vector<timed_bytes> noise;
    // Each part falls due when its last byte would have crossed the line, so 40 bytes leave in
    // parts ending at bytes 16, 32 and 40.
    for (std::size_t first = 0; first < bytes; first += chunk) {
        const std::size_t last = std::min(bytes, first + chunk);
        timed_bytes part{now + simulated_line_ticks(last, baud), {}};
        for (std::size_t b = first; b < last; ++b) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            part.bytes.push_back(static_cast<std::uint8_t>(state));
        }
        noise.push_back(std::move(part));
    }
    // send_due() stops at the first entry not yet due, so noise put at the back would wait behind
    // late answers.
    waiting.insert(waiting.begin(), noise.begin(), noise.end());
}

void simulated_tracker_line::replace_reply(const std::string& command, const std::string& body)
{
    std::lock_guard<std::mutex> guard(lock);
    tracker->replace_reply(command, body);
}

int simulated_tracker_line::position_replies() const
{
    std::lock_guard<std::mutex> guard(lock);
    return tracker->position_replies();
}

std::vector<std::uint8_t> simulated_tracker_line::received() const
{
    std::lock_guard<std::mutex> guard(lock);
    return everything;
}

bool simulated_tracker_line::wait_until_heard(std::size_t count, int real_ms) const
{
    for (int waited = 0; waited <= real_ms; ++waited) {
        // take() runs under the lock until its whole batch is through the engine, so a count seen
        // here covers bytes whose answers are already queued.
        if (received().size() >= count)
            return true;
        ::poll(nullptr, 0, 1);
    }
    return false;
}

std::vector<simulated_exchange> simulated_tracker_line::exchanges() const
{
    std::lock_guard<std::mutex> guard(lock);
    return exchanges_;
}

bool simulated_tracker_line::answers_due() const
{
    std::lock_guard<std::mutex> guard(lock);
    const std::uint64_t now = clock();
    return std::any_of(waiting.begin(), waiting.end(), [now](const timed_bytes& t) { return t.due <= now; });
}

std::optional<std::uint64_t> simulated_tracker_line::next_answer_due() const
{
    std::lock_guard<std::mutex> guard(lock);
    // Answers leave in order: the first holds back the rest.
    if (waiting.empty())
        return std::nullopt;
    return waiting.front().due;
}

void simulated_tracker_line::run()
{
    // A device keeps its own time whatever the machine does.
    schedule_this_thread_promptly();
    while (running) {
        pollfd input{terminal.device_fd, POLLIN, 0};
        // The wait ends after 1 ms even without input, so that due answers still go out on a quiet
        // line.
        if (::poll(&input, 1, 1) > 0)
            take_input();
        take_unprompted();
        send_due();
    }
}

void simulated_tracker_line::take_input()
{
    std::uint8_t chunk[512];
    const ssize_t n = ::read(terminal.device_fd, chunk, sizeof chunk);
    if (n <= 0)
        return;
    std::lock_guard<std::mutex> guard(lock);
    // The same bytes came by hand at their write time.
    if (!writes_handed)
        take({chunk, chunk + n}, clock());
}

void simulated_tracker_line::program_writes(std::uint64_t time, const std::uint8_t* bytes, std::size_t count)
{
    std::lock_guard<std::mutex> guard(lock);
    writes_handed = true;
    take({bytes, bytes + count}, time);
}

void simulated_tracker_line::take(const std::vector<std::uint8_t>& bytes, std::uint64_t time)
{
    everything.insert(everything.end(), bytes.begin(), bytes.end());
    hear_line_speed();
    // A write made while earlier bytes are still on the line queues behind them: at 10 ticks a
    // byte, 3 bytes written at 100 arrive by 130, and a write at 110 starts at 130.
    const std::uint64_t start = std::max(time, heard_until);
    for (std::size_t sent = 1; sent <= bytes.size(); ++sent) {
        heard_until = start + simulated_line_ticks(sent, tracker->line_speed());
        const std::uint64_t delay = hand_over(tracker->receive({bytes[sent - 1]}, heard_until));
        for (simulated_exchange exchange : tracker->take_exchanges()) {
            exchange.request_sent = start;
            exchange.reply_begins += delay;
            exchanges_.push_back(exchange);
        }
    }
}

void simulated_tracker_line::hear_line_speed()
{
    tracker->set_line_speed(std::max(terminal_line_speed(terminal.device_fd), 0));
}

void simulated_tracker_line::take_unprompted()
{
    std::lock_guard<std::mutex> guard(lock);
    hear_line_speed();
    hand_over(tracker->unprompted(clock()));
}

std::uint64_t simulated_tracker_line::hand_over(std::vector<timed_bytes> answers)
{
    // The host holds a reply back whole.
    const std::uint64_t delay = answers.empty() ? 0 : handover_delay(answers.front().due);
    // One delay moves the whole batch and keeps its gaps: answers due at 100 and 150 with a delay
    // of 30 leave at 130 and 180.
    for (auto& answer : answers) {
        answer.due += delay;
        waiting.push_back(std::move(answer));
    }
    return delay;
}

std::uint64_t simulated_tracker_line::handover_delay(std::uint64_t due) const
{
    const simulated_tracker_config& config = tracker->config();
    if (config.late_stretch_max == 0)
        return config.handover_delay;
    constexpr std::uint64_t stretch = 5'000'000;  // 0.5 s
    // A stretch's delay follows from the seed and the stretch alone, whatever asks when.
    std::uint64_t h = (due / stretch + 1) * 0x9E3779B97F4A7C15ull ^ config.late_stretch_seed;
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
    const bool late = (h & 1) != 0;
    // The low bit chose lateness, so the amount comes from higher bits; the remainder lies between
    // 0 and late_stretch_max inclusive.
    return config.handover_delay + (late ? (h >> 8) % (config.late_stretch_max + 1) : 0);
}

void simulated_tracker_line::send_due()
{
    std::vector<std::uint8_t> due;
    {
        std::lock_guard<std::mutex> guard(lock);
        const std::uint64_t now = clock();
        // Answers leave in the order they were made: a late one holds back those after it.
        auto first_waiting = std::find_if(waiting.begin(), waiting.end(), [now](const timed_bytes& t) { return t.due > now; });
        for (auto it = waiting.begin(); it != first_waiting; ++it)
            due.insert(due.end(), it->bytes.begin(), it->bytes.end());
        waiting.erase(waiting.begin(), first_waiting);
    }
    std::size_t sent = 0;
    // Written without the lock, so a full terminal does not block callers. A short write continues
    // from `sent`; when nothing went out, the loop waits up to 10 ms for room and rechecks
    // `running`, which close() clears.
    while (sent < due.size() && running) {
        const ssize_t n = ::write(terminal.device_fd, due.data() + sent, due.size() - sent);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        pollfd room{terminal.device_fd, POLLOUT, 0};
        ::poll(&room, 1, 10);
    }
}
