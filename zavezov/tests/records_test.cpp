#include <gtest/gtest.h>

#include "dialoge/records.h"
#include "owl/gdiobjec.h"

TEST(ParamInits, ConstructorValues) {
    ParamInits p;
    EXPECT_EQ(p.EditMode, 0);
    EXPECT_EQ(p.ColourSystem, 0);
    EXPECT_EQ(p.ComponentMask, 7);
    EXPECT_EQ(p.PanelFlags, 3);
    EXPECT_EQ(p.ToolIndex, 1);
    EXPECT_EQ(p.PenWidth, 1);
    EXPECT_EQ(p.PointCount, 4);
    EXPECT_EQ(p.ZoomShift, 0);
    EXPECT_EQ(p.Colour, 0u);
    EXPECT_EQ(p.Font, nullptr);
    EXPECT_EQ(p.LogicMode, 0);
    EXPECT_EQ(p.Changed, 1);
    EXPECT_EQ(p.FunctionStrength, 20);
}

TEST(ParamInits, OwnsItsFontAndIsDeletedThroughTheBase) {
    // A replaced font is deleted by whoever replaces it; the last one goes
    // with the record. The sanitizer build catches a double delete or a leak.
    ParamInits* p = new ParamInits;
    p->Font = new TFont("System", 20, 8);
    delete p->Font;
    p->Font = new TFont("Arial", 12);
    delete p;
}

TEST(SDruckSet, StartValuesAndEmbeddedSettings) {
    SDruckSet d;
    EXPECT_EQ(d.ColourManaged, 0);
    EXPECT_EQ(d.Value[0] + d.Value[1] + d.Value[2], 0);
    EXPECT_EQ(d.Settings.ComponentMask, 7);
    d.Settings.Font = new TFont("System", 20);
}
