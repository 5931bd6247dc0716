#pragma once
// The import's services as the data-set files reach them, and the display conversion of
// 16-bit frames: installed at start-up.
#include "files/dicom_services.h"

class dicom_import_services final : public dicom_services {
public:
    bool load_dicom_files(const wxString& path) override;
    long read_dicom_data(const wxString& source, long index, long frame_number, std::uint16_t* samples16,
                         std::uint8_t* image, std::int16_t* rf) override;
    dicom_sample_kind last_sample_kind() const override;
    bool sort_dicom_frames() override;
    void reorder_dicom_frames(std::vector<std::int32_t>& order) override;
    dicom_frame_tables frame_tables() const override;
    void restore_frame_tables(const dicom_frame_tables& tables) override;
    std::optional<dicom_rescale> rescale() const override;
};

// Installs the services above and the 16-bit display conversion; none removes both.
void install_dicom_import(dicom_import_services* services);
