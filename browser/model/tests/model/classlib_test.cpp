// Object root, strings, integer objects and arrays.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "file.h"
#include "marray.h"
#include "mints.h"
#include "mstring.h"
#include "testkit/testkit.h"

namespace {

// The buffer is sized from the length the file had when it was opened. The handle closes on
// return, so a test can write the same path again.
std::string bytesOf(const std::string& path) {
    File f(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    std::string s(f.retOpenSize(), '\0');
    if (!s.empty()) f.read(s.data(), static_cast<DWORD>(s.size()));
    return s;
}

// CREATE_ALWAYS empties an existing file, so each Writer starts from nothing. The tests keep it in
// a block of its own, because the file has to be closed before it is opened for reading.
struct Writer {
    explicit Writer(const std::string& p) : f(p.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr) {}
    File f;
};

// The caller owns the File; the tests hold it in a unique_ptr.
File* openRead(const std::string& p) { return new File(p.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr); }

}  // namespace

// The ids fit 100000 times the length plus, for each character, its position from 1 times its code
// less 64. "File" gives 400000 + 6 + 2 * 41 + 3 * 44 + 4 * 37 = 400368. Characters count as
// signed: "\xC4" is -60, so 100000 - 124 = 99876. Null and the empty string give 0. Stored records
// carry these ids, so changed numbers would no longer match files already written.
TEST(CalcType, Table) {
    struct Case {
        const char* name;
        LONG id;
    } cases[] = {{nullptr, 0}, {"", 0}, {"A", 100001}, {"\xC4", 99876}, {"File", 400368}, {"MString", 701161},
                 {"MInts", 500632}};
    for (const auto& c : cases) EXPECT_EQ(MObject::calcType(c.name), c.id) << (c.name ? c.name : "null");
    EXPECT_EQ(MString("x").isA(), 701161);
}

namespace {
// A Sortable that records which of its two tests were asked, in order.
struct Probe : Sortable {
    // defTyp reads the member type, so it runs in the body, after the members are set.
    explicit Probe(int v, const char* type = "Probe") : value(v), type(type) { defTyp(); }
    void defTyp() override { setTyp(type); }
    MObject* retMemCopyOfMyself() const override { return new Probe(*this); }
    void clear() override {}
    FileStatus storeIndvDataToDisk(File& f) const override { return f.retStatus(); }
    // Logs on the object that was asked, not on the one passed in, so a.log tells what the
    // operators called on a.
    int isEqualTo(Sortable& o) const override {
        log.push_back('e');
        return value == static_cast<Probe&>(o).value;
    }
    int isLessThan(Sortable& o) const override {
        log.push_back('l');
        return value < static_cast<Probe&>(o).value;
    }
    int value;
    const char* type;
    // Mutable, because both tests are const and still have to write to it.
    mutable std::string log;
};
}  // namespace

// With different type ids each operator answers 0, even !=, and the empty log shows that neither
// test was asked. So == and != can both be 0 for the same pair.
TEST(Sortable, OperatorsCompareTypeIdsFirst) {
    Probe a(1, "Alpha"), b(1, "Beta");
    EXPECT_EQ(a == b, 0);
    EXPECT_EQ(a != b, 0);
    EXPECT_EQ(a < b, 0);
    EXPECT_EQ(a <= b, 0);
    EXPECT_EQ(a > b, 0);
    EXPECT_EQ(a >= b, 0);
    EXPECT_EQ(a.log, "");
}

TEST(Sortable, EqualObjects) {
    Probe a(5), b(5);
    EXPECT_EQ(a >= b, 1);
    EXPECT_EQ(a > b, 0);
    // The log goes on growing, so the entries of the two calls above have to go first.
    a.log.clear();
    EXPECT_EQ(a <= b, 1);
    // Equal values need both answers: less-than says no, then equal says yes.
    EXPECT_EQ(a.log, "le");  // less-than asked first
    Probe c(3);
    EXPECT_EQ(c < a, 1);
    EXPECT_EQ(a > c, 1);
}

TEST(Persistence, RecordKeepsClassTypeId) {
    testkit::TempFolder tmp;
    std::string p = tmp.file("rec");
    {
        Writer w(p);
        // A foreign number stands where the type id belongs. Reading the record passes over it,
        // and the string keeps the id of its own class.
        LONG other = 12345;
        w.f.store(&other, 4);
        MString("hi").storeIndvDataToDisk(w.f);
    }
    std::unique_ptr<File> f(openRead(p));
    MString s(*f, MSR_RECORD);
    EXPECT_STREQ(s.getS(), "hi");
    EXPECT_EQ(s.isA(), 701161);
}

TEST(MInts, RecordAndCopy) {
    testkit::TempFolder tmp;
    std::string p = tmp.file("i");
    {
        Writer w(p);
        EXPECT_EQ(MInts(-7).storeObjToDisk(w.f), FS_OK);
    }
    std::string b = bytesOf(p);
    // 4 bytes of type id and 4 of value.
    ASSERT_EQ(b.size(), 8u);
    LONG id, v;
    std::memcpy(&id, b.data(), 4);
    std::memcpy(&v, b.data() + 4, 4);
    EXPECT_EQ(id, 500632);
    EXPECT_EQ(v, -7);
    std::unique_ptr<File> f(openRead(p));
    MInts back(*f);
    EXPECT_EQ(back.value, -7);
    std::unique_ptr<MObject> copy(back.retMemCopyOfMyself());
    // The copy belongs to the caller and shares nothing with the original.
    static_cast<MInts*>(copy.get())->value = 9;
    EXPECT_EQ(back.value, -7);
}

TEST(MString, Construction) {
    // With a limit the buffer is made once, for limit + 1 = 4 bytes including the NUL, and longer
    // text is cut to fit.
    MString a("abcdef", 3);
    EXPECT_STREQ(a.getS(), "abc");
    EXPECT_EQ(a.retLimitStrLen(), 3);
    EXPECT_EQ(a.retSize(), 4);
    const char* buf = a.getS();
    a.replace("xy");
    EXPECT_STREQ(a.getS(), "xy");
    // The same pointer as before: replace writes into the existing buffer of a limited string
    // instead of making a new one.
    EXPECT_EQ(a.getS(), buf);
    EXPECT_EQ(a.retSize(), 4);
    // Does nothing to a string with a limit, even though "xyz" would fit into it.
    a.add("z");
    EXPECT_STREQ(a.getS(), "xy");

    MString e;
    // An empty string still holds its NUL. Without a limit, add makes the buffer fit exactly: 2
    // characters and the NUL give 3.
    EXPECT_EQ(e.retSize(), 1);
    e.add("");
    EXPECT_EQ(e.retSize(), 1);
    e.add("ab");
    EXPECT_STREQ(e.getS(), "ab");
    EXPECT_EQ(e.retSize(), 3);

    EXPECT_STREQ(MString("%04d", 7, 0).getS(), "0007");
    // The formatted result has 309 characters, so it needs a buffer that follows the length of the
    // format.
    std::string longFmt(300, 'x');
    longFmt += "%d";
    EXPECT_EQ(std::string(MString(longFmt.c_str(), 123456789, 0).getS()), std::string(300, 'x') + "123456789");
    MString copy(a);
    EXPECT_STREQ(copy.getS(), "xy");
    // The copy takes over the limit as well as the text.
    EXPECT_EQ(copy.retLimitStrLen(), 3);
}

TEST(MString, PersistenceBytes) {
    testkit::TempFolder tmp;
    std::string p = tmp.file("s");
    {
        Writer w(p);
        MString("ab", 5).storeIndvDataToDisk(w.f);
    }
    // Two LONGs, lowest byte first: the limit 5 and the size 6. Then the whole buffer follows, the
    // unused bytes behind "ab" included, and no type id, as only the object's own data is stored
    // here.
    const unsigned char want[] = {5, 0, 0, 0, 6, 0, 0, 0, 'a', 'b', 0, 0, 0, 0};
    EXPECT_EQ(bytesOf(p), std::string(reinterpret_cast<const char*>(want), sizeof want));

    // Mode 0 with a limit: size = limit + 1 whatever the record says.
    {
        Writer w(p);
        // Type id, limit 2 and size 99; only these 12 bytes are stored, the fourth number is not.
        // From the limit the buffer gets 3 bytes, the third of "abc" gives way to the NUL, and
        // "ab" remains.
        LONG rec[4] = {0, 2, 99, 0};
        w.f.store(rec, 12);
        w.f.store("abc", 3);
    }
    {
        std::unique_ptr<File> f(openRead(p));
        MString s(*f, MSR_RECORD);
        EXPECT_EQ(s.retSize(), 3);
        EXPECT_STREQ(s.getS(), "ab");
    }
    tmp.write("whole", "line one\r\nline two");
    std::unique_ptr<File> f(openRead(tmp.file("whole")));
    // Takes the file as plain text without any header and keeps the line ends.
    MString all(*f, MSR_WHOLEFILE);
    EXPECT_STREQ(all.getS(), "line one\r\nline two");
}

TEST(MString, HostileRecords) {
    struct Case {
        const char* what;
        LONG limit, size;
        std::string payload;
    } cases[] = {
        {"negative size", 0, -5, "abc"},
        {"negative limit", -1, 3, "abc"},
        {"size beyond file", 0, 100, "abc"},
        {"limit near 2^31", 0x7FFFFFFF, 1, "abc"},
    };
    testkit::TempFolder tmp;
    for (const auto& c : cases) {
        std::string p = tmp.file("h");
        {
            Writer w(p);
            LONG rec[3] = {0, c.limit, c.size};
            w.f.store(rec, 12);
            w.f.store(c.payload.data(), static_cast<DWORD>(c.payload.size()));
        }
        std::unique_ptr<File> f(openRead(p));
        MString s(*f, MSR_RECORD);
        EXPECT_STREQ(s.getS(), "") << c.what;
        // The error is left in the File, as a constructor has no return value; the string itself
        // stays usable and empty.
        EXPECT_EQ(f->retStatus(), FS_READFAILED) << c.what;
    }
    // Bytes without NUL: the last byte of the buffer becomes NUL.
    std::string p = tmp.file("nonul");
    {
        Writer w(p);
        // No limit and size 3, all of it text, so the z is lost to the NUL.
        LONG rec[3] = {0, 0, 3};
        w.f.store(rec, 12);
        w.f.store("xyz", 3);
    }
    std::unique_ptr<File> f(openRead(p));
    MString s(*f, MSR_RECORD);
    EXPECT_STREQ(s.getS(), "xy");
}

TEST(MString, ReadLine) {
    struct Case {
        const char* what;
        std::string text;
        int strip;
        std::vector<std::string> lines;
    } cases[] = {
        {"crlf strip", "ab\r\ncd", 1, {"ab", "cd"}},
        {"crlf keep", "ab\r\ncd", 0, {"ab\r\n", "cd\r\n"}},
        {"lf only", "ab\ncd\n", 1, {"ab", "cd"}},
        {"final single char", "ab\nc", 1, {"ab"}},
        {"lone cr", "ab\rcd\r\n", 1, {"ab", "cd"}},
        {"empty line", "ab\n\ncd\n", 1, {"ab", "", "cd"}},
    };
    testkit::TempFolder tmp;
    for (const auto& c : cases) {
        tmp.write("t", c.text);
        std::unique_ptr<File> f(openRead(tmp.file("t")));
        MString s;
        std::vector<std::string> got;
        while (s.readLine(*f, c.strip)) got.push_back(s.getS());
        EXPECT_EQ(got, c.lines) << c.what;
    }
}

TEST(MString, ReadLineNulShowsMessageOnce) {
    testkit::TempFolder tmp;
    // The length is given because the text contains a NUL, at which a plain literal would end.
    tmp.write("n", std::string("ab\0cd\nef\n", 9));
    testkit::ScriptedPrompts prompts;
    // The answer has to be waiting before readLine shows its message box.
    prompts.answer(IDOK);
    std::unique_ptr<File> f(openRead(tmp.file("n")));
    MString s;
    std::vector<std::string> got;
    while (s.readLine(*f, 1)) got.push_back(s.getS());
    // The NUL ends a line just as a line feed does, so "ab" and "cd" come apart.
    EXPECT_EQ(got, (std::vector<std::string>{"ab", "cd", "ef"}));
    ASSERT_EQ(prompts.count(), 1u);
    EXPECT_EQ(prompts.last().text, "NULL gelesen in Datei " + tmp.file("n"));
    EXPECT_EQ(prompts.last().caption, "MString");
}

TEST(MString, GerToRowAndOrder) {
    MString a("Größe");
    // Umlauts and sharp s become two letters; with 1 the text is put into capitals too.
    a.gerToROW(0);
    EXPECT_STREQ(a.getS(), "Groesse");
    MString b("Übel");
    b.gerToROW(1);
    EXPECT_STREQ(b.getS(), "UEBEL");
    // A string with a limit and an umlaut stays wholly unchanged, even its plain "l", while the
    // limited "ab" below, which need not grow, still gets its capitals.
    MString lim("Öl", 5);
    lim.gerToROW(1);
    EXPECT_STREQ(lim.getS(), "Öl");
    MString lim2("ab", 5);
    lim2.gerToROW(1);
    EXPECT_STREQ(lim2.getS(), "AB");

    struct Case {
        const char *a, *b;
        int less;
    } cases[] = {{"Zebra", "apfel", 1}, {"apfel", "Zebra", 0}, {"ab", "abc", 1}, {"abc", "ab", 0},
                 {"z", "\xC3\x84", 1}, {"ab", "ab", 0}};
    for (const auto& c : cases) {
        MString x(c.a), y(c.b);
        EXPECT_EQ(x.isLessThan(y), c.less) << c.a << " " << c.b;
    }
}

TEST(MString, IniValue) {
    testkit::TempFolder tmp;
    std::string longValue(300, 'v');
    tmp.write("t.ini", "[Settings]\r\nPath=/home/x\r\nLong=" + longValue + "\r\n");
    std::string folder = tmp.path();
    // Section, key and default, then folder, name and extension, from which the path of the ini
    // file is put together.
    MString path("Settings", "Path", "def", folder.c_str(), "t", ".ini");
    EXPECT_STREQ(path.getS(), "/home/x");
    MString missing("Settings", "Nope", "def", folder.c_str(), "t", ".ini");
    EXPECT_STREQ(missing.getS(), "def");
    MString lng("Settings", "Long", "", folder.c_str(), "t", ".ini");
    // Values are cut off after 254 characters without an error.
    EXPECT_EQ(std::string(lng.getS()), std::string(254, 'v'));
}

// ---- arrays ---------------------------------------------------------------------------

namespace {
struct Counted : MObject {
    // Copies are counted apart from new objects, but deleted counts both, so a test can tell what
    // the array made from what it destroyed.
    static int made, copied, deleted;
    Counted() {
        ++made;
        defTyp();
    }
    Counted(const Counted& o) : MObject(o) { ++copied; }
    ~Counted() override { ++deleted; }
    void defTyp() override { setTyp("Counted"); }
    MObject* retMemCopyOfMyself() const override { return new Counted(*this); }
    void clear() override {}
    static void reset() { made = copied = deleted = 0; }
};
int Counted::made, Counted::copied, Counted::deleted;
}  // namespace

TEST(MArray, KindsAndDeletions) {
    enum Op { Add, DeleteAt, RemoveAndGap, AddAtOccupied, Flush, Destroy };
    for (int kind = 0; kind < 4; ++kind) {
        // The four kinds combine two questions: does the array delete its objects (0 and 2), and
        // does it store copies instead of the objects given (0 and 1). Kind 3 does neither.
        const bool owning = kind == 0 || kind == 2, copies = kind <= 1;
        for (Op op : {Add, DeleteAt, RemoveAndGap, AddAtOccupied, Flush, Destroy}) {
            Counted::reset();
            auto* x = new Counted();
            auto* y = new Counted();
            int afterOp = 0;
            std::vector<MObject*> kept;  // copies a kind-1 array never deletes
            {
                MArray arr(5, static_cast<ArrayTyp>(kind));
                EXPECT_EQ(arr.addObj(x), 0);
                // Noted right after adding, because a later operation may clear the slot and a
                // kind-1 copy could then no longer be found.
                kept.push_back(arr.retObjAt(0));
                if (op == DeleteAt) arr.deleteObjAt(0);
                if (op == RemoveAndGap) arr.removeObjAndGapAt(0);
                if (op == AddAtOccupied) {
                    arr.addObjAt(y, 0);
                    kept.push_back(arr.retObjAt(0));
                }
                if (op == Flush) arr.flush();
                // Read while the array still lives, to tell deletions by the operation from those
                // by the destructor.
                afterOp = Counted::deleted;
                EXPECT_EQ(Counted::copied, copies ? (op == AddAtOccupied ? 2 : 1) : 0) << kind << "/" << op;
            }
            // Add deletes nothing and Destroy does nothing inside the block; each of the other
            // operations empties or refills slot 0 and so costs an owning array one object.
            int expectOp = owning && op != Add && op != Destroy ? 1 : 0;
            // With AddAtOccupied a second object came in, so in the end two are deleted: the first
            // when it is replaced, the second with the array.
            int expectTotal = owning ? (op == AddAtOccupied ? 2 : 1) : 0;
            EXPECT_EQ(afterOp, expectOp) << "kind " << kind << " op " << op;
            EXPECT_EQ(Counted::deleted, expectTotal) << "kind " << kind << " op " << op;
            // What the array did not own goes back to the caller.
            if (kind != 2) delete x;
            // Kind 2 took y over only if it was added, in all other cases y is still ours. The
            // counters were checked above, so these deletions do not disturb them.
            if (kind != 2 || op != AddAtOccupied) delete y;
            if (kind == 1)
                for (MObject* k : kept) delete k;
        }
    }
}

TEST(MArray, Growth) {
    testkit::ScriptedPrompts prompts;
    // The array only refers to its objects; they live on the stack, and an owning kind would
    // delete them a second time.
    MArray a(5, AT_REFER);
    Counted objs[8];
    for (int i = 0; i < 5; ++i) EXPECT_EQ(a.addObj(&objs[i]), i);
    EXPECT_EQ(a.addObj(&objs[5]), 5);
    // Growing goes past the slot asked for: slot 5 in a full array of 5 gives room for 11, and
    // below, slot 20 gives 26 and slot 40 gives 48.
    EXPECT_EQ(a.retCapacity(), 11);

    MSortedArray s(0, AT_REFER);
    MString k1("b");
    EXPECT_EQ(s.addObj(&k1), 0);
    // An array made with capacity 0 can grow as well.
    EXPECT_EQ(s.retCapacity(), 5);

    MArray b(3, AT_REFER);
    b.addObj(&objs[0]);
    b.addObj(&objs[1]);
    EXPECT_EQ(b.insertEmptySlotAt(2), 1);  // at the top slot
    EXPECT_EQ(b.retCapacity(), 13);
    b.addObjAt(&objs[2], 20);
    EXPECT_EQ(b.retCapacity(), 26);
    // The target comes first: the object in slot 20 goes to slot 40, and the array grows for it.
    EXPECT_EQ(b.moveObj(40, 20), 1);
    EXPECT_EQ(b.retCapacity(), 48);
    EXPECT_EQ(b.retLastOccupiedSlot(), 40);
    // A slot this far out is refused without growing. moveObj just returns 0, while addObjAt below
    // has no result to check and shows a message.
    EXPECT_EQ(b.moveObj(1 << 24, 40), 0);
    EXPECT_EQ(b.insertEmptySlotAt(-1), 0);

    prompts.answer(IDOK);
    b.addObjAt(&objs[3], 1 << 24);
    EXPECT_EQ(prompts.last().text, "Fehler in ZKL, zeile 603");
    EXPECT_EQ(prompts.last().caption, "");
    // Reading beyond the capacity gives null.
    EXPECT_EQ(b.retObjAt(1 << 24), nullptr);
}

TEST(MArray, GrowthFailure) {
    testkit::ScriptedPrompts prompts;
    prompts.answer({IDOK, IDOK});
    Counted objs[3];
    MArray a(1, AT_REFER);
    a.addObj(&objs[0]);
    win32::AllocFaultPlan plan;
    plan.nth = 1;
    // Each allocation from the first on fails until the plan is cleared, so trying again does not
    // help either.
    plan.count = UINT64_MAX;
    win32::set_alloc_fault_plan(plan);
    EXPECT_EQ(a.addObj(&objs[1]), -1);
    MSortedArray s(0, AT_REFER);
    MString k("a");
    EXPECT_EQ(s.addObj(&k), -1);
    // These two report the failure only through their result 0, hence just two messages in all,
    // both from addObj.
    EXPECT_EQ(a.insertEmptySlotAt(0), 0);
    EXPECT_EQ(a.moveObj(5, 0), 0);
    win32::clear_alloc_faults();
    // A failed growth must leave what was there before: the one object is still in place.
    EXPECT_EQ(a.itemsInContainer(), 1);
    EXPECT_EQ(s.itemsInContainer(), 0);
    ASSERT_EQ(prompts.count(), 2u);
    EXPECT_EQ(prompts.texts(), (std::vector<std::string>{"Fehler in ZKL, zeile 545", "Fehler in ZKL, zeile 889"}));
}

TEST(MArray, GapsAndMoves) {
    Counted o[5];
    MArray a(6, AT_REFER);
    for (int i = 0; i < 4; ++i) a.addObj(&o[i]);
    EXPECT_EQ(a.removeGapAt(3), 0);  // occupied
    // Empties the slot but does not close the gap. Here it was the last object, so the last
    // occupied slot goes back to 2.
    a.deleteObjAt(3);
    EXPECT_EQ(a.retLastOccupiedSlot(), 2);
    EXPECT_EQ(a.removeGapAt(2), 0);  // occupied
    a.deleteObjAt(1);
    // Closes the empty slot 1: the object from slot 2 moves down, and the last occupied slot
    // becomes 1.
    EXPECT_EQ(a.removeGapAt(1), 1);
    EXPECT_EQ(a.retObjAt(1), &o[2]);
    EXPECT_EQ(a.retLastOccupiedSlot(), 1);
    EXPECT_EQ(a.isEmpty(), 0);

    MArray m(6, AT_REFER);
    for (int i = 0; i < 4; ++i) m.addObj(&o[i]);  // 0 1 2 3
    // Target first, then source. Taking object 0 out moves the others down, and it lands before
    // the object that stood in slot 3, so in slot 2.
    EXPECT_EQ(m.moveAndResetObj(3, 0), 1);         // 1 2 0 3
    EXPECT_EQ(m.retObjAt(0), &o[1]);
    EXPECT_EQ(m.retObjAt(2), &o[0]);
    EXPECT_EQ(m.retObjAt(3), &o[3]);
    // Moving down instead, the object takes the target slot itself and the others move up by one.
    EXPECT_EQ(m.moveAndResetObj(0, 3), 1);  // 3 1 2 0
    EXPECT_EQ(m.retObjAt(0), &o[3]);
    EXPECT_EQ(m.retObjAt(3), &o[0]);
    // Source and target are the same, so nothing is moved and the result is 0.
    EXPECT_EQ(m.moveAndResetObj(2, 2), 0);

    int seen = 0;
    for (MObject* p = m.retFirstObj(); p; p = m.retNextObj()) ++seen;
    EXPECT_EQ(seen, 4);
    // A finished walk leaves the index one past the last slot. retLastObj then sets it anew, and
    // retPreviousObj goes on from there.
    EXPECT_EQ(m.retCurrIndex(), m.upperBound() + 1);
    EXPECT_EQ(m.retLastObj(), &o[0]);
    EXPECT_EQ(m.retPreviousObj(), &o[2]);
    MArray e;
    EXPECT_EQ(e.isEmpty(), 1);
}

TEST(MSortedArray, OrderAndSearch) {
    MSortedArray s(0, AT_OWN);
    auto* b1 = new MString("b");
    s.addObj(b1);
    s.addObj(new MString("a"));
    s.addObj(new MString("c"));
    auto* b2 = new MString("b");
    // An equal object goes before those already there, so the slots now hold a, b2, b1, c.
    EXPECT_EQ(s.addObj(b2), 1);  // before the first b
    EXPECT_EQ(s.retObjAt(1), b2);
    EXPECT_EQ(s.retObjAt(2), b1);
    MString key("bb");
    EXPECT_EQ(s.retSlotNrFromObj(&key), -1);
    // After a failed search this is the slot where the key would belong: "bb" comes after both b
    // and before c in slot 3.
    EXPECT_EQ(s.retResultSlot(), 3);
    MString c("c");
    EXPECT_EQ(s.retSlotNrFromObj(&c), 3);
    // Finds its object by value: the array deletes its own "c", while the key on the stack is only
    // compared.
    EXPECT_EQ(s.deleteObj(&c), 1);
    EXPECT_EQ(s.itemsInContainer(), 3);
    EXPECT_EQ(s.retLastOccupiedSlot(), 2);
}

TEST(MArray, PersistenceRoundTripAndHostileHeaders) {
    testkit::TempFolder tmp;
    std::string p = tmp.file("arr");
    {
        MArray a(3, AT_OWN);
        a.addObj(new MString("one"));
        // Slot 1 stays empty on purpose, to show that gaps and slot numbers survive storing.
        a.addObjAt(new MString("three", 8), 2);
        Writer w(p);
        EXPECT_EQ(a.storeObjToDisk(w.f), FS_OK);
    }
    {
        std::unique_ptr<File> f(openRead(p));
        // BuildMString makes the elements while the array is read, as the array itself does not
        // know their class.
        MArray b(*f, BuildMString, nullptr);
        EXPECT_EQ(b.itemsInContainer(), 2);
        ASSERT_NE(b.retObjAt(2), nullptr);
        EXPECT_STREQ(static_cast<MString*>(b.retObjAt(0))->getS(), "one");
        EXPECT_STREQ(static_cast<MString*>(b.retObjAt(2))->getS(), "three");
        EXPECT_EQ(b.retObjAt(1), nullptr);
    }
    struct Case {
        const char* what;
        // Going by the cases, the last four numbers are the upper bound, the capacity, the last
        // occupied slot and the kind. They have to agree: with upper bound 2 the capacity must be
        // 3 and the last slot at most 2.
        LONG head[5];
    } cases[] = {{"capacity not upper + 1", {0, 2, 5, 1, 2}},
                 {"kind 4", {0, 2, 3, 1, 4}},
                 {"last above upper", {0, 2, 3, 3, 2}},
                 {"table beyond the file", {0, 100000, 100001, -1, 2}}};
    for (const auto& c : cases) {
        {
            Writer w(p);
            LONG id = 0;
            w.f.store(&id, 4);
            w.f.store(c.head, sizeof c.head);
            // Room for a table of three slots, so the cases with capacity 3 are refused for their
            // header and not because the file is too short. For 100001 slots it is far too little.
            LONG zeros[3] = {0, 0, 0};
            w.f.store(zeros, sizeof zeros);
        }
        std::unique_ptr<File> f(openRead(p));
        MArray b(*f, BuildMString, nullptr);
        // A refused header leaves an array without slots, and the File carries the error.
        EXPECT_EQ(b.retCapacity(), 0) << c.what;
        EXPECT_EQ(f->retStatus(), FS_READFAILED) << c.what;
    }
}
