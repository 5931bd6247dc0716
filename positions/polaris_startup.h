#pragma once
// Start-up of the Polaris: reset, command set, speed check, tool definitions, port handles,
// tool initialisation, volume, tracking and the speed change; and the messages of its
// failed commands.
#include "positions/polaris_tracker.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The line the start-up talks over.
struct polaris_link {
    // Purges the port, sends the command, returns one reply with its CRC and CR (empty when
    // none came within `timeout` ticks).
    std::function<std::string(const std::string& command, std::uint64_t timeout)> exchange;
    // Reads one reply without sending.
    std::function<std::string(std::uint64_t timeout)> read_reply;
    // Reads the next reply, keeping what has come in since the last one.
    std::function<std::string(std::uint64_t timeout)> next_reply;
    // Resets the unit (a break, or a NUL at 300 baud when that brings no answer), leaves the
    // line at 9600 baud and ends any stray byte with a carriage return.
    std::function<void()> reset;
    std::function<void(int baud)> set_speed;
    // Waits this many ticks.
    std::function<void(std::uint64_t ticks)> pause;
    // The tool definition file for a port letter; nothing when there is none.
    std::function<std::optional<std::vector<unsigned char>>(char letter)> tool_file;
    std::function<void(const wxString& message)> warning_box;
    std::function<void(const wxString& text, int colour)> status_line;
};

struct polaris_startup {
    // The unit answered the initialisation.
    bool answered = false;
    // The started tracker; null when start-up failed.
    std::unique_ptr<polaris_tracker> tracker;
};

polaris_startup probe_for_polaris(const polaris_link& link, int kind, int speed, int probe_tool, int pointer_tool);

// Logs the failure of a command: "Comm error: " for a reply that is no error report, else
// "Polaris error: " with the text of its code.
void polaris_error(const std::string& reply, const char* command);

// Tool memory of the unit: definitions longer than this are refused.
inline constexpr std::size_t polaris_tool_memory = 1024;
// The PVWR commands (without their CR) uploading a definition: at least twelve 64-byte
// blocks, the whole file, zero-padded.
std::vector<std::string> polaris_upload_commands(const std::string& target, const std::vector<unsigned char>& file);
