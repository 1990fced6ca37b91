/*
 * Checks how a program gets its per-user folder, starts up, picks the language of Qt's texts and
 * answers its command line. The folder calls run in the test process against temporary folders.
 * Calls to start_program run in a forked child, because they change state of the whole process;
 * there, failed checks are gathered as text and sent through a pipe to the parent, which reports
 * them. EnvScope keeps changes to the environment local, and capture turns the standard streams
 * into files that can be compared. In the option tests answer_command_line comes first, and
 * start_program follows only when no option ended the program.
 */
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QPushButton>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "testkit/testkit.h"
#include "win32/program_texts.h"
#include "win32/services.h"

namespace {

// Sets (or, with nullopt, unsets) an environment variable for one scope.
class EnvScope {
public:
    // With nullopt the variable is removed, while an empty string leaves it set but empty; the
    // folder test below needs both states.
    EnvScope(const char* name, std::optional<std::string> value) : name_(name) {
        // The old value is copied into a string, because a later setenv or unsetenv may invalidate
        // the pointer that getenv returned.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) setenv(name, value->c_str(), 1);
        else unsetenv(name);
    }
    // A variable that was not set before is removed again, not left behind as an empty one.
    ~EnvScope() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the scope; the callers pass string
    // literals.
    const char* name_;
    // Empty when the variable was not set at construction.
    std::optional<std::string> old_;
};

// Gives the permission bits together with set-id and sticky bits. A path that cannot be examined
// gives 0, so a missing folder fails a comparison with 0700. stat follows links, so a link reports
// the mode of its target.
mode_t mode_of(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Gives the target exactly as stored in the link, whether or not it exists. A missing path, or one
// that is no link, gives an empty string.
std::string link_of(const std::string& path) {
    char buf[PATH_MAX];
    ssize_t n = readlink(path.c_str(), buf, sizeof buf - 1);
    // readlink adds no terminating NUL, so the string is built from the returned length.
    return n < 0 ? std::string() : std::string(buf, static_cast<std::size_t>(n));
}

// Runs `body` in a child process, for what changes the whole process (the
// current folder, the layer's folders); its failures come back as text.
void in_child(const std::function<std::string()>& body) {
    // The child writes its failure text to fds[1] and the parent reads it from fds[0].
    int fds[2];
    // ASSERT macros return from this function only, so after a failed pipe or fork the failure is
    // recorded but the calling test goes on.
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(fds[0]);
        // An EXPECT inside the body would be recorded only in the child's copy of the test state
        // and be lost, which is why bodies return text instead.
        const std::string failures = body();
        // Status 0 means no failures, 1 means failures were sent, and 2 means they could not be
        // written. _exit skips exit handlers and the flushing of buffers inherited from the
        // parent, so the test runner does not finish a second time in the child.
        if (!failures.empty() && write(fds[1], failures.data(), failures.size()) < 0) _exit(2);
        _exit(failures.empty() ? 0 : 1);
    }
    // The parent has to give up its own write end, or the read loop below would never see the end
    // of the data after the child has gone.
    close(fds[1]);
    std::string out;
    char buf[256];
    // Reading comes before waitpid: a child with more text than the pipe holds blocks until
    // somebody reads, and a parent already waiting for it would wait forever.
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A child ended by a signal fails here too, even when it sent no text.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
}

// Success gives an empty string and failure one line, so results can be joined with += and an
// empty total means that everything passed.
std::string check(bool ok, const std::string& what) { return ok ? std::string() : what + "\n"; }

}  // namespace

// An absolute data home is used with exactly one slash before the program's folder: "/data/home"
// and "/data/home/" both give "/data/home/limnery/". A relative, empty or unset one falls back to
// .local/share below HOME.
TEST(UserProgramFolder, UnderTheDataHomeOrTheHomeFolder) {
    struct Case {
        std::optional<std::string> data_home;
        std::string folder;
    } cases[] = {
        {"/data/home", "/data/home/limnery/"},
        {"/data/home/", "/data/home/limnery/"},
        {"relative/data", "/home/anna/.local/share/limnery/"},  // not absolute: ignored
        {"", "/home/anna/.local/share/limnery/"},
        {std::nullopt, "/home/anna/.local/share/limnery/"},
    };
    // HOME is fixed so that the fallback does not depend on who runs the tests.
    EnvScope home("HOME", "/home/anna");
    for (const Case& c : cases) {
        // Made inside the loop, so each case's setting is undone before the next one begins.
        EnvScope data("XDG_DATA_HOME", c.data_home);
        EXPECT_EQ(win32::user_program_folder("limnery"), c.folder) << c.data_home.value_or("(unset)");
    }
}

// Calls prepare_user_folder three times on one folder: first to build it, then after user changes
// and an install change, then after a change of mode. The later calls have to add what is new
// without undoing what the user did.
TEST(PrepareUserFolder, MakesAPrivateFolderWithTheDefaultsAndALinkToTheProgram) {
    testkit::TempFolder tmp;
    const std::string exe = tmp.write("install/prog/limnery", "program");
    tmp.write("install/prog/Limnery.opt", "defaults");
    tmp.write("install/prog/Jobs/sample.job", "W(1)\r\n");
    // None of the levels home, data and limnery exists yet, so the call has to make each of them;
    // the modes of all three are checked below.
    const std::string folder = tmp.path() + "home/data/limnery/";
    std::string why;
    ASSERT_TRUE(win32::prepare_user_folder(folder, exe, true, &why)) << why;
    EXPECT_EQ(mode_of(tmp.path() + "home"), 0700u);
    EXPECT_EQ(mode_of(tmp.path() + "home/data"), 0700u);
    EXPECT_EQ(mode_of(folder), 0700u);
    EXPECT_EQ(link_of(folder + "limnery"), exe);
    EXPECT_EQ(tmp.read("home/data/limnery/Limnery.opt"), "defaults");
    // Folders beside the program are copied with their contents, and the CR LF line end has to
    // arrive unchanged.
    EXPECT_EQ(tmp.read("home/data/limnery/Jobs/sample.job"), "W(1)\r\n");

    // The user's own files stay; a link to another copy turns to this one;
    // files added to the defaults arrive.
    tmp.write("home/data/limnery/Limnery.opt", "mine");
    tmp.write("home/data/limnery/Jobs/sample.job", "my job");
    // symlink fails when the name is taken, so the link made by the first call has to go before
    // the old one can be faked.
    ASSERT_EQ(unlink((folder + "limnery").c_str()), 0);
    ASSERT_EQ(symlink("/old/place/limnery", (folder + "limnery").c_str()), 0);
    tmp.write("install/prog/Jobs/more.job", "W(2)\r\n");
    ASSERT_TRUE(win32::prepare_user_folder(folder, exe, true, &why)) << why;
    EXPECT_EQ(tmp.read("home/data/limnery/Limnery.opt"), "mine");
    EXPECT_EQ(tmp.read("home/data/limnery/Jobs/sample.job"), "my job");
    EXPECT_EQ(tmp.read("home/data/limnery/Jobs/more.job"), "W(2)\r\n");
    EXPECT_EQ(link_of(folder + "limnery"), exe);
    // Turning the link to this program must leave no limnery.new beside it.
    EXPECT_FALSE(tmp.exists("home/data/limnery/limnery.new"));

    // An existing folder keeps its mode.
    ASSERT_EQ(chmod(folder.c_str(), 0750), 0);
    ASSERT_TRUE(win32::prepare_user_folder(folder, exe, true, &why)) << why;
    EXPECT_EQ(mode_of(folder), 0750u);
}

// The help page copied at the first start follows the installed one when
// that changes (an upgrade), while the copy is as it was made or was made
// before copies were recorded; a copy the user changed, and anything that
// is no regular file, stays. Each case starts from a copy of version 1.
TEST(PrepareUserFolder, HelpCopiesFollowTheInstalledHelp) {
    struct Case {
        const char* name;
        std::function<void(testkit::TempFolder&, const std::string& copy)> meanwhile;  // after the first start
        const char* installed;  // the help installed at the second start
        const char* want;       // the copy then (null: a link still)
    };
    // Between the two starts each case changes the copy, the record file .help-copies, or nothing.
    // With "help 2" installed, an untouched copy becomes "help 2", one holding "my notes" stays,
    // and a removed one comes back as "help 2". Without its record the copy still holds "help 1"
    // and is brought up to date as well.
    const Case cases[] = {
        {"upgraded", [](testkit::TempFolder&, const std::string&) {}, "help 2", "help 2"},
        {"not upgraded", [](testkit::TempFolder&, const std::string&) {}, "help 1", "help 1"},
        {"changed by the user",
         [](testkit::TempFolder&, const std::string& copy) { std::ofstream(copy) << "my notes"; }, "help 2",
         "my notes"},
        {"made before copies were recorded",
         [](testkit::TempFolder& t, const std::string&) { std::remove((t.path() + "data/quillet/.help-copies").c_str()); },
         "help 2", "help 2"},
        {"removed by the user", [](testkit::TempFolder&, const std::string& copy) { std::remove(copy.c_str()); },
         "help 2", "help 2"},
        {"a link of the user's",
         [](testkit::TempFolder& t, const std::string& copy) {
             // The copy has to be removed first, because symlink does not replace an existing
             // file.
             std::remove(copy.c_str());
             ASSERT_EQ(symlink((t.path() + "mine.htm").c_str(), copy.c_str()), 0);
         },
         "help 2", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::TempFolder tmp;
        const std::string exe = tmp.write("install/quillet/quillet", "program");
        tmp.write("install/quillet/Quillet.htm", "help 1");
        // A default that is no help page, as a counterpart: it changes to "defaults 2" in the
        // install folder, yet the user's copy must stay at "defaults 1".
        tmp.write("install/quillet/settings.ini", "defaults 1");
        // Lies outside the user's folder and serves as the target of the link in the last case.
        tmp.write("mine.htm", "the user's page");
        const std::string folder = tmp.path() + "data/quillet/";
        const std::string copy = folder + "Quillet.htm";
        std::string why;
        ASSERT_TRUE(win32::prepare_user_folder(folder, exe, true, &why)) << why;
        // Unless version 1 is in place after the first start, the later results would prove
        // nothing about following an upgrade.
        ASSERT_EQ(tmp.read("data/quillet/Quillet.htm"), "help 1");
        c.meanwhile(tmp, copy);
        tmp.write("install/quillet/Quillet.htm", c.installed);
        tmp.write("install/quillet/settings.ini", "defaults 2");
        ASSERT_TRUE(win32::prepare_user_folder(folder, exe, true, &why)) << why;
        if (c.want) {
            EXPECT_EQ(tmp.read("data/quillet/Quillet.htm"), c.want);
        } else {
            // Two things could go wrong with a link: it could be replaced by a file, or the new
            // help could be written through it into the user's page. Each has its own check.
            EXPECT_EQ(link_of(copy), tmp.path() + "mine.htm");
            EXPECT_EQ(tmp.read("mine.htm"), "the user's page");
        }
        // Other defaults stay as first copied.
        EXPECT_EQ(tmp.read("data/quillet/settings.ini"), "defaults 1");
        // A third start changes nothing more.
        const std::string now = tmp.read("data/quillet/Quillet.htm");
        // The comparison is with what the second start left and not with want, so it also covers
        // the link case, where want is null.
        ASSERT_TRUE(win32::prepare_user_folder(folder, exe, true, &why)) << why;
        EXPECT_EQ(tmp.read("data/quillet/Quillet.htm"), now);
    }
}

// With false as third argument nothing beside the program is copied, as for a build folder whose
// Makefile is no default. The folder is given without its final slash and the reason pointer is
// null, and both are accepted.
TEST(PrepareUserFolder, WithoutDefaultsOnlyTheLink) {
    testkit::TempFolder tmp;
    const std::string exe = tmp.write("build/limnery/limnery", "program");
    tmp.write("build/limnery/Makefile", "all:");
    const std::string folder = tmp.path() + "data/limnery";
    ASSERT_TRUE(win32::prepare_user_folder(folder, exe, false, nullptr));
    EXPECT_EQ(link_of(folder + "/limnery"), exe);
    EXPECT_FALSE(tmp.exists("data/limnery/Makefile"));
}

// Covers a plain file, a path below a plain file, a folder owned by somebody else, a relative path
// and an empty one. Each refusal has to give a reason.
TEST(PrepareUserFolder, RefusesWhatIsNoFolderOfTheUsers) {
    testkit::TempFolder tmp;
    const std::string exe = tmp.write("prog/quillet", "program");
    tmp.write("data/file", "x");
    ASSERT_EQ(mkdir((tmp.path() + "data/theirs").c_str(), 0700), 0);
    // Another user's folder (the tests run as root; elsewhere this case is moot).
    const bool other_user = geteuid() == 0 && chown((tmp.path() + "data/theirs").c_str(), 65534, 65534) == 0;
    // Without root rights chown is not even tried; data/theirs then belongs to the user running
    // the tests, other_user is false, and the call has to succeed.
    struct Case {
        std::string folder;
        bool refused;
    } cases[] = {
        {tmp.path() + "data/file", true},
        {tmp.path() + "data/file/quillet", true},
        {tmp.path() + "data/theirs", other_user},
        {"relative/quillet", true},
        {"", true},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(win32::prepare_user_folder(c.folder, exe, true, &why), !c.refused) << c.folder;
        if (c.refused) {
            EXPECT_FALSE(why.empty()) << c.folder;
        }
    }
    // A refused folder must not have received the link; an accepted one holds a link to the
    // program.
    EXPECT_EQ(link_of(tmp.path() + "data/theirs/quillet"), other_user ? "" : exe);
}

// Starts with the desktop marker as first argument. start_program drops the marker and moves to
// the user's folder, so relative paths have to be joined to the caller's folder or they would
// point to the wrong place. From six entries five remain, and "p.bmp" becomes the caller's folder
// plus "p.bmp".
TEST(StartProgram, FromTheDesktopEntryInTheUsersFolderWithAbsoluteArguments) {
    testkit::TempFolder tmp;
    const std::string caller = tmp.path() + "pictures/";
    // Also makes the folder that the child changes to. The sub/r.tga named below is never made: an
    // argument becomes absolute whether or not its file exists.
    tmp.write("pictures/p.bmp", "BM");
    in_child([&] {
        EnvScope data("XDG_DATA_HOME", tmp.path() + "data");
        if (chdir(caller.c_str()) != 0) return std::string("chdir");
        std::vector<std::string> given = {"prog", win32::kDesktopStart, "p.bmp", "/abs/q.jpg", "", "sub/r.tga"};
        // argv needs writable strings and a null pointer at its end. The pointers lead into the
        // strings of given, so given must not change or go away while argv is in use.
        std::vector<char*> ptrs;
        for (auto& s : given) ptrs.push_back(s.data());
        ptrs.push_back(nullptr);
        int argc = static_cast<int>(given.size());
        char** argv = ptrs.data();
        // argc and argv are changed in place, so the checks below look at the same variables.
        win32::start_program("limnery", argc, argv);
        const std::string folder = tmp.path() + "data/limnery/";
        char cwd[PATH_MAX];
        std::string f;
        f += check(argc == 5, "argc " + std::to_string(argc));
        // The entries are looked at only when the count is right, since a shorter argv would be
        // read past its end.
        if (argc == 5) {
            f += check(std::string(argv[0]) == "prog", "argv[0]");
            f += check(std::string(argv[1]) == caller + "p.bmp", argv[1]);
            f += check(std::string(argv[2]) == "/abs/q.jpg", argv[2]);
            // An empty argument stays empty; joined to the caller's folder it would turn into the
            // name of that folder.
            f += check(std::string(argv[3]).empty(), argv[3]);
            f += check(std::string(argv[4]) == caller + "sub/r.tga", argv[4]);
            f += check(argv[5] == nullptr, "argv ends");
        }
        f += check(win32::program_name() == "limnery", win32::program_name());
        f += check(win32::started_from_desktop(), "not known as a desktop start");
        f += check(mode_of(folder) == 0700, "mode");
        // getcwd gives no final slash while folder has one, so it is added before comparing.
        f += check(getcwd(cwd, sizeof cwd) && std::string(cwd) + "/" == folder, "current folder");
        f += check(win32::start_folder() == folder, win32::start_folder());
        f += check(win32::program_folder() == folder, win32::program_folder());
        const std::string path = win32::program_path();
        // rfind with position 0 tests for a prefix: the program path has to lie in the user's
        // folder and lead to something that can be executed.
        f += check(path.rfind(folder, 0) == 0 && access(path.c_str(), X_OK) == 0, path);
        return f;
    });
}

// The desktop marker counts only as the first argument. Here it comes second, so it stays an
// ordinary argument and no per-user folder is set up.
TEST(StartProgram, FromAShellKeepsTheCallersFolderAndTheArguments) {
    testkit::TempFolder tmp;
    in_child([&] {
        EnvScope data("XDG_DATA_HOME", tmp.path() + "data");
        if (chdir(tmp.path().c_str()) != 0) return std::string("chdir");
        // Both folders are noted before start_program runs, because the test is that the call
        // leaves them as they were.
        const std::string program = win32::program_folder(), start = win32::start_folder();
        std::vector<std::string> given = {"prog", "p.bmp", win32::kDesktopStart};
        std::vector<char*> ptrs;
        for (auto& s : given) ptrs.push_back(s.data());
        ptrs.push_back(nullptr);
        int argc = 3;
        char** argv = ptrs.data();
        win32::start_program("tskrd32", argc, argv);
        std::string f;
        f += check(argc == 3 && std::string(argv[1]) == "p.bmp" && std::string(argv[2]) == win32::kDesktopStart,
                   "arguments");
        f += check(!win32::started_from_desktop(), "taken for a desktop start");
        // A program of the build tree keeps its own folder.
        f += check(win32::program_folder() == program, win32::program_folder());
        f += check(win32::start_folder() == start, win32::start_folder());
        f += check(access((tmp.path() + "data/tskrd32").c_str(), F_OK) != 0, "a per-user folder made");
        return f;
    });
}

// Qt's own texts follow the language the program names: its German texts get
// Qt's German translation, English ones keep Qt's English.
TEST(StartProgram, QtSpeaksTheProgramsLanguage) {
    struct Case {
        const char* name;
        const char* language;
        const char* cancel;
    };
    // Each case has its own child, since Qt allows one application object at a time and
    // start_program sets the language for the whole process.
    for (const Case& c : {Case{"limnery", "de", "Abbrechen"}, Case{"quillet", "de", "Abbrechen"},
                          Case{"tskrd32", "", "Cancel"}}) {
        SCOPED_TRACE(c.name);
        testkit::TempFolder tmp;
        in_child([&] {
            EnvScope data("XDG_DATA_HOME", tmp.path() + "data");
            std::vector<std::string> given = {"prog"};
            std::vector<char*> ptrs = {given[0].data(), nullptr};
            int argc = 1;
            char** argv = ptrs.data();
            // The language is named before the Qt application is made, and the dialog box comes
            // last because widgets need an application object.
            win32::start_program(c.name, argc, argv, c.language);
            win32::make_qt_application();
            QDialogButtonBox box(QDialogButtonBox::Cancel | QDialogButtonBox::Yes | QDialogButtonBox::No);
            const std::string cancel = box.button(QDialogButtonBox::Cancel)->text().toStdString();
            const std::string yes = box.button(QDialogButtonBox::Yes)->text().toStdString();
            std::string f = check(cancel == c.cancel, cancel);
            // An empty language stands for English. The ampersand marks the shortcut letter and is
            // part of the text, so "&Ja" is compared with it.
            f += check(yes == (*c.language ? "&Ja" : "&Yes"), yes);
            return f;
        });
    }
}

namespace {

// What a call wrote to standard output and standard error.
struct Written {
    std::string out, err;
};

// A file that cannot be opened gives an empty string, the same as an empty file. Binary mode keeps
// each byte as written.
std::string read_all(const std::string& path) {
    std::string s;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[256];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
        std::fclose(f);
    }
    return s;
}

// Runs `call` with standard output and error going to files of `folder`.
Written capture(const std::string& folder, const std::function<void()>& call) {
    // Text buffered before the call goes to the old destination, so that the files hold only what
    // the call writes.
    std::fflush(stdout);
    std::fflush(stderr);
    // freopen closes the descriptors behind the streams, so copies are kept to get back to the
    // real output afterwards.
    const int out = dup(1), err = dup(2);
    FILE* o = std::freopen((folder + "out").c_str(), "w", stdout);
    FILE* e = std::freopen((folder + "err").c_str(), "w", stderr);
    if (o && e) call();
    // This must come before dup2: text still in the buffers would otherwise go to the restored
    // output and be missing from the files.
    std::fflush(stdout);
    std::fflush(stderr);
    // Descriptors 1 and 2 lead to the old output again. The copies are closed, as one test calls
    // capture repeatedly in the same process and would otherwise use up descriptors.
    dup2(out, 1);
    dup2(err, 2);
    close(out);
    close(err);
    return {read_all(folder + "out"), read_all(folder + "err")};
}

}  // namespace

// Options end at the first "--": before it every argument that begins with
// "-" is one, read in order, and one the program does not know ends it with
// status 2, a line naming it and the usage on stderr; after it, or when no
// option ends the program, start_program gives the paths without that "--".
TEST(CommandLine, OptionsEndAtTheFirstDoubleDash) {
    const std::string desktop = win32::kDesktopStart;
    // Only the first "--" is dropped: "a -- -- -x" leaves "a -- -x". A lone "-" passes as a path.
    // The desktop marker is accepted in first place, is an unknown option after "a", and is a
    // plain path after "--". Order decides between two options: "--bogus --help" ends with status
    // 2, while "a --help --bogus" prints the usage and ends with 0.
    struct Case {
        std::vector<std::string> args;
        int status;                     // -1: the program goes on
        std::string said;               // the option named on stderr, or the text on stdout
        std::vector<std::string> left;  // the arguments the program goes on with
    } cases[] = {
        {{"p.bmp", "q r.bmp"}, -1, "", {"p.bmp", "q r.bmp"}},
        {{"--"}, -1, "", {}},
        {{"--", "--bogus"}, -1, "", {"--bogus"}},
        {{"a", "--", "--", "-x"}, -1, "", {"a", "--", "-x"}},
        {{"-", "b"}, -1, "", {"-", "b"}},
        {{"--", desktop}, -1, "", {desktop}},
        {{"--bogus"}, 2, "--bogus", {}},
        {{"-x"}, 2, "-x", {}},
        {{"a", "-x", "--"}, 2, "-x", {}},
        {{"--bogus", "--help"}, 2, "--bogus", {}},
        {{"a", desktop}, 2, desktop, {}},
        {{"--help=x"}, 2, "--help=x", {}},
        {{"a", "--help", "--bogus"}, 0, "usage\n", {}},
        {{desktop, "--version"}, 0, "version\n", {}},
    };
    for (const Case& c : cases) {
        std::string name;
        for (const std::string& a : c.args) name += " " + a;
        SCOPED_TRACE(name);
        testkit::TempFolder tmp;
        in_child([&] {
            EnvScope data("XDG_DATA_HOME", tmp.path() + "data");
            std::vector<std::string> given = {"prog"};
            given.insert(given.end(), c.args.begin(), c.args.end());
            std::vector<char*> ptrs;
            for (auto& s : given) ptrs.push_back(s.data());
            ptrs.push_back(nullptr);
            int argc = static_cast<int>(given.size());
            char** argv = ptrs.data();
            int status = -1;
            bool answered = false;
            // Only answer_command_line is captured; the streams are back in place before
            // start_program runs.
            const Written w = capture(tmp.path(), [&] {
                answered = win32::answer_command_line(argc, argv, "usage\n", "version\n", &status);
            });
            std::string f = check(answered == (c.status >= 0), "answered");
            if (c.status == 2) {
                f += check(status == 2, "status " + std::to_string(status));
                f += check(w.out.empty(), "stdout: " + w.out);
                // For "-x" the whole text is the program's name, ": unknown option -x", a line
                // end, and then the usage.
                f += check(w.err == win32::program_name() + ": unknown option " + c.said + "\nusage\n", "stderr: " + w.err);
            } else if (c.status == 0) {
                f += check(status == 0, "status " + std::to_string(status));
                f += check(w.out == c.said && w.err.empty(), "stdout: " + w.out + " stderr: " + w.err);
            } else {
                f += check(w.out.empty() && w.err.empty(), "wrote: " + w.out + w.err);
                // Takes argc and argv as answer_command_line left them, the order in which the two
                // calls work together.
                win32::start_program("prog", argc, argv);
                f += check(std::vector<std::string>(argv + 1, argv + argc) == c.left, "the arguments left");
                f += check(argv[argc] == nullptr, "argv ends");
                // Matters most for the case with the marker after "--", where it has to be taken
                // as a path.
                f += check(!win32::started_from_desktop(), "taken for a desktop start");
            }
            return f;
        });
    }
}

// A named path that is not there: one line naming it and the reason.
TEST(CommandLine, ANamedPathThatIsNotThereIsSaidOnce) {
    testkit::TempFolder tmp;
    tmp.write("a.bmp", "x");
    struct Case {
        std::string named, must_exist;
        bool exists;
        std::string reason;
    } cases[] = {
        {tmp.path() + "a.bmp", "", true, ""},
        {tmp.path(), "", true, ""},
        {"", "", true, ""},
        {tmp.path() + "b.bmp", "", false, "No such file or directory"},
        {tmp.path() + "a.bmp/c.bmp", "", false, "Not a directory"},
        {tmp.path() + "*.bmp", tmp.path(), true, ""},
        {tmp.path() + "no/*.bmp", tmp.path() + "no/", false, "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        bool exists = false;
        const Written w = capture(tmp.path(), [&] { exists = win32::check_named_path(c.named, c.must_exist); });
        EXPECT_EQ(c.exists, exists);
        EXPECT_EQ("", w.out);
        // A path that is there writes nothing; otherwise stderr holds exactly one line with
        // program, path and reason.
        EXPECT_EQ(c.exists ? std::string() : win32::program_name() + ": " + c.named + ": " + c.reason + "\n", w.err);
    }
}
