// The command-line batch (automatic saving on: load, fit, the CD-ROM check of
// the target's drive, the save beside the picture, the summary) of one JPEG
// of 800 x 600 3000 folders deep, a path of over 6000 bytes, longer than one
// system call takes, in turns with the same batch of the same picture at the
// top of a folder ("cpu_ratio", "median_cpu_ratio": the deep batch's
// processor time over the shallow one's; "top_ms_cpu": the shallow batch's
// processor time). The deep picture is a hard link to the top one, so both
// batches read the same bytes. The real drive check answers, from the
// system's mount table. In this process, offscreen, one thread.
//   cmake --build . --target quillet_depth_bench
//   QT_QPA_PLATFORM=offscreen taskset -c 3 quillet/quillet_depth_bench
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fresize.h"
#include "jpgq.h"
#include "logic.h"
#include "quillet_resources.h"
#include "testkit/deep_paths.h"
#include "testkit/environment.h"
#include "testkit/in_turns.h"
#include "testkit/picture_files.h"
#include "testkit/pictures.h"
#include "testkit/processor_time.h"
#include "testkit/prompts.h"
#include "vcl/registry.h"
#include "vcl/testing.h"
#include "vcl/vcl.h"
#include "webbuilder.h"

namespace {

constexpr int kDepth = 3000;

// The settings, prompts and screen of a user who has started Quillet before.
struct Setting {
    testkit::TempFolder scratch;
    testkit::ScriptedPrompts prompts;
    testkit::FixedScreen screen{1024, 768};
    testkit::ConfigFolderScope config{scratch.file("config/")};
    std::string top, deep;  // the picture at the top and deep down
    Setting() {
        for (const char* sub : {"config", "data/applications", "run", "oben"})
            std::filesystem::create_directories(scratch.file(sub));
        std::filesystem::permissions(scratch.file("run"), std::filesystem::perms::owner_all);
        setenv("XDG_CONFIG_HOME", scratch.file("config").c_str(), 1);
        setenv("XDG_DATA_HOME", scratch.file("data").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", scratch.file("run").c_str(), 1);
        prompts.allow_unscripted(true);
        vcl::Application->Initialize();
        quillet::RegisterQuilletResources();
        vcl::TRegistry reg;
        reg.OpenKey(quillet::kSettingsKey, true);
        reg.WriteInteger("MaxWidth", 220);
        reg.WriteInteger("MaxHeight", 220);
        reg.WriteString("WidthOn", "True");
        reg.WriteString("HeightOn", "False");
        reg.WriteString("AutoSaveOn", "True");
        reg.WriteString("Version", "Quillet V1.3.1");
        top = scratch.file("oben/bild.jpg");
        testkit::write_deep_file(top, testkit::jpeg_bytes(800, 600, 85, testkit::photo_argb(800, 600, 6, 7u)));
        std::filesystem::create_directories(scratch.file("tief"));
        deep = testkit::make_deep_folders(scratch.file("tief"), kDepth) + "bild.jpg";
        testkit::link_deep_file(top, deep);
    }
};

// One start of the program on `picture`, as its entry makes the windows.
bool Batch(testkit::ScriptedPrompts& prompts, const std::string& picture) {
    prompts.clear();
    vcl::SetCommandLine({"quillet", picture});
    vcl::Application->SetTitle("Quillet ");
    vcl::Application->ShowMainForm = false;
    vcl::Application->CreateForm(quillet::FResize);
    vcl::Application->CreateForm(quillet::Webbuilder);
    vcl::Application->CreateForm(quillet::JPGQ);
    vcl::Application->Reset();
    const std::vector<testkit::PromptRecord> shown = prompts.record();
    return !shown.empty() && shown.back().text == quillet::SummaryText(1, 1, 0);
}

void BM_DeepBatch(benchmark::State& state) {
    static Setting setting;
    bool all = true;
    auto batch = [&](const std::string& picture) {
        return testkit::spent([&] { all &= Batch(setting.prompts, picture); });
    };
    const testkit::Spent top =
        testkit::InTurns(state, [&] { return batch(setting.deep); }, [&] { return batch(setting.top); });
    const std::string scaled = "bild_(220x165).jpg";
    all &= testkit::deep_file_exists(setting.deep.substr(0, setting.deep.size() - 8) + scaled);
    if (!all) state.SkipWithError("a batch did not convert its picture");
    state.counters["top_ms_cpu"] = 1e3 * top.cpu / static_cast<double>(state.iterations());
}
BENCHMARK(BM_DeepBatch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
