// The program under test: an application with its main window, in a
// temporary start and program folder, on a 1024 x 768 screen, with scripted
// message boxes.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app.h"
#include "catalogue_window.h"
#include "editwindow.h"
#include "mdiclient.h"
#include "panel.h"
#include "registry.h"
#include "testkit/environment.h"
#include "testkit/prompts.h"
#include "testkit/window_input.h"
#include "viewwindow.h"

namespace limnery_test {

// A picture of w x h at 24 bits, each pixel a shade of its position.
inline TDib* Picture(int w, int h) {
    auto* dib = new TDib(w, h, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            BYTE* p = dib->GetRow(y) + 3 * x;
            p[0] = static_cast<BYTE>(x * 7), p[1] = static_cast<BYTE>(y * 5), p[2] = 99;
        }
    return dib;
}

// The catalogue window below a catalogue MDI child, whatever lies between.
inline TInhaltsFenster* CatalogueIn(TWindow* window) {
    if (auto* found = dynamic_cast<TInhaltsFenster*>(window)) return found;
    TInhaltsFenster* found = nullptr;
    window->ForEach([&](TWindow* child) {
        if (!found) found = CatalogueIn(child);
    });
    return found;
}

// The pixel bytes of a 24-bit picture, row after row without padding.
inline std::vector<BYTE> Pixels(const TDib& d) {
    std::vector<BYTE> out;
    for (int y = 0; y < d.Height(); ++y) out.insert(out.end(), d.GetRow(y), d.GetRow(y) + 3 * d.Width());
    return out;
}

// A picture that counts its deletions.
struct CountedDib : TDib {
    static inline int Deleted = 0;
    CountedDib() : TDib(6, 4, 24) {}
    ~CountedDib() override { ++Deleted; }
};

class Program : public ::testing::Test {
protected:
    testkit::TempFolder Tmp;
    testkit::FolderScope StartFolder{testkit::FolderScope::Start, Tmp.path()};
    testkit::FolderScope ProgramFolder{testkit::FolderScope::Program, Tmp.path() + "bin/"};
    testkit::FixedScreen Screen{1024, 768, 32};
    testkit::ScriptedPrompts Prompts;
    std::unique_ptr<TLimneryApp> App;
    std::vector<std::string> Args;
    std::vector<char*> Argv;

    // Starts the program with the arguments (the program's own first).
    void Start(std::vector<std::string> args = {"limnery"}) {
        Args = std::move(args);
        for (auto& a : Args) Argv.push_back(a.data());
        App = std::make_unique<TLimneryApp>();
        std::snprintf(App->ProgramPath, sizeof App->ProgramPath, "%slimnery", (Tmp.path() + "bin/").c_str());
        App->ArgCount = static_cast<int32>(Argv.size());
        App->ArgVector = Argv.data();
        App->InitInstance();
        testkit::pump();
    }
    void TearDown() override {
        App.reset();
        testkit::close_all_windows();
    }
    TLimneryMDIClient& Client() { return *App->Client; }
    // A valid BMP file of w x h, its path.
    std::string Bmp(const std::string& name, int w = 2, int h = 2) {
        std::unique_ptr<TDib> dib(Picture(w, h));
        const std::string path = Tmp.file(name);
        Tmp.write(name, "");
        EXPECT_TRUE(dib->WriteFile(path.c_str()));
        return path;
    }
    std::vector<int> Numbers() {
        std::vector<int> n;
        for (SWindowEntry* e = Client().WindowList; e; e = e->Next) n.push_back(e->Number);
        return n;
    }
    std::string Caption(TWindow* w) {
        char text[300] = {};
        w->GetWindowText(text, sizeof text);
        return text;
    }
};

// Acts once inside a modal loop: post it command 777 before the loop starts.
class Inside : public TWindow {
public:
    explicit Inside(std::function<void()> act) : TWindow(static_cast<TWindow*>(nullptr)), Act(std::move(act)) {}
    LRESULT EvCommand(uint id, HWND ctl, uint code) override {
        if (id == 777) {
            Act();
            return 1;
        }
        return TWindow::EvCommand(id, ctl, code);
    }
    std::function<void()> Act;
};

}  // namespace limnery_test
