/*
 * Checks the terrain index text format in both directions through files in a temporary folder. The
 * reader gets varied and damaged text and must return ids, set name and trailer; the writer must
 * produce exact bytes that the reader turns back into the same values.
 */
#include "maps/TerrainIndex.h"

#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

using namespace altivue;

TEST(TerrainIndex, ReadsLinesRobustly) {
    struct Case {
        const char* text;
        std::vector<std::int32_t> ids;
        const char* name;
        const char* trailer;
    };
    // The ids keep the order of the file: 12 stays before 7.
    const Case cases[] = {
        {"0\nset\n12\n7\nN/A", {12, 7}, "set", "N/A"},
        {"0\nset\n12\n7\n", {12, 7}, "set", ""},
        {"0\nset\n12\n7", {12, 7}, "set", ""},                  // last id without its newline
        {"0\r\nset\r\n12\r\n7\r\nN/A", {12, 7}, "set", "N/A"},  // CR LF lines
        {"0\nset\n12\n\n\n7\n", {12, 7}, "set", ""},            // blank lines list no tile 0
        {"0\n\nset\n3\n", {3}, "set", ""},                      // an empty name line does not count
        {"0\nset\nx12\n0\n", {0}, "set", ""},                   // not a number: nothing; 0 is a tile
        {"1\nset\n12\n", {}, "", ""},                           // wrong format
        {"", {}, "", ""},
    };
    testing_files::TempFolder folder;
    for (const Case& c : cases) {
        const std::string path = folder.file("a.ti");
        testing_files::writeFile(path, c.text);
        // Starting from "?" shows that the reader clears both strings even when it rejects the
        // text.
        std::string name = "?", trailer = "?";
        EXPECT_EQ(readTerrainIndex(path, &name, &trailer), c.ids) << c.text;
        EXPECT_EQ(name, c.name) << c.text;
        EXPECT_EQ(trailer, c.trailer) << c.text;
    }
    // Both output pointers may be null, and a missing file reads as an empty list.
    EXPECT_TRUE(readTerrainIndex(folder.file("missing.ti"), nullptr, nullptr).empty());
}

TEST(TerrainIndex, WritesTheFormatItReads) {
    testing_files::TempFolder folder;
    const std::string path = folder.file("common.ti");
    ASSERT_TRUE(writeTerrainIndex(path, "N/A", {5, 133150, 0}, "N/A"));
    EXPECT_EQ(testing_files::readFile(path), "0\nN/A\n5\n133150\n0\nN/A");
    std::string name, trailer;
    EXPECT_EQ(readTerrainIndex(path, &name, &trailer), (std::vector<std::int32_t>{5, 133150, 0}));
    EXPECT_EQ(name, "N/A");
    EXPECT_EQ(trailer, "N/A");
    // The writer reports failure when the parent folder does not exist.
    EXPECT_FALSE(writeTerrainIndex(folder.file("no/such/folder.ti"), "x", {1}, ""));
}
