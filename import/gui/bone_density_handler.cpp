// The main window's "Calibrate for BMD" control and the DICOM_CALIBRATE command.
#include "app/main_frame.h"
#include "import/bone_density_calibration.h"

void MainFrame::OnDICOMCalibrate(wxCommandEvent&)
{
    calibrate_bone_density();
}
