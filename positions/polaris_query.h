#pragma once
// Queries of the Polaris outside tracking (the status report and its camera pictures): one
// command, one reply checked before use.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class serial_t;

struct polaris_query_link {
    // Purges the port, sends the command (ended by CR) and reads one CR-ended reply within
    // `timeout` ticks; empty when none came.
    std::function<std::string(const std::string& command, std::uint64_t timeout)> command;
    // Purges the port, sends the command and reads a reply of `length` bytes within
    // `timeout` ticks; shorter when the time ran out.
    std::function<std::string(const std::string& command, unsigned length, std::uint64_t timeout)> record;
};

polaris_query_link polaris_serial_queries(serial_t& port);

inline constexpr std::uint64_t polaris_query_time = 100'000'000;  // 10 s

// The reply's body (without CRC and CR) when it is usable; an error reply, or one without a
// valid CRC, is reported under `name` and gives nothing.
std::optional<std::string> polaris_query(const polaris_query_link& link, const std::string& command, const char* name,
                                         std::uint64_t timeout = polaris_query_time);

// The whole number of a parameter reply "<key>=<digits>"; nothing unless it is exactly that.
std::optional<long> polaris_parameter(const std::string& body, const std::string& key);
