#pragma once
// The exchanges of a tracker's probe. A loaded host may hand a reply over long after the
// device sent it (0.3 s has been seen): a probe waits for a reply up to a second, reads it
// until the line falls quiet, and asks once more before it gives up on a device that sent
// something, or when the host was seen to hold it back.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class serial_t;

// How long a probe waits for the first bytes of a reply.
inline constexpr std::uint64_t probe_reply_wait = 10'000'000;  // 1 s

// Sends `command` on a freshly purged port and reads its reply: at least `least` bytes (up
// to probe_reply_wait), then what follows until the line has been quiet for a while. Empty
// when nothing came.
std::string probe_exchange(serial_t& port, std::string_view command, unsigned least = 1);
// Whether a probe's request, asked at `asked` and given `wait` for its reply, is worth asking
// once more: its reply came spoilt, or the host woke the wait late and may hand a reply over
// later still. A wait the host kept with nothing in it tells that no device of the family is
// there: asking again would only keep a user with no tracker on the port waiting.
bool worth_asking_again(const std::string& reply, std::uint64_t asked, std::uint64_t wait);
// probe_exchange, asked once more when the reply does not satisfy `fits` and is worth asking
// again; the last reply.
std::string probe_exchange_twice(serial_t& port, std::string_view command, unsigned least,
                                 const std::function<bool(const std::string&)>& fits);
// Sends a command the device does not answer, on a freshly purged port, and gives the device
// 0.1 s to take it; what comes meanwhile is dropped.
void probe_command(serial_t& port, std::string_view command);
// Drops input until the line has been quiet for a while (at most probe_reply_wait), so that
// polling starts on a clean line; the port's record shape is kept. The bytes dropped.
std::size_t drain_until_quiet(serial_t& port);
