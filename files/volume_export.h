#pragma once
// File > Export volumes without its dialogs: two neighbouring volumes of a multiple-volume
// recording, or in a paired scan (RES_FLAP_PAIREDSCAN = P >= 2, groups of P frames) the frame
// of each whole group with the best SNRe together with the frame before it, exported as a new
// data set through the frame export.
#include <functional>
#include <optional>

#include <wx/string.h>

#include "files/frame_selection.h"
#include "files/strain_pair_rating.h"

// A paired scan has groups of at least two frames.
bool is_paired_scan(long paired_group);

// Why the data set cannot be exported in its mode, or an empty text: frames per volume below 1
// or fewer than two whole volumes; for a paired scan, frames without RF samples, no whole group
// or no strain estimator.
wxString volume_export_refusal(long frames, long frames_per_volume, long paired_group, bool rf_frames);

// --- Two volumes ----------------------------------------------------------------------------
long whole_volumes(long frames, long frames_per_volume);
// "Volumes %li to %li:" of volumes n - 1 and n.
wxString volumes_label(long n);
// The middle frame of volume n.
long middle_of_volume(long frames_per_volume, long n);
// Volumes n - 1 and n of `frames` frames.
frame_selection two_volume_selection(long frames, long frames_per_volume, long n);

// --- Paired scans ---------------------------------------------------------------------------
// Rows of the strain picture: the buffer height, less the sag of a curved probe's arc.
int elastogram_depth(long buffer_height, const rf_probe_geometry& probe, long rf_vectors, double rf_scale);
// RF samples per picture row, in single precision.
float elastogram_rows_scale(double sample_rate, double rf_scale);
// In each whole group of `paired_group` frames, the frame after the first with the highest
// `snre` (the earliest on a tie) and the frame before it. `snre` is asked for every frame not
// first in its group, in order, also in a trailing part group; none from it ends the pass.
std::optional<frame_selection> best_pair_selection(long frames, long paired_group,
                                                   const std::function<std::optional<float>(long frame)>& snre);
// The best pairs of the buffered frames rated by `rating`, RES_STRAIN_PERSISTENCE 1 meanwhile;
// `progress` hears each frame (1 .. F). None, after a logged message, when the settings or a
// frame's RF samples cannot be rated.
std::optional<frame_selection> rate_paired_frames(strain_pair_rating& rating,
                                                  const std::function<void(long done)>& progress);

// Exports the selection to the chosen path as the frame export does; a paired scan's data
// become pairs (RES_FLAP_PAIREDSCAN 2). False after a logged failure, the data set as it was.
bool export_volumes_as_data_set(const frame_selection& selection, const wxString& chosen_path, bool paired);
