#pragma once
// What a data-file read changes in place besides resource values: the frame buffer and the
// containers the parse callbacks fill. Taken before a read, put back when the read fails,
// so a failed read leaves the data set exactly as it was (fiducials included).
#include <cstddef>
#include <cstdint>
#include <vector>

#include <wx/string.h>

#include "reslice/multi_sweeps.h"
#include "segmentation/contour_object.h"
#include "segmentation/curve_set.h"
#include "segmentation/landmarks.h"

class data_set_snapshot {
public:
    static data_set_snapshot take();
    // Drops what the read added to the frame buffer and gives every container back its
    // earlier content; the Landmarks page re-lists.
    void restore() const;

private:
    std::size_t images = 0;
    std::size_t positions = 0;
    std::size_t timestamps = 0;
    std::vector<wxString> comments;
    std::vector<std::int32_t> dicom_frames;
    std::vector<contour_object> objects;
    curve_set curves;
    landmarks landmark_list;
    multi_sweeps sweeps;
};
