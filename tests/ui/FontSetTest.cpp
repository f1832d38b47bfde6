// Font sets on the null driver, with the bitmap fonts that the build renders.

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>

#include "core/IniFile.h"
#include "core/Logger.h"
#include "tests/support/DrawingSupport.h"
#include "tests/support/TestFiles.h"
#include "ui/FontSet.h"

using namespace irr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

namespace altivue {
namespace {

constexpr std::uint64_t kGiB = 1ull << 30;
const char* const kTypefaces[] = {"BPG_Arial", "BPG_ArialBold", "UbuntuMonoBold"};

class FontSetTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (const std::string& path : created) std::remove(path.c_str());
        for (auto it = folders.rbegin(); it != folders.rend(); ++it) rmdir(it->c_str());
    }
    // A set of the given heights over the real font files of BPG_ArialBold, ratio 0.6.
    std::unique_ptr<FontSet> setOfHeights(std::initializer_list<s32> heights, std::uint64_t memory = 4 * kGiB) {
        auto set = std::make_unique<FontSet>(environment, memory);
        const std::unique_ptr<FontSet> real = loadFontSet(device.get(), "BPG_ArialBold", 4 * kGiB);
        s32 i = 0;
        for (s32 height : heights) set->addSize(real->getPath(i++ * 4), static_cast<s32>(0.6 * height), height);
        return set;
    }
    // Serves media/font/fonts.ini with the given text from a folder of its own, ahead of the bundle.
    void serveFontsIni(const std::string& text) {
        char base[] = "/tmp/altivue-fonts-XXXXXX";
        ASSERT_NE(mkdtemp(base), nullptr);
        folders = {base, std::string(base) + "/media", std::string(base) + "/media/font"};
        for (size_t i = 1; i < folders.size(); ++i) mkdir(folders[i].c_str(), 0700);
        created.push_back(folders.back() + "/fonts.ini");
        std::ofstream(created.back()) << text;
        device->getFileSystem()->addFileArchive(base, false, false, io::EFAT_FOLDER);
    }

    test::DeviceHolder device{test::createTestDevice(video::EDT_NULL, 1024, 768)};
    gui::IGUIEnvironment* environment = device->getGUIEnvironment();
    std::vector<std::string> created, folders;
};

TEST_F(FontSetTest, PicksTheLargestSizeThatFits) {
    const auto set = setOfHeights({12, 16, 24});  // character widths 7, 9, 14
    struct Case {
        s32 count, maxWidth, maxHeight, index;
    };
    const Case cases[] = {
        {8, 100, 20, 1},                   // size 2 fails: 8 x 14 > 100
        {8, 100, 30, 1}, {1, 100, 30, 2},  // all fit
        {1, 14, 24, 2},                    // limits are inclusive
        {8, 10, 5, 0},                     // not even size 0: 0
        {1, 100, 15, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(set->pickSize(c.count, c.maxWidth, c.maxHeight), c.index);
    EXPECT_EQ(FontSet(environment, kGiB).pickSize(1, 1000, 1000), 0);  // empty set
}

TEST_F(FontSetTest, LargeSizesNeedAGibibyteOfMemory) {
    struct Case {
        std::uint64_t memory;
        s32 height;
        bool added;
    };
    const Case cases[] = {{kGiB - 1, 96, false}, {kGiB, 96, true}, {512ull << 20, 72, true}, {2 * kGiB, 96, true}};
    for (const Case& c : cases) {
        FontSet set(environment, c.memory);
        set.addSize("media/font/x.xml", 50, c.height);
        EXPECT_EQ(set.getSizeCount(), c.added ? 1 : 0) << c.memory << " " << c.height;
    }
    // The real typeface on a small device ends at 72 pixels.
    const auto small = loadFontSet(device.get(), "BPG_ArialBold", 512ull << 20);
    const auto large = loadFontSet(device.get(), "BPG_ArialBold", 4 * kGiB);
    ASSERT_GT(small->getSizeCount(), 0);
    EXPECT_LE(small->getHeight(small->getSizeCount() - 1), 72);
    EXPECT_GT(large->getHeight(large->getSizeCount() - 1), 72);
    // The line goes through the log, which echoes it on standard output.
    testing_files::TempFolder logs;
    Logger logger(logs.file(""));
    CaptureStdout();
    FontSet unknown(environment, 0);
    unknown.addSize("media/font/x.xml", 50, 96);
    EXPECT_EQ(GetCapturedStdout(), "No memory info available.\n");
    EXPECT_EQ(unknown.getSizeCount(), 1);
}

TEST_F(FontSetTest, KeepsThreeFontsAndRemovesTheLeastRecentlyUsed) {
    const auto set = setOfHeights({10, 12, 14, 16});
    testing_files::TempFolder logs;
    Logger logger(logs.file(""));
    CaptureStdout();
    gui::IGUIFont* first = set->getFont(0);
    ASSERT_NE(first, nullptr);
    first->grab();                             // ours: shows when the environment and the set let go
    EXPECT_EQ(first->getReferenceCount(), 3);  // environment, set, test
    for (s32 i = 1; i < 4; ++i) EXPECT_NE(set->getFont(i), nullptr);
    EXPECT_EQ(set->getLoadedCount(), 3);
    EXPECT_EQ(first->getReferenceCount(), 1);  // removed from the environment and the set
    first->drop();
    EXPECT_NE(set->getFont(2), nullptr);  // a hit
    EXPECT_NE(set->getFont(0), nullptr);  // loaded again
    // The log writes a repeated line once and then counts the repeats.
    logMessage("done\n");
    EXPECT_NE(GetCapturedStdout().find("Font cache miss\n... 4 more like this"), std::string::npos);
}

// A caption drawn every frame into a cell it does not fit walks down the sizes; the walk loads more fonts than
// the cache keeps, so it must not run again for the same text and cell.
TEST_F(FontSetTest, AFittingSizeIsMeasuredOnce) {
    const auto set = setOfHeights({10, 12, 14, 16, 18});
    const s32 none = set->getFittingSize(L"Arrival time", 1, 4);
    const s32 loads = set->getLoadCount();
    EXPECT_EQ(none, 0);
    EXPECT_GE(loads, 4);
    for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(set->getFittingSize(L"Arrival time", 1, 4), 0);
    EXPECT_EQ(set->getLoadCount(), loads);
    // Another cell width is another answer, measured anew.
    const s32 wide = set->getFittingSize(L"Arrival time", 10000, 4);
    EXPECT_EQ(wide, 4);
    gui::IGUIFont* font = set->getFont(2);
    ASSERT_NE(font, nullptr);
    const s32 exact = static_cast<s32>(font->getDimension(L"Arrival time").Width);
    EXPECT_EQ(set->getFittingSize(L"Arrival time", exact, 4), 2);
    EXPECT_EQ(set->getFittingSize(L"Arrival time", exact, 4), 2);
}

TEST_F(FontSetTest, SkinFontIsTheCurrentSize) {
    const auto set = setOfHeights({10, 12, 14, 16, 18});
    const auto other = setOfHeights({10, 12, 14, 16, 18});
    set->setSkinFont(99);
    EXPECT_EQ(set->getCurrentIndex(), 4);
    gui::IGUIFont* skinFont = environment->getSkin()->getFont();
    EXPECT_EQ(environment->getFont(set->getPath(4).c_str()), skinFont);
    EXPECT_EQ(set->getFont(4), skinFont);
    EXPECT_EQ(set->getLoadedCount(), 0);  // the cache was not touched
    other->setSkinFont(1);
    EXPECT_EQ(set->getFont(4), environment->getSkin()->getFont());  // now the other set's font
    EXPECT_EQ(set->getFont(-1), nullptr);
    EXPECT_EQ(set->getFont(5), nullptr);
    set->setSkinFont(-1);
    EXPECT_EQ(set->getCurrentIndex(), 4);
}

TEST_F(FontSetTest, ReadsTheTypefaceFromFontsIni) {
    serveFontsIni(
        "[Gappy]\nTTF = x.ttf\nORatio = 0.5\nBITMAPS = 3\nOH0 = 10\nOH2 = 30\nB0 = a.xml\nB1 = b.xml\nB2 = c.xml\n"
        "Bold = Heavy\n\n[NoTTF]\nORatio = 0.5\nBITMAPS = 1\nOH0 = 10\nB0 = a.xml\n\n");
    const auto set = loadFontSet(device.get(), "Gappy", 4 * kGiB);
    ASSERT_EQ(set->getSizeCount(), 3);
    EXPECT_EQ(set->getHeight(0), 10);
    EXPECT_EQ(set->getCharWidth(0), 5);
    EXPECT_EQ(set->getHeight(1), 0);  // no height key: 0
    EXPECT_EQ(set->getCharWidth(1), 0);
    EXPECT_EQ(set->getPath(2), "media/font/c.xml");
    EXPECT_EQ(loadFontSet(device.get(), "NoTTF", 4 * kGiB)->getSizeCount(), 0);
    EXPECT_EQ(loadFontSet(device.get(), "Missing", 4 * kGiB)->getSizeCount(), 0);
    const auto bold = loadBoldFontSet(device.get(), "Gappy", 4 * kGiB);
    ASSERT_NE(bold, nullptr);  // "Heavy" has no section: an empty set
    EXPECT_EQ(bold->getSizeCount(), 0);
    EXPECT_EQ(loadBoldFontSet(device.get(), "NoTTF", 4 * kGiB), nullptr);
    IniFile untouched;
    EXPECT_FALSE(readIniFile(device->getFileSystem(), "media/font/none.ini", untouched));
    EXPECT_EQ(untouched.getSectionCount(), 0u);
}

// Every size choice of the program finds a size that fits, from small phones to large desktop windows.
TEST_F(FontSetTest, EveryScreenFindsAFittingSizeInEveryTypeface) {
    const std::pair<s32, s32> screens[] = {{480, 320},  {320, 480},   {1024, 768},  {768, 1024},
                                           {1280, 800}, {1920, 1080}, {2560, 1440}, {3840, 2160}};
    for (const char* typeface : kTypefaces) {
        const auto set = loadFontSet(device.get(), typeface, 4 * kGiB);
        ASSERT_GT(set->getSizeCount(), 20) << typeface;
        for (s32 i = 1; i < set->getSizeCount(); ++i) EXPECT_GT(set->getHeight(i), set->getHeight(i - 1));
        for (const auto& [w, h] : screens) {
            // Buttons and dialogs: 8 characters in a tenth of the width, one line in a sixteenth of the height.
            // On-screen keys: one character in 0.075 of each side.
            const s32 choices[][3] = {{8, w / 10, h / 16},
                                      {1, static_cast<s32>(0.075 * w), static_cast<s32>(0.075 * h)}};
            for (const auto& choice : choices) {
                const s32 index = set->pickSize(choice[0], choice[1], choice[2]);
                SCOPED_TRACE(std::string(typeface) + " " + std::to_string(w) + "x" + std::to_string(h));
                EXPECT_LE(choice[0] * set->getCharWidth(index), choice[1]);
                EXPECT_LE(set->getHeight(index), choice[2]);
                // Room to grow: a larger size would not fit, unless this is already the largest.
                if (index + 1 < set->getSizeCount()) {
                    EXPECT_TRUE(choice[0] * set->getCharWidth(index + 1) > choice[1] ||
                                set->getHeight(index + 1) > choice[2]);
                }
            }
        }
    }
}

TEST_F(FontSetTest, FontsCarryTheLatin1Characters) {
    for (const char* typeface : kTypefaces) {
        const auto set = loadFontSet(device.get(), typeface, 4 * kGiB);
        for (s32 index : {0, set->getSizeCount() - 1}) {
            SCOPED_TRACE(std::string(typeface) + " size " + std::to_string(index));
            gui::IGUIFont* font = set->getFont(index);
            ASSERT_NE(font, nullptr);
            ASSERT_EQ(font->getType(), gui::EGFT_BITMAP);
            auto* bitmap = static_cast<gui::IGUIFontBitmap*>(font);
            // Each printable Latin-1 character has a glyph of its own; unknown characters get the space's.
            std::set<u32> sprites;
            for (wchar_t c = 32; c < 256; ++c) {
                if (c == 127) c = 160;
                const wchar_t text[2] = {c, 0};
                sprites.insert(bitmap->getSpriteNoFromChar(text));
            }
            EXPECT_EQ(sprites.size(), 95u + 96u);
            EXPECT_NE(bitmap->getSpriteNoFromChar(L"\xb0"), bitmap->getSpriteNoFromChar(L" "));
            EXPECT_EQ(bitmap->getSpriteNoFromChar(L"\x2603"), bitmap->getSpriteNoFromChar(L" "));
            // The degree sign measures like a glyph, one line high.
            const core::dimension2du degree = font->getDimension(L"\xb0");
            EXPECT_GT(degree.Width, 1u);
            EXPECT_EQ(static_cast<s32>(degree.Height), set->getHeight(index));
            if (std::string(typeface) == "UbuntuMonoBold") {
                // Monospaced: every character advances alike, overhanging ink included.
                for (const wchar_t* text : {L"j", L"W", L"\xb0", L"\xc4", L"_"})
                    EXPECT_EQ(font->getDimension(text).Width, font->getDimension(L"i").Width) << text[0];
            }
        }
    }
}

TEST_F(FontSetTest, HugeValuesOfFontsIniAreBounded) {
    serveFontsIni(
        "[Huge]\nTTF = x.ttf\nORatio = 1e300\nBITMAPS = 2147483647\nOH0 = 2147483647\nOH1 = -5\nB0 = a.xml\n\n"
        "[NotANumber]\nTTF = x.ttf\nORatio = nan\nBITMAPS = -7\nOH0 = 10\nB0 = a.xml\n\n");
    // The count is held to the section's keys: no two thousand million sizes, no overflowing widths.
    const auto huge = loadFontSet(device.get(), "Huge", 4 * kGiB);
    ASSERT_EQ(huge->getSizeCount(), 6);
    EXPECT_EQ(huge->getHeight(0), 4096);
    EXPECT_EQ(huge->getCharWidth(0), 4 * 4096);
    EXPECT_EQ(huge->getHeight(1), 0);
    EXPECT_EQ(huge->getCharWidth(1), 0);
    EXPECT_EQ(loadFontSet(device.get(), "NotANumber", 4 * kGiB)->getSizeCount(), 0);
}

}  // namespace
}  // namespace altivue
