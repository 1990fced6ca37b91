// Forms and controls headless: events set in code, modal forms, hints,
// drops, shortcuts, boxes.
#include <gtest/gtest.h>

#include <fstream>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include "testkit/environment.h"
#include "testkit/prompts.h"
#include "vcl/vcl.h"
#include "vcl/testing.h"
#include "win32/window_shell.h"

using namespace vcl;

namespace {

// Gives each test an initialised Application and resets it afterwards, so forms owned by
// Application can be left undeleted by the tests. As a member, the screen exists before SetUp and
// outlives TearDown.
struct VclForm : ::testing::Test {
    void SetUp() override {
        Application->Initialize();
        // The blank at the end matters: the message box tests expect the caption "Quillet" without
        // it.
        Application->SetTitle("Quillet ");
    }
    void TearDown() override { Application->Reset(); }
    // The centring test computes its expected position from these two numbers.
    testkit::FixedScreen screen{1024, 768};
};

}  // namespace

// Follows the reports through limits of 1 to 100: setting 150 reports "100", setting 100 again
// reports it once more, then come the emptied field, the typed "150", and the "100" written on
// leaving. The refused letters report nothing, which makes five entries.
TEST_F(VclForm, SpinEditClampsAndReportsEveryChange) {
    TForm* f = new TForm(Application);
    auto* s = new TSpinEdit(f);
    s->SetParent(f);
    s->SetMinValue(1);
    s->SetMaxValue(100);
    std::vector<String> seen;
    s->OnChange = [&](TObject*) { seen.push_back(s->Text()); };
    s->SetValue(150);
    EXPECT_EQ(s->Value(), 100);
    EXPECT_EQ(s->Text(), "100");
    s->SetValue(100);  // the same value set again still reports
    s->Type("");
    EXPECT_EQ(s->Value(), 1);  // empty text reads MinValue
    s->Type("abc");  // refused: the field takes digits only
    EXPECT_EQ(s->Text(), "");
    s->Type("150");
    // Reading clamps the value but leaves the typed text alone; the record below therefore holds
    // "150" before the final "100".
    EXPECT_EQ(s->Value(), 100);  // clamped on reading
    s->DoExit();
    EXPECT_EQ(s->Text(), "100");  // and on leaving
    EXPECT_EQ(seen, (std::vector<String>{"100", "100", "", "150", "100"}));
    // Unlimited with 0/0; a set inside the handler does not recurse.
    auto* u = new TSpinEdit(f);
    int calls = 0;
    u->OnChange = [&](TObject*) {
        ++calls;
        // Setting 900 calls the handler, which sets 500 from inside. That inner change is not
        // reported, so the calls are one for -7 and one for 900.
        if (u->Value() > 500) u->SetValue(500);
    };
    u->SetValue(-7);
    EXPECT_EQ(u->Value(), -7);
    u->SetValue(900);
    EXPECT_EQ(u->Value(), 500);
    EXPECT_EQ(calls, 2);
}

// Up and Down typed into the edit step it as the arrow buttons do: by the
// increment, held at the limits, each press reported; other keys and
// Up with Ctrl are the edit's own.
TEST_F(VclForm, SpinEditStepsWithTheUpAndDownKeys) {
    TForm* f = new TForm(Application);
    auto* s = new TSpinEdit(f);
    s->SetParent(f);
    s->SetMinValue(1);
    s->SetMaxValue(100);
    s->SetIncrement(5);
    // Set before OnChange is attached, so the starting value does not appear in `seen`.
    s->SetValue(90);
    std::vector<String> seen;
    s->OnChange = [&](TObject*) { seen.push_back(s->Text()); };
    // The keys have to reach the line edit inside the spin edit's widget, so it is looked up
    // there.
    QLineEdit* edit = s->Widget()->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    auto press = [&](Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent down(QEvent::KeyPress, key, mods);
        QCoreApplication::sendEvent(edit, &down);
        // Lets work queued by the key run before the value is checked.
        Application->ProcessMessages();
    };
    press(Qt::Key_Up);
    EXPECT_EQ(s->Value(), 95);
    press(Qt::Key_Up);
    press(Qt::Key_Up);  // held at the top, reported as the button reports it
    EXPECT_EQ(s->Value(), 100);
    press(Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(s->Value(), 100);
    // From 100, nineteen presses reach 5, the twentieth would give 0 and is held at 1, and the
    // last five stay there.
    for (int i = 0; i < 25; ++i) press(Qt::Key_Down);
    EXPECT_EQ(s->Value(), 1);
    EXPECT_EQ(edit->text(), "1");
    // Three plain Up presses and 25 Down presses, including those held at a limit; Ctrl+Up adds no
    // report.
    EXPECT_EQ(seen.size(), 28u);
    EXPECT_EQ((std::vector<String>(seen.begin(), seen.begin() + 4)), (std::vector<String>{"95", "100", "100", "95"}));
    EXPECT_EQ(seen.back(), "1");
}

// Page Up and Page Down step by ten increments, held at the limits; a field
// left empty or without a number gets back the last number it held, one
// out of range the nearest limit.
TEST_F(VclForm, SpinEditPagesByTenAndLeftEmptyGetsItsNumberBack) {
    TForm* f = new TForm(Application);
    auto* s = new TSpinEdit(f);
    s->SetParent(f);
    s->SetMinValue(1);
    s->SetMaxValue(100);
    QLineEdit* edit = s->Widget()->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    struct Case {
        int start;
        Qt::Key key;
        int want;
    };
    // No increment is set, and a page moves the value by 10. The last two rows run past the
    // limits: 95 + 10 is held at 100, and 5 - 10 at 1.
    for (const Case& c : {Case{40, Qt::Key_PageUp, 50}, Case{40, Qt::Key_PageDown, 30}, Case{95, Qt::Key_PageUp, 100},
                          Case{5, Qt::Key_PageDown, 1}}) {
        SCOPED_TRACE(c.start);
        s->SetValue(c.start);
        QKeyEvent down(QEvent::KeyPress, c.key, Qt::NoModifier);
        QCoreApplication::sendEvent(edit, &down);
        Application->ProcessMessages();
        EXPECT_EQ(s->Value(), c.want);
        EXPECT_EQ(edit->text().toStdString(), std::to_string(c.want));
    }
    struct Left {
        const char* typed;
        const char* after;
    };
    // The first two rows leave no number and fall back to 37; 0 and 250 go to the nearer limit; 64
    // is in range and stays.
    for (const Left& c : {Left{"", "37"}, Left{"abc", "37"}, Left{"0", "1"}, Left{"250", "100"}, Left{"64", "64"}}) {
        SCOPED_TRACE(c.typed);
        // Sets the last good number afresh for each row, since the row before may have left
        // another one.
        s->SetValue(37);
        s->Type(c.typed);
        s->DoExit();
        EXPECT_EQ(s->Text(), c.after);
    }
}

// Enter, Escape and F1 that no control of the form takes: Enter presses the
// default button, Escape the cancel button, and a modal form without one
// ends as cancelled; F1 opens the application's help at the form's topic,
// or its contents; a memo keeps its Enter, a disabled default button takes
// Enter without a click.
TEST_F(VclForm, EnterEscapeAndF1ThatNoControlTakes) {
    // One recorder serves all rows, so its requests are cleared at the start of each.
    HelpRecorder help;
    Application->SetHelpFile("/opt/quillet/Quillet.htm");
    struct Case {
        const char* name;
        bool cancel_button, default_enabled, into_memo;
        const char* topic;
        Qt::Key key;
        const char* clicked;  // "ok", "cancel" or none
        TModalResult result;
        int helped;  // help requests
    };
    // The mrNone rows are those where the key must not end the form: a default button that is
    // disabled, a memo that takes Enter itself, and F1, which asks for help and leaves the form
    // open.
    const Case cases[] = {
        {"Enter in an edit", true, true, false, "", Qt::Key_Return, "ok", mrOk, 0},
        {"Enter of the keypad", true, true, false, "", Qt::Key_Enter, "ok", mrOk, 0},
        {"Escape in an edit", true, true, false, "", Qt::Key_Escape, "cancel", mrCancel, 0},
        {"Escape without a cancel button", false, true, false, "", Qt::Key_Escape, "", mrCancel, 0},
        {"Enter with the default disabled", true, false, false, "", Qt::Key_Return, "", mrNone, 0},
        {"Enter in a memo", true, true, true, "", Qt::Key_Return, "", mrNone, 0},
        {"Escape in a memo", true, true, true, "", Qt::Key_Escape, "cancel", mrCancel, 0},
        {"F1 with a topic", true, true, false, "qualitaet", Qt::Key_F1, "", mrNone, 1},
        {"F1 without one", true, true, true, "", Qt::Key_F1, "", mrNone, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        help.requests.clear();
        TForm* f = new TForm(Application);
        f->SetHelpKeyword(c.topic);
        auto* edit = new TEdit(f);
        edit->SetParent(f);
        auto* memo = new TMemo(f);
        memo->SetParent(f);
        memo->SetTop(30);
        // Handlers append their name, so a button fired twice would show as "okok" and fail the
        // comparison.
        std::string clicked;
        auto* ok = new TBitBtn(f);
        ok->SetParent(f);
        ok->SetKind(bkOK);
        ok->SetEnabled(c.default_enabled);
        ok->OnClick = [&](TObject*) { clicked += "ok"; };
        if (c.cancel_button) {
            auto* cancel = new TBitBtn(f);
            cancel->SetParent(f);
            cancel->SetKind(bkCancel);
            cancel->OnClick = [&](TObject*) { clicked += "cancel"; };
        }
        TModalResult result = mrNone;
        // Nothing runs yet; ShowModal calls this function once the form is shown, and the key is
        // sent from there.
        ModalScript script([&](TForm* form) {
            QWidget* target = c.into_memo ? memo->Widget() : edit->Widget();
            // A control may hand its focus to an inner widget. The key has to start there, as a
            // typed one would, for the form to see just what the control leaves over.
            QWidget* inner = target->focusProxy() ? target->focusProxy() : target;
            // Qt marks the keypad's Enter with a modifier of its own; the row for that key sends
            // it as a keyboard would.
            QKeyEvent down(QEvent::KeyPress, c.key, c.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
            QCoreApplication::sendEvent(inner, &down);
            // Button clicks reach their handlers through the event loop, so it gets a few turns
            // before the result is read.
            for (int i = 0; i < 3; ++i) Application->ProcessMessages();
            // Read inside the script, because the modal hook turns mrNone into mrCancel on return
            // and would hide the rows in which the form stays open.
            result = form->ModalResult();
        });
        f->ShowModal();
        EXPECT_EQ(clicked, c.clicked);
        EXPECT_EQ(result, c.result);
        // Stops the test on a wrong count, so the index below stays within the list.
        ASSERT_EQ(help.requests.size(), static_cast<std::size_t>(c.helped));
        if (c.helped) {
            EXPECT_EQ(help.requests[0].topic, c.topic);
            EXPECT_EQ(help.requests[0].file, "/opt/quillet/Quillet.htm");
        }
        // Each row builds its own form; this one goes before the next is made.
        delete f;
    }
}

// A tool window asks for a small caption with a close button only, whatever
// its border icons, and one that does not size keeps the size the program
// gives it; a sizing frame keeps the icons it has and sizes freely.
TEST_F(VclForm, AToolWindowAsksForACloseButtonOnly) {
    // `icons` is what the form is given, the flags after it what the window should end up asking
    // for. `fixed` means that the smallest and largest size both equal the client size.
    struct Case {
        const char* name;
        TFormBorderStyle style;
        TBorderIcons icons;
        bool tool, close, minimize, maximize, fixed;
    } cases[] = {
        {"tool window, no icons", bsToolWindow, 0, true, true, false, false, true},
        {"tool window, every icon", bsToolWindow, biSystemMenu | biMinimize | biMaximize, true, true, false, false,
         true},
        {"sizing tool window", bsSizeToolWin, biSystemMenu | biMinimize, true, true, false, false, false},
        {"plain window", bsSizeable, biSystemMenu | biMinimize | biMaximize, false, true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TForm* f = new TForm(Application);
        f->SetBorderIcons(c.icons);
        f->SetBorderStyle(c.style);
        // Sized after the style is set, so a fixed window has to follow later size changes as
        // well.
        f->SetClientWidth(147);
        f->SetClientHeight(23);
        const QSize client(147, 23);
        EXPECT_EQ(f->Widget()->size(), client);
        EXPECT_EQ(f->Widget()->minimumSize() == client && f->Widget()->maximumSize() == client, c.fixed);
        const Qt::WindowFlags flags = f->Widget()->windowFlags();
        // Qt's window types share bits, so the masked value is compared as a whole instead of
        // testing a single flag.
        EXPECT_EQ((flags & Qt::WindowType_Mask) == Qt::Tool, c.tool);
        EXPECT_EQ(flags.testFlag(Qt::WindowCloseButtonHint), c.close);
        EXPECT_EQ(flags.testFlag(Qt::WindowMinimizeButtonHint), c.minimize);
        EXPECT_EQ(flags.testFlag(Qt::WindowMaximizeButtonHint), c.maximize);
        EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));  // only what is asked for
        // Back to a sizing frame, the sizes are free again.
        f->SetBorderStyle(bsSizeable);
        // These are Qt's own defaults, meaning no limit in either direction.
        EXPECT_EQ(f->Widget()->minimumSize(), QSize(0, 0));
        EXPECT_EQ(f->Widget()->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    }
}

// A change from code fires OnClick like a user's click does, but setting the state the box already
// has is silent.
TEST_F(VclForm, CheckedInCodeFiresOnClickOnlyOnChange) {
    TForm* f = new TForm(Application);
    auto* c = new TCheckBox(f);
    c->SetParent(f);
    int clicks = 0;
    c->OnClick = [&](TObject*) { ++clicks; };
    c->SetChecked(true);
    EXPECT_EQ(clicks, 1);
    c->SetChecked(true);
    EXPECT_EQ(clicks, 1);
    c->Click();  // a user's click toggles
    EXPECT_FALSE(c->Checked());
    EXPECT_EQ(clicks, 2);
    // Radio buttons of one parent exclude each other.
    auto* r1 = new TRadioButton(f);
    auto* r2 = new TRadioButton(f);
    r1->SetParent(f);
    r2->SetParent(f);
    int r1clicks = 0, r2clicks = 0;
    r1->OnClick = [&](TObject*) { ++r1clicks; };
    r2->OnClick = [&](TObject*) { ++r2clicks; };
    r2->SetChecked(true);
    // Checking r1 clears r2 without firing r2's OnClick, so r2 keeps the one click from its own
    // check.
    r1->SetChecked(true);
    EXPECT_FALSE(r2->Checked());
    EXPECT_EQ(r1clicks, 1);
    EXPECT_EQ(r2clicks, 1);
}

TEST_F(VclForm, MemoLinesAndListBoxSelection) {
    TForm* f = new TForm(Application);
    auto* m = new TMemo(f);
    m->SetParent(f);
    // The empty line in the middle is kept, while the break at the end does not start a fourth
    // line.
    m->Lines()->SetText("eins\r\n\r\ndrei\r\n");
    EXPECT_EQ(m->Lines()->Lines(), (std::vector<String>{"eins", "", "drei"}));
    m->Lines()->Clear();
    for (int i = 1; i <= 120; ++i) m->Lines()->Add("Zeile " + IntToStr(i));
    EXPECT_EQ(m->Lines()->Count(), 120);
    auto* l = new TListBox(f);
    l->SetParent(f);
    l->SetSorted(true);
    l->SetMultiSelect(true);
    // The sort ignores case and puts Ä with A. Plain byte order would place "DSC0001.JPG" before
    // "bild.gif" and "Ärger.gif" last.
    for (const char* s : {"foto.jpg", "DSC0001.JPG", "Ärger.gif", "bild.gif"}) l->Items()->Add(s);
    EXPECT_EQ(l->Items()->Lines(), (std::vector<String>{"Ärger.gif", "bild.gif", "DSC0001.JPG", "foto.jpg"}));
    int clicks = 0;
    l->OnClick = [&](TObject*) { ++clicks; };
    EXPECT_EQ(l->SelCount(), 0);
    l->ClickItem(1);
    // With Ctrl the click adds row 3 to the selection and keeps row 1; ItemIndex follows the row
    // clicked last.
    l->ClickItem(3, ssCtrl);
    EXPECT_EQ(l->SelCount(), 2);
    EXPECT_TRUE(l->Selected(1));
    EXPECT_FALSE(l->Selected(2));
    EXPECT_EQ(l->ItemIndex(), 3);
    EXPECT_EQ(clicks, 2);
    l->Clear();
    EXPECT_EQ(l->ItemIndex(), -1);
}

// The button's result is set before OnClick runs, so a handler can take it back by setting mrNone
// and keep the form open. The first click is refused that way, the second goes through.
TEST_F(VclForm, OkButtonEndsTheModalDisplayUnlessTheHandlerResetsIt) {
    TForm* f = new TForm(Application);
    auto* ok = new TBitBtn(f);
    ok->SetParent(f);
    ok->SetKind(bkOK);
    bool refuse = true;
    ok->OnClick = [&](TObject*) {
        if (refuse) f->SetModalResult(mrNone);
    };
    ModalScript script([&](TForm* form) {
        EXPECT_TRUE(form->Visible());
        ok->Click();
        EXPECT_EQ(form->ModalResult(), mrNone);
        refuse = false;
        ok->Click();
    });
    EXPECT_EQ(f->ShowModal(), mrOk);
    EXPECT_FALSE(f->Visible());
    // Placed on top of the first script, it takes the next display and does nothing. The mrCancel
    // shows that the mrOk of the display before does not linger in the form.
    ModalScript nothing([](TForm*) {});
    EXPECT_EQ(f->ShowModal(), mrCancel);
}

// A kind names a button that has no caption; a caption set later wins.
TEST_F(VclForm, BitButtonKindsGiveTheirCaptionUnlessTheButtonHasOne) {
    TForm* f = new TForm(Application);
    struct Case {
        TBitBtnKind kind;
        const char* caption;
    };
    // bkCustom has no caption of its own, so the button stays empty.
    for (const Case& c : {Case{bkOK, "OK"}, Case{bkCancel, "Abbrechen"}, Case{bkClose, "&Schließen"},
                          Case{bkCustom, ""}}) {
        auto* b = new TBitBtn(f);
        b->SetParent(f);
        b->SetKind(c.kind);
        EXPECT_EQ(b->Caption(), c.caption);
    }
    auto* named = new TBitBtn(f);
    named->SetParent(f);
    // Here the caption comes before the kind and is kept; `later` checks the opposite order.
    named->SetCaption("&Erstellen");
    named->SetKind(bkOK);
    EXPECT_EQ(named->Caption(), "&Erstellen");
    auto* later = new TBitBtn(f);
    later->SetParent(f);
    later->SetKind(bkCancel);
    later->SetCaption("&Schliessen");
    EXPECT_EQ(later->Caption(), "&Schliessen");
}

// The client area reaches to the outermost edges of the children: 72 + 75 = 147 wide, and the
// taller child gives 23.
TEST_F(VclForm, AutoSizeFollowsChildrenAndPositionCentres) {
    TForm* f = new TForm(Application);
    f->SetBorderStyle(bsToolWindow);
    f->SetAutoSize(true);
    auto* s = new TSpinEdit(f);
    s->SetParent(f);
    s->SetBounds(0, 0, 65, 22);
    auto* b = new TBitBtn(f);
    b->SetParent(f);
    b->SetBounds(72, 0, 75, 23);
    EXPECT_EQ(f->ClientWidth(), 147);
    EXPECT_EQ(f->ClientHeight(), 23);
    f->SetPosition(poScreenCenter);
    f->Show();
    // Checked again because showing and centring the form must not disturb the automatic size.
    EXPECT_EQ(f->ClientWidth(), 147);
    EXPECT_EQ(f->ClientHeight(), 23);
    // Centring uses the outer size with the frame, not the client size.
    EXPECT_EQ(f->Left(), (1024 - f->Width()) / 2);
    EXPECT_EQ(f->Top(), (768 - f->Height()) / 2);
    TForm* g = new TForm(Application);
    // SetBounds takes the outer size: the frame and caption use 8 of the width and 27 of the
    // height, leaving 393 by 272.
    g->SetBounds(0, 0, 401, 299);
    EXPECT_EQ(g->ClientWidth(), 393);
    EXPECT_EQ(g->ClientHeight(), 272);
}

// The "#" marks are turned into line breaks when the hint is displayed, and a doubled one gives an
// empty line. The stored hint keeps its marks, so switching the component off brings them back.
TEST_F(VclForm, HintsBreakAtHashWithAnActiveMbhint) {
    TForm* f = new TForm(Application);
    auto* l = new TLabel(f);
    l->SetParent(f);
    l->SetHint("Automatisches speichern beim öffnen#von Bildern##per drag-and-drop.");
    EXPECT_EQ(l->DisplayHint(), l->Hint());
    // Active from its creation on; no SetActive call is needed.
    auto* h = new Tmbhint(f);
    EXPECT_EQ(l->DisplayHint(), "Automatisches speichern beim öffnen\nvon Bildern\n\nper drag-and-drop.");
    EXPECT_EQ(Application->HintHidePause(), 3000);
    h->SetActive(false);
    EXPECT_EQ(l->DisplayHint(), l->Hint());
}

// The caption runs along the height, so the height equals the text's extent and the width stays
// narrow. The limits 40 and 20 are loose because the exact extent depends on the font.
TEST_F(VclForm, RotatedLabelReportsItsExtent) {
    TForm* f = new TForm(Application);
    auto* v = new TCDKRotate3DLabel(f);
    v->SetParent(f);
    v->SetCaption("Quillet V1.3.1");
    int extent = v->TextExtent();
    EXPECT_GT(extent, 40);
    EXPECT_EQ(v->Height(), extent);
    EXPECT_LT(v->Width(), 20);
    EXPECT_EQ(v->Font()->Name(), "Arial");
    v->SetCaption("Quillet V1.3.1 und mehr");
    EXPECT_GT(v->TextExtent(), extent);
}

TEST_F(VclForm, ImageCanvasOnAnEmptyPictureMakesAWhiteBitmap) {
    TForm* f = new TForm(Application);
    auto* i = new TImage(f);
    i->SetParent(f);
    i->SetBounds(8, 16, 32, 32);
    // This call creates the bitmap, so it has to come before the picture is examined. It takes the
    // control's size, 32 by 32.
    TCanvas* c = i->Canvas();
    ASSERT_TRUE(dynamic_cast<TBitmap*>(i->Picture()->Graphic()));
    EXPECT_EQ(i->Picture()->Width(), 32);
    // The last pixel of the bitmap, which shows that the white reaches the far corner.
    EXPECT_EQ(c->Pixel(31, 31), clWhite);
    HICON icon = LoadIcon(nullptr, IDI_APPLICATION);
    EXPECT_TRUE(DrawIcon(c->Handle(), 0, 0, icon));
    // AutoSize follows the picture.
    auto* j = new TImage(f);
    j->SetAutoSize(true);
    // AutoSize was set while the picture was still empty; the size follows when the picture
    // arrives.
    j->Picture()->Assign(i->Picture());
    EXPECT_EQ(j->Width(), 32);
    i->SetStretch(true);
    i->SetBounds(8, 16, 64, 64);
    // With Stretch the output has the control's size, 64, although the picture is 32 wide.
    EXPECT_EQ(i->Render().Width, 64);
}

// An exception from a handler does not leave Click(); it ends in a message box that carries its
// text, the application's title and the stop icon.
TEST_F(VclForm, ExceptionsFromHandlersShowTheErrorBox) {
    testkit::ScriptedPrompts prompts;
    // Queued beforehand, because the box is answered while Click() is still running.
    prompts.answer(IDOK);
    TForm* f = new TForm(Application);
    auto* b = new TBitBtn(f);
    b->SetParent(f);
    b->OnClick = [](TObject*) { throw EInvalidGraphic("kaputt"); };
    b->Click();
    ASSERT_EQ(prompts.count(), 1u);
    EXPECT_EQ(prompts.last().text, "kaputt");
    EXPECT_EQ(prompts.last().caption, "Quillet");
    // Buttons and icon share one flags word; the mask picks out the icon part.
    EXPECT_EQ(prompts.last().flags & MB_ICONMASK, MB_ICONSTOP);
}

TEST_F(VclForm, MessageDlgGoesThroughThePromptHook) {
    testkit::ScriptedPrompts prompts;
    // Used in order: IDNO answers MessageDlg and comes back as mrNo, IDOK answers ShowMessage.
    prompts.answer({IDNO, IDOK});
    EXPECT_EQ(MessageDlg("Soll die Datei\r\rüberschrieben werden?", mtConfirmation, mbYes | mbNo, 0), mrNo);
    EXPECT_EQ(prompts.last().flags & MB_TYPEMASK, MB_YESNO);
    EXPECT_EQ(prompts.last().text, "Soll die Datei\r\rüberschrieben werden?");
    ShowMessage("Hallo");
    EXPECT_EQ(prompts.last().caption, "Quillet");
    EXPECT_EQ(prompts.last().flags & MB_TYPEMASK, MB_OK);
}

TEST_F(VclForm, PromptFileAnswersDefaultsAndRecords) {
    testkit::TempFolder tmp;
    ASSERT_TRUE(InstallPromptFile(tmp.file("prompts.txt")));
    EXPECT_EQ(Application->MessageBox("Vorgang abgeschlossen\r\rEs wurde 1 Datei Umgewandelt.", "Quillet", MB_OK), IDOK);
    // The second button of a Yes/No box is No, so the default answer is IDNO and not IDYES.
    EXPECT_EQ(ShowBox("Frage?", "Q", MB_YESNO | MB_DEFBUTTON2), IDNO);
    TOpenDialog d(nullptr);
    EXPECT_FALSE(d.Execute());  // dialogs are cancelled
    // Detaches the services, so later tests are not answered from this file.
    RemovePromptFile();
    std::ifstream in(tmp.file("prompts.txt"));
    std::string line;
    std::vector<std::pair<String, String>> got;
    // getline has already taken the line feed off; ParsePromptLine accepts the line either way.
    while (std::getline(in, line)) {
        String c, t;
        ASSERT_TRUE(ParsePromptLine(line, c, t));
        got.emplace_back(c, t);
    }
    // Two boxes give two records; the cancelled file dialog leaves none.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].first, "Quillet");
    // The two carriage returns come back intact, having been written as escapes on a single line.
    EXPECT_EQ(got[0].second, "Vorgang abgeschlossen\r\rEs wurde 1 Datei Umgewandelt.");
    EXPECT_EQ(got[1].second, "Frage?");
}

namespace {
// Collects the dropped names the way a Win32 program does: ask for the count, then for each name's
// length, then for the name itself.
struct DropForm : TForm {
    using TForm::TForm;
    std::vector<String> got;
    void WMDropFiles(TWMDropFiles& m) override {
        // With this index the function returns the number of files instead of a name.
        UINT n = DragQueryFileA(m.Drop, 0xFFFFFFFFu, nullptr, 0);
        for (UINT i = 0; i < n; ++i) {
            UINT len = DragQueryFileA(m.Drop, i, nullptr, 0);
            // The length leaves out the terminating null, so the buffer needs at least one byte
            // more; 15 extra cover it.
            std::vector<char> buf(len + 15);
            DragQueryFileA(m.Drop, i, buf.data(), static_cast<UINT>(buf.size()));
            got.emplace_back(buf.data());
        }
        // Frees the drop handle, so it has to follow the last query.
        DragFinish(m.Drop);
    }
};
}  // namespace

TEST_F(VclForm, DropsArriveAsWmDropFilesInOrder) {
    auto* f = new DropForm(Application);
    f->SetAcceptFiles(true);
    // The names are not in alphabetical order and one holds a blank: the list must arrive as
    // given, neither sorted nor split.
    f->DropFiles({"/tmp/b.jpg", "/tmp/a b.gif"});
    EXPECT_EQ(f->got, (std::vector<String>{"/tmp/b.jpg", "/tmp/a b.gif"}));
}

TEST_F(VclForm, PopupShortcutsWorkOnTheForm) {
    TForm* f = new TForm(Application);
    auto* menu = new TPopupMenu(f);
    auto* web = new TMenuItem(f);
    web->SetCaption("&Webseite erstellen");
    web->SetShortCut(TextToShortCut("Ctrl+W"));
    auto* line = new TMenuItem(f);
    line->SetCaption("-");
    auto* help = new TMenuItem(f);
    help->SetCaption("&Hilfe");
    help->SetShortCut(TextToShortCut("F1"));
    menu->Items()->Add(web);
    menu->Items()->Add(line);
    menu->Items()->Add(help);
    int webs = 0, helps = 0;
    web->OnClick = [&](TObject*) { ++webs; };
    help->OnClick = [&](TObject*) { ++helps; };
    f->SetPopupMenu(menu);
    EXPECT_EQ(TextToShortCut("Ctrl+W"), ShortCut('W', ssCtrl));
    // IsShortCut does more than ask: a match also runs the item's OnClick, which is why each
    // counter below stands at 1.
    EXPECT_TRUE(f->IsShortCut(ShortCut('W', ssCtrl)));
    // 0x70 is the virtual key code of F1, the same key the Hilfe item got from its text.
    EXPECT_TRUE(f->IsShortCut(ShortCut(0x70, 0)));
    EXPECT_FALSE(f->IsShortCut(ShortCut('X', ssCtrl)));
    EXPECT_EQ(webs, 1);
    EXPECT_EQ(helps, 1);
    // A right click on a child opens the form's menu.
    auto* img = new TImage(f);
    img->SetParent(f);
    TPopupMenu* opened = nullptr;
    // Takes the place of the real menu, so the right click returns without waiting for a choice.
    PopupScript script([&](TPopupMenu* m, int, int) { opened = m; });
    // The image has no menu of its own, so the click falls through to the menu set on the form.
    img->RightClick(3, 4);
    EXPECT_EQ(opened, menu);
}

TEST_F(VclForm, HelpJumpGoesThroughTheHook) {
    HelpRecorder help;
    Application->SetHelpFile("/opt/quillet/Quillet.htm");
    // The caller gives the topic alone; the file in the request is the one set on Application.
    EXPECT_TRUE(Application->HelpJump("hlp_index"));
    ASSERT_EQ(help.requests.size(), 1u);
    EXPECT_EQ(help.requests[0].topic, "hlp_index");
    EXPECT_EQ(help.requests[0].file, "/opt/quillet/Quillet.htm");
}

// A form may end the program while it is being created. Run() then has to return at once and never
// show the main form; otherwise this test would wait in the event loop.
TEST_F(VclForm, TerminateInsideCreateEndsRunAtOnce) {
    struct Batch : TForm {
        explicit Batch(TComponent* o) : TForm(o) {
            // Set in the constructor, so the handler is in place when CreateForm fires the event.
            OnCreate = [](TObject*) { Application->Terminate(); };
        }
    };
    Batch* b = nullptr;
    Application->CreateForm(b);
    EXPECT_EQ(Application->MainForm(), b);
    Application->Run();
    EXPECT_TRUE(Application->Terminated());
    EXPECT_FALSE(b->Visible());
}

// Setting the index from code moves the tab silently, while SelectTab acts as a user's click and
// reports the change. The first tab is current without being chosen.
TEST_F(VclForm, TabControlSwitchesOnUserClicksOnly) {
    TForm* f = new TForm(Application);
    auto* t = new TTabControl(f);
    t->SetParent(f);
    for (const char* s : {"&Dateiauswahl", "&Tabelle", "&HEAD"}) t->Tabs()->Add(s);
    int changes = 0;
    t->OnChange = [&](TObject*) { ++changes; };
    EXPECT_EQ(t->TabIndex(), 0);
    t->SetTabIndex(2);
    EXPECT_EQ(changes, 0);
    t->SelectTab(1);
    EXPECT_EQ(t->TabIndex(), 1);
    EXPECT_EQ(changes, 1);
}

// A path that does not exist is kept as given, with its closing slash. Setting the same path again
// is no change, so OnChange fires once.
TEST_F(VclForm, DirectoryTreeIsAPlainProperty) {
    TForm* f = new TForm(Application);
    auto* tree = new TRzDirectoryTree(f);
    tree->SetParent(f);
    int changes = 0;
    tree->OnChange = [&](TObject*) { ++changes; };
    tree->SetDirectory("/nowhere/at/all/");
    EXPECT_EQ(tree->Directory(), "/nowhere/at/all/");
    tree->SetDirectory("/nowhere/at/all/");
    EXPECT_EQ(changes, 1);
    // Resolved from the text: ".." removes "b" and "." drops out.
    EXPECT_EQ(LongFileName("/a/b/../c/./d.jpg"), "/a/c/d.jpg");
}
