/*
 * Pins down the INI code from single characters up to files on disk. Text goes through the parser
 * into an ordered map of sections and keys, and the tests compare that map, or the text written
 * back from it, with literal expectations. Since reading a missing key can create it, several
 * tests depend on the order of their calls. The file tests work in a temporary folder and also
 * check what a save leaves behind there, after success and after failure.
 */
#include "core/IniFile.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/TestFiles.h"

using namespace altivue;
using namespace altivue::testing_files;

namespace {

// The names in the folder, without "." and "..".
std::vector<std::string> entries(const std::string& folder) {
    // A folder that cannot be opened gives an empty list. readdir promises no order, so a
    // comparison with more than one name would need sorting first.
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(dir);
    }
    return names;
}

IniFile parsed(const std::string& text) {
    IniFile ini;
    ini.parseText(text.c_str());
    return ini;
}

}  // namespace

// Blanks around the key and before the value are dropped, while those after the value stay: "key =
// value  " keeps its two spaces and "\r\n" leaves the "\r". Only the first '=' after the key has
// begun separates, so "k = x = y" gives "x = y" and "==v" gives the key "=".
TEST(IniParser, LinesGiveEntries) {
    struct Case {
        const char* text;
        const char* section;
        const char* key;
        const char* value;
    };
    const Case cases[] = {
        {"key=value", "", "key", "value"},
        {"key   =   value", "", "key", "value"},
        {"\tkey\t=\tvalue", "", "key", "value"},
        {"key = value  ", "", "key", "value  "},
        {"key = value\r\n", "", "key", "value\r"},
        {"a b = c", "", "a b", "c"},
        {"k = x = y", "", "k", "x = y"},
        {"k = v # note", "", "k", "v # note"},
        {"k = ;[]#", "", "k", ";[]#"},
        {"k =", "", "k", ""},
        {"k = ", "", "k", ""},
        {"==v", "", "=", "v"},
        {"\xe4k = \xb0", "", "\xe4k", "\xb0"},
        {"[ P0 ] tail\nk = 1", " P0 ", "k", "1"},
        {"[S1]\n[]\nk = 2", "", "k", "2"},
        {"  # comment = no\n ; also = no\nk = 3", "", "k", "3"},
        {"[P3\nk = 4", "P3", "k", "4"},
    };
    for (const Case& c : cases) {
        const IniFile ini = parsed(c.text);
        // Must stay an assertion that ends the test: with no section, begin() below could not be
        // dereferenced. It also shows that "[S1]" followed by "[]" leaves no entry for S1.
        ASSERT_EQ(ini.getSectionCount(), 1u) << c.text;
        const auto& [section, keys] = *ini.getSections().begin();
        EXPECT_EQ(section, c.section) << c.text;
        ASSERT_EQ(keys.size(), 1u) << c.text;
        EXPECT_EQ(keys.begin()->first, c.key) << c.text;
        EXPECT_EQ(keys.begin()->second, c.value) << c.text;
    }
}

TEST(IniParser, LinesWithoutEntry) {
    for (const char* text : {"", "\n\n", "   \t\n", "# k = v", "; k = v", "no equals sign", "\r", "[Only]", "=v"}) {
        const IniFile ini = parsed(text);
        // Keys are summed over the sections, so this test alone would accept an empty section for
        // "[Only]".
        std::size_t keys = 0;
        for (const auto& section : ini.getSections()) keys += section.second.size();
        EXPECT_EQ(keys, 0u) << text;
    }
}

// feed() returns true just at the line end that completes an entry. Section, key and value can
// still be read then, until the next character is fed.
TEST(IniParser, StateAfterEachCharacter) {
    using S = IniParser::State;
    struct Step {
        char c;
        S state;
        bool complete;
    };
    const Step steps[] = {
        {' ', S::LineStart, false}, {'[', S::SectionName, false}, {'A', S::SectionName, false},
        {']', S::Comment, false},   {'x', S::Comment, false},     {'\n', S::LineStart, false},
        {';', S::Comment, false},   {'\n', S::LineStart, false},  {'k', S::Key, false},
        {' ', S::Key, false},       {'=', S::BeforeValue, false}, {' ', S::BeforeValue, false},
        {'v', S::Value, false},     {'=', S::Value, false},       {'\n', S::LineStart, true},
    };
    IniParser parser;
    for (std::size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
        EXPECT_EQ(parser.feed(steps[i].c), steps[i].complete) << i;
        EXPECT_EQ(parser.state(), steps[i].state) << i;
    }
    EXPECT_EQ(parser.section(), "A");
    EXPECT_EQ(parser.key(), "k");
    EXPECT_EQ(parser.value(), "v=");
    parser.feed('x');  // a new line empties key and value but keeps the section
    EXPECT_EQ(parser.key(), "x");
    EXPECT_EQ(parser.value(), "");
    EXPECT_EQ(parser.section(), "A");
}

TEST(IniFile, LaterEntryWinsAndReadingCreates) {
    IniFile ini = parsed("[A]\nk = 1\nk = 2\n");
    EXPECT_EQ(ini.getValue("A", "k"), "2");
    // The hasKey checks come before getValue("B", "missing"), because that call creates both the
    // section and an empty key, as the next lines show.
    EXPECT_FALSE(ini.hasKey("A", "missing"));
    EXPECT_FALSE(ini.hasKey("B", "k"));
    EXPECT_EQ(ini.getValue("B", "missing"), "");
    EXPECT_TRUE(ini.hasKey("B", "missing"));
    EXPECT_EQ(ini.toString(), "[A]\nk = 2\n\n[B]\nmissing = \n\n");
    EXPECT_EQ(ini.setValue("B", "missing", "x"), "x");
    EXPECT_EQ(ini.getValue("B", "missing"), "x");
}

TEST(IniFile, PeekingAndCountsCreateNothing) {
    const IniFile ini = parsed("N = 7\nBig = 2147483647\nNeg = -3\nText = x\n[A]\nk = v\n[B]\n1 = a\n2 = b\n");
    EXPECT_EQ(ini.peekValue("A", "k"), "v");
    EXPECT_EQ(ini.peekValue("A", "missing"), "");
    EXPECT_EQ(ini.peekValue("C", "k"), "");
    const struct {
        const char* key;
        std::size_t limit;
        std::int32_t count;
    } cases[] = {
        {"N", 10, 7}, {"N", 3, 3}, {"Big", 3, 3}, {"Neg", 3, 0}, {"Text", 3, 0}, {"Missing", 3, 0}, {"N", 0, 0},
    };
    // The count is the number held to the range 0 to limit: 7 with limit 10 stays 7, with limit 3
    // it becomes 3. Negative, non-numeric and missing values give 0.
    for (const auto& c : cases) EXPECT_EQ(ini.readCount("", c.key, c.limit), c.count) << c.key << " " << c.limit;
    EXPECT_EQ(ini.getKeyCount("B"), 2u);
    const IniFile numbered = parsed("[S1]\n[S12]\n[S012]\n[S99999999999]\n[Sx3]\n[S]\n[T40]\n");
    EXPECT_EQ(numbered.getNumberedSectionLimit("S"), 0u) << "sections without keys do not exist";
    const IniFile withKeys =
        parsed("[S1]\na=1\n[S12]\na=1\n[S012]\na=1\n[S99999999999]\na=1\n[Sx3]\na=1\n[S]\na=1\n[T40]\na=1\n");
    // The limit is one past the highest number, fit for a loop from 0: S12 gives 13. The
    // eleven-digit number, "Sx3" and the bare "S" do not raise it.
    EXPECT_EQ(withKeys.getNumberedSectionLimit("S"), 13u);
    EXPECT_EQ(withKeys.getNumberedSectionLimit("T"), 41u);
    EXPECT_EQ(withKeys.getNumberedSectionLimit("P"), 0u);
    EXPECT_EQ(ini.getKeyCount("C"), 0u);
    // A fresh parse of the same text serves as reference, so an entry added by one of the lookups
    // above would show up here.
    EXPECT_EQ(ini.toString(),
              parsed("N = 7\nBig = 2147483647\nNeg = -3\nText = x\n[A]\nk = v\n[B]\n1 = a\n2 = b\n").toString());
}

TEST(IniFile, ByteWiseOrderInWriter) {
    IniFile ini;
    for (const char* section : {"E2", "E10", "E1", "E11", "E0"}) ini.setValue(section, "k", "v");
    std::vector<std::string> rootKeys = {"blacklist", "ForwarderCount", "D9", "D2"};
    // D2 and D9 are already in the list and get set twice, yet each must be written once.
    for (int i = 0; i <= 17; ++i) rootKeys.push_back("D" + std::to_string(i));
    for (const std::string& key : rootKeys) ini.setValue("", key, "1");
    ini.setValue("", "\xe4", "high byte");
    ini.setValue("", "zeta", "lower case");

    std::string expected;
    for (const char* key : {"D0", "D1", "D10", "D11", "D12", "D13", "D14", "D15", "D16", "D17", "D2", "D3", "D4", "D5",
                            "D6", "D7", "D8", "D9", "ForwarderCount"}) {
        expected += std::string(key) + " = 1\n";
    }
    // Upper case sorts before lower case, and "\xe4" comes last only if bytes are compared as
    // unsigned; as signed values it would be negative and come first. Likewise "D10" precedes "D2"
    // because '1' is less than '2'.
    expected += "blacklist = 1\nzeta = lower case\n\xe4 = high byte\n\n";
    for (const char* section : {"E0", "E1", "E10", "E11", "E2"})
        expected += "[" + std::string(section) + "]\nk = v\n\n";
    EXPECT_EQ(ini.toString(), expected);
}

// The unnamed section comes first and has no header, keys are sorted whatever order they were set
// in, and a blank line ends each section.
TEST(IniFile, WrittenLayout) {
    IniFile ini;
    EXPECT_EQ(ini.toString(), "");
    ini.setValue("P0", "Page", "2");
    ini.setValue("P0", "FactoryIndex", "3");
    ini.setValue("", "units", "ft|nm|knots");
    ini.setValue("Empty", "gone", "x");
    ini.removeSection("Empty");
    ini.renameSection("Nothing", "Empty");  // a missing source leaves an empty target
    EXPECT_EQ(ini.toString(), "units = ft|nm|knots\n\n[Empty]\n\n[P0]\nFactoryIndex = 3\nPage = 2\n\n");
}

TEST(IniFile, RemoveAndRenameSections) {
    IniFile ini = parsed("[F2]\nold = 1\n[F3]\na = x\nb = y\n");
    // Renaming onto an existing section replaces it: "old" is gone, not merged with a and b.
    ini.renameSection("F3", "F2");
    EXPECT_FALSE(ini.hasSection("F3"));
    EXPECT_EQ(ini.toString(), "[F2]\na = x\nb = y\n\n");
    // Renaming a section to itself must keep its keys; clearing the target before moving the
    // source would lose them.
    ini.renameSection("F2", "F2");
    EXPECT_EQ(ini.toString(), "[F2]\na = x\nb = y\n\n");
    EXPECT_EQ(ini.removeSection("F2"), 1u);
    EXPECT_EQ(ini.removeSection("F2"), 0u);
    EXPECT_EQ(ini.getSectionCount(), 0u);
}

TEST(IniFile, IteratorWalksInOrder) {
    IniFile empty;
    EXPECT_FALSE(empty.createSectionIterator()->isValid());
    EXPECT_FALSE(empty.createSectionIterator()->isKeyValid());

    IniFile ini = parsed("r = 0\n[A]\ny = 2\nx = 1\n");
    ini.renameSection("absent", "B");  // a section without keys
    // The unnamed section is walked as "[]", and nextSection() also moves to the first key of the
    // new section. B has no keys, so the inner loop is skipped and just its name is added.
    std::string walk;
    for (auto it = ini.createSectionIterator(); it->isValid(); it->nextSection()) {
        walk += "[" + it->getSectionName() + "]";
        for (; it->isKeyValid(); it->nextKey()) walk += it->getKey() + "=" + it->getValue() + ";";
    }
    EXPECT_EQ(walk, "[]r=0;[A]x=1;y=2;[B]");
}

TEST(IniFile, SaveAndLoadRoundTrip) {
    TempFolder folder;
    IniFile ini;
    ini.setValue("", "units", "m|km|km/h");
    ini.setValue("P10", "Color", "");
    // The value holds characters that are special elsewhere in a line, and a trailing "\r"; all
    // must come back unchanged.
    ini.setValue("P10", "in ner", "a = b ; # [x]\r");
    ini.setValue("\xb0 deg", "k", "\xe4\xf6\xfc");
    const std::string path = folder.file("config.ini");
    ASSERT_TRUE(ini.save(path));
    EXPECT_EQ(readFile(path), ini.toString());
    EXPECT_EQ(IniFile(path), ini);
    EXPECT_EQ(entries(folder.path()), std::vector<std::string>{"config.ini"});  // no temporary left behind

    // A last line without line end is read too.
    writeFile(path, "a = 1\n[S]\nb = 2");
    IniFile loaded(path);
    EXPECT_EQ(loaded.getValue("S", "b"), "2");
    EXPECT_EQ(loaded.getValue("", "a"), "1");
}

TEST(IniFile, MissingFileLoadsEmpty) {
    // The constructor returns no result, so the failure shows only as an empty object, while
    // load() reports it as false.
    IniFile ini("/nonexistent/folder/config.ini");
    EXPECT_EQ(ini.getSectionCount(), 0u);
    EXPECT_FALSE(ini.load("/nonexistent/folder/config.ini"));
}

TEST(IniFile, FailedSaveReportsAndKeepsOldFile) {
    TempFolder folder;
    IniFile ini;
    ini.setValue("", "k", "v");
    EXPECT_FALSE(ini.save(folder.file("missing/config.ini")));
    EXPECT_FALSE(ini.save(folder.path()));  // a folder cannot be replaced by a file

    // A write that hits the file-size limit fails half way; the old file must stay intact.
    const std::string path = folder.file("config.ini");
    const std::string oldText = "units = ft|nm|knots\n\n";
    writeFile(path, oldText);
    IniFile big;
    // Makes 7490 bytes of text, from 36 to 38 per section, far above the limit of 1024 set below.
    for (int i = 0; i < 200; ++i) big.setValue("P" + std::to_string(i), "FactoryName", "OneSegmentPanel");

    bool saved = true;
    {
        // The block ends the limit object's life before the checks run, which is why the result is
        // kept in a variable outside.
        FileSizeLimit limit(1024);
        saved = big.save(path);
    }

    EXPECT_FALSE(saved);
    EXPECT_EQ(readFile(path), oldText);
    EXPECT_EQ(entries(folder.path()), std::vector<std::string>{"config.ini"});
    // The failed save must leave the entries in memory untouched.
    EXPECT_EQ(big.getSectionCount(), 200u);
}

TEST(IniFile, SaveKeepsAccessModeAndFollowsLink) {
    TempFolder folder;
    const std::string path = folder.file("data.ini");
    writeFile(path, "old = 1\n");
    // Sets the mode explicitly, so the expected 0640 does not depend on the umask under which the
    // file was created.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    const std::string link = folder.file("link.ini");
    ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);

    IniFile ini;
    ini.setValue("", "new", "2");
    ASSERT_TRUE(ini.save(link));
    EXPECT_EQ(readFile(path), "new = 2\n\n");
    struct stat info {};
    // lstat looks at the link itself, stat below at its target. Replacing the link by a regular
    // file would fail here, and writing a new target with default access would fail the mode
    // check.
    ASSERT_EQ(::lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}
