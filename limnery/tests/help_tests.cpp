// The help file of the program and the layer's viewer showing it: a topic
// for every context the program's code opens help at, links that lead
// somewhere, and the viewer at the topic for each kind of request.
#include "win32/program_texts.h"
#include "helpers.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "limnery_resources.h"
#include "testkit/help_files.h"
#include "testkit/window_scripts.h"
#include "win32/dialog.h"
#include "win32/window_testing.h"

using namespace limnery_test;

namespace {

// Binary mode keeps the bytes as they are, so the help file copied with this is identical to its
// source. A file that cannot be opened gives an empty string and no error.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Walks the menu by position and descends into submenus. An item that opens a submenu adds nothing
// itself, only the items below it do. If the count fails, GetMenuItemCount gives -1 and the loop
// does not run.
void AddMenuIds(HMENU menu, std::set<unsigned>& ids) {
    const int n = ::GetMenuItemCount(menu);
    for (int i = 0; i < n; ++i) {
        if (HMENU sub = ::GetSubMenu(menu, i)) {
            AddMenuIds(sub, ids);
            continue;
        }
        const UINT id = ::GetMenuItemID(menu, i);
        // Separators have the id 0, and GetMenuItemID gives -1 for an item without a command.
        // Neither can be a help context.
        if (id != 0 && id != static_cast<UINT>(-1)) ids.insert(id);
    }
}

// The last argument of a call's argument text, at the outer level.
std::string LastArgument(const std::string& args) {
    // A comma counts only outside brackets. In "w, f(a, b), 901" the commas after w and after the
    // closing bracket move start, the one inside f does not, and " 901" is left. Angle brackets
    // count too, for template arguments, but the '>' of "->" must not lower the depth.
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == '(' || args[i] == '<') ++depth;
        else if (args[i] == ')' || (args[i] == '>' && (i == 0 || args[i - 1] != '-'))) --depth;
        else if (args[i] == ',' && depth == 0) start = i + 1;
    }
    // The caller matches the whole text against its patterns, so the space or line break after a
    // comma has to go. With a single argument start is still 0 and the whole text is used.
    std::string last = std::regex_replace(args.substr(start), std::regex(R"(^\s+|\s+$)"), "");
    std::smatch cast;
    // Takes a cast off its operand: static_cast<ULONG_PTR>(901) becomes 901, which then reads as a
    // plain number.
    if (std::regex_match(last, cast, std::regex(R"(static_cast<[^>]*>\((.*)\))"))) last = cast[1];
    return last;
}

// What the scan collects. The count includes calls that only pass a context on, so when ids is
// empty it tells a scan that found no calls from one that found calls without a number.
struct SourceContexts {
    std::set<unsigned> ids;
    std::vector<std::string> unread;  // help calls whose context the scan cannot tell
    int calls = 0;
};

// The contexts that the help calls of the program and its tool windows pass,
// read from their sources: the tool windows' limnery_help, the program's
// ShowProgramHelp and every WinHelp at HELP_CONTEXT. A context is a number
// or a named constant; the helpers' own parameter and the command id of
// context help (the menu ids, collected from the menus) pass through.
SourceContexts ReadSourceContexts() {
    SourceContexts found;
    std::vector<std::string> texts;
    // The iterator does not go into subfolders, so sources in another folder are scanned only once
    // it is listed here. A listed folder that does not exist throws and fails the test.
    for (const char* folder : {"limnery/src", "zavezov/src", "zavezov/include/dialoge"})
        for (const auto& e : std::filesystem::directory_iterator(std::string(SUITE_SOURCE_DIR) + "/" + folder)) {
            const std::string ext = e.path().extension().string();
            if (ext == ".cpp" || ext == ".h") texts.push_back(ReadFile(e.path().string()));
        }
    // Filled from all texts before the first call is looked at, since a call may name a constant
    // from a file read later. The key is the bare name without its scope, so one name should stand
    // for one value across the folders.
    std::map<std::string, unsigned> constants;
    const std::regex constant(R"(constexpr\s+int\s+(\w+)\s*=\s*(\d+)\s*;)");
    for (const std::string& t : texts)
        for (std::sregex_iterator it(t.begin(), t.end(), constant), end; it != end; ++it)
            constants[(*it)[1]] = static_cast<unsigned>(std::stoul((*it)[2]));
    // The arguments may run over several lines but hold no semicolon or brace. A function's
    // definition, with its brace after the parameters, is therefore no match, while a declaration
    // ending in ");" is one and is dealt with below.
    const std::regex call(R"(\b(limnery_help|ShowProgramHelp|WinHelp)\s*\(([^;{}]*)\)\s*;)");
    for (const std::string& t : texts)
        for (std::sregex_iterator it(t.begin(), t.end(), call), end; it != end; ++it) {
            const std::string function = (*it)[1], args = (*it)[2];
            // WinHelp also serves requests without a context, such as the index or quitting. They
            // are left out before the count.
            if (function == "WinHelp" && args.find("HELP_CONTEXT") == std::string::npos) continue;
            ++found.calls;
            std::string last = LastArgument(args);
            // A matched declaration ends in a parameter such as "int context". Without its type it
            // is "context", one of the names let through below.
            last = std::regex_replace(last, std::regex(R"(^(const\s+)?(int|UINT|ULONG_PTR)\s+)"), "");
            // Tried in order: a decimal number, a known constant, then the two names that pass a
            // context through. What is left goes to unread, which fails the test, so a new way of
            // writing the argument is noticed and not skipped.
            if (std::regex_match(last, std::regex(R"(\d+)"))) found.ids.insert(static_cast<unsigned>(std::stoul(last)));
            else if (constants.count(last)) found.ids.insert(constants[last]);
            else if (last != "context" && last != "msg.wParam") found.unread.push_back(function + "(" + args + ")");
        }
    // The topics of the dialogs a command runs.
    const std::regex scope(R"re(HelpTopicScope\s+\w+\("(\d+)"\))re");
    // Here the context is a string literal: HelpTopicScope topic("24332") adds 24332. An argument
    // in another form does not match and is not reported as unread.
    for (const std::string& t : texts)
        for (std::sregex_iterator it(t.begin(), t.end(), scope), end; it != end; ++it) {
            ++found.calls;
            found.ids.insert(static_cast<unsigned>(std::stoul((*it)[1])));
        }
    return found;
}

// The running program with a copy of the help file in its own folder. Start sets the program path
// to bin/limnery under the temporary folder, so the copy has to be written to bin as well.
class HelpFile : public Program {
protected:
    std::string HelpPath;
    void SetUp() override {
        // Set before Start, because the texts and headings the tests compare are German.
        win32::set_program_language("de");
        HelpPath = Tmp.write("bin/Limnery.html", ReadFile(LIMNERY_HELP_FILE));
        Start();
    }
    void TearDown() override {
        // The base closes the program and its windows first. The language is set outside the
        // fixture and would otherwise carry over to later tests in the same process.
        Program::TearDown();
        win32::set_program_language("");
    }
    HWND Frame() { return App->GetMainWindow()->GetHandle(); }
    TBildMdiChild* EditWindow() {
        auto* w = dynamic_cast<TBildMdiChild*>(Client().OpenEditWindow(Picture(40, 30), nullptr, "bild.bmp"));
        testkit::pump();
        return w;
    }
    // The function window of a new editing window, then the panel's help button.
    void ToolWindowHelp() {
        TBildMdiChild* w = EditWindow();
        // 901 is the command that opens the function window and also the help topic the tests
        // expect for it.
        w->Panel->EvCommand(901, nullptr, 0);
        testkit::pump();
        w->Panel->EvCommand(1002, nullptr, 0);
        testkit::pump();
    }
    // The range window of a new editing window, then its button "Hilfe".
    void RangeWindowHelp() {
        TBildMdiChild* w = EditWindow();
        w->Panel->EvCommand(1004, nullptr, 0);
        testkit::pump();
        auto* frame = dynamic_cast<TFrameWindow*>(w->Panel->RangeWindow);
        // A failed ASSERT leaves only this helper. The calling test goes on and then fails on the
        // viewer or the message it expects.
        ASSERT_NE(frame, nullptr);
        // The button is looked up in the frame's client window, since GetDlgItem finds direct
        // children only.
        testkit::click(::GetDlgItem(frame->GetClientWindow()->GetHandle(), 9));
        testkit::pump();
    }
    // Every command id a menu of the program can send: the main menu and the
    // editing window's popups.
    std::set<unsigned> MenuIds() {
        std::set<unsigned> ids;
        // This menu is loaded just for the scan and destroyed after it. The popups below belong to
        // the panel of an open editing window, so one has to be opened first and their handles are
        // left alone.
        HMENU main = ::LoadMenu(::GetModuleHandle(nullptr), MAKEINTRESOURCE(limnery::IDM_LIMNERY));
        AddMenuIds(main, ids);
        ::DestroyMenu(main);
        TBildMdiChild* w = EditWindow();
        for (TPopupMenu* m : {&w->Panel->FileMenu, &w->Panel->LogicMenu, &w->Panel->ModeMenu, &w->Panel->ViewMenu})
            AddMenuIds(m->GetHandle(), ids);
        return ids;
    }
};

TEST_F(HelpFile, EveryContextTheProgramOpensHasItsTopic) {
    const testkit::HelpFileCheck help = testkit::check_help_file(HelpPath);
    EXPECT_EQ(help.title, "Limnery Hilfe");
    const std::set<std::string> topics(help.topics.begin(), help.topics.end());

    const SourceContexts source = ReadSourceContexts();
    EXPECT_TRUE(source.unread.empty()) << "help calls whose context is not read: " << ::testing::PrintToString(source.unread);
    // With no ids from the sources the loop below would check the menu ids alone and could pass
    // unnoticed.
    EXPECT_FALSE(source.ids.empty()) << source.calls << " help calls";
    // Menu ids count as contexts because context help on a command asks for the topic with the
    // command's id.
    std::set<unsigned> all = MenuIds();
    ASSERT_FALSE(all.empty());
    all.insert(source.ids.begin(), source.ids.end());
    for (unsigned id : all) EXPECT_TRUE(topics.count(std::to_string(id))) << "no topic for context " << id;
}

TEST_F(HelpFile, EveryLinkLeadsToATopic) {
    const testkit::HelpFileCheck help = testkit::check_help_file(HelpPath);
    EXPECT_TRUE(help.broken.empty()) << ::testing::PrintToString(help.broken);
}

TEST_F(HelpFile, ViewerOpensAtTheTopicOfEachKindOfRequest) {
    struct Case {
        const char* what;
        std::function<void()> ask;
        // An empty topic is expected for the index and for "Hilfe verwenden" alike. Only the
        // heading at the top of the viewer tells these two apart.
        const char *topic, *heading;
    };
    const Case cases[] = {
        {"F1: the index", [&] { testkit::key(Frame(), VK_F1); }, "", "Limnery – Inhalt"},
        {"Hilfe › Inhalt",
         [&] {
             ::PostMessage(Frame(), WM_COMMAND, 2001, 0);
             testkit::pump();
         },
         "", "Limnery – Inhalt"},
        {"Shift+F1, then a menu command",
         [&] {
             // Shift+F1 turns the next command into a question about it, so the topic expected is
             // the posted command's own id, 24362.
             testkit::key(Frame(), VK_F1, MK_SHIFT);
             ::PostMessage(Frame(), WM_COMMAND, 24362, 0);
             testkit::pump();
         },
         "24362", "Fenster › nebeneinander"},
        {"a tool window's help",
         [&] { ToolWindowHelp(); },
         "901", "Funktionen"},
        {"the range window's Hilfe",
         [&] { RangeWindowHelp(); },
         "440", "Begrenzungen"},
        {"Hilfe › Hilfe verwenden",
         [&] {
             ::PostMessage(Frame(), WM_COMMAND, 2002, 0);
             testkit::pump();
         },
         "", "Hilfe verwenden"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.ask();
        const win32::testing::HelpViewer v = win32::testing::help_viewer();
        EXPECT_TRUE(v.shown);
        EXPECT_EQ(v.title, "Limnery Hilfe");
        EXPECT_EQ(v.topic, c.topic);
        EXPECT_EQ(v.top_text, c.heading);
        // Closed in each round, so that a viewer left from one case cannot satisfy the next.
        win32::testing::close_help_viewers();
    }
    EXPECT_TRUE(Prompts.record().empty());
}

// F1 opens the topic of the window it is pressed in: a tool window's, the
// range window's (also in one of their controls), the index elsewhere.
TEST_F(HelpFile, F1OpensTheTopicOfTheWindowItIsPressedIn) {
    struct Case {
        const char* where;
        std::function<HWND()> window;
        const char *topic, *heading;
    };
    const Case cases[] = {
        {"the main window", [&] { return Frame(); }, "", "Limnery – Inhalt"},
        {"an editing window's picture", [&] { return EditWindow()->GetHandle(); }, "", "Limnery – Inhalt"},
        {"the function window",
         [&] {
             TBildMdiChild* w = EditWindow();
             w->Panel->EvCommand(901, nullptr, 0);
             testkit::pump();
             return w->Panel->Tool->GetHandle();
         },
         "901", "Funktionen"},
        {"a control of the function window",
         [&] {
             TBildMdiChild* w = EditWindow();
             w->Panel->EvCommand(901, nullptr, 0);
             testkit::pump();
             // Takes the first child. Without one the tool window itself is used, and the case
             // repeats the one before.
             HWND child = ::GetWindow(w->Panel->Tool->GetHandle(), GW_CHILD);
             return child ? child : w->Panel->Tool->GetHandle();
         },
         "901", "Funktionen"},
        {"the range window",
         [&] {
             TBildMdiChild* w = EditWindow();
             w->Panel->EvCommand(1004, nullptr, 0);
             testkit::pump();
             auto* frame = dynamic_cast<TFrameWindow*>(w->Panel->RangeWindow);
             // A null handle stops the test at the ASSERT in the loop.
             return frame ? frame->GetClientWindow()->GetHandle() : nullptr;
         },
         "440", "Begrenzungen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        const HWND window = c.window();
        ASSERT_NE(window, nullptr);
        ::SetFocus(window);  // as a click into it leaves it
        testkit::key(window, VK_F1);
        const win32::testing::HelpViewer v = win32::testing::help_viewer();
        EXPECT_TRUE(v.shown);
        EXPECT_EQ(v.topic, c.topic);
        EXPECT_EQ(v.top_text, c.heading);
        win32::testing::close_help_viewers();
    }
    EXPECT_TRUE(Prompts.record().empty());
}

// F1 in a dialog opens the help at the dialog's topic: the file dialogs
// (which pass F1 on) and "Info über".
TEST_F(HelpFile, F1InEachDialogOpensTheHelpAtItsTopic) {
    struct Case {
        const char* dialog;
        // In these cases the topic expected is the command's number written out, for example 5 and
        // "5".
        unsigned command;
        bool file;  // a file dialog; else a dialog of a template
        bool picture;  // an editing window is active
        const char *topic, *heading;
    };
    const Case cases[] = {
        {"Öffnen", 24332, true, false, "24332", "Datei › öffnen..."},
        {"Verzeichnis wählen", 5, true, false, "5", "Datei › Vorschau; Vorschau und Katalog"},
        {"speichern unter", 24334, true, true, "24334", "Datei › speichern unter..."},
        {"Info über Limnery", 2009, false, false, "2009", "Hilfe › Info über..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dialog);
        if (c.picture) EditWindow();
        // Filled while the dialog is still open, because the help has to appear over the running
        // dialog and not after it.
        win32::testing::HelpViewer shown;
        testkit::ScriptedCommonDialogs files;
        testkit::ScriptedDialogs dialogs;
        if (c.file) {
            // The file dialog is cancelled after the key, so nothing is opened or saved.
            files.in_file_dialog([&] {
                     win32::help_key(nullptr);  // as F1 in it
                     shown = win32::testing::help_viewer();
                 })
                .cancel_file();
        } else {
            dialogs.then([&](HWND dlg) {
                win32::help_key(dlg);
                shown = win32::testing::help_viewer();
                ::EndDialog(dlg, IDOK);
            });
        }
        ::PostMessage(Frame(), WM_COMMAND, c.command, 0);
        // Runs the posted command and with it the modal dialog. The script must be in place by
        // then and must end the dialog, or this call would not return.
        testkit::pump();
        EXPECT_TRUE(shown.shown);
        EXPECT_EQ(shown.topic, c.topic);
        EXPECT_EQ(shown.top_text, c.heading);
        win32::testing::close_help_viewers();
    }
    EXPECT_TRUE(Prompts.record().empty());
}

TEST_F(HelpFile, QuitAtCloseClosesTheViewer) {
    ::PostMessage(Frame(), WM_COMMAND, 2001, 0);
    testkit::pump();
    // Without an open viewer the last check would pass without showing anything.
    ASSERT_TRUE(win32::testing::help_viewer().shown);
    EXPECT_TRUE(App->CanClose());
    EXPECT_FALSE(win32::testing::help_viewer().shown);
}

TEST_F(HelpFile, MissingHelpFileIsSaid) {
    // Removes only the copy in the temporary folder, and only after the start, so the file is
    // missing at the moment help is asked for.
    std::filesystem::remove(HelpPath);
    struct Case {
        const char* what;
        std::function<void()> ask;
        const char *text, *caption;
    };
    // The cases keep pointers into this string, so it has to outlive them.
    const std::string missing = "Die Hilfedatei \"" + Tmp.path() + "bin/Limnery.html\" wurde nicht gefunden.";
    const Case cases[] = {
        {"F1", [&] { testkit::key(Frame(), VK_F1); }, missing.c_str(), "Fehler"},
        {"a tool window's help",
         [&] { ToolWindowHelp(); },
         missing.c_str(), "Fehler"},
        {"a program path without a folder",
         [&] {
             // The changed path stays for the rest of the test, which is why this case comes last.
             // With no folder in the path the message expected names no file.
             std::snprintf(App->ProgramPath, sizeof App->ProgramPath, "limnery");
             RangeWindowHelp();
         },
         "Hilfedatei nicht gefunden", "Fehler"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Prompts.answer(IDOK);
        // The record grows over the cases. Comparing with the count before shows that each request
        // gives exactly one box, and the ASSERT keeps back() off an empty record.
        const std::size_t before = Prompts.record().size();
        c.ask();
        ASSERT_EQ(Prompts.record().size(), before + 1);
        EXPECT_EQ(Prompts.record().back().text, c.text);
        EXPECT_EQ(Prompts.record().back().caption, c.caption);
        EXPECT_FALSE(win32::testing::help_viewer().shown);
    }
}

}  // namespace
