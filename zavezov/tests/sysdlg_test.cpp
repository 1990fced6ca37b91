// The colour-system dialog: the object and strip of each system, component
// boxes in both modes, the system popup and the host's replacement.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <typeinfo>

#include "dialoge/sysdlg.h"
#include "farben/farben.h"
#include "host.h"
#include "owl/button.h"
#include "owl/checkbox.h"
#include "owl/gdiobjec.h"
#include "testkit/window_input.h"
#include "testkit/window_scripts.h"
#include "win32/window_testing.h"

using namespace dhost;

namespace {

// Reads at most 63 characters, which is enough for the one-letter captions compared here.
std::string text_of(TWindow* w) {
    char buf[64] = {};
    w->GetWindowText(buf, sizeof buf);
    return buf;
}

// Reads the items by position, so the result keeps the menu's order and can be compared with a
// list directly.
std::vector<std::string> menu_texts(HMENU menu) {
    std::vector<std::string> out;
    for (int i = 0; i < ::GetMenuItemCount(menu); ++i) {
        char buf[64] = {};
        ::GetMenuString(menu, i, buf, sizeof buf, MF_BYPOSITION);
        out.push_back(buf);
    }
    return out;
}

// Shared setup for the dialog tests; the host already has a colour-system dialog when it is made.
class SystemDialog : public ::testing::Test {
protected:
    void SetUp() override { host = std::make_unique<THost>(); }
    void TearDown() override {
        host.reset();
        testkit::close_all_windows();
    }
    // Asks the panel each time, because NewSystemDialog replaces the dialog and a pointer kept
    // from before would be stale.
    TSystemDialog* Dialog() { return host->Panel->SystemDialog; }
    // Opens the dialog in every system, with no component and with all
    // three checked, and hands `check` the dialog and its picture.
    template <class Check>
    void EachSystemsDialog(Check check) {
        for (int system = 0; system < 6; ++system) {
            for (int mask : {0, 7}) {
                SCOPED_TRACE(testing::Message() << "system " << system << " mask " << mask);
                // The parameters have to be set before NewSystemDialog, which builds the new
                // dialog from them.
                host->Params.ColourSystem = system;
                host->Params.ComponentMask = mask;
                host->Panel->NewSystemDialog();
                TSystemDialog* d = Dialog();
                ASSERT_NE(d, nullptr);
                const QImage img = win32::testing::window_image(d->GetHandle());
                // The strip needs 80 columns: 20 for the system button and 20 for each of the
                // three boxes. A failed assertion leaves this helper, so the remaining systems are
                // skipped too.
                ASSERT_GE(img.width(), 80);
                check(d, img, mask);
            }
        }
    }
    std::unique_ptr<THost> host;
};

// What one system number should produce. A fontHeight of 0 means the dialog makes no font of its
// own; the type_info reference stays valid because such objects live as long as the program.
struct SystemCase {
    int number;
    const std::type_info& cls;
    const char* boxes[3];
    const char* tips[3];
    int fontHeight;
    const char* missing;  // the popup item not offered
};

TEST_F(SystemDialog, EachSystemBuildsItsObjectBoxesFontAndPopup) {
    const SystemCase cases[] = {
        {0, typeid(RGB_Class), {"R", "G", "B"}, {"Rot-Wert bearbeiten", "Grün-Wert bearbeiten", "Blau-Wert bearbeiten"}, 0, "Rot Grün Blau"},
        {1, typeid(HSV_Class), {"H", "S", "V"}, {"Farbton bearbeiten", "Farbsättigung bearbeiten", "Farbwert bearbeiten"}, 0, "Hue Saturation Value"},
        {2, typeid(HEG_Class), {"H", "C", "W"}, {"Farbton bearbeiten", "Färbung bearbeiten", "Helligkeit bearbeiten"}, 0, "Hue Coloration White"},
        {3, typeid(IBR_Class), {"I", "R", "B"}, {"Intensität bearbeiten", "Rot-Chrominanz bearbeiten", "Blau-Chrominanz bearbeiten"}, 12, "Intensität Rot Blau"},
        {4, typeid(YCC_Class), {"Y", "G", "R"}, {"Grauwert bearbeiten", "Grün-Chrominanz bearbeiten", "Rot-Chrominanz bearbeiten"}, 16, "Y-Grau Gruen Rot"},
        {5, typeid(GBG_Class), {"W", "B", "G"}, {"Grauwert bearbeiten", "Blau-Chrominanz bearbeiten", "Grün-Chrominanz bearbeiten"}, 0, "White Blau Grün"},
        {7, typeid(RGB_Class), {"R", "G", "B"}, {"Rot-Wert bearbeiten", "Grün-Wert bearbeiten", "Blau-Wert bearbeiten"}, 0, "Rot Grün Blau"},
    };
    const std::vector<std::string> all = {"Rot Grün Blau",       "Hue Saturation Value", "Hue Coloration White",
                                          "Intensität Rot Blau", "Y-Grau Gruen Rot",     "White Blau Grün"};
    for (const SystemCase& c : cases) {
        SCOPED_TRACE(c.number);
        host->Params.ColourSystem = c.number;
        host->Panel->NewSystemDialog();
        TSystemDialog* d = Dialog();
        ASSERT_NE(d->System, nullptr);
        EXPECT_EQ(typeid(*d->System), c.cls);
        EXPECT_EQ(host->Panel->System, d->System);
        // Box i has id 995 + i and tooltip i + 1, since tooltip 0 belongs to the system button.
        // The row for number 7 checks that an unknown system is treated as RGB.
        TCheckBox* boxes[3] = {d->RotBox, d->GruenBox, d->BlauBox};
        const int ids[3] = {995, 996, 997};
        auto tools = win32::testing::tooltip_tools(d->Tips.Tooltip->GetHandle());
        ASSERT_EQ(tools.size(), 4u);
        EXPECT_EQ(tools[0].text, "anderes Farbsystem wählen");
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(boxes[i]->GetId(), ids[i]);
            EXPECT_EQ(text_of(boxes[i]), c.boxes[i]);
            EXPECT_EQ(tools[i + 1].text, c.tips[i]);
        }
        if (c.fontHeight) {
            ASSERT_NE(d->Font, nullptr);
            LOGFONT lf{};
            d->Font->GetObject(lf);
            EXPECT_EQ(lf.lfHeight, c.fontHeight);
            EXPECT_STREQ(lf.lfFaceName, "Small Font");
            // The font must also reach the boxes, not just exist in the dialog, so the handles are
            // compared.
            EXPECT_EQ(boxes[0]->GetWindowFont(), d->Font->GetHandle());
        } else {
            EXPECT_EQ(d->Font, nullptr);
        }
        // The popup leaves out the current system and keeps the others in their fixed order. For
        // number 1, for instance, "Hue Saturation Value" is missing and five items remain.
        std::vector<std::string> offered;
        for (const std::string& s : all)
            if (s != c.missing) offered.push_back(s);
        EXPECT_EQ(menu_texts(d->Popup), offered);
    }
}

using win32::testing::dark_pixels;

// Every system's 20 x 20 boxes show their letter beside the check mark, in
// the class library's font and in the small fonts of IBR and YCC.
TEST_F(SystemDialog, EachSystemsBoxesShowTheirLetterBesideTheMark) {
    EachSystemsDialog([](TSystemDialog* d, const QImage& img, int mask) {
        TCheckBox* boxes[3] = {d->RotBox, d->GruenBox, d->BlauBox};
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(text_of(boxes[i]));
            // Box i begins after the button and the boxes before it: columns 20, 40 and 60.
            const int left = 20 + 20 * i;
            // The letter: right of a mark narrowed to the box.
            EXPECT_GE(dark_pixels(img, left + 11, left + 20), 6);
            // The mark, when checked, at the left (where no letter starts).
            if (mask) {
                EXPECT_GE(dark_pixels(img, left, left + 6), 1);
            } else {
                // An unchecked box has no dark pixel in its first six columns, so its frame does
                // not count as dark and the test above really finds the mark.
                EXPECT_EQ(dark_pixels(img, left, left + 6), 0);
            }
        }
    });
}

// The three component boxes of every system show the same indicator: as
// wide, and pixel for pixel the same frame, checked or not, whatever the
// letter beside it.
TEST_F(SystemDialog, EachSystemsThreeBoxesShowTheSameIndicator) {
    EachSystemsDialog([](TSystemDialog*, const QImage& img, int) {
        // Column 79 in the top row is the right corner of the third box, away from indicator and
        // letter, and serves as the background colour.
        const QRgb face = img.pixel(79, 0);
        // The indicator: the run of columns from the box's left edge that
        // differ from the face somewhere.
        auto indicator = [&](int left) {
            // Becomes the indicator's width: the loop stops at the first column that is background
            // over its whole height, so the gap before the letter ends the run.
            int side = 0;
            for (int x = left; x < left + 20; ++x, ++side) {
                bool drawn = false;
                for (int y = 0; y < std::min(20, img.height()); ++y) drawn = drawn || img.pixel(x, y) != face;
                if (!drawn) break;
            }
            return img.copy(left, 0, side, std::min(20, img.height()));
        };
        const QImage first = indicator(20);
        EXPECT_GE(first.width(), 5);
        // At most 11 columns, because the letter is looked for from column 11 of the box onwards.
        // The lower limit of 5 keeps an empty cut-out from passing the comparisons below.
        EXPECT_LE(first.width(), 11);
        for (int i = 1; i < 3; ++i) {
            const QImage other = indicator(20 + 20 * i);
            EXPECT_EQ(other.width(), first.width()) << "box " << i;
            EXPECT_TRUE(other == first) << "box " << i << " has another frame";
        }
    });
}

TEST_F(SystemDialog, ComponentBoxesInNormalMode) {
    // The mask has one bit per box: 5 is 1 + 4, so the first and third boxes start checked.
    // Clicking the second switches bit 2 and gives 7, then 5, then 7 again.
    host->Params.ComponentMask = 5;
    host->Panel->NewSystemDialog();
    TSystemDialog* d = Dialog();
    EXPECT_EQ(d->RotBox->GetCheck(), TCheckBox::BF_CHECKED);
    EXPECT_EQ(d->GruenBox->GetCheck(), TCheckBox::BF_UNCHECKED);
    EXPECT_EQ(d->BlauBox->GetCheck(), TCheckBox::BF_CHECKED);

    // Nothing in the panel slot: nothing to tell.
    host->Params.Changed = 0;
    testkit::click(d->GruenBox->GetHandle());
    EXPECT_EQ(host->Params.ComponentMask, 7);
    EXPECT_EQ(host->Params.Changed, 1);

    TEditWindowStub chooser;  // records what reaches the panel slot
    host->Panel->ColourPanel = &chooser;
    testkit::click(d->GruenBox->GetHandle());
    EXPECT_EQ(host->Params.ComponentMask, 5);
    testkit::click(d->GruenBox->GetHandle());
    EXPECT_EQ(host->Params.ComponentMask, 7);
    // Two entries for the two clicks made while the chooser was in the slot; the first click came
    // before it was there.
    EXPECT_EQ(chooser.Log.Ids, (std::vector<uint>{CM_PARAMS_CHANGED, CM_PARAMS_CHANGED}));
    // The chooser is a local object and ends with this test, before TearDown destroys the host, so
    // the panel must not keep its address.
    host->Panel->ColourPanel = nullptr;
}

TEST_F(SystemDialog, ExclusiveModeKeepsOneComponent) {
    TEditWindowStub parent;
    parent.Create();
    auto* d = new TSystemDialog(&parent);
    // Params and Exclusive are set between construction and Create, so the boxes are created with
    // both in place.
    d->Params = &host->Params;
    d->Exclusive = 1;
    d->Create();
    // The second round clicks a box that is already checked. It must stay checked, as one
    // component has to remain, and the parent is still told, which makes the count round + 1.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        testkit::click(d->BlauBox->GetHandle());
        EXPECT_EQ(host->Params.ComponentMask, 4);
        EXPECT_EQ(d->RotBox->GetCheck(), TCheckBox::BF_UNCHECKED);
        EXPECT_EQ(d->GruenBox->GetCheck(), TCheckBox::BF_UNCHECKED);
        EXPECT_EQ(d->BlauBox->GetCheck(), TCheckBox::BF_CHECKED);
        EXPECT_EQ(parent.Log.Count(CM_ONLY_COMPONENT2), round + 1);
    }
    // Deleted by hand while the parent, a local object, still exists.
    delete d;
}

TEST_F(SystemDialog, ChoosingHsvReplacesTheDialogInsideTheCommand) {
    TSystemDialog* old = Dialog();
    // Taken before the change and compared at the end: an equal count means that the new dialog's
    // windows replaced the old ones and none was left over.
    const int windows = win32::windows_alive();
    // The button has to be brought into the popup slot by a mouse move before it can be clicked.
    testkit::mouse_move(old->GetHandle(), 5, 5);
    ASSERT_EQ(host->Panel->PopupSlot, old->SystemButton);
    testkit::ScriptedPopupMenus popups;
    int enabled = 0;
    // Runs while the popup is open, which is the one moment its items can be counted; the returned
    // command stands for the user's choice.
    popups.choose_with([&](HMENU menu) -> UINT {
        for (int i = 0; i < ::GetMenuItemCount(menu); ++i)
            enabled += !(::GetMenuState(menu, i, MF_BYPOSITION) & MF_GRAYED);
        return CM_SYSTEM_HSV;
    });
    host->Params.Changed = 0;
    testkit::click(old->SystemButton->GetHandle());
    testkit::pump();
    ASSERT_EQ(popups.record().size(), 1u);
    EXPECT_EQ(enabled, 5);
    EXPECT_EQ(host->Panel->PopupSlot, nullptr);
    EXPECT_EQ(host->Params.ColourSystem, 1);
    EXPECT_EQ(host->Params.Changed, 1);
    EXPECT_EQ(host->Panel->Log.Ids, (std::vector<uint>{CM_SYSTEM_HSV}));
    // The old pointer is used just as an address to look up, since the dialog has been deleted
    // within its own command.
    EXPECT_FALSE(TWindow::IsAlive(old));
    EXPECT_EQ(win32::windows_alive(), windows);
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_EQ(typeid(*host->Panel->System), typeid(HSV_Class));
}

// Behaves like the RGB system and counts its destructions. The counter is static, so it outlives
// the deleted object and has to be reset by the test that uses it.
struct CountingSystem : RGB_Class {
    static int Deleted;
    CountingSystem() : RGB_Class(nullptr) {}
    ~CountingSystem() override { ++Deleted; }
};
int CountingSystem::Deleted = 0;

TEST_F(SystemDialog, DeletesItsSystemOnce) {
    TSystemDialog* d = Dialog();
    // The dialog's own system is deleted by hand because its pointer is overwritten next. The
    // counter is zeroed after the exchange, so just the deletion by the replaced dialog is
    // counted.
    delete d->System;
    d->System = new CountingSystem;
    CountingSystem::Deleted = 0;
    host->Panel->NewSystemDialog();
    EXPECT_EQ(CountingSystem::Deleted, 1);
}

TEST_F(SystemDialog, SystemButtonShowsOverTheFirstTwentyPixels) {
    TSystemDialog* d = Dialog();
    // The order matters: 19 is the last column that shows the button, and 20 follows while it is
    // visible, so that step proves the hiding. The popup slot has to be emptied together with it.
    for (auto [x, shown] : {std::pair{0, true}, std::pair{19, true}, std::pair{20, false}, std::pair{60, false}}) {
        SCOPED_TRACE(x);
        // The strip's own mouse moves (over its children they go to the children).
        ::SendMessage(d->GetHandle(), WM_MOUSEMOVE, 0, MAKELPARAM(x, 10));
        EXPECT_EQ(d->SystemButton->IsWindowVisible(), shown);
        EXPECT_EQ(host->Panel->PopupSlot, shown ? d->SystemButton : nullptr);
    }
}

}  // namespace
