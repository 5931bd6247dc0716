#pragma once
// How a long segmentation reports its stages and learns that the user cancelled: the
// program shows a progress dialog, tests use a reporter that cancels at a chosen stage.
#include <wx/string.h>

class segmentation_progress {
public:
    virtual ~segmentation_progress() = default;

    // The run starts, with `maximum` steps for update().
    virtual void begin(int maximum) = 0;
    // A new stage; false once the user has cancelled.
    virtual bool pulse(const wxString& message) = 0;
    // Step `value` of the per-frame loop; false once the user has cancelled.
    virtual bool update(int value, const wxString& message) = 0;
    // The run is over.
    virtual void end() = 0;
};
