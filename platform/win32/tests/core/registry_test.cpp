/*
 * Checks a registry whose keys are files below a configuration folder, through the store's own
 * calls and through the Win32 calls working on the same data. The fixture gives each test a fresh
 * temporary folder as root, so no test sees keys of another. Most tests write values and read them
 * back under other spellings of key or name; some also look at the files themselves. The last
 * tests go through key handles, which have to be opened or created before use and are invalid once
 * closed.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "testkit/environment.h"
#include "testkit/hostile_files.h"
#include "win32/registry.h"

namespace reg = win32::registry;

namespace {
struct Registry : ::testing::Test {
    testkit::TempFolder tmp;
    // Declared after tmp because it is built from tmp's path; members are destroyed in reverse
    // order, so this scope ends while the folder object still exists.
    testkit::ConfigFolderScope config{tmp.path()};
    // The leading backslash and "Software" do not show in the file name: this key is stored as
    // Dovrel/Quillet.reg.
    static constexpr const char* kKey = "\\Software\\Dovrel\\Quillet";
};
}  // namespace

// A key can be named with backslashes or slashes and with or without a leading separator, and both
// forms reach the same file.
TEST_F(Registry, KeysAreFilesUnderTheRoot) {
    EXPECT_EQ(reg::root(), tmp.path());
    EXPECT_FALSE(reg::key_exists(kKey));
    EXPECT_TRUE(reg::create_key(kKey));
    EXPECT_TRUE(reg::key_exists(kKey));
    EXPECT_TRUE(reg::key_exists("Software/Dovrel/Quillet"));
    EXPECT_TRUE(tmp.exists("Dovrel/Quillet.reg"));
    EXPECT_TRUE(reg::create_key(kKey));  // already there
    // Names that are empty, hold an empty part, or contain "." or ".." are refused, since key
    // parts become parts of a file path and ".." would climb out of its folder.
    for (const char* bad : {"", "\\", "A\\..\\B", "A\\\\B", "A/./B"}) EXPECT_FALSE(reg::create_key(bad)) << bad;
    EXPECT_TRUE(reg::delete_key(kKey));
    EXPECT_FALSE(reg::key_exists(kKey));
}

// A full disk at the first start (a real file-size limit): a key file that
// cannot be written whole is not left behind, empty or cut short.
TEST_F(Registry, AKeyFileThatCannotBeWrittenWholeIsNotLeftBehind) {
    // A limit of 0 lets no byte through, while 4 and 16 let a write begin and then fail, which is
    // how a file cut short could arise.
    for (std::uint64_t limit : {0u, 4u, 16u}) {
        SCOPED_TRACE("limit " + std::to_string(limit));
        const int status = testkit::run_with_file_size_limit(limit, [] {
            // The default action of this signal ends the process, so without ignoring it the store
            // would never get to handle the failed write.
            std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails, as on a full disk
            // The results are not looked at here; what counts is that the folder is empty after
            // all three attempts, with no partial file under any name.
            reg::create_key(kKey);
            reg::write_integer(kKey, "MaxWidth", 300);
            reg::write_string(kKey, "Version", "Quillet V1.3.1");
            return 0;
        });
        EXPECT_EQ(status, 0);
        EXPECT_EQ(testkit::names_in(tmp.path() + "Dovrel"), std::vector<std::string>{});
    }
    // Without the limit the same writes make the file.
    EXPECT_TRUE(reg::create_key(kKey));
    EXPECT_TRUE(reg::write_integer(kKey, "MaxWidth", 300));
    EXPECT_EQ(reg::read_integer(kKey, "MaxWidth"), 300);
}

TEST_F(Registry, StringsRoundTrip) {
    // Picked to upset a text file read line by line: line breaks, quotes, blanks and tabs at the
    // ends, and "=", ";" and "[". "C:\\Bilder\\n" ends in a backslash and the letter n, which must
    // not come back as a line break. The literal with \x9F is split because the following e would
    // be read as another hex digit.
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
    // The length is given explicitly; without it the string would end at the NUL and hold just
    // "a".
    std::string with_nul("a\0b", 3);
    reg::write_string(kKey, "nul", with_nul);
    EXPECT_EQ(reg::read_string(kKey, "nul").value_or(""), with_nul);
}

TEST_F(Registry, IntegersAndTypes) {
    for (std::int32_t v : {0, 1, -1, 800, INT32_MAX, INT32_MIN}) {
        ASSERT_TRUE(reg::write_integer(kKey, "MaxWidth", v));
        // 12345 is not among the tested numbers, so a missing value cannot pass for a correct one.
        EXPECT_EQ(reg::read_integer(kKey, "MaxWidth").value_or(12345), v);
    }
    EXPECT_EQ(reg::value_type(kKey, "MaxWidth"), reg::ValueType::Integer);
    // Reading does not convert between types: an integer read as a string gives no value, and so
    // does the reverse below.
    EXPECT_FALSE(reg::read_string(kKey, "MaxWidth"));  // typed as written
    reg::write_string(kKey, "Version", "1.2");
    EXPECT_FALSE(reg::read_integer(kKey, "Version"));
    EXPECT_FALSE(reg::read_integer(kKey, "fehlt"));
    // A missing key gives no value, just like a missing name in an existing key.
    EXPECT_FALSE(reg::read_string("\\Software\\Fehlt", "x"));
    EXPECT_EQ(reg::value_type(kKey, "fehlt"), reg::ValueType::None);
}

TEST_F(Registry, NamesIgnoreCaseKeepOrderAndSurviveSpecialCharacters) {
    reg::write_integer(kKey, "HeightOn", 1);
    reg::write_integer(kKey, "WidthOn", 0);
    reg::write_string(kKey, "with = sign [x]", "y");
    // The empty name is a value of its own, the key's default value, and is listed with the
    // others.
    reg::write_string(kKey, "", "default value");
    EXPECT_EQ(reg::read_integer(kKey, "heighton").value_or(-1), 1);
    EXPECT_TRUE(reg::value_exists(kKey, "WIDTHON"));
    EXPECT_EQ(reg::read_string(kKey, "with = sign [x]").value_or(""), "y");
    EXPECT_EQ(reg::read_string(kKey, "").value_or(""), "default value");
    // Names come back in the order of first writing and in the spelling first used.
    EXPECT_EQ(reg::value_names(kKey), (std::vector<std::string>{"HeightOn", "WidthOn", "with = sign [x]", ""}));
    // Another spelling replaces the value and adds none, so the count stays at four.
    reg::write_integer(kKey, "HEIGHTON", 2);  // same value
    EXPECT_EQ(reg::value_names(kKey).size(), 4u);
    EXPECT_TRUE(reg::delete_value(kKey, "heightOn"));
    // The first call removed it, so the second finds nothing and returns false.
    EXPECT_FALSE(reg::delete_value(kKey, "heightOn"));
    EXPECT_FALSE(reg::value_exists(kKey, "HeightOn"));
    EXPECT_EQ(reg::read_integer(kKey, "WidthOn").value_or(-1), 0);
}

// One key can hold values and sub-keys at once, and the same value name in both does not clash.
TEST_F(Registry, SubKeysAreSeparateFiles) {
    reg::write_integer("\\Software\\Dovrel", "a", 1);
    reg::write_integer("\\Software\\Dovrel\\Quillet", "a", 2);
    EXPECT_EQ(reg::read_integer("\\Software\\Dovrel", "a").value_or(0), 1);
    EXPECT_EQ(reg::read_integer(kKey, "a").value_or(0), 2);
}

TEST_F(Registry, KeyNamesMatchIgnoringCase) {
    reg::write_integer("\\Software\\Dovrel\\Quillet", "a", 5);
    EXPECT_TRUE(reg::key_exists("\\SOFTWARE\\dovrel\\quillet"));
    // Differs from the written key in case, separator and the missing Software part, and the
    // value's name differs in case too.
    EXPECT_EQ(reg::read_integer("dovrel/QUILLET", "A").value_or(0), 5);
    EXPECT_TRUE(reg::key_exists("Dovrel"));  // a key that holds only sub-keys
    // Has to land in the existing key and not in a second one beside it; the list below shows both
    // names together.
    reg::write_integer("DOVREL\\quillet", "b", 6);
    EXPECT_EQ(reg::value_names(kKey), (std::vector<std::string>{"a", "b"}));
    // The beginning of a key's name is no match.
    EXPECT_FALSE(reg::key_exists("Dovrel\\Quill"));
}

// The roots are separate stores; a key written with the Win32 calls is read back
// through them and through the store's own calls.
TEST_F(Registry, RootsAreSeparateStores) {
    struct Case {
        HKEY root;
        const char* folder;  // below the configuration folder
    } cases[] = {{HKEY_CURRENT_USER, ""}, {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE/"},
                 {HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT/"}};
    // Each root stores a different text, "1", "2" and "3", so a mix-up between stores would show
    // when reading.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        HKEY key = nullptr;
        DWORD disposition = 0;
        ASSERT_EQ(RegCreateKeyEx(c.root, "Tessary\\Settings\\WndLeft", 0, nullptr, REG_OPTION_NON_VOLATILE,
                                 KEY_ALL_ACCESS, nullptr, &key, &disposition),
                  ERROR_SUCCESS);
        EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
        std::string value = std::to_string(++n);
        // A null name means the default value. The size counts the terminating NUL, so "1" is
        // passed as 2 bytes.
        EXPECT_EQ(RegSetValueEx(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                static_cast<DWORD>(value.size() + 1)),
                  ERROR_SUCCESS);
        EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
        EXPECT_TRUE(tmp.exists(std::string(c.folder) + "Tessary/Settings/WndLeft.reg"));
        // Another spelling of the last part opens the key just made, which the disposition
        // reports.
        ASSERT_EQ(RegCreateKeyEx(c.root, "Tessary\\Settings\\wndleft", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                 &disposition),
                  ERROR_SUCCESS);
        EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
        RegCloseKey(key);
    }
    // Opens the key in a third spelling and returns its default value. A failed call, a wrong type
    // or a wrong size gives an empty string, which matches none of the expected numbers.
    auto read = [](HKEY root) {
        HKEY key = nullptr;
        if (RegOpenKeyEx(root, "tessary\\settings\\WNDLEFT", 0, KEY_READ, &key) != ERROR_SUCCESS) return std::string();
        char buf[10] = {};
        DWORD type = 0, size = sizeof buf;
        LONG e = RegQueryValueEx(key, "", nullptr, &type, reinterpret_cast<LPBYTE>(buf), &size);
        RegCloseKey(key);
        return e == ERROR_SUCCESS && type == REG_SZ && size == strlen(buf) + 1 ? std::string(buf) : std::string();
    };
    EXPECT_EQ(read(HKEY_CURRENT_USER), "1");
    EXPECT_EQ(read(HKEY_LOCAL_MACHINE), "2");
    EXPECT_EQ(read(HKEY_CLASSES_ROOT), "3");
    // The store's own calls accept a root's name as first part of the key; without one they read
    // the current user's store and find "1".
    EXPECT_EQ(reg::read_string("HKEY_CLASSES_ROOT\\Tessary\\Settings\\WndLeft", "").value_or(""), "3");
    EXPECT_EQ(reg::read_string("Tessary\\Settings\\WndLeft", "").value_or(""), "1");
}

TEST_F(Registry, Win32CallsReportSizesTypesAndErrors) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, "Tessary", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(RegCreateKeyEx(HKEY_CLASSES_ROOT, "Tessary", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    HKEY sub = nullptr;
    // The sub-key is named relative to the open handle, not to a root.
    ASSERT_EQ(RegCreateKeyEx(key, "Settings", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr), ERROR_SUCCESS);
    // The top bit is set, so as a signed number this is -2; the same 32 bits have to come back.
    const DWORD number = 0xFFFFFFFEu;
    EXPECT_EQ(RegSetValueEx(sub, "Zahl", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4), ERROR_SUCCESS);
    const char text[] = "C:\\Bilder";
    EXPECT_EQ(RegSetValueEx(sub, "CurrPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text),
              ERROR_SUCCESS);
    // The type is refused although the data itself is valid.
    EXPECT_EQ(RegSetValueEx(sub, "Bin", 0, REG_BINARY, reinterpret_cast<const BYTE*>(text), 3),
              ERROR_INVALID_PARAMETER);

    DWORD type = 0, size = 0;
    // A null buffer asks for type and size only. "C:\Bilder" has 9 characters, so the size with
    // its NUL is 10.
    EXPECT_EQ(RegQueryValueEx(sub, "currpath", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, sizeof text);
    char small[4] = "xyz";
    // size is input and output: it gives the room in the buffer and returns the size of the data,
    // so it is set anew before a buffer is passed.
    size = sizeof small;
    EXPECT_EQ(RegQueryValueEx(sub, "CurrPath", nullptr, &type, reinterpret_cast<LPBYTE>(small), &size),
              ERROR_MORE_DATA);
    // With room for 4 bytes the call fails but still reports the 10 it needs, so a caller can
    // retry with a larger buffer.
    EXPECT_EQ(size, sizeof text);
    DWORD got = 0;
    size = sizeof got;
    EXPECT_EQ(RegQueryValueEx(sub, "Zahl", nullptr, &type, reinterpret_cast<LPBYTE>(&got), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(got, number);
    EXPECT_EQ(RegQueryValueEx(sub, "fehlt", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);

    HKEY bad = nullptr;
    EXPECT_EQ(RegCreateKeyEx(key, "a\\..\\b", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &bad, nullptr), ERROR_BADKEY);
    // A refused name leaves the caller's handle as it was.
    EXPECT_EQ(bad, nullptr);
    EXPECT_EQ(RegCloseKey(sub), ERROR_SUCCESS);
    // A closed handle is recognised as such: closing it twice, or reading through it as below,
    // gives an error.
    EXPECT_EQ(RegCloseKey(sub), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueEx(key, "x", nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);
    // A predefined root was never opened, yet closing it succeeds.
    EXPECT_EQ(RegCloseKey(HKEY_CLASSES_ROOT), ERROR_SUCCESS);
}
