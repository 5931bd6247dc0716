/*
 * Builds the zoom and perspective status texts and bounds the zoom: NaN, infinite, zero or
 * negative input gives 1, and 50000 gives 10000.
 */
#include "outline/outline_alerts.h"

#include <algorithm>
#include <cmath>

wxString zoom_alert_text(double zoom)
{
    return wxString::Format("Outline zoom factor %.2lf", zoom);
}

wxString view_angle_alert_text(long degrees)
{
    if (degrees == 0)
        return "Outline view is orthographic";
    return wxString::Format("Outline perspective is %li degrees", degrees);
}

double bounded_zoom(double zoom)
{
    if (!std::isfinite(zoom) || zoom <= 0)
        return 1.0;
    return std::clamp(zoom, 1e-4, 1e4);
}
