// The RF digitiser board's driver, as the RF digitiser source uses it: board set-up,
// trigger and capture control, and transfers out of the board memory. Channel 1 is A
// (RF echoes), channel 2 is B (transmit fire). All calls come from the GUI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

// The four values of the board information the program reads.
struct rf_digitiser_info {
    std::uint16_t board_type = 0;        // 2050 changes voltage scaling and input codes
    std::uint32_t memory_depth = 0;      // samples; a dual-channel capture has half per channel
    std::uint16_t depth_granularity = 1; // depths are kept at multiples of it
    std::uint16_t extra_samples = 0;     // a transfer may need this many more in its buffer
};

class rf_digitiser_driver {
public:
    virtual ~rf_digitiser_driver() = default;

    // Board initialisation: false from read_config_file when the configuration file is
    // missing; then set_default_records fills the configuration with default records.
    virtual bool read_config_file() = 0;
    virtual void set_default_records() = 0;
    virtual void driver_remove() = 0;
    // True when a board was found.
    virtual bool driver_initialize() = 0;
    virtual rf_digitiser_info driver_info() = 0;
    virtual void select_board(int board) = 0;
    virtual std::string board_description() = 0;
    virtual std::uint16_t error_code() = 0;

    // Capture set-up; each returns true on success.
    virtual bool capture_mode(int channel_mode, int rate_mhz) = 0;
    virtual bool external_clock_capture_mode(int channel_mode, double sample_rate_hz) = 0;
    virtual bool input_control(int channel, int input_code) = 0;
    // slope 1 rising, 2 falling; level in trigger units; depth: samples after the trigger.
    virtual bool trigger_control(int slope, int level, std::int64_t post_trigger_depth) = 0;
    // Samples kept before the trigger; 0 on success, as the driver reports it.
    virtual int delay_trigger(std::int64_t pretrigger) = 0;
    virtual void multiple_record(bool on) = 0;

    // Capture control.
    virtual void abort() = 0;
    virtual void start_capture() = 0;
    virtual bool triggered() = 0;
    virtual bool busy() = 0;

    // The board-memory address of the trigger point of `channel` for a capture with
    // `channel_mode` channels at the given sample period.
    virtual std::int64_t trigger_address(int channel, int channel_mode, double sample_period_ns) = 0;
    virtual void need_ram(bool on) = 0;
    // Copies `count` samples of `channel` from `address` on into `buffer`, which holds at
    // least count plus the extra samples; returns twice the index in `buffer` of the first.
    virtual std::int64_t transfer(std::int64_t address, int channel, std::int16_t* buffer, std::int64_t count) = 0;
};

// The driver of this machine's board: the simulated board when QUORVANE_SIMULATE names
// "digitiser", else none (Linux has no driver for the board).
std::unique_ptr<rf_digitiser_driver> load_rf_digitiser_driver();
