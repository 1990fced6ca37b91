// TRegistry over the per-user store.
#include <gtest/gtest.h>

#include "testkit/environment.h"
#include "vcl/registry.h"

using namespace vcl;

namespace {
// The part \Software is not kept in the store: the two names after it become the folder and the
// .reg file that the first test looks for.
const char* kKey = "\\Software\\Dovrel\\Quillet";
}

// The values are written by one object and read by another after the first is gone, so they must
// have passed through the file. Reading keeps the types apart: a missing string reads as "", but a
// missing integer or a value of the other type raises.
TEST(VclRegistry, TypedRoundTrips) {
    testkit::TempFolder tmp;
    testkit::ConfigFolderScope scope(tmp.path());
    {
        TRegistry r;
        EXPECT_FALSE(r.OpenKey(kKey, false));  // a missing key is not made
        ASSERT_TRUE(r.OpenKey(kKey, true));
        r.WriteInteger("MaxWidth", 300);
        r.WriteInteger("Neg", -5);
        r.WriteString("WidthOn", "False");
        r.WriteString("Empty", "");
        r.CloseKey();
    }
    EXPECT_TRUE(tmp.exists("Dovrel/Quillet.reg"));
    TRegistry r;
    ASSERT_TRUE(r.OpenKey(kKey, false));
    EXPECT_EQ(r.ReadInteger("MaxWidth"), 300);
    EXPECT_EQ(r.ReadInteger("Neg"), -5);
    EXPECT_EQ(r.ReadString("WidthOn"), "False");
    // ReadString returns "" for an empty value and for a missing one alike; only ValueExists tells
    // them apart.
    EXPECT_TRUE(r.ValueExists("Empty"));
    EXPECT_EQ(r.ReadString("Empty"), "");
    EXPECT_EQ(r.ReadString("Missing"), "");
    EXPECT_FALSE(r.ValueExists("Missing"));
    EXPECT_THROW(r.ReadInteger("Missing"), ERegistryException);
    EXPECT_THROW(r.ReadInteger("WidthOn"), ERegistryException);   // a string
    EXPECT_THROW(r.ReadString("MaxWidth"), ERegistryException);   // an integer
    EXPECT_TRUE(r.DeleteValue("MaxWidth"));
    EXPECT_FALSE(r.ValueExists("MaxWidth"));
}

TEST(VclRegistry, AwkwardStringsRoundTrip) {
    testkit::TempFolder tmp;
    testkit::ConfigFolderScope scope(tmp.path());
    // Each value holds something a line-based text file could misread: outer blanks, separators,
    // comment signs, quotes, backslashes, a section header, a line break or non-ASCII letters.
    const std::vector<String> values = {" leading",  "trailing ", "a=b",  "x;y",         "#hash",
                                        "\"quoted\"", "back\\slash", "ä€", "[section]", "two\r\nlines"};
    {
        TRegistry r;
        ASSERT_TRUE(r.OpenKey(kKey, true));
        for (std::size_t i = 0; i < values.size(); ++i) r.WriteString("Web_HTML-Code" + IntToStr(i + 1), values[i]);
    }
    TRegistry r;
    ASSERT_TRUE(r.OpenKey(kKey, false));
    for (std::size_t i = 0; i < values.size(); ++i) EXPECT_EQ(r.ReadString("Web_HTML-Code" + IntToStr(i + 1)), values[i]);
}

TEST(VclRegistry, RelativeKeysAndReadOnly) {
    testkit::TempFolder tmp;
    testkit::ConfigFolderScope scope(tmp.path());
    TRegistry r;
    ASSERT_TRUE(r.OpenKey("\\Software\\Dovrel", true));
    // Without a leading backslash the name is taken below the key that is already open.
    ASSERT_TRUE(r.OpenKey("Quillet", true));
    EXPECT_EQ(r.CurrentPath(), "\\Software\\Dovrel\\Quillet");
    r.WriteInteger("JPG-Quality", 75);
    // r is still open here, so a written value must be visible to other objects without CloseKey.
    TRegistry ro;
    ASSERT_TRUE(ro.OpenKeyReadOnly(kKey));
    EXPECT_EQ(ro.ReadInteger("JPG-Quality"), 75);
    EXPECT_THROW(ro.WriteInteger("JPG-Quality", 1), ERegistryException);
}
