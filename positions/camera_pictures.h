#pragma once
// The trackers' camera pictures for the status report: the Polaris's snapshot frames read
// row by row over its serial line, and the Optitrack cameras' grey images, each composed
// into one RGB picture. Both show a cancellable progress window and give an empty picture
// when nothing can be shown.
#include "positions/polaris_query.h"
#include "positions/tracker_picture.h"

class motive_api;
class sensor_report_ui;

// The smallest step from 1 up that brings `size` samples to at most `limit`.
int decimation_step(int size, int limit);

tracker_picture polaris_camera_images(const polaris_query_link& link, sensor_report_ui& ui);
tracker_picture optitrack_camera_images(motive_api& api, sensor_report_ui& ui);
