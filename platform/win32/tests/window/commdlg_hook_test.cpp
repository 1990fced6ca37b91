// The layer's own file dialog for hooks and templates: what the hook hears,
// in which order, and what the controls show when it hears it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <windows.h>

#include "testkit/deep_paths.h"
#include "testkit/environment.h"
#include "testkit/prompts.h"
#include "testkit/window_input.h"
#include "testkit/window_scripts.h"
#include "win32/program_texts.h"

namespace {

// Exercises the open and save dialogs with a caller's hook and template, in both the old and the
// Explorer style. The fixture lays out a small folder tree and builds each request; while a dialog
// runs, the hook writes an event plus a snapshot of the controls into a log that it reaches
// through a static pointer, and the test compares that log afterwards. A dialog is answered either
// by a queued scripted answer or by a script that works its controls, and that answer must be
// queued before the call, because the call returns only when the dialog has ended. Prompts,
// mounts, home folder and program language are replaced for the length of a scope.
constexpr int IDD_CHOOSE = 1536, IDC_EXTRA_EDIT = 1004, IDC_EXPORT = 1047;

// The lambda runs once, on the first call; later calls return the same handle, so the module and
// its template are registered a single time for all tests.
HMODULE hook_module() {
    static HMODULE m = [] {
        HMODULE h = win32::register_module("commdlghooktest");
        win32::DialogTemplate t;
        t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
        t.cx = 300;
        t.cy = 150;
        t.caption = "Choose Path";
        // Places each control on a grid of four columns, 70 units apart across and 30 down, taking
        // the cell from the number of items added so far. The sixth control, stc1, finds 5 items:
        // column 1, row 1, so x = 74 and y = 34. Reordering the calls below moves controls but
        // changes no id.
        auto add = [&t](const char* cls, int id, DWORD style, const char* text = "") {
            win32::DialogItem i;
            i.cls = cls;
            i.id = id;
            i.text = text;
            i.x = 4 + static_cast<int>(t.items.size() % 4) * 70;
            i.y = 4 + static_cast<int>(t.items.size() / 4) * 30;
            i.cx = 66;
            i.cy = 26;
            i.style = style;
            t.items.push_back(i);
        };
        add(WC_LISTBOX, lst1, LBS_NOTIFY | WS_VSCROLL);
        add(WC_LISTBOX, lst2, LBS_NOTIFY | WS_VSCROLL);
        add(WC_COMBOBOX, cmb1, CBS_DROPDOWNLIST);
        add(WC_COMBOBOX, cmb2, CBS_DROPDOWNLIST);
        add(WC_EDIT, edt1, ES_AUTOHSCROLL);
        add(WC_STATIC, stc1, SS_LEFT);
        add(WC_EDIT, IDC_EXTRA_EDIT, ES_AUTOHSCROLL);
        add(WC_BUTTON, IDOK, BS_DEFPUSHBUTTON, "OK");
        add(WC_BUTTON, IDCANCEL, BS_PUSHBUTTON, "Close");
        add(WC_BUTTON, pshHelp, BS_PUSHBUTTON, "&Help");
        add(WC_BUTTON, chx1, BS_AUTOCHECKBOX, "&Read only");
        add(WC_BUTTON, IDC_EXPORT, BS_PUSHBUTTON, "");
        win32::register_dialog(h, IDD_CHOOSE, t);
        return h;
    }();
    return m;
}

// Text longer than 511 bytes comes back cut off, because GetDlgItemText is told the buffer size.
std::string item_text(HWND dlg, int id) {
    char buf[512];
    GetDlgItemText(dlg, id, buf, sizeof buf);
    return buf;
}

// The entries of a list box (or, with the CB_ messages, of a combo box).
std::vector<std::string> list_items(HWND dlg, int id, UINT count_msg = LB_GETCOUNT, UINT text_msg = LB_GETTEXT) {
    std::vector<std::string> out;
    HWND l = GetDlgItem(dlg, id);
    int n = static_cast<int>(SendMessage(l, count_msg, 0, 0));
    for (int i = 0; i < n; ++i) {
        char buf[512];
        // Neither LB_GETTEXT nor CB_GETLBTEXT takes a buffer size, so an entry has to fit in 512
        // bytes with its terminator.
        SendMessage(l, text_msg, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
        out.push_back(buf);
    }
    return out;
}

// What the hook heard, with the state of the dialog at that moment.
struct Heard {
    std::string what;    // "init", "show", "sel 1121", "ok", "command 2", "cdn folder", ...
    std::string folder;  // stc1
    std::string name;    // edt1
    std::string type;    // cmb1
    // The entries of lst1 in display order.
    std::vector<std::string> files;
};

// Carries data both ways between a test and the hook: the test sets the refuse flags before it
// opens the dialog and reads the rest after the call returns.
struct HookLog {
    std::vector<Heard> heard;
    LPARAM cust = 0;
    // Kept only to compare addresses, which shows that the hook is given the caller's own
    // structure and not a copy.
    const OPENFILENAME* init_ofn = nullptr;
    std::string fileok_file;
    bool refuse_ok = false;      // old style: FILEOKSTRING answered non-zero
    bool refuse_cdn_ok = false;  // explorer style: CDN_FILEOK refused
    std::string cdm_folder;      // CDM_GETFOLDERPATH asked at CDN_FOLDERCHANGE
    // Returns a reference to the static pointer so that the fixture can assign through it. The
    // pointer doesn't own the log; the log belongs to the running test.
    static HookLog*& current() {
        static HookLog* l = nullptr;
        return l;
    }
};

// Reads the controls at the moment of the event, so a later change in the dialog can't alter what
// an earlier entry says. The initialisers follow the field order of Heard.
void hear(HWND dlg, const std::string& what) {
    Heard h{what, item_text(dlg, stc1), item_text(dlg, edt1), item_text(dlg, cmb1), list_items(dlg, lst1)};
    HookLog::current()->heard.push_back(h);
}

// Gives the event names alone, in order and with repeats, so that a test can compare a whole
// sequence at once.
std::vector<std::string> heard_kinds() {
    std::vector<std::string> out;
    for (const auto& h : HookLog::current()->heard)
        if (h.what != "paint") out.push_back(h.what);
    return out;
}

// Records first and decides second: each event is logged before the return value can refuse it. A
// return of 0 leaves the message to the dialog's own handling.
UINT_PTR CALLBACK hook(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    HookLog& log = *HookLog::current();
    // Registered messages get their numbers at run time, so they can't be case labels; the statics
    // look each one up once.
    static UINT lbselch = RegisterWindowMessage(LBSELCHSTRING);
    static UINT fileok = RegisterWindowMessage(FILEOKSTRING);
    if (msg == WM_INITDIALOG) {
        log.init_ofn = reinterpret_cast<const OPENFILENAME*>(lp);
        log.cust = log.init_ofn->lCustData;
        SendDlgItemMessage(dlg, IDC_EXTRA_EDIT, EM_LIMITTEXT, 12, 0);
        hear(dlg, "init");
        return 0;
    }
    // wp is non-zero when the window is being shown, so hiding the dialog leaves no entry.
    if (msg == WM_SHOWWINDOW && wp) hear(dlg, "show");
    // wp holds the id of the control whose selection changed: a pick in lst1 is logged as "sel
    // 1120", one in cmb1 as "sel 1136". Messages with 0xFFFF in the low word of lp are left out of
    // the log.
    if (msg == lbselch && LOWORD(static_cast<DWORD>(lp)) != 0xFFFF) hear(dlg, "sel " + std::to_string(wp));
    if (msg == fileok) {
        // Copied into a string here, so the test can later tell what the structure held at this
        // moment from what it holds after the call.
        log.fileok_file = reinterpret_cast<const OPENFILENAME*>(lp)->lpstrFile;
        hear(dlg, "ok");
        // Non-zero refuses the file and keeps the dialog open.
        return log.refuse_ok ? 1 : 0;
    }
    // The hook gets the button press before the dialog acts on it, which is why "command 1" stands
    // before "ok" in the expected sequences.
    if (msg == WM_COMMAND && (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL)) hear(dlg, "command " + std::to_string(LOWORD(wp)));
    if (msg == WM_NOTIFY) {
        // Every notification starts with the same header, so reading hdr.code is valid before it
        // is known which notification this is.
        auto* n = reinterpret_cast<const OFNOTIFY*>(lp);
        switch (n->hdr.code) {
        case CDN_INITDONE: hear(dlg, "cdn init"); break;
        case CDN_FOLDERCHANGE: {
            char buf[512] = "";
            SendMessage(dlg, CDM_GETFOLDERPATH, sizeof buf, reinterpret_cast<LPARAM>(buf));
            log.cdm_folder = buf;
            hear(dlg, "cdn folder");
            break;
        }
        case CDN_SELCHANGE: hear(dlg, "cdn sel"); break;
        case CDN_TYPECHANGE: hear(dlg, "cdn type"); break;
        case CDN_FILEOK:
            hear(dlg, "cdn ok");
            if (log.refuse_cdn_ok) {
                // A dialog hands back the result of a notification through DWLP_MSGRESULT, while
                // the return value only says that the message was handled. The refusal needs both.
                SetWindowLongPtr(dlg, DWLP_MSGRESULT, 1);
                return 1;
            }
            break;
        default: break;
        }
    }
    return 0;
}

class FileDialogHooks : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to be set before any dialog opens, because the hook dereferences the pointer without
        // a check.
        HookLog::current() = &log;
        // The upper-case B.GIF tests that patterns ignore case, and the .txt files test that the
        // filter leaves names out.
        folder.write("a.gif", "GIF89a");
        folder.write("B.GIF", "GIF89a");
        folder.write("c.txt", "text");
        folder.write("sub/d.gif", "GIF89a");
        folder.write("sub/e.txt", "text");
        // Drops the last character of the path, its separator, since the dialog's folder text is
        // compared without one and the tests append "/sub" themselves.
        root = folder.path().substr(0, folder.path().size() - 1);
    }
    void TearDown() override {
        // The log is a member of the fixture, so the static pointer must not outlive the test.
        HookLog::current() = nullptr;
        testkit::close_all_windows();
    }
    // The structure points into the fixture (file, root), so it is usable only while the test
    // runs. The hook and template fields are always filled, but they count only when the flags
    // passed in enable them.
    OPENFILENAME request(DWORD flags) {
        OPENFILENAME o{};
        o.lStructSize = sizeof o;
        o.hInstance = hook_module();
        // Pairs of label and pattern. The literal's own terminator supplies the second zero that
        // ends the list. Indexes count from 1: 1 is *.gif, 2 is *.txt, 3 is *.*.
        o.lpstrFilter = "*.gif\0*.gif\0*.txt\0*.txt\0*.*\0*.*\0";
        o.nFilterIndex = 1;
        // The buffer isn't cleared here, so a second request in the same test starts with the
        // previous answer still in it.
        o.lpstrFile = file;
        o.nMaxFile = sizeof file;
        o.lpstrInitialDir = root.c_str();
        // Keeps the process in its current folder; the one test that wants the change removes this
        // flag again.
        o.Flags = flags | OFN_NOCHANGEDIR;
        o.lpfnHook = hook;
        o.lpTemplateName = MAKEINTRESOURCE(IDD_CHOOSE);
        o.lCustData = 1;
        return o;
    }
    testkit::TempFolder folder;
    std::string root;
    char file[128] = "";
    HookLog log;
};

TEST_F(FileDialogHooks, InitSeesFilledControlsAndTheStructure) {
    testkit::ScriptedCommonDialogs dialogs;
    dialogs.cancel_file();
    OPENFILENAME o = request(OFN_ENABLEHOOK | OFN_ENABLETEMPLATE | OFN_PATHMUSTEXIST | OFN_CREATEPROMPT);
    EXPECT_FALSE(GetOpenFileName(&o));
    // Zero tells a cancel from a failure, as both make the call return FALSE.
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    ASSERT_FALSE(log.heard.empty());
    const Heard& init = log.heard.front();
    EXPECT_EQ(init.what, "init");
    EXPECT_EQ(log.init_ofn, &o);
    EXPECT_EQ(log.cust, 1);
    EXPECT_EQ(init.folder, root);
    EXPECT_EQ(init.type, "*.gif");
    // With no file name given, the name box shows the pattern of the chosen filter.
    EXPECT_EQ(init.name, "*.gif");
    EXPECT_EQ(init.files, (std::vector<std::string>{"a.gif", "B.GIF"})) << "patterns ignore case, names sorted";
    // Shown, then closed through the hook's command.
    EXPECT_EQ(heard_kinds(), (std::vector<std::string>{"init", "show", "command 2"}));
    ASSERT_EQ(dialogs.files().size(), 1u);
    EXPECT_EQ(dialogs.files()[0].initial_dir, root);
}

// The scripted answer is made as the user makes it: type, folder, file, OK.
TEST_F(FileDialogHooks, ScriptedAnswerWalksTypeFolderFileAndOk) {
    testkit::ScriptedCommonDialogs dialogs;
    // The second argument is the filter index to choose, here 2 for *.txt; without that switch,
    // e.txt would not be in the list.
    dialogs.file(folder.file("sub/e.txt"), 2);
    OPENFILENAME o = request(OFN_ENABLEHOOK | OFN_ENABLETEMPLATE | OFN_FILEMUSTEXIST);
    ASSERT_TRUE(GetOpenFileName(&o));
    EXPECT_STREQ(file, folder.file("sub/e.txt").c_str());
    EXPECT_EQ(o.nFilterIndex, 2u);
    // The numbers are control ids: 1136 is the type box cmb1, 1121 the folder list lst2, 1120 the
    // file list lst1, and command 1 is IDOK.
    EXPECT_EQ(heard_kinds(), (std::vector<std::string>{"init", "show", "sel 1136", "sel 1121", "sel 1120", "command 1", "ok"}));
    const auto& h = log.heard;
    // Returns the first entry of that name, or an empty one if it was never heard, so a missing
    // event shows up as a failed comparison.
    auto at = [&h](const std::string& what) {
        for (const auto& x : h)
            if (x.what == what) return x;
        return Heard{};
    };
    EXPECT_EQ(at("sel 1136").type, "*.txt");
    EXPECT_EQ(at("sel 1136").files, std::vector<std::string>{"c.txt"}) << "the list follows the type first";
    EXPECT_EQ(at("sel 1121").folder, root + "/sub") << "the folder text is current when the hook hears the change";
    EXPECT_EQ(at("sel 1120").name, "e.txt");
    EXPECT_EQ(log.fileok_file, folder.file("sub/e.txt")) << "the structure holds the answer before the hook agrees";
}

TEST_F(FileDialogHooks, HookCanRefuseTheFileAndTheDialogStaysOpen) {
    testkit::ScriptedCommonDialogs dialogs;
    dialogs.file(folder.file("a.gif"));
    log.refuse_ok = true;
    OPENFILENAME o = request(OFN_ENABLEHOOK | OFN_ENABLETEMPLATE);
    EXPECT_FALSE(GetOpenFileName(&o)) << "a refused scripted answer ends as cancel";
    EXPECT_EQ(heard_kinds().back(), "ok");
}

TEST_F(FileDialogHooks, ChecksOfTheFlagsAskThroughThePromptService) {
    // Each row joins one flag with a name that does or doesn't exist. A missing file under
    // OFN_FILEMUSTEXIST fails even though its message is answered with OK, whereas the create and
    // overwrite questions let IDYES through.
    struct Case {
        bool save;
        DWORD flags;
        const char* name;
        int answer;  // 0: no prompt expected
        bool result;
    } cases[] = {
        {false, OFN_FILEMUSTEXIST, "missing.gif", IDOK, false},
        {false, OFN_CREATEPROMPT, "new.gif", IDNO, false},
        {false, OFN_CREATEPROMPT, "new.gif", testkit::kDismissed, false},  // Escape or the close button
        {false, OFN_CREATEPROMPT, "new.gif", IDYES, true},
        {true, OFN_OVERWRITEPROMPT, "a.gif", IDNO, false},
        {true, OFN_OVERWRITEPROMPT, "a.gif", testkit::kDismissed, false},
        {true, OFN_OVERWRITEPROMPT, "a.gif", IDYES, true},
        {true, OFN_OVERWRITEPROMPT, "fresh.gif", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.answer));
        // The log lives as long as the test, so it is emptied per case; otherwise back() below
        // could return an event of the case before.
        log.heard.clear();
        // A new recorder for each case starts the prompt count at zero.
        testkit::ScriptedPrompts prompts;
        if (c.answer) prompts.answer(c.answer);
        testkit::ScriptedCommonDialogs dialogs;
        dialogs.file(folder.file(c.name));
        OPENFILENAME o = request(OFN_ENABLEHOOK | OFN_ENABLETEMPLATE | c.flags);
        EXPECT_EQ(c.save ? GetSaveFileName(&o) : GetOpenFileName(&o), c.result ? TRUE : FALSE);
        EXPECT_EQ(prompts.count(), c.answer ? 1u : 0u);
        if (c.answer) {
            EXPECT_NE(prompts.last().text.find(c.name), std::string::npos);
        }
        bool fileok_heard = heard_kinds().back() == "ok";
        EXPECT_EQ(fileok_heard, c.result) << "the hook hears FILEOK only for an accepted name";
    }
}

// The default extension is on the name before the overwrite question; "x." keeps no extension.
TEST_F(FileDialogHooks, DefaultExtensionComesBeforeTheOverwriteQuestion) {
    // Only the finished names exist on disk: there is name.dia but no plain "name", and x but no
    // file typed as "x.". A question asked about the name as typed would therefore not come up.
    folder.write("name.dia", "old");
    folder.write("x", "old");
    struct Case {
        const char* typed;
        int answer;  // 0: no question
        const char* saved;
    } cases[] = {
        {"name", IDYES, "name.dia"},
        {"x.", IDYES, "x"},
        {"fresh", 0, "fresh.dia"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        testkit::ScriptedPrompts prompts;
        if (c.answer) prompts.answer(c.answer);
        testkit::ScriptedCommonDialogs dialogs;
        dialogs.file(folder.file(c.typed));
        OPENFILENAME o = request(OFN_ENABLEHOOK | OFN_ENABLETEMPLATE | OFN_OVERWRITEPROMPT);
        // Given without a dot: "fresh" becomes "fresh.dia", which doesn't exist, so that row
        // expects no question.
        o.lpstrDefExt = "dia";
        ASSERT_TRUE(GetSaveFileName(&o));
        EXPECT_STREQ(file, folder.file(c.saved).c_str());
        ASSERT_EQ(prompts.count(), c.answer ? 1u : 0u);
        if (c.answer) {
            EXPECT_EQ(prompts.last().text, std::string(c.saved) + " already exists.\nDo you want to replace it?");
        }
    }
}

// In a folder 3000 folders down (a path of over 6000 bytes, longer than the
// system takes in one call) the dialog lists what is there and its checks
// see what is there: an existing file is found and its overwrite asked
// about, a missing one is not found; with a hook and without one.
TEST_F(FileDialogHooks, ChecksAndListsSeeAFolderThousandsOfFoldersDown) {
    std::filesystem::create_directories(folder.file("tief"));
    // The returned path ends in a separator, so file names are appended to it directly.
    const std::string deep = testkit::make_deep_folders(folder.file("tief"), 3000);
    testkit::write_deep_file(deep + "a.gif", "GIF89a");
    testkit::write_deep_file(deep + "c.txt", "text");
    // Puts a sub-folder beside the two files; the check on the file list below expects neither it
    // nor c.txt.
    testkit::make_deep_folders(deep, 1, "unten");
    struct Case {
        bool hooked, save;
        DWORD flags;
        const char* name;
        int answer;  // 0: no prompt expected
        bool result;
    } cases[] = {
        {true, false, OFN_FILEMUSTEXIST, "a.gif", 0, true},
        {true, false, OFN_FILEMUSTEXIST, "fehlt.gif", IDOK, false},
        {true, true, OFN_OVERWRITEPROMPT, "a.gif", IDNO, false},
        {true, true, OFN_OVERWRITEPROMPT, "a.gif", IDYES, true},
        {false, true, OFN_OVERWRITEPROMPT, "a.gif", IDNO, false},
        {false, true, OFN_OVERWRITEPROMPT, "a.gif", IDYES, true},
        {false, true, OFN_OVERWRITEPROMPT, "neu.gif", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.hooked ? "hooked " : "plain ") + c.name + " " + std::to_string(c.answer));
        log.heard.clear();
        testkit::ScriptedPrompts prompts;
        if (c.answer) prompts.answer(c.answer);
        testkit::ScriptedCommonDialogs dialogs;
        dialogs.file(deep + c.name);
        // Without a hook a refused overwrite asks for a name again.
        if (!c.hooked && c.answer == IDNO) dialogs.cancel_file();
        // Without the enable flags, the hook and template in the request are ignored, and nothing
        // is added to the log for the plain cases.
        OPENFILENAME o = request(c.flags | (c.hooked ? OFN_ENABLEHOOK | OFN_ENABLETEMPLATE : 0));
        o.lpstrInitialDir = deep.c_str();
        // The fixture's 128-byte buffer can't hold a path of over 6000 bytes. Twice the folder's
        // length leaves room for the name, and the zero fill means that no name is suggested.
        std::vector<char> answer(2 * deep.size(), '\0');
        o.lpstrFile = answer.data();
        o.nMaxFile = static_cast<DWORD>(answer.size());
        EXPECT_EQ(c.save ? GetSaveFileName(&o) : GetOpenFileName(&o), c.result ? TRUE : FALSE);
        EXPECT_EQ(prompts.count(), c.answer ? 1u : 0u);
        if (c.answer) {
            EXPECT_NE(prompts.last().text.find(c.name), std::string::npos);
        }
        if (c.result) {
            // Compared as a plain bool, so a failure doesn't print two paths of this length.
            EXPECT_TRUE(answer.data() == deep + c.name);
        }
        if (c.hooked) {
            ASSERT_FALSE(log.heard.empty());
            EXPECT_EQ(log.heard.front().files, std::vector<std::string>{"a.gif"});
        }
    }
}

// lpstrCustomFilter: first in the type list, index 0 in the structure, the pattern in use written back.
TEST_F(FileDialogHooks, CustomFilterComesFirstAndKeepsThePatternInUse) {
    // "Eigene" and its zero take 7 bytes, so the pattern starts at custom + 7. The array is
    // writable and has room to spare because the dialog writes a new pattern back into it.
    char custom[64] = "Eigene\0*.gif\0";
    // One structure serves all three calls, so the custom filter fields set in the block below
    // stay in force for the last call too.
    OPENFILENAME o = request(OFN_ENABLEHOOK | OFN_ENABLETEMPLATE);
    {
        testkit::ScriptedCommonDialogs dialogs;
        dialogs.file(folder.file("a.gif"));
        o.lpstrCustomFilter = custom;
        o.nMaxCustFilter = sizeof custom;
        // Index 0 selects the custom filter; the caller's own filters start at 1.
        o.nFilterIndex = 0;
        ASSERT_TRUE(GetOpenFileName(&o));
        EXPECT_EQ(log.heard.front().type, "Eigene") << "the custom filter is chosen";
        EXPECT_EQ(log.heard.front().files, (std::vector<std::string>{"a.gif", "B.GIF"}));
        EXPECT_EQ(o.nFilterIndex, 0u);
        ASSERT_EQ(dialogs.files().size(), 1u);
        EXPECT_EQ(dialogs.files()[0].custom_filter, (std::pair<std::string, std::string>{"Eigene", "*.gif"}));

        // Another type chosen: its index counts the caller's filters; the custom pattern stays.
        log.heard.clear();
        // Index 2 is still *.txt: the custom entry stands first in the list but isn't counted.
        dialogs.file(folder.file("c.txt"), 2);
        ASSERT_TRUE(GetOpenFileName(&o));
        EXPECT_EQ(o.nFilterIndex, 2u);
        EXPECT_STREQ(custom + 7, "*.gif");
    }

    // A pattern typed as the name becomes the custom filter's pattern.
    testkit::ScriptedDialogs user;
    // The first OK finds a pattern in the name box, so it only filters the list and the dialog
    // stays open. The second finds a real name and ends the dialog.
    user.then([](HWND dlg) {
        testkit::set_item_text(dlg, edt1, "*.txt");
        testkit::press_button(dlg, IDOK);
        testkit::set_item_text(dlg, edt1, "c.txt");
        testkit::press_button(dlg, IDOK);
    });
    // The call before left 2 here; without the reset, the custom filter would not be the one in
    // use when the pattern is typed.
    o.nFilterIndex = 0;
    ASSERT_TRUE(GetOpenFileName(&o));
    EXPECT_STREQ(file, folder.file("c.txt").c_str());
    EXPECT_EQ(o.nFilterIndex, 0u);
    EXPECT_STREQ(custom + 7, "*.txt");
}

TEST_F(FileDialogHooks, MissingTemplateOrHookFailsAndHeadlessNeverBlocks) {
    OPENFILENAME o = request(OFN_ENABLEHOOK | OFN_ENABLETEMPLATE);
    // No template is registered under this id, so the lookup fails before a dialog exists.
    o.lpTemplateName = MAKEINTRESOURCE(4242);
    EXPECT_FALSE(GetOpenFileName(&o));
    // Read straight after the call, since the next dialog call replaces the error.
    EXPECT_EQ(CommDlgExtendedError(), CDERR_FINDRESFAILURE);
    o = request(OFN_ENABLEHOOK);
    o.lpfnHook = nullptr;
    EXPECT_FALSE(GetOpenFileName(&o));
    EXPECT_EQ(CommDlgExtendedError(), CDERR_NOHOOK);
    // Headless with nothing to answer it, the dialog is never opened (it would block).
    o = request(OFN_ENABLEHOOK | OFN_ENABLETEMPLATE);
    EXPECT_FALSE(GetOpenFileName(&o));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    // Covers all three calls: the hook did not record a single event in any of them.
    EXPECT_TRUE(log.heard.empty());
}

// Explorer style: a hook without a template gets the standard controls and
// the CDN_ notifications instead of the registered messages.
TEST_F(FileDialogHooks, ExplorerStyleHookHearsNotifications) {
    testkit::ScriptedCommonDialogs dialogs;
    // Two answers are queued: the first call takes sub/d.gif, and the second call, further down,
    // takes a.gif.
    dialogs.file(folder.file("sub/d.gif")).file(folder.file("a.gif"));
    OPENFILENAME o = request(OFN_ENABLEHOOK | OFN_EXPLORER);
    ASSERT_TRUE(GetOpenFileName(&o));
    EXPECT_STREQ(file, folder.file("sub/d.gif").c_str());
    // "cdn init" follows WM_INITDIALOG but precedes the showing, and the folder change is reported
    // before the selection made in that folder.
    EXPECT_EQ(heard_kinds(),
              (std::vector<std::string>{"init", "cdn init", "show", "cdn folder", "cdn sel", "command 1", "cdn ok"}));
    EXPECT_EQ(log.cdm_folder, root + "/sub");
    // A refused CDN_FILEOK keeps the dialog open.
    log.heard.clear();
    log.refuse_cdn_ok = true;
    o = request(OFN_ENABLEHOOK | OFN_EXPLORER);
    EXPECT_FALSE(GetOpenFileName(&o));
    EXPECT_EQ(heard_kinds().back(), "cdn ok");
}

// Without a common dialog service the dialog is a modal dialog that testkit's
// dialog script drives through its controls.
TEST_F(FileDialogHooks, ControlsDriveTheDialogAsTheUserWould) {
    testkit::ScriptedDialogs script;
    std::vector<std::string> folders_at_open;
    // Runs while GetOpenFileName is still waiting in its modal loop, so the controls are live here
    // and the captured locals are filled by the time the call returns.
    script.then([&](HWND dlg) {
        folders_at_open = list_items(dlg, lst2);
        // Open the sub-folder: a double click in the folder list.
        auto sub = std::find(folders_at_open.begin(), folders_at_open.end(), "sub") - folders_at_open.begin();
        // LB_SETCURSEL sends no notification to the parent, so the double click has to be sent by
        // hand on the next line.
        SendDlgItemMessage(dlg, lst2, LB_SETCURSEL, static_cast<WPARAM>(sub), 0);
        SendMessage(dlg, WM_COMMAND, MAKEWPARAM(lst2, LBN_DBLCLK), reinterpret_cast<LPARAM>(GetDlgItem(dlg, lst2)));
        EXPECT_EQ(item_text(dlg, stc1), root + "/sub");
        // A pattern typed into the name box filters the list and keeps the dialog open.
        testkit::set_item_text(dlg, edt1, "*.txt");
        testkit::press_button(dlg, IDOK);
        EXPECT_EQ(list_items(dlg, lst1), std::vector<std::string>{"e.txt"});
        testkit::choose_item(dlg, lst1, 0);
        testkit::press_button(dlg, IDOK);
    });
    OPENFILENAME o = request(OFN_ENABLEHOOK | OFN_ENABLETEMPLATE);
    ASSERT_TRUE(GetOpenFileName(&o));
    EXPECT_STREQ(file, folder.file("sub/e.txt").c_str());
    // The folder list shows the path from the root, then the sub-folders.
    ASSERT_GE(folders_at_open.size(), 2u);
    EXPECT_EQ(folders_at_open.front(), "/");
    EXPECT_EQ(folders_at_open.back(), "sub");
    auto kinds = heard_kinds();
    // Only the presence of these events is checked; the order is the business of the scripted
    // tests.
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), "sel 1121"), kinds.end());
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), "sel 1120"), kinds.end());
}

TEST_F(FileDialogHooks, ChosenFolderBecomesCurrentUnlessNoChangeDir) {
    char before[4096];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    testkit::ScriptedCommonDialogs dialogs;
    dialogs.file(folder.file("sub/d.gif"));
    OPENFILENAME o = request(OFN_ENABLEHOOK | OFN_ENABLETEMPLATE);
    // Takes back the flag that request() always adds.
    o.Flags &= ~OFN_NOCHANGEDIR;
    ASSERT_TRUE(GetOpenFileName(&o));
    char now[4096];
    ASSERT_NE(getcwd(now, sizeof now), nullptr);
    EXPECT_EQ(std::string(now), root + "/sub");
    // The current folder belongs to the whole process, so without this step later tests would
    // start inside this test's temporary folder.
    ASSERT_EQ(chdir(before), 0);
}

}  // namespace

namespace {
// $HOME for the scope.
struct HomeScope {
    explicit HomeScope(const std::string& home) {
        // Copied before setenv runs, because the pointer from getenv may no longer be valid
        // afterwards.
        if (const char* h = std::getenv("HOME")) old = h;
        setenv("HOME", home.c_str(), 1);
    }
    ~HomeScope() { setenv("HOME", old.c_str(), 1); }
    std::string old;
};
}  // namespace

TEST_F(FileDialogHooks, DriveListOffersTheRootTheHomeFolderAndMountedVolumes) {
    // A file found only in the home folder, so the list shows that choosing the drive entry really
    // moved there.
    folder.write("home/h.gif", "GIF89a");
    const std::string home = root + "/home", stick = root + "/sub";
    HomeScope home_scope(home);
    // Lines in the format of Linux's mountinfo, where the fifth field is the mount point. The root
    // and the vfat volume are expected in the drive list; the proc mount is not.
    testkit::FakeMounts mounts("22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                               "23 22 0:21 / /proc rw - proc proc rw\n"
                               "30 22 8:17 / " + stick + " rw - vfat /dev/sdb1 rw\n");
    testkit::ScriptedDialogs script;
    std::vector<std::string> drives;
    LRESULT selected = -1;
    script.then([&](HWND dlg) {
        drives = list_items(dlg, cmb2, CB_GETCOUNT, CB_GETLBTEXT);
        selected = SendDlgItemMessage(dlg, cmb2, CB_GETCURSEL, 0, 0);
        // The entries are "/" at 0, the home folder at 1 and the volume at 2. The selection is
        // read before this line because choosing an entry changes it.
        testkit::choose_item(dlg, cmb2, 1);  // the home folder
        EXPECT_EQ(item_text(dlg, stc1), home);
        EXPECT_EQ(list_items(dlg, lst1), std::vector<std::string>{"h.gif"});
        testkit::choose_item(dlg, cmb2, 0);
        EXPECT_EQ(item_text(dlg, stc1), "/");
        testkit::press_button(dlg, IDCANCEL);
    });
    OPENFILENAME o = request(OFN_ENABLEHOOK | OFN_ENABLETEMPLATE);
    const std::string start = stick;
    o.lpstrInitialDir = start.c_str();
    EXPECT_FALSE(GetOpenFileName(&o));
    EXPECT_EQ(drives, (std::vector<std::string>{"/", home, stick}));
    // The start folder lies under both "/" and the volume, and the closer mount point is the one
    // expected.
    EXPECT_EQ(selected, 2);  // the volume holding the start folder
    auto kinds = heard_kinds();
    // 1137 is cmb2: the hook hears a choice in the drive list the same way as one in the other
    // lists.
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), "sel 1137"), kinds.end());
}

// The dialog's own texts in the program's language: captions, labels and
// questions are German in a German program, English otherwise.
struct OwnTexts {
    std::string caption, cancel, read_only;
    // Works like the pointer in HookLog: it is set around the dialog call and doesn't own what it
    // points to.
    static OwnTexts*& current() {
        static OwnTexts* t = nullptr;
        return t;
    }
};

// Reads the texts once, when the dialog starts, and leaves every other message to the dialog. The
// pointer must be set before the dialog opens.
UINT_PTR CALLBACK reading_hook(HWND dlg, UINT msg, WPARAM, LPARAM) {
    if (msg != WM_INITDIALOG) return 0;
    OwnTexts& t = *OwnTexts::current();
    char buf[128] = "";
    GetWindowText(dlg, buf, sizeof buf);
    t.caption = buf;
    t.cancel = item_text(dlg, IDCANCEL);
    t.read_only = item_text(dlg, chx1);
    return 0;
}

class LanguageScope {
public:
    // The old language is stored in the initialiser, before the body replaces it, and the
    // destructor puts it back even when an ASSERT leaves the test early.
    explicit LanguageScope(const char* language) : old_(win32::program_language()) {
        win32::set_program_language(language);
    }
    ~LanguageScope() { win32::set_program_language(old_); }

private:
    std::string old_;
};

TEST_F(FileDialogHooks, OwnTextsSpeakTheProgramsLanguage) {
    struct Case {
        const char* language;
        const char* save_as;
        const char* open;
        const char* question;  // for a.gif
        // Starts with a line break because the message puts the bare file name, without its
        // folder, on the first line.
        const char* not_found;  // after the name
        const char* cancel;
        const char* read_only;
    } cases[] = {
        {"de", "Speichern unter", "Öffnen", "„a.gif“ existiert bereits.\nSoll die Datei ersetzt werden?",
         "\nDie Datei wurde nicht gefunden.\nBitte prüfen Sie, ob der Dateiname richtig angegeben ist.", "Abbrechen",
         "&Schreibgeschützt"},
        {"", "Save As", "Open", "a.gif already exists.\nDo you want to replace it?",
         "\nFile not found.\nPlease verify the correct file name was given.", "Cancel", "&Read only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        LanguageScope language(c.language);
        // The scripted dialog asks before it takes an existing name, under the
        // dialog's own caption when the caller gives none.
        {
            testkit::ScriptedPrompts prompts;
            prompts.answer(IDYES);
            testkit::ScriptedCommonDialogs dialogs;
            dialogs.file(folder.file("a.gif"));
            // No hook flag here, so this request doesn't go through reading_hook; the caption can
            // be checked only on the prompt.
            OPENFILENAME o = request(OFN_OVERWRITEPROMPT);
            ASSERT_TRUE(GetSaveFileName(&o));
            ASSERT_EQ(prompts.count(), 1u);
            EXPECT_EQ(prompts.last().text, c.question);
            EXPECT_EQ(prompts.last().caption, c.save_as);
        }
        // The layer's own dialog (a hook without a template): its caption and
        // controls, the overwrite question and the missing file's message.
        for (bool save : {true, false}) {
            OwnTexts seen;
            OwnTexts::current() = &seen;
            testkit::ScriptedPrompts prompts;
            // The overwrite question is accepted with Yes; the missing file's message is merely
            // acknowledged, so the open call still returns FALSE.
            prompts.answer(save ? IDYES : IDOK);
            testkit::ScriptedCommonDialogs dialogs;
            dialogs.file(folder.file(save ? "a.gif" : "missing.gif"));
            OPENFILENAME o = request(OFN_ENABLEHOOK | (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST));
            // Replaces the fixture's hook, so these runs fill OwnTexts and leave the fixture's log
            // alone.
            o.lpfnHook = reading_hook;
            EXPECT_EQ(save ? GetSaveFileName(&o) : GetOpenFileName(&o), save ? TRUE : FALSE);
            // seen ends with this pass of the loop, so the static pointer is cleared first.
            OwnTexts::current() = nullptr;
            EXPECT_EQ(seen.caption, save ? c.save_as : c.open);
            EXPECT_EQ(seen.cancel, c.cancel);
            EXPECT_EQ(seen.read_only, c.read_only);
            ASSERT_EQ(prompts.count(), 1u);
            EXPECT_EQ(prompts.last().text, save ? std::string(c.question) : "missing.gif" + std::string(c.not_found));
            EXPECT_EQ(prompts.last().caption, save ? c.save_as : c.open);
        }
    }
}
