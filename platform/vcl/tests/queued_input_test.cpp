// Menus, shortcuts and buttons through Qt's real widgets and mouse events:
// a choice runs after the widget's own event handling, so that a modal window
// it opens, or an owner it deletes, never pulls the widget out from under Qt.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include "testkit/environment.h"
#include "vcl/testing.h"
#include "vcl/vcl.h"

using namespace vcl;

namespace {

struct QueuedInput : ::testing::Test {
    void SetUp() override { Application->Initialize(); }
    void TearDown() override { Application->Reset(); }

    // An item of `menu`, owned by `owner`.
    TMenuItem* add_item(TPopupMenu* menu, TComponent* owner, const String& caption) {
        auto* item = new TMenuItem(owner);
        item->SetCaption(caption);
        menu->Items()->Add(item);
        return item;
    }
    static TForm* form(int x, int y, int w, int h) {
        auto* f = new TForm(Application);
        f->SetBounds(x, y, w, h);
        return f;
    }
    template <class C>
    static C* place(TForm* parent, int x, int y, int w, int h) {
        auto* c = new C(parent);
        c->SetParent(parent);
        c->SetBounds(x, y, w, h);
        return c;
    }
    // Lets queued work and the menu's deferred deletion run.
    static void settle() {
        for (int i = 0; i < 5; ++i) {
            Application->ProcessMessages();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    testkit::FixedScreen screen{1024, 768};
};

TEST_F(QueuedInput, ModalWindowOpensAfterTheMenuHasClosed) {
    TForm* main = form(10, 10, 300, 200);
    auto* picture = place<TImage>(main, 0, 0, 100, 100);
    int picture_clicks = 0;
    picture->OnClick = [&](TObject*) { ++picture_clicks; };
    auto* menu = new TPopupMenu(main);
    main->SetPopupMenu(menu);
    auto* quality = add_item(menu, main, "JPG-Qualität");
    add_item(menu, main, "-");
    auto* web = add_item(menu, main, "&Webseite erstellen");

    TForm* dialog = form(50, 50, 200, 100);
    auto* ok = place<TButton>(dialog, 10, 10, 80, 25);
    ok->SetModalResult(mrOk);
    auto* cancel = place<TButton>(dialog, 100, 10, 80, 25);
    cancel->SetModalResult(mrCancel);

    struct Case {
        TMenuItem* item;
        String caption;
        TButton* press;
        int result;
    };
    for (const Case& c : {Case{quality, "JPG-Qualität", ok, mrOk}, Case{web, "Webseite erstellen", cancel, mrCancel}}) {
        SCOPED_TRACE(c.caption);
        bool menu_open_in_handler = true;
        int runs = 0, result = mrNone;
        c.item->OnClick = [&](TObject*) {
            ++runs;
            menu_open_in_handler = MenuOpen();
            // The user presses the button once the window is up.
            QTimer::singleShot(0, [&] { ClickControl(c.press, 5, 5); });
            result = dialog->ShowModal();
        };
        main->Show();
        menu->Popup(20, 20);
        ASSERT_TRUE(MenuOpen());
        ASSERT_TRUE(ChooseOpenMenuItem(c.caption));
        EXPECT_EQ(runs, 0) << "ran inside the menu's mouse handling";
        settle();
        EXPECT_EQ(runs, 1);
        EXPECT_FALSE(menu_open_in_handler);
        EXPECT_EQ(result, c.result);
        EXPECT_FALSE(MenuOpen());
        // The next click on the main window is an ordinary click.
        const int before = picture_clicks;
        ClickControl(picture, 10, 10);
        settle();
        EXPECT_EQ(picture_clicks, before + 1);
    }
}

TEST_F(QueuedInput, HandlerMayDeleteTheMenusOwner) {
    TForm* owner = form(10, 10, 200, 100);
    auto* menu = new TPopupMenu(owner);
    owner->SetPopupMenu(menu);
    auto* close = add_item(menu, owner, "Schliessen");
    bool ran = false;
    close->OnClick = [&](TObject*) {
        ran = true;
        delete owner;  // the menu and its items go with it
    };
    owner->Show();
    menu->Popup(20, 20);
    ASSERT_TRUE(ChooseOpenMenuItem("Schliessen"));
    settle();
    EXPECT_TRUE(ran);
    EXPECT_FALSE(MenuOpen());
}

TEST_F(QueuedInput, ChoiceOfAnItemDeletedMeanwhileIsDropped) {
    auto* owner = new TForm(Application);
    auto* menu = new TPopupMenu(owner);
    auto* item = add_item(menu, owner, "Info");
    int runs = 0;
    item->OnClick = [&](TObject*) { ++runs; };
    menu->Popup(20, 20);
    ASSERT_TRUE(ChooseOpenMenuItem("Info"));
    delete owner;  // before the queued click runs
    settle();
    EXPECT_EQ(runs, 0);
}

TEST_F(QueuedInput, ButtonWhoseHandlerFreesItsForm) {
    TForm* f = form(10, 10, 200, 100);
    auto* b = place<TButton>(f, 10, 10, 80, 25);
    int runs = 0;
    b->OnClick = [&](TObject*) {
        ++runs;
        delete f;  // the button goes with its form
    };
    f->Show();
    ClickControl(b, 5, 5);
    EXPECT_EQ(runs, 0) << "ran inside the button's mouse handling";
    settle();
    EXPECT_EQ(runs, 1);
}

TEST_F(QueuedInput, ShortcutRunsFromTheEventLoop) {
    auto* f = new TForm(Application);
    auto* menu = new TPopupMenu(f);
    auto* web = add_item(menu, f, "&Webseite erstellen");
    web->SetShortCut(TextToShortCut("Ctrl+W"));
    int runs = 0;
    web->OnClick = [&](TObject*) {
        ++runs;
        // Rebuilding the shortcuts deletes the one that fired.
        menu->on_items_changed();
    };
    f->SetPopupMenu(menu);
    f->Show();
    ASSERT_TRUE(SendShortcut(f, "Ctrl+W"));
    EXPECT_EQ(runs, 0);
    settle();
    EXPECT_EQ(runs, 1);
}

}  // namespace
