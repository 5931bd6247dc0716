/*
 * Copies two scales and the six elements of pose into separate resource records without checking
 * or converting them, so units and element order must already be right.
 */
#include "calibration/probe_calibration_write.h"

#include "resources/resource_record.h"

void queue_probe_calibration(double x_scale, double y_scale, const double pose[6])
{
    res->xscale->write_no_changeprocs(x_scale);
    res->yscale->write_no_changeprocs(y_scale);
    res->xtrans->write_no_changeprocs(pose[0]);
    res->ytrans->write_no_changeprocs(pose[1]);
    res->ztrans->write_no_changeprocs(pose[2]);
    res->azimuth->write_no_changeprocs(pose[3]);
    res->elevation->write_no_changeprocs(pose[4]);
    res->roll->write_no_changeprocs(pose[5]);
}
