// A digitiser board that exists only in software. Its memory holds a continuous train
// of transmit firings: channel B carries one pulse per firing (configurable period, width,
// amplitude and jitter), channel A a synthetic echo inside each firing's receive window.
// A board wired for single-channel timing carries the pulses on channel A instead (and the
// echo on B), so a single-channel timing capture sees the transmit-fire train.
// The frame sync comes at the first firing of a frame, so the trigger is firing 0. Only the
// armed capture window, as far as the memory holds it, can be read back.
#pragma once

#include "platform/rf_digitiser_driver.h"

#include <cstdint>
#include <string>
#include <vector>

struct simulated_rf_digitiser_config {
    rf_digitiser_info info{1610, 4'000'000, 64, 32};
    std::string description = "Simulated CompuScope 1610";

    int firing_offset = 200;        // samples from the trigger to firing 0
    int firing_period = 1000;       // samples from one firing to the next
    int pulse_width = 600;          // samples of each transmit-fire pulse (the receive window)
    int jitter = 0;                 // each firing starts up to this many samples early or late
    std::int16_t pulse_amplitude = 4000;  // sample units (1.5 V is 2458 on this board)
    bool positive_pulses = true;
    int transmit_fire_channel = 2;  // 1 (A) or 2 (B): the channel that carries the pulses
    std::uint32_t seed = 1;         // of the jitter; every capture draws new offsets

    std::int64_t trigger_address = 123'457;  // of each channel, in board memory
    int transfer_lead = 3;          // where in the buffer a transfer's first sample lands

    // Injected failures.
    bool config_file_missing = false;
    bool no_board = false;
    bool refuse_capture_mode = false;
    int refuse_input_channel = 0;   // 1 or 2: that channel's input control fails
    bool refuse_trigger_control = false;
    bool refuse_delay_trigger = false;
    bool never_trigger = false;
    int busy_polls = 0;             // busy() reports a running capture this many times
};

class simulated_rf_digitiser final : public rf_digitiser_driver {
public:
    explicit simulated_rf_digitiser(simulated_rf_digitiser_config config = {});

    // The synthetic echo of firing f, `depth` samples into its receive window.
    static std::int16_t echo(std::int64_t firing, std::int64_t depth);

    const simulated_rf_digitiser_config& config() const { return settings; }
    simulated_rf_digitiser_config& config() { return settings; }
    // Start of firing f of the current capture, in samples from the trigger.
    std::int64_t firing_start(std::int64_t firing) const;
    // Channel `channel` at `k` samples from the trigger, in the current capture.
    std::int16_t sample(int channel, std::int64_t k) const;
    // Whether the sample `k` from the trigger was captured: it lies in the armed window
    // (the pretrigger before the trigger, the post-trigger depth after it) and within the
    // per-channel memory's latest samples. A transfer reads 0 for every other sample.
    bool captured(std::int64_t k) const;
    // One line per driver call of interest ("capture_mode 2 100", "trigger_control 1 3072 4096", ...).
    const std::vector<std::string>& calls() const { return log; }
    int captures_started() const { return captures; }
    std::int64_t last_pretrigger() const { return pretrigger; }
    std::int64_t last_post_trigger_depth() const { return post_trigger_depth; }
    int channel_mode() const { return channels; }

    bool read_config_file() override;
    void set_default_records() override;
    void driver_remove() override;
    bool driver_initialize() override;
    rf_digitiser_info driver_info() override;
    void select_board(int board) override;
    std::string board_description() override;
    std::uint16_t error_code() override;
    bool capture_mode(int channel_mode, int rate_mhz) override;
    bool external_clock_capture_mode(int channel_mode, double sample_rate_hz) override;
    bool input_control(int channel, int input_code) override;
    bool trigger_control(int slope, int level, std::int64_t post_trigger_depth) override;
    int delay_trigger(std::int64_t pretrigger) override;
    void multiple_record(bool on) override;
    void abort() override;
    void start_capture() override;
    bool triggered() override;
    bool busy() override;
    std::int64_t trigger_address(int channel, int channel_mode, double sample_period_ns) override;
    void need_ram(bool on) override;
    std::int64_t transfer(std::int64_t address, int channel, std::int16_t* buffer, std::int64_t count) override;

private:
    std::int64_t jitter_of(std::int64_t firing) const;
    std::int64_t per_channel_depth() const;

    simulated_rf_digitiser_config settings;
    std::vector<std::string> log;
    int captures = 0;
    int channels = 1;
    bool armed = false;
    int busy_left = 0;
    std::int64_t pretrigger = 0;
    std::int64_t post_trigger_depth = 0;
    std::uint16_t last_error = 0;
};
