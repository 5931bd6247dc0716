#pragma once
// The settings of a CT stack held in 16 bits: width x height slices of 1 mm pixels whose raw
// samples are the Hounsfield units plus 1000.
#include "resources/resource_record.h"

inline void describe_ct_stack(int width, int height)
{
    res->buf_dicom->write(true);
    res->buf_width->write(width);
    res->buf_height->write(height);
    res->xscale->write(0.1);
    res->yscale->write(0.1);
    res->dicom_hum->write(1.0);
    res->dicom_hub->write(-1000.0);
    base_res_t::make_pending_writes_happen();
}
