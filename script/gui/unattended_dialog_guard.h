#pragma once
// While a script runs with nobody at the machine, a modal dialog that still opens is not
// shown: it gets the answer that changes nothing (Cancel where offered, else No, else OK),
// and the run reports an error naming the dialog, so that the run neither waits nor goes on
// as if someone had agreed.
#include <wx/modalhook.h>

class unattended_dialog_guard final : public wxModalDialogHook {
public:
    ~unattended_dialog_guard() override;
    void engage();
    bool engaged() const { return engaged_; }

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog*) override {}

private:
    bool engaged_ = false;
};
