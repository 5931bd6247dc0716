/*
 * Holds the one pointer through which other code reaches the DICOM reader, null until it is
 * installed.
 */
#include "files/dicom_services.h"

namespace {
dicom_services* installed = nullptr;
}

void install_dicom_services(dicom_services* services)
{
    installed = services;
}

dicom_services* installed_dicom_services()
{
    return installed;
}

std::optional<dicom_rescale> dicom_rescale_found()
{
    return installed ? installed->rescale() : std::nullopt;
}
