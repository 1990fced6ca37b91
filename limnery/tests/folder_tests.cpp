/*
 * Checks the folder chooser, from how tree labels are joined to a path up to the open dialog with
 * its drive list and folder tree. The drives come from a faked mount table, and the disks in it
 * are folders inside the temporary one. A script queued before Execute acts on the dialog while it
 * is open, and its findings are compared after Execute has returned.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "folder.h"
#include "helpers.h"
#include "testkit/window_scripts.h"

namespace {

using limnery_test::Program;

// The label "/" already ends in a slash and gets no second one, so "/", "home", "u" gives
// "/home/u/" and not "//home/u/".
TEST(FolderPath, EachLabelFollowedByOneSlash) {
    struct Case {
        std::vector<std::string> labels;
        const char* path;
    } cases[] = {
        {{"/", "home", "u"}, "/home/u/"},
        {{"/data", "b"}, "/data/b/"},
        {{"/data"}, "/data/"},
        {{"/"}, "/"},
    };
    for (const Case& c : cases) EXPECT_EQ(FolderPathOf(c.labels), c.path);
}

// The labels of a subtree as "label(child child)".
std::string Shape(const TTreeNode& node) {
    std::string out = node.GetText();
    std::string kids;
    // Goes down into each child before its next sibling, so w beside x with y inside x reads "w
    // x(y)".
    for (TTreeNode k = node.GetFirstChild(); k.IsValid(); k = k.GetNextSibling()) kids += (kids.empty() ? "" : " ") + Shape(k);
    return kids.empty() ? out : out + "(" + kids + ")";
}

class FolderChooser : public Program {
protected:
    void TearDown() override {
        std::filesystem::current_path("/");  // out of the temporary folder before it goes
        Program::TearDown();
    }
    std::string Disk(const std::string& name) { return Tmp.path() + name; }
    // Builds a mount table with the root first and then one line for each disk. Two disks get the
    // numbers 40 and 41 and the devices sdb1 and sdc1, so no two entries look alike.
    std::string Mounts(const std::vector<std::string>& disks) {
        std::string text = "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n";
        int n = 40;
        for (const auto& d : disks)
            text += std::to_string(n) + " 22 8:" + std::to_string(n) + " / " + Disk(d) + " rw - ext4 /dev/sd" +
                    static_cast<char>('b' + n - 40) + "1 rw\n", ++n;
        return text;
    }
    struct Seen {
        int count = 0, selected = -1;
        std::string tree, path;
    };
    // Must be called from the script, while the dialog's controls exist. A tree without entries
    // gives an empty string.
    Seen Look(TPfadWahl& dlg) {
        Seen s;
        s.count = dlg.Drives->GetCount();
        s.selected = dlg.Drives->GetSelIndex();
        TTreeNode top = dlg.Tree->GetRoot().GetFirstChild();
        s.tree = top.IsValid() ? Shape(top) : "";
        return s;
    }
};

TEST_F(FolderChooser, OneDriveIsListedButNothingIsReadOrSelected) {
    Start();
    testkit::FakeMounts mounts("22 1 8:1 / / rw - ext4 /dev/sda1 rw\n");
    testkit::ScriptedDialogs dialogs;
    std::string path = "unverändert";
    TPfadWahl dlg(App->MainWindow);
    dlg.Path = &path;
    Seen seen;
    dialogs.then([&](HWND h) {
        seen = Look(dlg);
        testkit::press_button(h, IDCANCEL);
    });
    EXPECT_EQ(dlg.Execute(), IDCANCEL);
    EXPECT_EQ(seen.count, 1);
    EXPECT_EQ(seen.selected, -1);
    EXPECT_EQ(seen.tree, "");
    EXPECT_EQ(path, "unverändert");
}

TEST_F(FolderChooser, TheDriveOfTheCurrentFolderIsReadAndADriveChangeRefills) {
    Start();
    Tmp.write("a/x/y/datei.txt", "1");
    Tmp.write("a/w/leer.txt", "");
    Tmp.write("b/z/bild.bmp", "");
    // Following this link would never end. The expected tree leaves it out, along with the pipe
    // and the plain files.
    ASSERT_EQ(::symlink(Disk("a").c_str(), Disk("a/x/zurueck").c_str()), 0);  // a loop back to the top
    ASSERT_EQ(::mkfifo(Disk("a/rohr").c_str(), 0600), 0);
    testkit::FakeMounts mounts(Mounts({"a", "b"}));
    std::filesystem::current_path(Disk("a/x"));

    testkit::ScriptedDialogs dialogs;
    std::string path;
    TPfadWahl dlg(App->MainWindow);
    dlg.Path = &path;
    Seen first, second;
    std::string chosen;
    // Differs from -1, the index of an empty selection, so the comparison cannot pass by accident.
    int indexA = -2;
    dialogs.then([&](HWND h) {
        first = Look(dlg);
        indexA = dlg.DriveIndex(Disk("a"));
        // From the disk's own entry this goes to w, over to its sibling x and down to y.
        TTreeNode y = dlg.Tree->GetRoot().GetFirstChild().GetFirstChild().GetNextSibling().GetFirstChild();
        y.SelectItem();
        testkit::pump();
        // Selecting a folder writes the path at once, before OK. It is copied here because the
        // drive change that follows may write it again.
        chosen = path;
        testkit::choose_item(h, 102, dlg.DriveIndex(Disk("b")));
        second = Look(dlg);
        testkit::press_button(h, IDOK);
    });
    EXPECT_EQ(dlg.Execute(), IDOK);
    EXPECT_EQ(first.count, 3);
    EXPECT_EQ(first.selected, indexA);
    EXPECT_EQ(first.tree, Disk("a") + "(w x(y))");
    EXPECT_EQ(chosen, Disk("a") + "/x/y/");
    EXPECT_EQ(second.tree, Disk("b") + "(z)");
}

TEST_F(FolderChooser, TheDialogHasItsControls) {
    Start();
    testkit::FakeMounts mounts("22 1 8:1 / / rw - ext4 /dev/sda1 rw\n");
    testkit::ScriptedDialogs dialogs;
    std::string ok, cancel, label;
    TPfadWahl dlg(App->MainWindow);
    dialogs.then([&](HWND h) {
        ok = testkit::item_text(h, IDOK);
        cancel = testkit::item_text(h, IDCANCEL);
        // The label is found by the id -1, which static texts commonly share.
        label = testkit::item_text(h, -1);
        testkit::press_button(h, IDOK);
    });
    dlg.Execute();
    EXPECT_EQ(ok, "OK");
    EXPECT_EQ(cancel, "Abbruch");
    EXPECT_EQ(label, "Laufwerk");
}

}  // namespace
