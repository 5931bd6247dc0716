#pragma once
// Everything a data-set export changes in memory, taken before it starts and put back when
// its write fails, so the failed export leaves the data set as it was.
#include <cstdint>
#include <optional>
#include <vector>

#include <wx/filename.h>
#include <wx/string.h>

#include "files/dicom_services.h"
#include "reslice/multi_sweeps.h"
#include "resources/image_handle.h"
#include "resources/pose_handle.h"
#include "segmentation/contour_object.h"

class base_res_t;
class surface_interp;

class export_rollback {
public:
    // Remembers the frames, the first `object_count` objects, their surfaces, the sweeps, the
    // DICOM frame list and tables, and the resources the export writes.
    static export_rollback take(int object_count);

    // Puts everything back and commits without marking anything unsaved; when nothing of the
    // data set was unsaved before, nothing is afterwards.
    void restore() const;

    // The surfaces that the export detached; destroyed only once the export has succeeded.
    const std::vector<surface_interp*>& surfaces() const { return surfaces_; }

private:
    std::vector<image_handle> images_;
    std::vector<pose_handle> positions_;
    std::vector<std::uint64_t> timestamps_;
    std::vector<contour_object> objects_;
    std::vector<surface_interp*> surfaces_;
    multi_sweeps sweeps_;
    std::vector<std::int32_t> dicom_frames_;
    std::optional<dicom_frame_tables> dicom_tables_;
    double xscale_ = 0.0;
    double yscale_ = 0.0;
    wxFileName data_file_;
    wxString image_file_;
    long frames_in_volume_ = 1;
    long paired_scan_ = 0;
    long current_frame_ = 0;
    long frames_ = 0;
    bool data_set_was_unsaved_ = false;
};
