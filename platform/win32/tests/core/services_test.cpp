/*
 * Checks the replaceable services behind the Win32-style calls: message boxes, the clock, random
 * numbers, screen metrics and folders. Most tests create a testkit object, which takes effect when
 * constructed, then make ordinary calls such as MessageBox, Sleep or GetSystemMetrics and compare
 * the results with what the object was given or has recorded. Its lifetime matters: the end of its
 * scope puts back what was in force before, and several tests use an inner block just to check
 * that. Where threads take part, they are joined before the results that depend on them are
 * compared.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "testkit/hostile_files.h"
#include "testkit/testkit.h"
#include "win32/services.h"

// ---- message boxes ----

TEST(MessageBoxButtons, FlagsGiveButtonsAndDefault) {
    // A row holds the flags, the button ids expected in display order, and the expected default.
    // MB_DEFBUTTON2 picks the second id of the row, so MB_YESNOCANCEL with it gives IDNO; the icon
    // and modality bits must change neither.
    struct Case {
        UINT flags;
        std::vector<int> ids;
        int def;
    } cases[] = {
        {MB_OK, {IDOK}, IDOK},
        {MB_OKCANCEL | MB_ICONQUESTION, {IDOK, IDCANCEL}, IDOK},
        {MB_YESNO | MB_DEFBUTTON2, {IDYES, IDNO}, IDNO},
        {MB_YESNOCANCEL | MB_ICONEXCLAMATION | MB_DEFBUTTON2, {IDYES, IDNO, IDCANCEL}, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, {IDYES, IDNO, IDCANCEL}, IDCANCEL},
        {MB_OK | MB_DEFBUTTON3, {IDOK}, IDOK},  // beyond the buttons: the first
        {MB_RETRYCANCEL | MB_TASKMODAL, {IDRETRY, IDCANCEL}, IDRETRY},
        {MB_ABORTRETRYIGNORE | MB_ICONSTOP, {IDABORT, IDRETRY, IDIGNORE}, IDABORT},
    };
    for (const Case& c : cases) {
        win32::MessageBoxButtons b = win32::message_box_buttons(c.flags);
        // Just the first b.count entries of b.ids are compared. The flags are printed in hex to
        // tell which row failed.
        EXPECT_EQ(std::vector<int>(b.ids, b.ids + b.count), c.ids) << std::hex << c.flags;
        EXPECT_EQ(b.default_id, c.def) << std::hex << c.flags;
    }
}

TEST(ScriptedPrompts, AnswersInOrderAndRecordsEverything) {
    testkit::ScriptedPrompts prompts;
    // Answers are queued and used up one per box: the first call gets IDNO, the second IDCANCEL.
    prompts.answer({IDNO, IDCANCEL});
    // The handle stands for no window; the test needs a value it can recognise again in the
    // record.
    auto owner = reinterpret_cast<HWND>(std::uintptr_t{0x1230});
    EXPECT_EQ(MessageBox(owner, "Bild speichern?", "Limnery", MB_YESNOCANCEL | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(MessageBox(nullptr, "Zeile 1\nZeile 2", nullptr, MB_OKCANCEL), IDCANCEL);
    auto r = prompts.record();
    // A fatal check, because the lines below index r[0] and r[1].
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].owner, owner);
    EXPECT_EQ(r[0].text, "Bild speichern?");
    EXPECT_EQ(r[0].caption, "Limnery");
    EXPECT_EQ(r[0].flags, MB_YESNOCANCEL | MB_ICONQUESTION);
    EXPECT_TRUE(r[0].scripted);
    EXPECT_EQ(r[1].owner, nullptr);
    EXPECT_EQ(r[1].text, "Zeile 1\nZeile 2");
    EXPECT_EQ(r[1].caption, "");  // NULL caption stays empty
    EXPECT_EQ(r[1].answer, IDCANCEL);
    EXPECT_EQ(prompts.texts(), (std::vector<std::string>{"Bild speichern?", "Zeile 1\nZeile 2"}));
}

TEST(ScriptedPrompts, UnscriptedBoxFailsTheTestAndAnswersTheFirstButton) {
    // The macro passes when the block gives exactly one non-fatal failure containing this text, so
    // a failing EXPECT inside the block would also fail the test. The answer is IDYES although
    // MB_DEFBUTTON2 marks IDNO: an unscripted box takes the first button, not the default one.
    EXPECT_NONFATAL_FAILURE(
        {
            testkit::ScriptedPrompts prompts;
            EXPECT_EQ(MessageBox(nullptr, "Fehler", "TDrawTool", MB_YESNO | MB_DEFBUTTON2), IDYES);
            EXPECT_FALSE(prompts.last().scripted);
        },
        "unscripted message box");
}

TEST(ScriptedPrompts, UnusedAnswersFailUnlessAllowed) {
    // The object lives inside the block so that its destructor, which finds IDOK still queued,
    // runs while the macro is catching failures.
    EXPECT_NONFATAL_FAILURE(
        {
            testkit::ScriptedPrompts prompts;
            prompts.answer(IDOK);
        },
        "never used");
    testkit::ScriptedPrompts prompts;
    prompts.answer(IDOK);
    // Without this call the leftover IDOK would fail the test when prompts is destroyed.
    prompts.allow_unused();
}

TEST(ScriptedPrompts, AllowedUnscriptedBoxesAreRecorded) {
    testkit::ScriptedPrompts prompts;
    prompts.allow_unscripted();
    EXPECT_EQ(MessageBox(nullptr, "a", "b", MB_OKCANCEL), IDOK);
    EXPECT_EQ(prompts.count(), 1u);
}

TEST(ScriptedPrompts, NestedScriptsRestoreTheOuterOne) {
    testkit::ScriptedPrompts outer;
    // This answer must stay queued while the inner script is in force, and the inner box must not
    // be counted here: outer.count() is 1 at the end, not 2.
    outer.answer(IDYES);
    {
        testkit::ScriptedPrompts inner;
        inner.answer(IDNO);
        EXPECT_EQ(MessageBox(nullptr, "inner", "", MB_YESNO), IDNO);
    }
    EXPECT_EQ(win32::prompt_service(), &outer);
    EXPECT_EQ(MessageBox(nullptr, "outer", "", MB_YESNO), IDYES);
    EXPECT_EQ(outer.count(), 1u);
}

TEST(ScriptedPrompts, RestoresTheBuiltInBox) {
    { testkit::ScriptedPrompts prompts; }
    // Null means that no replacement is installed, which leaves MessageBox to the built-in box.
    EXPECT_EQ(win32::prompt_service(), nullptr);
}

namespace {
[[noreturn]] void box_under_offscreen_application() {
    // Must come before the QApplication is constructed, since Qt chooses its platform plugin
    // there.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "core_tests";
    // QApplication keeps referring to argc and argv, so both have to outlive app.
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    // The button id becomes the exit status of the child process, which is how the parent learns
    // the answer. _Exit ends the process without running destructors.
    std::_Exit(MessageBox(nullptr, "Weiter?", "Test", MB_YESNO | MB_DEFBUTTON2));
}
}  // namespace

// Expects the child to exit with IDNO, the default set by MB_DEFBUTTON2, and to write the caption
// and text to stderr as "Test: Weiter?". The question mark is escaped because the last argument is
// a regular expression.
TEST(BuiltInMessageBox, OffscreenNeverBlocksAndGivesTheDefaultButton) {
    // In a child process, so that this program keeps having no application.
    EXPECT_EXIT(box_under_offscreen_application(), ::testing::ExitedWithCode(IDNO), "Test: Weiter\\?");
}

// ---- clock ----

TEST(VirtualClock, MovesOnlyWhenTold) {
    // The first argument is the time of day in seconds, the second the tick count in milliseconds.
    testkit::VirtualClock clock(946684800, 5000);
    EXPECT_EQ(GetTickCount(), 5000u);
    EXPECT_EQ(GetTickCount(), 5000u);
    EXPECT_EQ(win32_time(), 946684800);
    clock.advance(1500);
    EXPECT_EQ(GetTickCount(), 6500u);
    EXPECT_EQ(timeGetTime(), 6500u);
    EXPECT_EQ(win32_time(), 946684801);  // 1.5 s later: whole seconds
    // The half second left over from the first step is kept: 1500 + 500 ms make 2 whole seconds,
    // hence 946684802.
    clock.advance(500);
    std::int64_t t = 0;
    EXPECT_EQ(win32_time(&t), 946684802);
    EXPECT_EQ(t, 946684802);
}

TEST(VirtualClock, SleepAdvancesAtOnceAndIsRecorded) {
    testkit::VirtualClock clock;
    // The start value is the clock's default, so the test compares a difference instead of a fixed
    // count.
    DWORD before = GetTickCount();
    {
        // A day of sleep that really waited would be taken for a hang.
        testkit::HangWatch watch("a virtual day's Sleep");
        Sleep(3200);  // (5 - 1)^2 * 200 ms
        Sleep(0);
        Sleep(86400000);
    }
    EXPECT_EQ(GetTickCount() - before, 3200u + 86400000u);
    EXPECT_EQ(clock.sleeps(), (std::vector<DWORD>{3200, 0, 86400000}));
    EXPECT_EQ(clock.slept_ms(), 3200u + 86400000u);
}

TEST(VirtualClock, HeldSleeperWakesOnlyWhenTimeReachesItsWakeUp) {
    testkit::VirtualClock clock;
    clock.hold_sleepers();
    std::atomic<bool> awake{false};
    std::thread worker([&] {
        Sleep(5000);
        awake = true;
    });
    // The worker must be asleep before time moves. If the clock advanced first, the wake-up would
    // be reckoned from the later time, the steps below would not reach it, and join() would hang.
    ASSERT_TRUE(clock.wait_for_sleepers(1));
    // 4000 of the 5000 ms have passed, so the sleeper must still be held; the next 1000 reach its
    // wake-up exactly.
    clock.advance(4000);
    EXPECT_EQ(clock.sleepers(), 1u);
    EXPECT_FALSE(awake);
    clock.advance(1000);
    worker.join();
    EXPECT_TRUE(awake);
    EXPECT_EQ(clock.sleepers(), 0u);
    EXPECT_EQ(clock.sleeps(), std::vector<DWORD>{5000});
    Sleep(0);  // nothing to wait for
}

TEST(VirtualClock, TimedWaitsExpireOnVirtualTime) {
    testkit::VirtualClock clock;
    std::mutex m;
    std::condition_variable cv;
    bool flag = false;
    // -1 means still waiting, 0 that the wait ran out, 1 that the condition became true.
    std::atomic<int> result{-1};
    std::thread waiter([&] {
        std::unique_lock l(m);
        result = win32::clock_wait(l, cv, 300, [&] { return flag; }) ? 1 : 0;
    });
    ASSERT_TRUE(clock.wait_for_sleepers(1));
    // One millisecond short of the 300; the Sleep(1) below supplies the last one.
    clock.advance(299);
    EXPECT_EQ(result, -1);
    Sleep(1);  // a sleep that returns at once moves the time for the waiters too
    waiter.join();
    EXPECT_EQ(result, 0);
    // Readiness still ends a wait before its time.
    std::thread second([&] {
        std::unique_lock l(m);
        result = win32::clock_wait(l, cv, 300, [&] { return flag; }) ? 1 : 0;
    });
    ASSERT_TRUE(clock.wait_for_sleepers(1));
    {
        // The flag is changed under the mutex the waiter uses for its check, so the notification
        // cannot fall between that check and the wait. Time stands still here, so the timeout
        // cannot end this wait.
        std::lock_guard l(m);
        flag = true;
    }
    cv.notify_all();
    second.join();
    EXPECT_EQ(result, 1);
}

TEST(VirtualClock, TickCountWrapsLikeADword) {
    testkit::VirtualClock clock(0, 0xFFFFFFF0u);
    // 0xFFFFFFF0 + 0x20 is 0x100000010, of which a DWORD keeps the low 32 bits, 0x10.
    clock.advance(0x20);
    EXPECT_EQ(GetTickCount(), 0x10u);
}

TEST(VirtualClock, LocalTimeIsTheSetTimeOfDay) {
    testkit::VirtualClock clock;
    // The month is given as 1 to 12, while std::tm counts months from 0 and years from 1900: 12
    // becomes 11 and 2026 becomes 126.
    clock.set_local_time(2026, 12, 15, 7, 45, 30);
    std::int64_t t = win32_time();
    std::tm tm{};
    ASSERT_EQ(win32_localtime(&t, &tm), &tm);
    EXPECT_EQ(tm.tm_year, 126);
    EXPECT_EQ(tm.tm_mon, 11);
    EXPECT_EQ(tm.tm_mday, 15);
    EXPECT_EQ(tm.tm_hour, 7);
    EXPECT_EQ(tm.tm_min, 45);
    EXPECT_EQ(tm.tm_sec, 30);
    EXPECT_EQ(tm.tm_wday, 2);  // a Tuesday
    EXPECT_EQ(win32_localtime(nullptr, &tm), nullptr);
}

TEST(VirtualClock, ScopeEndRestoresTheRealClock) {
    { testkit::VirtualClock clock(0, 1); }
    EXPECT_EQ(win32::clock_service(), nullptr);
    EXPECT_GT(win32_time(), 1700000000);  // the real time of day again
    DWORD a = GetTickCount();
    Sleep(2);
    // Unsigned subtraction stays right even if the tick count wraps in between. One tick is enough
    // after Sleep(2), which leaves room for rounding.
    EXPECT_GE(GetTickCount() - a, 1u);
}

// ---- random numbers ----

TEST(Random, SeededSequencesRepeatAndStayInRange) {
    testkit::SeededRandom random(42);
    std::vector<int> first;
    for (int i = 0; i < 1000; ++i) first.push_back(win32_rand());
    // Seeding again must restart the very sequence that SeededRandom(42) began.
    win32_srand(42);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(win32_rand(), first[i]) << i;
    std::set<int> distinct(first.begin(), first.end());
    // Repeats are allowed among the 1000 values, but a stuck or very short cycle would fall below
    // this bound.
    EXPECT_GT(distinct.size(), 900u);
    for (int v : first) {
        ASSERT_GE(v, 0);
        ASSERT_LE(v, WIN32_RAND_MAX);
    }
    // The classic generator's first values for seed 1.
    win32_srand(1);
    EXPECT_EQ(win32_rand(), 41);
    EXPECT_EQ(win32_rand(), 18467);
    EXPECT_EQ(win32_rand(), 6334);
}

TEST(Random, ConcurrentCallsLoseNoState) {
    // Each call advances the one state exactly once, whatever thread makes it.
    testkit::SeededRandom random(7);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 2500; ++i) win32_rand();
        });
    for (auto& t : threads) t.join();
    // Four threads with 2500 calls make 10000, so this is value 10001 of the sequence, however the
    // threads interleaved. A lost update would leave the state behind the single-threaded run
    // below.
    int after_threads = win32_rand();
    win32_srand(7);
    for (int i = 0; i < 10000; ++i) win32_rand();
    EXPECT_EQ(win32_rand(), after_threads);
}

// ---- screen ----

TEST(Screen, FixedMetricsReachGetSystemMetrics) {
    testkit::FixedScreen screen(800, 600, 16, 800, 570);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 600);
    EXPECT_EQ(GetSystemMetrics(SM_CXFULLSCREEN), 800);
    EXPECT_EQ(GetSystemMetrics(SM_CYFULLSCREEN), 570);
    EXPECT_EQ(screen_colour_depth(), 16);
    // The caption height and icon size are not among the values passed to FixedScreen.
    EXPECT_EQ(GetSystemMetrics(SM_CYSMCAPTION), 15);
    EXPECT_EQ(GetSystemMetrics(SM_CXICON), 32);
    // The order differs from the constructor call above: here the colour depth comes last, there
    // it is third.
    screen.set({1280, 1024, 1280, 1000, 24});
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
    EXPECT_EQ(screen_colour_depth(), 24);
}

TEST(Screen, WithoutGuiApplicationTheDefaultScreen) {
    // This test program makes no QGuiApplication.
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
    EXPECT_EQ(screen_colour_depth(), 32);
}

// ---- folders ----

TEST(Folders, ProgramFolderHoldsTheExecutable) {
    std::string folder = win32::program_folder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    std::string path = win32::program_path();
    EXPECT_EQ(path.rfind(folder, 0), 0u);
    // No further slash after the folder prefix means that the executable lies directly in that
    // folder.
    EXPECT_EQ(path.find('/', folder.size()), std::string::npos);
    EXPECT_EQ(access(path.c_str(), X_OK), 0);
    char buf[8];
    // With 8 bytes of room the result is 7 characters and a terminating NUL, which the
    // std::string(buf) below relies on.
    DWORD n = GetModuleFileName(nullptr, buf, sizeof buf);
    EXPECT_EQ(n, 7u);  // cut to size - 1
    EXPECT_EQ(std::string(buf), path.substr(0, 7));
}

TEST(Folders, OverridesAndRestore) {
    std::string real_start = win32::start_folder();
    EXPECT_EQ(real_start.back(), '/');
    {
        // One override is given with a trailing slash and two without; the folder functions must
        // return exactly one slash in either case.
        testkit::FolderScope program(testkit::FolderScope::Program, "/opt/limnery");
        testkit::FolderScope start(testkit::FolderScope::Start, "/data/");
        testkit::FolderScope temp(testkit::FolderScope::Temp, "/scratch");
        EXPECT_EQ(win32::program_folder(), "/opt/limnery/");
        EXPECT_EQ(win32::start_folder(), "/data/");
        EXPECT_EQ(win32::temp_folder(), "/scratch/");
        std::string p = win32::program_path();
        EXPECT_EQ(p.rfind("/opt/limnery/", 0), 0u);
    }
    EXPECT_EQ(win32::start_folder(), real_start);
    EXPECT_NE(win32::program_folder(), "/opt/limnery/");
}

TEST(Folders, StartFolderIsReadOnce) {
    // Asked for before chdir, so that the later call can be compared with the value from before
    // the change.
    std::string before = win32::start_folder();
    testkit::TempFolder tmp;
    char cwd[PATH_MAX];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    ASSERT_EQ(chdir(tmp.path().c_str()), 0);
    EXPECT_EQ(win32::start_folder(), before);
    // The working folder belongs to the whole process, so it is put back for later tests and
    // before tmp removes the folder it points to.
    ASSERT_EQ(chdir(cwd), 0);
}

TEST(TempFolder, IsUniqueAndRemovedWithItsContents) {
    std::string path;
    {
        testkit::TempFolder a, b;
        EXPECT_NE(a.path(), b.path());
        // Copied out because a, and the folder with it, is gone by the time the path is checked.
        path = a.path();
        // The length is passed explicitly because the data starts with a NUL, which would
        // otherwise end the string at once. The write also has to make the folder "sub".
        a.write("sub/x.bin", std::string("\0\1\2", 3));
        EXPECT_EQ(a.read("sub/x.bin"), std::string("\0\1\2", 3));
        EXPECT_TRUE(a.exists("sub"));
    }
    EXPECT_NE(access(path.c_str(), F_OK), 0);
}
