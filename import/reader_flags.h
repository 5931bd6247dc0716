#pragma once
// Flags the DICOM and volume readers set for the views: whether the frames' poses come from
// the images' patient position and orientation, and the slice spacing of a regular volume.
// They keep these values until the readers that set them are built.
inline bool dicom_patient_geometry = false;
inline bool volume_regular_slices = false;
inline double volume_slice_spacing = 0.0;  // cm; valid while volume_regular_slices is set
