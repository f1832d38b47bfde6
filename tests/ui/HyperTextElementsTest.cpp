// Layout and drawing of the element kinds, with fonts of fixed glyph sizes on the null driver.

#include "tests/ui/HyperTextTestSupport.h"

using namespace altivue;
using namespace altivue::test;

namespace {

// Lays out and draws each element kind with fonts whose characters all have one size, so that
// every expected rectangle can be worked out by hand. Markup is parsed into a tree, layout takes a
// style and a width and returns the space used, and draw then uses what layout worked out, so
// layout has to come first. Text that reaches a font is recorded in draws, in drawing order. Tests
// that draw several times clear that list in between.
const irr::core::recti kWholeScreen(0, 0, 640, 480);

class HyperTextElements : public NullDeviceTest {
protected:
    void SetUp() override {
        NullDeviceTest::SetUp();
        // Sizes 0, 1, 2: 10 x 10, 12 x 20, 14 x 30 pixels per character.
        fonts = makeFontSet({10, 12, 14}, {10, 20, 30});
        // The font index of a new style is 0, so tests start with characters of 10 x 10 pixels
        // unless they change it. Tests that pass TextStyle() instead get a style without fonts.
        style.fontSet = fonts;
    }
    // Callers pass temporaries that die at the end of their statement, yet use the tree
    // afterwards, so the document must not keep pointers into the markup.
    std::unique_ptr<HyperTextDocument> parse(const std::string& markup) {
        return std::make_unique<HyperTextDocument>(device, markup.data(), static_cast<irr::s32>(markup.size()),
                                                   std::nullopt);
    }
    std::vector<std::wstring> drawnTexts() const {
        std::vector<std::wstring> texts;
        for (const FontDraw& d : draws) texts.push_back(d.text);
        return texts;
    }

    FontSet* fonts = nullptr;
    TextStyle style;
};

TEST_F(HyperTextElements, WordWrapTurnsBlanksIntoLineFeeds) {
    struct Case {
        const char* text;
        irr::s32 width;
        const wchar_t* wrapped;
        irr::core::recti rect;
    };
    // At 10 pixels a character "ab cd" is 50 wide: it just fits into 50, while at 40 the blank
    // becomes a line feed and two lines of 20 remain. In "aa bb cc dd" the first five characters
    // fill 50, so the break comes before "cc". An empty text still takes one line of height.
    const Case cases[] = {
        // Wider than both words together, narrower than each: one line each.
        {"ab cd", 40, L"ab\ncd", {0, 0, 20, 20}},
        {"ab cd", 50, L"ab cd", {0, 0, 50, 10}},
        {"ab\tcd", 40, L"ab\ncd", {0, 0, 20, 20}},
        // A word wider than the width stays whole; the rectangle ends at the width.
        {"abcdefgh", 40, L"abcdefgh", {0, 0, 40, 10}},
        {"aa bb cc dd", 50, L"aa bb\ncc dd", {0, 0, 50, 20}},
        {"a bcdefgh ij", 30, L"a\nbcdefgh\nij", {0, 0, 30, 30}},
        // Line feeds of the text do not restart the measurement: the long first line forces the break.
        {"abcdefgh\nab cd", 50, L"abcdefgh\nab\ncd", {0, 0, 50, 30}},
        {"", 50, L"", {0, 0, 0, 10}},
    };
    for (const Case& c : cases) {
        TextElement text(nullptr, c.text);
        // The wrapping is done by layout, so the wrapped text may be read only after this call.
        EXPECT_EQ(text.layout(style, c.width), c.rect) << c.text;
        EXPECT_EQ(std::wstring(text.getWrappedText().c_str()), c.wrapped) << c.text;
    }
}

TEST_F(HyperTextElements, LatinOneBytesAreOneCharacterEach) {
    // Each byte must become the code point of the same value. Widening a signed char directly
    // would turn these bytes into negative numbers.
    TextElement text(nullptr, "\xb0\xe4\xfc");
    EXPECT_EQ(text.layout(style, 100), irr::core::recti(0, 0, 30, 10));
    EXPECT_EQ(std::wstring(text.getWrappedText().c_str()), L"\u00b0\u00e4\u00fc");
}

TEST_F(HyperTextElements, CentredTextSitsInTheMiddle) {
    style.centred = true;
    TextElement text(nullptr, "abcdefghij");  // 100 wide
    // The free space is 301 - 100 = 201, and its half is rounded down to 100.
    EXPECT_EQ(text.layout(style, 301), irr::core::recti(100, 0, 200, 10));
    // Text wider than the space starts at 0 and not at a negative offset, and its rectangle ends
    // at the width.
    EXPECT_EQ(text.layout(style, 60), irr::core::recti(0, 0, 60, 10));
}

TEST_F(HyperTextElements, TextWithoutFontHasNoHeightAndDrawsNothing) {
    TextElement text(nullptr, "abc");
    EXPECT_EQ(text.layout(TextStyle(), 80), irr::core::recti(0, 0, 80, 0));
    text.draw(kWholeScreen, kWholeScreen, kPressIdle, {0, 0});
    // The text element does not clamp the index: a size that does not exist counts as no font.
    // Clamping is the work of the head and style elements around it.
    style.fontIndex = 7;  // no such size
    EXPECT_EQ(text.layout(style, 80), irr::core::recti(0, 0, 80, 0));
    text.draw(kWholeScreen, kWholeScreen, kPressIdle, {0, 0});
    EXPECT_TRUE(draws.empty());
}

TEST_F(HyperTextElements, TextDrawsLineByLineInsideTheClip) {
    style.textColor = irr::video::SColor(255, 1, 2, 3);
    TextElement text(nullptr, "ab cd ef");
    text.layout(style, 20);  // three lines of 10
    text.draw({100, 50, 120, 80}, kWholeScreen, kPressIdle, {0, 0});
    ASSERT_EQ(drawnTexts(), (std::vector<std::wstring>{L"ab", L"cd", L"ef"}));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(draws[i].position, irr::core::recti(100, 50 + 10 * i, 120, 60 + 10 * i));
        EXPECT_EQ(draws[i].color, style.textColor);
        EXPECT_FALSE(draws[i].centred);
    }
    // Outside the clip rectangle nothing is drawn; touching its edge counts as inside.
    draws.clear();
    // The text starts one pixel beyond the clip rectangle in both directions; the next draw starts
    // exactly on its corner (99, 80).
    text.draw({100, 81, 120, 111}, {0, 0, 99, 80}, kPressIdle, {0, 0});
    EXPECT_TRUE(draws.empty());
    text.draw({99, 80, 119, 110}, {0, 0, 99, 80}, kPressIdle, {0, 0});
    EXPECT_FALSE(draws.empty());
}

TEST_F(HyperTextElements, HeadTakesTwoSizesMoreAndCentres) {
    struct Case {
        irr::s32 index;
        int height;
    };
    // Index 0 goes up to 2, while 1 and 2 would give 3 and 4 and are held at 2, so each case ends
    // with the 30 pixel font.
    const Case cases[] = {{0, 30}, {1, 30}, {2, 30}};  // size 2 is the largest
    for (const Case& c : cases) {
        auto document = parse(R"(\H\T"ab"\n\n)");
        style.fontIndex = c.index;
        const irr::core::recti rect = document->getRoot()->layout(style, 100);
        // Two characters of 14 are 28 wide, which centred in 100 gives 36 to 64.
        EXPECT_EQ(rect, irr::core::recti(50 - 14, 0, 50 + 14, c.height)) << c.index;
    }
    // Without a font set the index is not clamped and nothing has a height.
    auto document = parse(R"(\H\T"ab"\n\n)");
    EXPECT_EQ(document->getRoot()->layout(TextStyle(), 100).getHeight(), 0);
}

TEST_F(HyperTextElements, StyleChangesColourCentringAndSizeWithinTheFontSet) {
    struct Case {
        const char* markup;
        irr::s32 index;
        int height;
    };
    // The first number is added to the index of the surrounding style and the sum is held within 0
    // to 2: 0 + 1 gives height 20, 1 - 5 gives 10 and 1 + 9 gives 30. The last case nests two
    // styles with the smallest 32-bit number: the index has to be clamped after each, since adding
    // both to it unclamped would overflow.
    const Case cases[] = {
        {R"(\S1\0\0\0\0\\T"ab"\n\n)", 0, 20},
        {R"(\S-5\0\0\0\0\\T"ab"\n\n)", 1, 10},  // never below the smallest size
        {R"(\S9\0\0\0\0\\T"ab"\n\n)", 1, 30},   // nor above the largest
        {R"(\S-2147483648\0\0\0\0\\S-2147483648\0\0\0\0\\T"ab"\n\n\n)", 0, 10},
    };
    for (const Case& c : cases) {
        auto document = parse(c.markup);
        style.fontIndex = c.index;
        EXPECT_EQ(document->getRoot()->layout(style, 100).getHeight(), c.height) << c.markup;
    }
    auto document = parse(R"(\S0\255\128\1\1\\T"ab"\n\n)");
    // The index is still 0 from the last case, so "ab" is 20 wide and centred at 40 to 60. The
    // last number of the markup turns centring on; the three before it are red, green and blue.
    EXPECT_EQ(document->getRoot()->layout(style, 100), irr::core::recti(40, 0, 60, 10));
    document->getRoot()->draw(kWholeScreen, kWholeScreen, kPressIdle, {0, 0});
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].color, irr::video::SColor(255, 255, 128, 1));
    EXPECT_TRUE(draws[0].centred);
}

TEST_F(HyperTextElements, RowsStackAndColumnsShareTheWidth) {
    auto rows = parse(R"(\R\T"a"\n\\T"b c"\n\\T"d"\n\n)");
    // "b c" needs 30 pixels and wraps at 20, so the rows take 1 + 2 + 1 lines of 10. This is why
    // the last text is drawn at 100 + 30 = 130 below.
    EXPECT_EQ(rows->getRoot()->layout(style, 20), irr::core::recti(0, 0, 20, 40));
    rows->getRoot()->draw({5, 100, 25, 140}, kWholeScreen, kPressIdle, {0, 0});
    ASSERT_EQ(drawnTexts(), (std::vector<std::wstring>{L"a", L"b", L"c", L"d"}));
    EXPECT_EQ(draws[0].position.UpperLeftCorner, irr::core::vector2di(5, 100));
    EXPECT_EQ(draws[1].position.UpperLeftCorner, irr::core::vector2di(5, 110));
    EXPECT_EQ(draws[3].position.UpperLeftCorner, irr::core::vector2di(5, 130));

    draws.clear();
    style.textColor = irr::video::SColor(255, 0, 0, 0);
    auto columns = parse(R"(\C\T"aaaa aaaa"\n\\T"b"\n\\T"c"\n\n)");
    // Each column is 33 wide: the first text wraps to two lines, which sets the height.
    EXPECT_EQ(columns->getRoot()->layout(style, 100), irr::core::recti(0, 0, 100, 20));
    columns->getRoot()->draw({0, 0, 100, 20}, kWholeScreen, kPressIdle, {0, 0});
    ASSERT_EQ(drawnTexts(), (std::vector<std::wstring>{L"aaaa", L"aaaa", L"b", L"c"}));
    EXPECT_EQ(draws[0].position.UpperLeftCorner.X, 0);
    // The wrapped first column accounts for two draws, so the second column is draw number 2. The
    // columns start at multiples of 100 / 3 rounded down to 33; the pixel left over stays at the
    // right.
    EXPECT_EQ(draws[2].position.UpperLeftCorner.X, 33);
    EXPECT_EQ(draws[3].position.UpperLeftCorner.X, 66);
    // The drawn rectangle has the width of the text, not that of its column.
    EXPECT_EQ(draws[3].position.LowerRightCorner.X, 66 + 10);
}

TEST_F(HyperTextElements, ContainersOutsideTheClipDrawNothing) {
    auto rows = parse(R"(\R\T"a"\n\\T"b"\n\n)");
    rows->getRoot()->layout(style, 20);
    // The clip ends at 199 and the rows start at 200, one pixel past an edge that would still
    // count as inside.
    rows->getRoot()->draw({0, 200, 20, 220}, {0, 0, 640, 199}, kPressIdle, {0, 0});
    EXPECT_TRUE(draws.empty());
}

TEST_F(HyperTextElements, LinkLaysItsChildOutOnAButtonFace) {
    // The margin is 0.0125 of the screen height: 6 pixels at 480.
    auto document = parse(R"(\L"x.hti"\\T"Go"\n\n)");
    auto* link = dynamic_cast<LinkElement*>(document->getRoot());
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->getMargin(), 6);
    // The child is centred in 200 - 12 = 188: 84 .. 104.
    EXPECT_EQ(link->layout(style, 200), irr::core::recti(78, 0, 110, 10 + 12));
    // A cursor at (-1, -1) lies outside the face, so this shows the link at rest. The text takes
    // the skin's button colour and not that of the style.
    link->draw({0, 0, 200, 22}, kWholeScreen, kPressIdle, {-1, -1});
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].color, environment->getSkin()->getColor(irr::gui::EGDC_BUTTON_TEXT));
    EXPECT_EQ(draws[0].position, irr::core::recti(84, 6, 104, 16));
    // Pressed while hovered, the child moves one pixel right and down.
    draws.clear();
    link->draw({0, 0, 200, 22}, kWholeScreen, kPressHeld, {80, 10});
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].position.UpperLeftCorner, irr::core::vector2di(85, 7));
}

TEST_F(HyperTextElements, ReleasedLinkShowsLoadingAndOpensAtTheNextDraw) {
    struct Case {
        const char* target;
        irr::core::vector2di cursor;
        bool opens;
    };
    const Case cases[] = {
        {"x.hti", {78, 0}, true},       // corner of the face: edges count
        {"x.hti", {111, 10}, false},    // beside it
        {"../x.hti", {90, 10}, false},  // a target outside the base path does nothing
        {"/tmp/x.hti", {90, 10}, false},
    };
    for (const Case& c : cases) {
        draws.clear();
        const std::string markup = std::string("\\L\"") + c.target + "\"\\\\T\"Go\"\\n\\n";
        auto document = parse(markup);
        document->getRoot()->layout(style, 200);
        // The draw that sees the release only records the target and shows the message in place of
        // the child. The old tree therefore stays in use during this draw and the link is left
        // pending. The face spans 78 to 110, so a cursor at 111 misses it by one pixel.
        document->getRoot()->draw({0, 0, 200, 22}, kWholeScreen, kPressJustReleased, c.cursor);
        EXPECT_EQ(document->isLinkPending(), c.opens) << c.target;
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].text, c.opens ? L"Loading..." : L"Go") << c.target;
        if (c.opens) {
            EXPECT_EQ(document->getPendingLink(), c.target);
        }
    }
}

TEST_F(HyperTextElements, FigureScalesToTheWidthWithItsMargins) {
    TempFolder folder;
    irr::video::IVideoDriver* driver = device->getVideoDriver();
    irr::video::IImage* image = driver->createImage(irr::video::ECF_A8R8G8B8, irr::core::dimension2du(200, 100));
    image->fill(irr::video::SColor(255, 255, 0, 0));
    ASSERT_TRUE(driver->writeImageToFile(image, (folder.path + "/pic.png").c_str()));
    // createImage hands its caller a reference, which has to be dropped; from here on only the
    // file is needed.
    image->drop();
    // This file exists but holds no image, while missing.png does not exist; both must end without
    // a texture.
    folder.write("notes.txt", "not an image");

    struct Case {
        const char* file;
        const char* sides;
        const char* topBottom;
        irr::core::recti imageRect;
        irr::s32 height;
    };
    // The image is twice as wide as high. With 0.125 at each side of 512 it spans 64 to 448, so it
    // is 384 wide and 192 high. Those 192 are the three quarters left between the upper and lower
    // margins, so the whole is 256 high with 32 above and below. In the third case the image is
    // 256 x 128 and the height is just 128. Without a texture the image rectangle is empty but
    // still starts after the side margin.
    const Case cases[] = {
        {"pic.png", "0.125", "0.125", {64, 32, 448, 224}, 256}, {"pic.png", "0", "0", {0, 0, 512, 256}, 256},
        {"pic.png", "0.25", "0.5", {128, 0, 384, 128}, 128},  // one half or more keeps no space
        {"missing.png", "0.125", "0.125", {64, 0, 64, 0}, 0},   {"notes.txt", "0", "0", {0, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        const std::string markup = std::string("\\F\"") + c.file + "\"\\" + c.sides + "\\" + c.topBottom + "\\n";
        HyperTextDocument document(device, markup.data(), static_cast<irr::s32>(markup.size()), folder.path);
        auto* figure = dynamic_cast<FigureElement*>(document.getRoot());
        ASSERT_NE(figure, nullptr) << c.file;
        EXPECT_EQ(figure->getFullPath(), folder.path + "/" + c.file);
        // The image rectangle is worked out by layout, so it is compared only after this call. The
        // full width is returned even when there is nothing to show.
        EXPECT_EQ(figure->layout(style, 512), irr::core::recti(0, 0, 512, c.height)) << c.file;
        EXPECT_EQ(figure->getImageRect(), c.imageRect) << c.file;
        EXPECT_EQ(figure->getTexture() != nullptr, c.height > 0) << c.file;
    }

    // A figure outside the base path is never loaded, even when the file is there.
    const std::string outside = R"(\F"../pic.png"\0\0\n)";
    // Writing a page creates the doc folder, without which "doc/../pic.png" would not lead to the
    // existing picture and the test would pass for the wrong reason.
    folder.write("doc/index.hti", "");
    HyperTextDocument document(device, outside.data(), static_cast<irr::s32>(outside.size()), folder.path + "/doc");
    auto* figure = dynamic_cast<FigureElement*>(document.getRoot());
    ASSERT_NE(figure, nullptr);
    EXPECT_EQ(figure->getTexture(), nullptr);
    EXPECT_EQ(figure->layout(style, 512).getHeight(), 0);

    // The figure's texture goes with the figure.
    const irr::u32 before = driver->getTextureCount();
    {
        const std::string own = R"(\F"pic.png"\0\0\n)";
        HyperTextDocument withFigure(device, own.data(), static_cast<irr::s32>(own.size()), folder.path);
        // The driver shares textures by name, so the count goes up only if the documents of the
        // loop above have released pic.png already.
        EXPECT_EQ(driver->getTextureCount(), before + 1);
    }
    EXPECT_EQ(driver->getTextureCount(), before);
}

}  // namespace
