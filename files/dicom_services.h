#pragma once
// What the data-set files need of the DICOM and medical-image reader, which lives in a
// higher layer: it installs its services here at start-up. Until it does, data sets that
// refer to DICOM sources are refused with a clear message.
#include <cstdint>
#include <optional>
#include <vector>

#include <wx/string.h>

struct dicom_rescale {
    double slope = 1.0;
    double intercept = 0.0;
};

// The reader's per-frame tables of the loaded data, in frame order.
struct dicom_frame_tables {
    std::vector<float> poses;  // 6 per frame
    std::vector<double> x_spacing;
    std::vector<double> y_spacing;
    std::vector<std::int32_t> content_time;
};

// Kind of samples the last frame read turned out to hold.
enum class dicom_sample_kind { eight_bit, rf, sixteen_bit };

class dicom_services {
public:
    virtual ~dicom_services() = default;
    // Finds the series in a file or folder, lets the user choose one and loads its frames
    // into the frame buffer, writing the data resources; false after its own messages.
    virtual bool load_dicom_files(const wxString& path) = 0;
    // Reads one frame into the buffers; returns the number of samples read. A data set's reopen
    // reads every frame again from its files, from index 0 on: the first frame's pixel size
    // then replaces the data set's scales where the files give another, which is said.
    virtual long read_dicom_data(const wxString& source, long index, long frame_number, std::uint16_t* samples16,
                                 std::uint8_t* image, std::int16_t* rf) = 0;
    virtual dicom_sample_kind last_sample_kind() const = 0;
    // Asks about and applies the slice order of DICOM-backed data; true when reordered.
    virtual bool sort_dicom_frames() = 0;
    // Keeps the per-frame tables' and RES_DICOM_FRAME_LIST's entries of the listed frames
    // only, in that order, and empties `order`.
    virtual void reorder_dicom_frames(std::vector<std::int32_t>& order) = 0;
    // The per-frame tables, taken and put back by an operation that may have to be undone.
    virtual dicom_frame_tables frame_tables() const = 0;
    virtual void restore_frame_tables(const dicom_frame_tables& tables) = 0;
    // The rescale values found for the loaded data, when any.
    virtual std::optional<dicom_rescale> rescale() const = 0;
};

// Installs (or, with none, removes) the DICOM services; the caller keeps ownership.
void install_dicom_services(dicom_services* services);
dicom_services* installed_dicom_services();

// The installed services' rescale values; none without services.
std::optional<dicom_rescale> dicom_rescale_found();
