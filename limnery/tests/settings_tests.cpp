// Settings of new picture windows and the print settings read from
// "Limnery.opt".
#include "helpers.h"

#include <cstdint>

using namespace limnery;
using namespace limnery_test;

// One filled source is copied six times with different PanelFlags, then settings are built from
// nothing for both values of the edit argument. The two halves together pin which fields come from
// the source and which have fixed start values.
TEST(Settings, FreshAndCopied) {
    ParamInits source;
    source.PanelFlags = 3;
    source.EditMode = 5;
    source.ColourSystem = 4;
    source.FunctionNumber = 12;
    source.TransferTool = 3;
    source.ZoomShift = -2;
    source.Font = new TFont("Arial", 33, 11);
    // The copy's flag is 1 just where bit 0 of the source is set and the copy may edit. So 3 with
    // edit gives 1, dropping bit 1, while 2 with edit and 3 without it both give 0.
    const struct {
        int sourceFlags;
        bool edit;
        int expected;
    } flags[] = {{3, true, 1}, {3, false, 0}, {0, true, 0}, {1, true, 1}, {2, true, 0}, {1, false, 0}};
    for (const auto& f : flags) {
        source.PanelFlags = f.sourceFlags;
        ParamInits copy;
        CopySettings(copy, source, f.edit);
        EXPECT_EQ(copy.PanelFlags, f.expected) << f.sourceFlags << " " << f.edit;
        EXPECT_EQ(copy.EditMode, 5);
        EXPECT_EQ(copy.ColourSystem, 4);
        EXPECT_EQ(copy.FunctionNumber, 12);
        EXPECT_EQ(copy.TransferTool, 3);
        EXPECT_EQ(copy.ZoomShift, -2);
    }
    for (bool edit : {true, false}) {
        ParamInits fresh;
        FreshSettings(fresh, edit, false);
        EXPECT_EQ(fresh.EditMode, 1);
        EXPECT_EQ(fresh.ViewFlag, 0);
        EXPECT_EQ(fresh.ColourSystem, 0);
        EXPECT_EQ(fresh.ComponentMask, 7);
        EXPECT_EQ(fresh.PanelFlags, edit ? 1 : 0);
        EXPECT_EQ(fresh.FunctionStrength, 20);
        EXPECT_EQ(fresh.FunctionNumber, 70);
        EXPECT_EQ(fresh.TransferTool, 1);
        EXPECT_EQ(fresh.Changed, 1);
        ASSERT_TRUE(fresh.Font);
        LOGFONT lf{};
        ASSERT_TRUE(fresh.Font->GetObject(lf));
        EXPECT_STREQ(lf.lfFaceName, "System");
        EXPECT_EQ(lf.lfHeight, 20);
        EXPECT_EQ(lf.lfWidth, 8);
        EXPECT_EQ(lf.lfWeight, 400);
    }
    ParamInits batch;
    // The third argument alone differs from the second round of the loop above, so the change of
    // ViewFlag from 0 to 1 comes from it.
    FreshSettings(batch, false, true);
    EXPECT_EQ(batch.ViewFlag, 1);
}

TEST(Settings, FontsAreOwnedOnce) {
    { ParamInits none; }  // deletes nothing
    // On the heap, so that the source can end before its copy. A shared font pointer would then be
    // dangling in the copy and deleted a second time by the copy's destructor.
    auto* source = new ParamInits;
    source->Font = new TFont("Arial", 33, 11);
    ParamInits copy;
    CopySettings(copy, *source, true);
    ASSERT_TRUE(copy.Font);
    EXPECT_NE(copy.Font, source->Font);
    LOGFONT a{}, b{};
    source->Font->GetObject(a);
    copy.Font->GetObject(b);
    EXPECT_STREQ(a.lfFaceName, b.lfFaceName);
    EXPECT_EQ(a.lfHeight, b.lfHeight);
    delete source;
    // The copy's font outlives its source.
    LOGFONT c{};
    EXPECT_TRUE(copy.Font->GetObject(c));
    EXPECT_EQ(c.lfHeight, 33);
    // A source without a font gives the "System" font.
    ParamInits empty, fromEmpty;
    CopySettings(fromEmpty, empty, false);
    ASSERT_TRUE(fromEmpty.Font);
    fromEmpty.Font->GetObject(c);
    EXPECT_STREQ(c.lfFaceName, "System");
}

namespace {
// Packs each value as four bytes, lowest first. The cast to unsigned comes before the shift, so -1
// yields four bytes of 0xFF.
std::string Ints(std::initializer_list<std::int64_t> values) {
    std::string bytes;
    for (std::int64_t v : values)
        for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<char>((static_cast<std::uint64_t>(v) >> (8 * b)) & 0xFF));
    return bytes;
}
}  // namespace

TEST(LimneryOpt, Reader) {
    // Nine numbers make 36 bytes. The mask keeps its low three bits (15 gives 7, 8 gives 0), a
    // system of 7 or -1 becomes 1, and the values are held to 0..99 (-150 gives 0, 100 gives 99).
    // With 35 bytes the read fails and the start values stay; a tenth number does no harm.
    const struct {
        std::string bytes;
        bool read;
        int mask, system, v0, v1, v2;
    } cases[] = {
        {Ints({9, 9, 9, 1, 15, 7, 40, 50, 60}), true, 7, 1, 40, 50, 60},
        {Ints({0, 0, 0, 1, 8, 5, 1, 2, 3}), true, 0, 5, 1, 2, 3},
        {Ints({0, 0, 0, 0, 3, -1, 0, 0, 0}), true, 3, 1, 0, 0, 0},
        {Ints({0, 0, 0, 0, 7, 2, -150, 100, 2147483647}), true, 7, 2, 0, 99, 99},
        {Ints({0, 0, 0, 0, 7, 2, 5, 6, 7}).substr(0, 35), false, 7, 0, 0, 0, 0},
        {Ints({0, 0, 0, 0, 6, 3, 5, 6, 7, 99}), true, 6, 3, 5, 6, 7},
    };
    for (const auto& c : cases) {
        TLimneryMDIClient holder;  // an SDruckSet with its start values
        // Set to 1 beforehand to tell the outcomes apart: a successful read clears it, a failed
        // one leaves it.
        holder.ColourManaged = 1;
        EXPECT_EQ(ReadLimneryOpt(c.bytes, holder), c.read);
        EXPECT_EQ(holder.ColourManaged, c.read ? 0 : 1);
        EXPECT_EQ(holder.Settings.ComponentMask, c.mask);
        EXPECT_EQ(holder.Settings.ColourSystem, c.system);
        EXPECT_EQ(holder.Value[0], c.v0);
        EXPECT_EQ(holder.Value[1], c.v1);
        EXPECT_EQ(holder.Value[2], c.v2);
    }
}

TEST_F(Program, OptFileInTheProgramFolderIsReadAfterTheCommandLine) {
    // Written before Start, which reads it. The stored system 7 arrives as 1, as in the reader's
    // first case.
    Tmp.write("bin/Limnery.opt", Ints({9, 9, 9, 1, 15, 7, 40, 50, 60}));
    Start();
    EXPECT_EQ(Client().Settings.ColourSystem, 1);
    EXPECT_EQ(Client().Value[2], 60);
}

TEST_F(Program, DepthBelowTrueColourWarns) {
    for (int depth : {16, 24, 32}) {
        Screen.set({1024, 768, 1024, 768, depth});
        // The warning appears inside Start, so its answer has to be queued first.
        if (depth < 24) Prompts.answer(IDOK);
        Start();
        EXPECT_EQ(Prompts.count(), depth < 24 ? 1u : 0u) << depth;
        if (depth < 24) {
            EXPECT_EQ(Prompts.last().caption, "besser neu starten");
            EXPECT_EQ(Prompts.last().flags & MB_ICONMASK, MB_ICONSTOP);
        }
        // The program starts three times in one fixture. Without this cleanup the warning from
        // depth 16 would still be counted at depth 24.
        App.reset();
        testkit::close_all_windows();
        Prompts.clear();
        Argv.clear();
    }
}
