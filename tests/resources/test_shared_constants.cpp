/*
 * Compares chosen entries of the shared name tables, as wxString, with their expected text, so
 * inserting or dropping an entry ahead of a checked index fails here; index 21, for instance, must
 * stay "L5".
 */
#include "resources/shared_constants.h"

#include <gtest/gtest.h>
#include <wx/string.h>

TEST(SharedConstants, TablesHaveTheirIndexedEntries)
{
    EXPECT_EQ(wxString(version_string), "6.03");
    EXPECT_EQ(wxString(parameter_group_names[0]), "Image or position data");
    EXPECT_EQ(wxString(parameter_group_names[11]), "Zaber gantry parameters");
    EXPECT_EQ(wxString(parameter_group_names[12]), "Miscellaneous parameters");
    EXPECT_EQ(wxString(vertebra_labels[0]), "C3");
    EXPECT_EQ(wxString(vertebra_labels[21]), "L5");
    EXPECT_EQ(wxString(gl_font_names[4]), "Helvetica 10");
    EXPECT_EQ(wxString(colour_map_names[6]), "Cubic red-green-purple");
}
