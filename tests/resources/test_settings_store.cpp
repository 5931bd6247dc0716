/*
 * Checks how resources load from and save to the settings file. A typical test writes an ini file,
 * opens the store on its folder, constructs resources, and then looks at their values, at the
 * store or at the file's text. A restart is played by closing the store, deleting all resources
 * and constructing them again under the same names. The store has to be open before a resource is
 * constructed, because that is when the stored value is taken up. Later tests cover damaged lines
 * and settings files that are symbolic links.
 */
#include "resource_test_support.h"
#include "settings_file_trials.h"

#include <wx/fileconf.h>
#include <wx/ffile.h>

#include <cstdlib>
#include <fstream>

namespace {

class SettingsStore : public resource_test {
protected:
    // Runs after failed tests too, so resources and the open store do not leak into the next test.
    // Several tests have closed the store themselves by then, so closing it a second time has to
    // do no harm.
    void TearDown() override
    {
        base_res_t::delete_all_resources();
        close_settings_store();
    }

    wxString ini_path() const { return wxString((folder.path() / "quorvane.ini").string()); }

    // Reads in binary mode so that line ends arrive as they are on disk. A file that cannot be
    // opened gives an empty string. Values still held by the store may not be in the file yet, so
    // the tests close the store before they call this.
    std::string ini_text() const
    {
        wxFFile file(ini_path(), "rb");
        wxString text;
        if (file.IsOpened())
            file.ReadAll(&text, wxConvUTF8);
        return text.ToStdString(wxConvUTF8);
    }

    // Replaces the whole file. The stream is a temporary, so the text is flushed and the file
    // closed by the end of the statement, before a store can open it.
    void write_ini(const std::string& text) const { std::ofstream((folder.path() / "quorvane.ini").string()) << text; }

    // The fixture is built anew for each test, so each has its own folder, and the folder outlives
    // TearDown, which may still write to it.
    temp_folder folder;
};

// Opens the store in `folder`: no toolkit assertion, and one warning holding `text`.
void open_expecting_one_warning(const wxString& folder, const wxString& text)
{
    // Both recorders have to exist before the store opens, and they end with this function, so
    // messages from resources made later are not counted. The store is left open for the caller.
    toolkit_assert_recorder asserts;
    log_capture log;
    open_settings_store(folder);
    // The streamed part is evaluated only when the expectation fails, so front() is not reached on
    // an empty list.
    EXPECT_TRUE(asserts.seen().empty()) << asserts.seen().front();
    // Stops this function only, as records()[0] below needs an entry; the calling test goes on.
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.records()[0].level, wxLOG_Warning);
    EXPECT_TRUE(log.records()[0].text.Contains(text)) << log.records()[0].text;
}

}  // namespace

TEST_F(SettingsStore, ValuesSurviveARestartInTheirTextForms)
{
    open_settings_store(folder.wx_path());
    auto* l = new long_res_t(10, u"RES_L", 16, 12);
    // The third argument holds flags: the resources made with 16 in it reach the file, with or
    // without other bits such as 2.
    auto* d = new double_res_t(1.5, u"RES_D", 16 | 2, 5);
    auto* b = new bool_res_t(false, u"RES_B", 16, 12);
    auto* s = new wxString_res_t("x", u"RES_S", 16, 12);
    // Has 2 but not 16, so its value must stay out of the file.
    auto* elsewhere = new long_res_t(3, u"RES_NOT_STORED", 2, 12);
    l->write(-42);
    // Stored with six significant digits, so the file and the next start have 2.71828 rather than
    // the value written here.
    d->write(2.718281828);
    b->write(true);
    // Backslashes go into the file as they are; doubling them would change the path on the way
    // back.
    s->write("C:\\data\\scan one");
    elsewhere->write(4);
    close_settings_store();

    const std::string ini = ini_text();
    for (const char* line : {"RES_L=-42\n", "RES_D=2.71828\n", "RES_B=1\n", "RES_S=C:\\data\\scan one\n"})
        EXPECT_NE(ini.find(line), std::string::npos) << line << " in\n" << ini;
    EXPECT_EQ(ini.find("RES_NOT_STORED"), std::string::npos);

    // The pointers above are dead from here on. The same names are registered again below, as a
    // new start of the program would do.
    base_res_t::delete_all_resources();
    open_settings_store(folder.wx_path());
    auto* l2 = new long_res_t(10, u"RES_L", 16, 12);
    auto* d2 = new double_res_t(1.5, u"RES_D", 16 | 2, 5);
    auto* b2 = new bool_res_t(false, u"RES_B", 16, 12);
    auto* s2 = new wxString_res_t("x", u"RES_S", 16, 12);
    EXPECT_EQ(l2->read(), -42);
    EXPECT_EQ(d2->read(), 2.71828);
    // The saved and previous values start from the loaded value as well, not from the default of
    // 1.5.
    EXPECT_EQ(d2->saved_value(), 2.71828);
    EXPECT_EQ(d2->previous_value(), 2.71828);
    EXPECT_TRUE(b2->read());
    EXPECT_EQ(s2->read(), "C:\\data\\scan one");
    // A value just loaded is no change, so it must not be queued.
    EXPECT_FALSE(l2->is_queued());
}

TEST_F(SettingsStore, MissingKeysTakeTheDefaultAndAreWrittenBack)
{
    open_settings_store(folder.wx_path());
    auto* l = new long_res_t(640, u"RES_BUF_WIDTH", 16, 3);
    auto* d = new double_res_t(0.5, u"RES_SCALE", 16, 3);
    EXPECT_EQ(l->read(), 640);
    EXPECT_EQ(d->read(), 0.5);
    // The fallback is an empty string, so the 640 can only come from an entry that construction
    // put into the store.
    EXPECT_EQ(settings_store->Read("RES_BUF_WIDTH", ""), "640");
    EXPECT_EQ(settings_store->Read("RES_SCALE", ""), "0.5");
    EXPECT_FALSE(l->is_unsaved());
}

TEST_F(SettingsStore, StartValuesHeldInAnotherFormAreWrittenBackInTheirOwn)
{
    // The zeros, 2.50 and 01 are readable but not in the form the program writes; they become 7,
    // 2.5 and 1 although nothing calls write. The others already have their own form and stay.
    write_ini("RES_ZEROS=007\nRES_PLAIN=12\nRES_D=2.50\nRES_D_PLAIN=0.25\nRES_B=01\nRES_S=one\n");
    open_settings_store(folder.wx_path());
    new long_res_t(0, u"RES_ZEROS", 16, 12);
    new long_res_t(0, u"RES_PLAIN", 16, 12);
    new double_res_t(0.0, u"RES_D", 16, 12);
    new double_res_t(0.0, u"RES_D_PLAIN", 16, 12);
    new bool_res_t(false, u"RES_B", 16, 12);
    new wxString_res_t("", u"RES_S", 16, 12);
    close_settings_store();
    const std::string text = ini_text();
    for (const char* line : {"RES_ZEROS=7\n", "RES_PLAIN=12\n", "RES_D=2.5\n", "RES_D_PLAIN=0.25\n", "RES_B=1\n",
                             "RES_S=one\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " missing from:\n" << text;
}

TEST_F(SettingsStore, UnreadableValuesGiveTheDefault)
{
    // 4294967296 is 2 to the power of 32: cut to 32 bits it would read as 0, so the expected
    // default of 6 shows that it is refused instead. Trailing blanks and a minus sign are
    // accepted.
    write_ini("RES_L=twelve\nRES_BIG=4294967296\nRES_D=fast\nRES_PADDED=17   \nRES_NEG=-3\n");
    open_settings_store(folder.wx_path());
    auto* l = new long_res_t(5, u"RES_L", 16, 12);
    auto* big = new long_res_t(6, u"RES_BIG", 16, 12);
    auto* d = new double_res_t(0.25, u"RES_D", 16, 12);
    auto* padded = new long_res_t(0, u"RES_PADDED", 16, 12);
    auto* negative = new long_res_t(0, u"RES_NEG", 16, 12);
    EXPECT_EQ(l->read(), 5);
    // The default also replaces the unreadable text in the store.
    EXPECT_EQ(settings_store->Read("RES_L", ""), "5");
    EXPECT_EQ(big->read(), 6);
    EXPECT_EQ(d->read(), 0.25);
    EXPECT_EQ(padded->read(), 17);
    EXPECT_EQ(negative->read(), -3);
}

TEST_F(SettingsStore, EnvironmentReferencesAreStoredExpanded)
{
    setenv("QV_TEST_DATA_ROOT", "/srv/scans", 1);
    write_ini("RES_DATA_DIR=$QV_TEST_DATA_ROOT/today\n");
    open_settings_store(folder.wx_path());
    auto* dir = new wxString_res_t("", u"RES_DATA_DIR", 16, 12);
    EXPECT_EQ(dir->read(), "/srv/scans/today");
    close_settings_store();
    // Done after the store is closed: the file has to hold the expanded path itself, which no
    // longer depends on the variable.
    unsetenv("QV_TEST_DATA_ROOT");
    EXPECT_NE(ini_text().find("RES_DATA_DIR=/srv/scans/today"), std::string::npos);
}

TEST_F(SettingsStore, BoolIsOneOrZeroAndAnyOtherNumberCountsAsTrue)
{
    write_ini("RES_ON=1\nRES_OFF=0\nRES_ODD=7\n");
    open_settings_store(folder.wx_path());
    log_capture log;
    auto* on = new bool_res_t(false, u"RES_ON", 16, 12);
    // Each default is the opposite of the expected value, so a value that was not read would show.
    auto* off = new bool_res_t(true, u"RES_OFF", 16, 12);
    auto* odd = new bool_res_t(false, u"RES_ODD", 16, 12);
    EXPECT_TRUE(on->read());
    EXPECT_FALSE(off->read());
    EXPECT_TRUE(odd->read());
    EXPECT_EQ(settings_store->Read("RES_ODD", ""), "1");
    // The toolkit's own warning about 7 would be a message box: the value is read as a number.
    EXPECT_TRUE(log.records().empty()) << log.records().front().text;
}

TEST_F(SettingsStore, WithoutAStoreResourcesKeepTheirDefaults)
{
    auto* l = new long_res_t(9, u"RES_L", 16, 12);
    auto* nameless = new long_res_t(8, nullptr, 16, 12);
    l->write(10);
    EXPECT_EQ(l->read(), 10);
    EXPECT_FALSE(l->is_unsaved());
    open_settings_store(folder.wx_path());
    auto* nameless_with_store = new long_res_t(7, u"", 16, 12);
    EXPECT_EQ(nameless->read(), 8);
    EXPECT_EQ(nameless_with_store->read(), 7);
    // RES_L has the storing flag and was written, yet it is absent: opening a store does not take
    // in resources made before. A null or empty name gives no entry either.
    EXPECT_EQ(settings_store->GetNumberOfEntries(), 0u);
}

TEST_F(SettingsStore, StringValuesStayOnTheirLine)
{
    open_settings_store(folder.wx_path());
    auto* s = new wxString_res_t("", u"RES_S", 16, 12);
    // Each line end character becomes one blank, so the pair \r\n leaves two. Kept as they are,
    // they would start new entries and a new group at the next start.
    s->write("scan\nRES_INJECTED=1\r\n[Elsewhere]\nRES_OTHER=2");
    close_settings_store();
    EXPECT_NE(ini_text().find("RES_S=scan RES_INJECTED=1  [Elsewhere] RES_OTHER=2\n"), std::string::npos)
        << ini_text();

    base_res_t::delete_all_resources();
    open_settings_store(folder.wx_path());
    EXPECT_FALSE(settings_store->HasEntry("RES_INJECTED"));
    EXPECT_FALSE(settings_store->HasGroup("Elsewhere"));
    // Reopening parses the file afresh, so a single entry proves that the whole text was read as
    // the value of RES_S.
    EXPECT_EQ(settings_store->GetNumberOfEntries(), 1u);
}

// Lines the toolkit's configuration stops on are dropped with one warning when the store
// opens; the settings around them are read, and the file no longer holds them.
TEST_F(SettingsStore, UnusableLinesAreSkippedWithOneWarning)
{
    // The two lines are the nameless first one and the second [G] header. Its entry L=2 is kept
    // and joins the first [G], where it is read as /G/L.
    write_ini("=x\nRES_L=12\n[G]\nK=1\n[H]\n[G]\nL=2\n");
    open_expecting_one_warning(folder.wx_path(), "held 2 lines that Quorvane could not use as they stood");
    auto* l = new long_res_t(0, u"RES_L", 16, 12);
    EXPECT_EQ(l->read(), 12);
    EXPECT_EQ(settings_store->Read("/G/L", ""), "2");
    close_settings_store();
    const std::string ini = ini_text();
    EXPECT_EQ(ini.find("=x"), std::string::npos) << ini;
    // The first and the last match are at the same place only if the header occurs once.
    EXPECT_EQ(ini.find("[G]"), ini.rfind("[G]")) << ini;
}

// A lone carriage return ends a line for the configuration, so "=5" after one is an entry
// without a name: the warning names that line and every other setting is still read.
TEST_F(SettingsStore, EntryWithoutANameAfterALoneCarriageReturnIsSkippedByName)
{
    write_ini("RES_K=3\r=5\nRES_L=12\n");
    open_expecting_one_warning(folder.wx_path(), "line 2 \"=5\"");
    auto* l = new long_res_t(0, u"RES_L", 16, 7);
    EXPECT_EQ(l->read(), 12);
    close_settings_store();
    EXPECT_EQ(ini_text().find("=5"), std::string::npos) << ini_text();
}

// Lines of a hand-edited file that the toolkit would warn of in a message box of its own (an
// unattended run waited for ever on it): one warning of ours names each line, says why and
// what became of it, the settings are read as the toolkit reads them, and the file no longer
// holds such lines, so the next start says nothing.
TEST_F(SettingsStore, LinesTheToolkitWouldWarnOfAreNamedInOneWarningOfOurs)
{
    // In the second case the header becomes the top group, in the third it is dropped while the
    // top group is current; either way the thickness is found under its plain name.
    const struct {
        const char* what;
        const char* ini;
        const char* told;
        double thickness;
    } cases[] = {
        {"a key given twice", "RES_THICKNESS_LINE=1.5\nRES_L=12\nRES_THICKNESS_LINE=2.5\n",
         "line 1 \"RES_THICKNESS_LINE=1.5\": set again on line 3, whose value is used; left out", 2.5},
        {"\"..\" above the top", "RES_L=12\n[a/../..]\nRES_THICKNESS_LINE=1.5\n",
         "line 2 \"[a/../..]\": \"..\" above the top group; now \"[/]\"", 1.5},
        {"a group name ending in a backslash", "RES_L=12\n[abc\\]\nRES_THICKNESS_LINE=1.5\n",
         "line 2 \"[abc\\]\": a group name without its closing \"]\"; left out", 1.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_ini(c.ini);
        open_expecting_one_warning(folder.wx_path(), c.told);
        auto* l = new long_res_t(0, u"RES_L", 16, 12);
        auto* thickness = new double_res_t(0.0, u"RES_THICKNESS_LINE", 16, 12);
        EXPECT_EQ(l->read(), 12);
        EXPECT_EQ(thickness->read(), c.thickness);
        close_settings_store();
        // The resources go before the store reopens, so the capture below sees only what opening
        // the mended file logs, and the next case starts with no resources.
        base_res_t::delete_all_resources();
        log_capture log;
        open_settings_store(folder.wx_path());
        EXPECT_TRUE(log.records().empty()) << log.records().front().text;
        close_settings_store();
    }
}

// A settings file reached through a symbolic link is written where the link leads, and the
// link stays: relative and absolute links, a chain of two, one whose file does not exist yet.
TEST_F(SettingsStore, ASettingsFileThatIsALinkIsWrittenThroughIt)
{
    namespace fs = std::filesystem;
    struct symbolic_link {
        std::string name;  // in the folder
        std::string text;  // what it holds: relative to its own folder, or absolute
    };
    struct link_case {
        const char* what;
        std::vector<symbolic_link> links;
        std::string target;  // in the folder
        bool target_exists;
    };
    // Shared by all cases; each uses a target name of its own, so files left by earlier cases do
    // not matter.
    const fs::path shared = folder.path() / "shared";
    fs::create_directory(shared);
    const link_case cases[] = {
        {"relative link", {{"quorvane.ini", "shared/settings.ini"}}, "shared/settings.ini", true},
        {"absolute link", {{"quorvane.ini", (shared / "absolute.ini").string()}}, "shared/absolute.ini", true},
        {"chain of two links", {{"quorvane.ini", "shared/middle.ini"}, {"shared/middle.ini", "end.ini"}},
         "shared/end.ini", true},
        {"link to a file not made yet", {{"quorvane.ini", "shared/new.ini"}}, "shared/new.ini", false},
    };
    for (const link_case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path target = folder.path() / c.target;
        if (c.target_exists)
            std::ofstream(target) << "RES_KEPT=7\n";
        // A link can be made before what it points to exists, so a chain may be listed from its
        // start. The text in shared/middle.ini is resolved from the folder shared, which leads to
        // shared/end.ini.
        for (const symbolic_link& l : c.links)
            fs::create_symlink(l.text, folder.path() / l.name);

        log_capture log;
        open_settings_store(folder.wx_path());
        // Without a file behind the link the store still has to open, and the fallback of 0 comes
        // back.
        EXPECT_EQ(read_setting("RES_KEPT", 0), c.target_exists ? 7 : 0);
        write_setting("RES_WRITTEN", 42);
        EXPECT_TRUE(flush_settings_store());
        close_settings_store();
        EXPECT_TRUE(log.records().empty()) << log.records().front().text;

        for (const symbolic_link& l : c.links) {
            // Saving by renaming a new file over the ini path would replace the link with a plain
            // file and leave the target unchanged.
            EXPECT_TRUE(fs::is_symlink(folder.path() / l.name)) << l.name;
            EXPECT_EQ(fs::read_symlink(folder.path() / l.name).string(), l.text);
        }
        // Opened by the target's own path rather than through the link, to prove where the data
        // went.
        std::ifstream in(target);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("RES_WRITTEN=42"), std::string::npos) << text;
        if (c.target_exists)
            EXPECT_NE(text.find("RES_KEPT=7"), std::string::npos) << text;
        // Removes the links and not their targets. The next case makes quorvane.ini again, and
        // create_symlink fails on a name already in use.
        for (const symbolic_link& l : c.links)
            fs::remove(folder.path() / l.name);
    }
}
