// The skin's tables and rules, on the null driver (screen 1024 x 768).

#include "tests/support/DrawingSupport.h"
#include "ui/Skin.h"

using namespace irr;

namespace altivue {
namespace {

// Puts a Skin wrapped around a classic skin into the GUI environment for each test. The skins are
// reference counted raw pointers, released in TearDown while the device, a member, is still alive.
class SkinTest : public ::testing::Test {
protected:
    void SetUp() override {
        environment = device->getGUIEnvironment();
        classic = environment->createSkin(gui::EGST_WINDOWS_CLASSIC);
        // The constructor also writes colours into the classic skin it is given, which a later
        // test reads back from classic.
        skin = new Skin(classic, device.get(), nullptr, nullptr);
        environment->setSkin(skin);
    }
    void TearDown() override {
        // The environment holds its own reference to the current skin. Switching back to classic
        // first makes it let go of skin, so the drop below gives up the last reference held here.
        environment->setSkin(classic);
        skin->drop();
        classic->drop();
    }
    // Makes an element whose id is what the skin reads as a style index. The environment owns the
    // element, so callers must not drop it.
    gui::IGUIElement* element(s32 id, bool enabled = true) {
        gui::IGUIElement* e = environment->addStaticText(L"", core::recti(0, 0, 10, 10), false, false, nullptr, id);
        e->setEnabled(enabled);
        return e;
    }

    test::DeviceHolder device{test::createTestDevice(video::EDT_NULL, 1024, 768)};
    gui::IGUIEnvironment* environment = nullptr;
    gui::IGUISkin* classic = nullptr;
    Skin* skin = nullptr;
};

TEST_F(SkinTest, StyleNamesGiveTheirIndex) {
    const std::pair<const char*, s32> cases[] = {
        {"blueVis", 0},     {"greenNormal", 2}, {"yellowVis", 12}, {"yellowRow", 13},
        {"cyanRow", 17},    {"stdRow", 20},     {"stdNormal", 21}, {"proc2Normal", 33},
        {"menuStdRow", 38}, {"unknown", -1},    {"", -1},          {"stdnormal", -1},
    };
    // Names match case and all, so "stdnormal" gives -1. "yellowVis" stands at both 6 and 12 in
    // the table, and the lookup returns the later one; index 6 can be reached by number but not by
    // that name.
    for (const auto& [name, index] : cases) EXPECT_EQ(skin->getStyleIndex(name), index) << name;
    // 39 styles make 0 to 38 the valid indices, with menuStdRow as the last.
    EXPECT_EQ(skin->getStyleCount(), 39u);
    EXPECT_EQ(skin->getDefaultStyleIndex(), 21);
}

TEST_F(SkinTest, StyleTableHoldsLooksColoursIconsAndTextColours) {
    // An expected row of the style table. When useTextColor is false, textColor is a filler 0 that
    // is not compared.
    struct Case {
        s32 index;
        s32 look;
        u32 upperLeft, lowerLeft;
        bool icon;
        bool useTextColor;
        u32 textColor;
    };
    const Case cases[] = {
        {0, SkinStyle::Frames, 0xff48a4ff, 0xff48a4ff, false, true, 0xff000000},
        {1, SkinStyle::Textures, 0xffffffff, 0xff6464ff, false, true, 0xff000000},
        {2, SkinStyle::Frames, 0xff5cb700, 0xff5cb700, false, true, 0xff000000},
        {4, SkinStyle::Frames, 0xffff2d1c, 0xffff2d1c, false, true, 0xff000000},
        {6, SkinStyle::Frames, 0xffe3e336, 0xffe3e336, false, true, 0xff000000},  // the first "yellowVis"
        {12, SkinStyle::Frames, 0xffffff00, 0xffffff00, false, true, 0xff000000},
        {17, SkinStyle::Textures, 0xff00ffff, 0xff00ffff, false, true, 0xff000000},  // cyan on all corners
        {20, SkinStyle::Textures, 0xff40465b, 0xff40465b, false, true, 0xffffffff},
        {22, SkinStyle::Frames, 0xff606060, 0xff606060, true, false, 0},
        {34, SkinStyle::Textures, 0xffffffff, 0xffff00ff, true, false, 0},
        {38, SkinStyle::Textures, 0xffffffff, 0xffffffff, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const SkinStyle& style = skin->getStyle(c.index);
        EXPECT_EQ(style.look, c.look);
        EXPECT_TRUE(style.useColors);
        // The corner colours are stored with the upper left at 0 and the lower left at 1. Rows 1
        // and 34 have different values in the two, so swapping them would fail here.
        EXPECT_EQ(style.colors[0].color, c.upperLeft);
        EXPECT_EQ(style.colors[1].color, c.lowerLeft);
        EXPECT_EQ(style.icon != nullptr, c.icon);
        EXPECT_EQ(style.useTextColor, c.useTextColor);
        if (c.useTextColor) EXPECT_EQ(style.textColor.color, c.textColor);
    }
}

TEST_F(SkinTest, ElementIdSelectsTheStyleElseTheDefault) {
    const std::pair<s32, s32> cases[] = {{6, 6}, {0, 0}, {38, 38}, {-1, 21}, {39, 21}, {-7, 21}, {100000, 21}};
    // Ids outside 0 to 38 fall back to style 21: 39 is one past the end, and -1 is the id Irrlicht
    // gives an element by default. The addresses are compared, so getStyleOf must return the
    // table's own entry and not a copy.
    for (const auto& [id, styleIndex] : cases)
        EXPECT_EQ(&skin->getStyleOf(element(id)), &skin->getStyle(styleIndex)) << id;
    EXPECT_EQ(&skin->getStyleOf(nullptr), &skin->getStyle(21));
    // Index 6 has the colour of the first "yellowVis", not the 0xffffff00 of the one at 12, so the
    // id is used as a number without passing through the name.
    EXPECT_EQ(skin->getStyleOf(element(6)).colors[0].color, 0xffe3e336u);
}

TEST_F(SkinTest, CaptionColourComesFromTheStyleOrTheEnabledState) {
    struct Case {
        const char* style;
        bool enabled;
        u32 color;
    };
    // A style with its own text colour ignores the enabled state, so a disabled stdRow stays
    // white. stdNormal follows the state: white button text when enabled, grey 0xff808080 when
    // disabled.
    const Case cases[] = {
        {"blueVis", true, 0xff000000},     {"blueVis", false, 0xff000000},  // the style's colour either way
        {"greenNormal", true, 0xff000000}, {"redNormal", false, 0xff000000}, {"stdNormal", true, 0xffffffff},
        {"stdNormal", false, 0xff808080},  {"stdRow", false, 0xffffffff},
    };
    for (const Case& c : cases) {
        gui::IGUIElement* e = element(skin->getStyleIndex(c.style), c.enabled);
        EXPECT_EQ(skin->getTextColor(e).color, c.color) << c.style << " " << c.enabled;
        // The free function takes whichever skin is current and has to agree with the Skin's own
        // method when that skin is a Skin.
        EXPECT_EQ(getTextColor(environment->getSkin(), e).color, c.color);
    }
    // Under the classic skin the caption follows the enabled state only.
    EXPECT_EQ(getTextColor(classic, element(0, false)), classic->getColor(gui::EGDC_GRAY_TEXT));
}

TEST_F(SkinTest, NamedColoursAndFrames) {
    EXPECT_EQ(skin->getNamedColor("bg").color, 0xff40465bu);
    // The highlight starts as 0xff40465b, the same as "bg". Changing it first shows that an
    // unknown name falls back to the current highlight and not to the "bg" colour.
    skin->setColor(gui::EGDC_3D_HIGH_LIGHT, video::SColor(0xff123456));
    EXPECT_EQ(skin->getNamedColor("nothing").color, 0xff123456u);
    for (const char* name : {"bNormal", "bPressed", "sunkenPane", "guiRectangle", "sunkenPaneFlat", "windowBg",
                             "windowShadow", "pfdRect", "pfdLabel", "pfdLabel2", "labelBg", "label3DBg", "drawing"}) {
        // Asserted, not just expected, because the next line dereferences the pointer.
        ASSERT_NE(skin->getFrame(name), nullptr) << name;
        EXPECT_TRUE(skin->getFrame(name)->isLoaded()) << name;
    }
    // An unknown frame name gives null, unlike an unknown colour name, so callers have to check
    // the result.
    EXPECT_EQ(skin->getFrame("nothing"), nullptr);
}

TEST_F(SkinTest, SetsTheClassicSkinsColoursAndSizesForTheScreen) {
    const std::pair<gui::EGUI_DEFAULT_COLOR, u32> colors[] = {{gui::EGDC_BUTTON_TEXT, 0xffffffff},
                                                              {gui::EGDC_GRAY_TEXT, 0xff808080},
                                                              {gui::EGDC_3D_HIGH_LIGHT, 0xff40465b},
                                                              {gui::EGDC_EDITABLE, 0xff40465b},
                                                              {gui::EGDC_FOCUSED_EDITABLE, 0xff575d79}};
    // Read from classic and not from skin, to show that the values were written into the wrapped
    // skin itself.
    for (const auto& [which, color] : colors) EXPECT_EQ(classic->getColor(which).color, color) << which;
    // The sizes follow the 1024 x 768 screen. The message box text widths 128 and 512 are an
    // eighth and a half of 1024, and the heights 96 and 384 are the same shares of 768. Another
    // screen size in the fixture would change these numbers.
    const std::pair<gui::EGUI_DEFAULT_SIZE, s32> sizes[] = {{gui::EGDS_CHECK_BOX_WIDTH, 29},
                                                            {gui::EGDS_BUTTON_WIDTH, 102},
                                                            {gui::EGDS_BUTTON_HEIGHT, 48},
                                                            {gui::EGDS_MESSAGE_BOX_GAP_SPACE, 10},
                                                            {gui::EGDS_MESSAGE_BOX_MIN_TEXT_WIDTH, 128},
                                                            {gui::EGDS_MESSAGE_BOX_MAX_TEXT_WIDTH, 512},
                                                            {gui::EGDS_MESSAGE_BOX_MIN_TEXT_HEIGHT, 96},
                                                            {gui::EGDS_MESSAGE_BOX_MAX_TEXT_HEIGHT, 384}};
    for (const auto& [which, size] : sizes) EXPECT_EQ(skin->getSize(which), size) << which;
}

TEST_F(SkinTest, CheckedCheckBoxesShowTheDisc) {
    // findTexture looks a texture up by name without loading it, so a result means that setting up
    // the skin had already registered the disc.
    video::ITexture* tick = device->getVideoDriver()->findTexture("TickTex1234");
    ASSERT_NE(tick, nullptr);
    gui::IGUISpriteBank* bank = skin->getSpriteBank();
    // The icon is an index into the bank's sprites, and the sprite's frame holds in turn an index
    // into the bank's textures. Both steps are followed to reach the texture that is drawn.
    const gui::SGUISprite& sprite = bank->getSprites()[skin->getIcon(gui::EGDI_CHECK_BOX_CHECKED)];
    ASSERT_EQ(sprite.Frames.size(), 1u);
    EXPECT_EQ(bank->getTexture(sprite.Frames[0].textureNumber), tick);
}

}  // namespace
}  // namespace altivue
