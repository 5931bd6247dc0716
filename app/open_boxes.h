#pragma once
// The boxes that wait for an answer: the toolkit's modal dialogs (its own loop) and GTK's
// native message boxes (a loop the toolkit does not see). When the program must end, every box
// open is answered with what changes nothing, and no new one opens.
#include <wx/modalhook.h>

class wxDialog;

// The answer that changes nothing for a dialog: Cancel where offered, else No, else OK.
int harmless_answer(wxDialog* dialog);

// Answers every open box with the harmless answer, innermost first: progress boxes that offer
// Cancel are cancelled, the toolkit's modal dialogs (file choosers and configuration dialogs
// among them) end their loops, GTK's native message boxes get Cancel. Returns how many boxes
// were answered.
int answer_open_boxes();

// While it is registered, every modal dialog that would open returns its harmless answer at
// once, unseen.
class new_box_refusal final : public wxModalDialogHook {
public:
    ~new_box_refusal() override;
    void engage();

protected:
    int Enter(wxDialog* dialog) override { return harmless_answer(dialog); }
    void Exit(wxDialog*) override {}

private:
    bool engaged = false;
};
