// The jobs menu built from a folder tree, without any window.
#include <gtest/gtest.h>

#if __has_include("win32/menu.h")

#include <filesystem>
#include <string>
#include <vector>

#include <windows.h>

#include "ostrel/ostrel.h"
#include "testkit/testkit.h"
#include "win32/menu.h"
#if __has_include("owl/menu.h")
#include "owl/menu.h"
#endif

namespace fs = std::filesystem;

namespace {

// Command id of the first job; the following ones count up from here in the order the menu is
// walked, popups included.
constexpr int kFirst = 5000;

// A menu with its owner's three items.
struct OwnedMenu {
    HMENU menu = CreateMenu();
    OwnedMenu() {
        AppendMenu(menu, MF_STRING, 1, "eins");
        AppendMenu(menu, MF_STRING, 2, "zwei");
        AppendMenu(menu, MF_STRING, 3, "drei");
    }
    // DestroyMenu also destroys popups still attached, so the tests call release first, while the
    // job entries exist.
    ~OwnedMenu() { DestroyMenu(menu); }
};

// Looks up by position because a popup has no command id of its own. The zeroed buffer yields an
// empty string when nothing is read.
std::string text_at(HMENU m, int pos) {
    char buf[1024] = {};
    GetMenuString(m, static_cast<UINT>(pos), buf, sizeof buf, MF_BYPOSITION);
    return buf;
}

// The menu after the owner's items as text: "name=id" entries, popups as "name{...}".
std::string describe(HMENU m, int from) {
    std::string out;
    for (int i = from; i < GetMenuItemCount(m); ++i) {
        if (!out.empty()) out += ' ';
        // GetSubMenu returns null for a plain entry, which is what separates the two forms. Popups
        // are walked from 0, since the owner's items exist only at the top level.
        if (HMENU sub = GetSubMenu(m, i))
            out += text_at(m, i) + "{" + describe(sub, 0) + "}";
        else
            out += text_at(m, i) + "=" + std::to_string(static_cast<int>(GetMenuItemID(m, i)));
    }
    return out;
}

struct Listed {
    TJobMenu** records;
    int count;
};

// count travels both ways: it goes in as the number of old records and comes back as the number of
// new ones. Being a by-value parameter, it leaves the caller's old count untouched.
Listed list(const testkit::TempFolder& tmp, HMENU menu, TJobMenu** old = nullptr, int count = 0) {
    std::string base = tmp.path();
    std::string sub = "/Jobs";
    TJobMenu** r = jobs_laden(old, base.data(), sub.data(), menu, kFirst, &count);
    return {r, count};
}

// kill_jobs needs the record array to take the entries down, so the array is deleted only
// afterwards. That last step is the caller's job.
void release(Listed l, HMENU menu) {
    kill_jobs(l.records, menu, l.count);
    delete[] l.records;
}

// The extension is matched without regard to case and only at the end, so "x.y.job" becomes "x.y"
// while "a.jobs" and "a.jo" are left out. Names starting with a dot are skipped.
TEST(JobsMenu, JobFilesOfTheTopFolder) {
    testkit::TempFolder tmp;
    for (const char* f : {"Jobs/a.job", "Jobs/b.JOB", "Jobs/c.txt", "Jobs/x.y.job", "Jobs/a.jobs", "Jobs/a.jo",
                          "Jobs/job", "Jobs/.hidden.job", "Jobs/d.Job"})
        tmp.write(f, "T\n");
    OwnedMenu m;
    Listed l = list(tmp, m.menu);
    ASSERT_EQ(l.count, 4);
    EXPECT_EQ(describe(m.menu, 3), "a=5000 b=5001 d=5002 x.y=5003");
    EXPECT_EQ(l.records[0]->name, "a");
    EXPECT_EQ(l.records[0]->id, kFirst);
    EXPECT_EQ(l.records[3]->name, "x.y");
    // The base path already ends in a slash and the subfolder starts with one; the stored folder
    // has them merged and carries none at its end.
    EXPECT_EQ(l.records[1]->folder, tmp.path() + "Jobs");
    EXPECT_NE(l.records[1]->folder.back(), '/');
    release(l, m.menu);
    EXPECT_EQ(GetMenuItemCount(m.menu), 3);
}

TEST(JobsMenu, MissingFolderGivesNothing) {
    testkit::TempFolder tmp;
    OwnedMenu m;
    Listed l = list(tmp, m.menu);
    EXPECT_EQ(l.count, 0);
    EXPECT_EQ(GetMenuItemCount(m.menu), 3);
    release(l, m.menu);
}

// Files and folders are sorted together, ignoring case, which puts Alt between A and b. A folder
// without any job below it gets no popup, however deep it goes, so neither Empty nor Hollow
// appears.
TEST(JobsMenu, PopupsOrderAndIds) {
    testkit::TempFolder tmp;
    tmp.write("Jobs/A.job", "");
    tmp.write("Jobs/b.job", "");
    tmp.write("Jobs/B2/z.job", "");
    tmp.write("Jobs/c.job", "");
    tmp.write("Jobs/Alt/one.job", "");
    fs::create_directories(tmp.file("Jobs/Empty"));
    fs::create_directories(tmp.file("Jobs/Hollow/deeper/deepest"));
    fs::create_directory_symlink(tmp.file("Jobs/Alt"), tmp.file("Jobs/Linked"));
    // This link leads back to its own ancestor; following linked folders would make the walk
    // endless. Linked folders are therefore left out, whereas the linked file l.job is listed like
    // an ordinary one.
    fs::create_directory_symlink(tmp.file("Jobs"), tmp.file("Jobs/Alt/up"));
    fs::create_symlink(tmp.file("Jobs/c.job"), tmp.file("Jobs/l.job"));
    OwnedMenu m;
    Listed l = list(tmp, m.menu);
    EXPECT_EQ(describe(m.menu, 3), "A=5000 Alt{one=5001} b=5002 B2{z=5003} c=5004 l=5005");
    ASSERT_EQ(l.count, 6);
    // Records are indexed by id - kFirst, so record 3 is z with id 5003.
    EXPECT_EQ(l.records[3]->folder, tmp.path() + "Jobs/B2");
    release(l, m.menu);
    EXPECT_EQ(GetMenuItemCount(m.menu), 3);
}

TEST(JobsMenu, RebuildingTakesTheOldMenuDown) {
    testkit::TempFolder tmp;
    tmp.write("Jobs/top.job", "");
    tmp.write("Jobs/One/Two/deep.job", "");
    tmp.write("Jobs/One/mid.job", "");
    OwnedMenu m;
    Listed first = list(tmp, m.menu);
    // Numbering goes depth first: the entries inside One take 5000 and 5001 before top gets 5002.
    EXPECT_EQ(describe(m.menu, 3), "One{mid=5000 Two{deep=5001}} top=5002");
    // The old records and their count let jobs_laden remove the previous entries before adding new
    // ones. Afterwards only the outer array of first remains to be deleted.
    Listed second = list(tmp, m.menu, first.records, first.count);
    delete[] first.records;
    EXPECT_EQ(describe(m.menu, 3), "One{mid=5000 Two{deep=5001}} top=5002");
    EXPECT_EQ(text_at(m.menu, 0), "eins");
    EXPECT_EQ(text_at(m.menu, 2), "drei");
    // With null records the call changes nothing, even though the count says 3: the owner's three
    // items plus One and top still make five.
    kill_jobs(nullptr, m.menu, 3);
    EXPECT_EQ(GetMenuItemCount(m.menu), 5);
    release(second, m.menu);
    EXPECT_EQ(GetMenuItemCount(m.menu), 3);
    EXPECT_EQ(describe(m.menu, 0), "eins=1 zwei=2 drei=3");
}

TEST(JobsMenu, LongNamesAndPathsInFull) {
    testkit::TempFolder tmp;
    const std::string name(120, 'n');
    // Each step adds 61 characters, so the loop ends at 309, which is beyond the classic MAX_PATH
    // of 260.
    std::string folder = "Jobs";
    while (folder.size() < 300) folder += "/" + std::string(60, 'd');
    tmp.write("Jobs/" + name + ".job", "");
    tmp.write(folder + "/x.job", "");
    OwnedMenu m;
    Listed l = list(tmp, m.menu);
    ASSERT_EQ(l.count, 2);
    EXPECT_EQ(l.records[1]->name, name);
    // The deep folder comes first because its name starts with d and the long file name with n.
    EXPECT_EQ(l.records[0]->folder, tmp.path() + folder);
    release(l, m.menu);
}

#if __has_include("owl/menu.h")
// The class library's menu object reaches the same menu.
TEST(JobsMenu, ThroughTheMenuObject) {
    testkit::TempFolder tmp;
    tmp.write("Jobs/a.job", "");
    tmp.write("Jobs/Sub/b.job", "");
    OwnedMenu m;
    TMenu menu(m.menu);
    std::string base = tmp.path(), sub = "/Jobs";
    int count = 0;
    TJobMenu** r = jobs_laden(nullptr, base.data(), sub.data(), &menu, kFirst, &count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(describe(m.menu, 3), "a=5000 Sub{b=5001}");
    // r and count from the first call serve as the old state here, so r can be deleted only once
    // this call is done.
    TJobMenu** again = jobs_laden(r, base.data(), sub.data(), &menu, kFirst, &count);
    delete[] r;
    EXPECT_EQ(describe(m.menu, 3), "a=5000 Sub{b=5001}");
    kill_jobs(again, &menu, count);
    delete[] again;
    EXPECT_EQ(GetMenuItemCount(m.menu), 3);
}
#endif

}  // namespace

#endif
