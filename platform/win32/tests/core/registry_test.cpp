#include <gtest/gtest.h>

#include "testkit/environment.h"
#include "win32/registry.h"

namespace reg = win32::registry;

namespace {
struct Registry : ::testing::Test {
    testkit::TempFolder tmp;
    testkit::ConfigFolderScope config{tmp.path()};
    static constexpr const char* kKey = "\\Software\\Dovrel\\Quillet";
};
}  // namespace

TEST_F(Registry, KeysAreFilesUnderTheRoot) {
    EXPECT_EQ(reg::root(), tmp.path());
    EXPECT_FALSE(reg::key_exists(kKey));
    EXPECT_TRUE(reg::create_key(kKey));
    EXPECT_TRUE(reg::key_exists(kKey));
    EXPECT_TRUE(reg::key_exists("Software/Dovrel/Quillet"));
    EXPECT_TRUE(tmp.exists("Dovrel/Quillet.reg"));
    EXPECT_TRUE(reg::create_key(kKey));  // already there
    for (const char* bad : {"", "\\", "A\\..\\B", "A\\\\B", "A/./B"}) EXPECT_FALSE(reg::create_key(bad)) << bad;
    EXPECT_TRUE(reg::delete_key(kKey));
    EXPECT_FALSE(reg::key_exists(kKey));
}

TEST_F(Registry, StringsRoundTrip) {
    const char* values[] = {"",
                            "True",
                            "  blanks at both ends  ",
                            "Zeile 1\r\nZeile 2\nZeile 3",
                            "\"quoted\"",
                            "'single'",
                            "C:\\Bilder\\n",
                            "a=b; [c]",
                            "Gr\xC3\xB6\xC3\x9F" "e",
                            "tab\tend\t"};
    int i = 0;
    for (const char* v : values) {
        std::string name = "v" + std::to_string(i++);
        ASSERT_TRUE(reg::write_string(kKey, name, v));
        EXPECT_EQ(reg::read_string(kKey, name).value_or("<none>"), v) << name;
        EXPECT_EQ(reg::value_type(kKey, name), reg::ValueType::String);
    }
    std::string with_nul("a\0b", 3);
    reg::write_string(kKey, "nul", with_nul);
    EXPECT_EQ(reg::read_string(kKey, "nul").value_or(""), with_nul);
}

TEST_F(Registry, IntegersAndTypes) {
    for (std::int32_t v : {0, 1, -1, 800, INT32_MAX, INT32_MIN}) {
        ASSERT_TRUE(reg::write_integer(kKey, "MaxWidth", v));
        EXPECT_EQ(reg::read_integer(kKey, "MaxWidth").value_or(12345), v);
    }
    EXPECT_EQ(reg::value_type(kKey, "MaxWidth"), reg::ValueType::Integer);
    EXPECT_FALSE(reg::read_string(kKey, "MaxWidth"));  // typed as written
    reg::write_string(kKey, "Version", "1.2");
    EXPECT_FALSE(reg::read_integer(kKey, "Version"));
    EXPECT_FALSE(reg::read_integer(kKey, "fehlt"));
    EXPECT_FALSE(reg::read_string("\\Software\\Fehlt", "x"));
    EXPECT_EQ(reg::value_type(kKey, "fehlt"), reg::ValueType::None);
}

TEST_F(Registry, NamesIgnoreCaseKeepOrderAndSurviveSpecialCharacters) {
    reg::write_integer(kKey, "HeightOn", 1);
    reg::write_integer(kKey, "WidthOn", 0);
    reg::write_string(kKey, "with = sign [x]", "y");
    reg::write_string(kKey, "", "default value");
    EXPECT_EQ(reg::read_integer(kKey, "heighton").value_or(-1), 1);
    EXPECT_TRUE(reg::value_exists(kKey, "WIDTHON"));
    EXPECT_EQ(reg::read_string(kKey, "with = sign [x]").value_or(""), "y");
    EXPECT_EQ(reg::read_string(kKey, "").value_or(""), "default value");
    EXPECT_EQ(reg::value_names(kKey), (std::vector<std::string>{"HeightOn", "WidthOn", "with = sign [x]", ""}));
    reg::write_integer(kKey, "HEIGHTON", 2);  // same value
    EXPECT_EQ(reg::value_names(kKey).size(), 4u);
    EXPECT_TRUE(reg::delete_value(kKey, "heightOn"));
    EXPECT_FALSE(reg::delete_value(kKey, "heightOn"));
    EXPECT_FALSE(reg::value_exists(kKey, "HeightOn"));
    EXPECT_EQ(reg::read_integer(kKey, "WidthOn").value_or(-1), 0);
}

TEST_F(Registry, SubKeysAreSeparateFiles) {
    reg::write_integer("\\Software\\Dovrel", "a", 1);
    reg::write_integer("\\Software\\Dovrel\\Quillet", "a", 2);
    EXPECT_EQ(reg::read_integer("\\Software\\Dovrel", "a").value_or(0), 1);
    EXPECT_EQ(reg::read_integer(kKey, "a").value_or(0), 2);
}
