#include "app/about_box.h"

#include "app/tool_icons.h"
#include "resources/shared_constants.h"

#include <wx/aboutdlg.h>
#include <wx/generic/aboutdlgg.h>

namespace {

const wxString program_web_site = "https://quorvane.example.org/";
const wxString notice = "Copyright (C) the Quorvane developers. Provided as is, without any warranty.";

wxString version_text()
{
    return wxString(version_string) + " Rev: 1st Nov 2023";
}

wxAboutDialogInfo common_info()
{
    wxAboutDialogInfo info;
    info.SetName("Quorvane");
    info.SetVersion(version_text(), wxEmptyString);
    info.SetCopyright(notice);
    info.SetWebSite(program_web_site, wxEmptyString);
    return info;
}

} // namespace

void show_startup_about_box()
{
    wxAboutDialogInfo info = common_info();
    info.SetIcon(program_icon(64));
    info.SetDescription("Quorvane is no longer being developed or actively supported.\n"
                        "If you are *NOT* using Quorvane for 3D ultrasound, you should use Veltrane instead.\n"
                        "Please obtain a copy of Veltrane from:");
    info.SetWebSite("https://veltrane.example.org/", wxEmptyString);
    wxGenericAboutBox(info, nullptr);
}

void show_help_about_box()
{
    wxAboutDialogInfo info = common_info();
    info.SetDescription("Quorvane: freehand three-dimensional ultrasound.\n"
                        "Written by the Quorvane development team.\n"
                        "Contact: the team's mailing list, team@quorvane.example.org");
    wxGenericAboutBox(info, nullptr);
}
