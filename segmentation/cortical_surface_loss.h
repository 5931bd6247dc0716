#pragma once
// Before an object's surface is updated or deleted: the cortical-layer surfaces derived from
// it would be stale, so they are removed, with the user's consent.
#include <wx/string.h>

#include <functional>

// Asks an OK/Cancel question; true for OK.
using ok_cancel_question = std::function<bool(const wxString& question)>;

// Mode m >= 0: object m's surface is about to change; -1: every surface is; -2: remove,
// without asking, the layers whose source surface has gone. True when the user cancelled,
// and the caller abandons its operation.
bool confirm_cortical_surface_loss(int mode, const ok_cancel_question& ask);

// Frees object `object`'s surface and writes RES_SURFACE0 + object := none, uncommitted.
void release_object_surface(int object);
