// One running copy: a second start asks the first over the channel.
#include <atomic>
#include <filesystem>
#include <thread>

#include "helpers.h"
#include "logic.h"

using namespace qtest;
namespace fs = std::filesystem;

namespace {

// Plays the first copy inside the test process and runs the built program as the second. Both use
// the same channel name and runtime folder; the second's boxes go to a text file that is read
// after it has ended. The first copy must hold the channel before run_second is called.
class Instance : public QuilletTest {
protected:
    std::string answers() const { return tmp.path() + "second.txt"; }
    // Runs the built program as a second copy while this process answers as the first.
    int run_second(const std::string& channel, const std::vector<std::string>& args) {
        // The second copy gets config and data folders of its own but shares the runtime folder.
        // Single quotes keep blanks in paths together, so no path or argument may contain a single
        // quote. The timeout turns a hanging program into a non-zero result.
        std::string cmd = "env QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME='" + tmp.path() + "config2' XDG_DATA_HOME='" +
                          tmp.path() + "data2' XDG_RUNTIME_DIR='" + tmp.path() + "run' VCL_TEST_PROMPTS='" +
                          answers() + "' QUILLET_INSTANCE='" + channel + "' timeout 60 '" + QUILLET_BINARY + "'";
        for (const auto& a : args) cmd += " '" + a + "'";
        cmd += " >/dev/null 2>&1";
        std::atomic<bool> done{false};
        int rc = -1;
        // The command blocks, so it runs on a thread of its own while this thread keeps handling
        // messages; without that the first copy could not answer. The status is stored before the
        // flag is raised, and join comes before it is read.
        std::thread child([&] {
            rc = std::system(cmd.c_str());
            done = true;
        });
        while (!done) vcl::Application->ProcessMessages();
        child.join();
        return rc;
    }
    // Reads the file afresh at each call; lines that do not parse as prompts are skipped.
    std::vector<std::string> second_texts() {
        std::vector<std::string> out;
        std::istringstream lines(read_bytes(answers()));
        for (std::string line; std::getline(lines, line);) {
            std::string caption, text;
            if (vcl::ParsePromptLine(line, caption, text)) out.push_back(text);
        }
        return out;
    }
    void SetUp() override {
        QuilletTest::SetUp();
        // Skipping here leaves out the test body, while TearDown still runs; the base SetUp has
        // therefore gone first.
        if (!fs::exists(QUILLET_BINARY)) GTEST_SKIP() << "program not built";
    }
};

// The file name is passed in two pieces, as an unquoted blank would split it. The second copy ends
// without a box, and no scaled copy of the picture appears.
TEST_F(Instance, MinimisedFirstCopyIsRestored) {
    vcl::TSingleInstance first("quillet-test-min");
    ASSERT_TRUE(first.Acquire());
    bool restored = false, forward = false;
    first.IsMinimized = [] { return true; };
    first.OnRestore = [&] { restored = true; };
    first.OnBringForward = [&] { forward = true; };
    write_jpeg(pics + "a b.jpg", 10, 10);
    EXPECT_EQ(run_second("quillet-test-min", {pics + "a", "b.jpg"}), 0);
    EXPECT_TRUE(restored);
    EXPECT_FALSE(forward);
    EXPECT_TRUE(second_texts().empty());
    EXPECT_FALSE(fs::exists(pics + "a b_(220x220).jpg"));
}

// A 10x10 picture in the 220 pixel limits would be saved with (220x220) in its name, so the
// missing file shows that neither copy converted it.
TEST_F(Instance, OtherwiseTheMessageNamesTheJoinedFile) {
    vcl::TSingleInstance first("quillet-test-msg");
    ASSERT_TRUE(first.Acquire());
    bool restored = false, forward = false;
    first.IsMinimized = [] { return false; };
    first.OnRestore = [&] { restored = true; };
    first.OnBringForward = [&] { forward = true; };
    write_jpeg(pics + "Meine Bilder.jpg", 10, 10);
    EXPECT_EQ(run_second("quillet-test-msg", {pics + "Meine", "Bilder.jpg"}), 0);
    EXPECT_FALSE(restored);
    EXPECT_TRUE(forward);
    ASSERT_EQ(second_texts().size(), 1u);
    EXPECT_EQ(second_texts()[0], quillet::SecondCopyText(pics + "Meine Bilder.jpg"));
    EXPECT_FALSE(fs::exists(pics + "Meine Bilder_(220x220).jpg"));
}

// The first object is used just to learn the path and never acquires the channel. A plain file is
// left there, with nobody listening, and Acquire must still succeed.
TEST_F(Instance, StaleSocketDoesNotBlock) {
    std::string socket;
    {
        vcl::TSingleInstance dead("quillet-test-stale");
        socket = dead.SocketPath();
    }
    fs::create_directories(fs::path(socket).parent_path());
    write_bytes(socket, "left over");
    vcl::TSingleInstance fresh("quillet-test-stale");
    EXPECT_TRUE(fresh.Acquire());
}

}  // namespace
