#pragma once
// File > Export voxels: the resolution and file dialogs around the voxel export, modal over
// `parent`. A cancelled dialog ends it with nothing changed.
class wxWindow;

void file_export_voxels(wxWindow* parent);
