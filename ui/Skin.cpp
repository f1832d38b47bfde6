/*
 * Draws buttons, sunken panes, rectangles and windows without a title bar from stretched images,
 * and hands the rest of the skin's work to the default skin it wraps. The constructor loads the
 * frames and registers the styles from two tables; the drawing methods rely on both. An element
 * chooses its look through its ID, which is an index into the styles, and getStyleOf turns that
 * into tint colours, icon and text colour. Colours, sizes, fonts and icons live in the wrapped
 * skin alone, so both draw with the same settings.
 */
#include "ui/Skin.h"

#include <algorithm>
#include <cmath>

#include "core/Geo.h"

using namespace irr;

namespace altivue {

namespace {

// One image frame to load. The constructor passes these values unchanged to addFrame, which
// registers the frame under its name and hands the image path and both ratios to SkinFrame.
struct FrameEntry {
    const char* name;
    const char* image;
    f32 imageRatio;
    f32 screenRatio;
};

// The constructor looks up the first seven entries by name and keeps their pointers; the others
// are reached through getFrame. A name changed here without its lookup gives a null pointer, and
// the drawing methods then skip that frame silently.
const FrameEntry kFrames[] = {
    {"bNormal", "media/button_normal.png", 0.4f, 0.06f},
    {"bPressed", "media/button_normal_pressed.png", 0.4f, 0.06f},
    {"sunkenPane", "media/sunkenPaneBg.png", 0.4f, 0.015f},
    {"guiRectangle", "media/guiRectangle.png", 0.4f, 0.015f},
    {"sunkenPaneFlat", "media/sunkenPaneFlat.png", 0.4f, 0.015f},
    {"windowBg", "media/windowBg.png", 0.4f, 0.1f},
    {"windowShadow", "media/windowShadow.png", 0.4f, 0.1f},
    {"pfdRect", "media/pfdRect.png", 0.3f, 0.05f},
    {"pfdLabel", "media/pfdLabel.png", 0.3f, 0.05f},
    {"pfdLabel2", "media/pfdLabel2.png", 0.3f, 0.05f},
    {"labelBg", "media/labelBg.png", 0.3f, 0.05f},
    {"label3DBg", "media/label3DBg.png", 0.3f, 0.05f},
    {"drawing", "media/drawing.png", 0.22f, 0.05f},
};

// One predefined style. With different colours in the upper and lower corners the tint runs down
// the element: "blueRow" goes from white at the top to 0xff6464ff at the bottom.
struct StyleEntry {
    const char* name;
    s32 look;
    u32 colors[4];  // upper-left, lower-left, lower-right, upper-right
    const char* icon;
    u32 textColor;  // 0: the style sets no text colour
};

// Short names that keep the table below readable: F styles draw a SkinFrame, T styles stretch one
// plain button texture over the whole rectangle.
constexpr s32 F = SkinStyle::Frames;
constexpr s32 T = SkinStyle::Textures;
constexpr u32 kBlack = 0xff000000;

// The order is the index that element IDs carry. Captions on the light green and red bodies are black: white
// reads at 3:1 and 4.4:1 on them, black at 6.8:1 and 4.7:1. "yellowVis" and "yellowRow" are registered twice: the
// names find the later entries, while IDs 6 and 7 still select the first ones.
const StyleEntry kStyles[] = {
    {"blueVis", F, {0xff48a4ff, 0xff48a4ff, 0xff48a4ff, 0xff48a4ff}, nullptr, kBlack},
    {"blueRow", T, {0xffffffff, 0xff6464ff, 0xff6464ff, 0xffffffff}, nullptr, kBlack},
    {"greenNormal", F, {0xff5cb700, 0xff5cb700, 0xff5cb700, 0xff5cb700}, nullptr, kBlack},
    {"greenRow", T, {0xffffffff, 0xff00ff00, 0xff00ff00, 0xffffffff}, nullptr, kBlack},
    {"redNormal", F, {0xffff2d1c, 0xffff2d1c, 0xffff2d1c, 0xffff2d1c}, nullptr, kBlack},
    {"redRow", T, {0xffffffff, 0xffff2d1c, 0xffff2d1c, 0xffffffff}, nullptr, kBlack},
    {"yellowVis", F, {0xffe3e336, 0xffe3e336, 0xffe3e336, 0xffe3e336}, nullptr, kBlack},
    {"yellowRow", T, {0xffffffff, 0xffe3e336, 0xffe3e336, 0xffffffff}, nullptr, kBlack},
    {"magentaVis", F, {0xffff00ff, 0xffff00ff, 0xffff00ff, 0xffff00ff}, nullptr, kBlack},
    {"magentaRow", T, {0xffffffff, 0xffff00ff, 0xffff00ff, 0xffffffff}, nullptr, kBlack},
    {"brownVis", F, {0xffaf9240, 0xffaf9240, 0xffaf9240, 0xffaf9240}, nullptr, kBlack},
    {"brownRow", T, {0xffffffff, 0xffaf9240, 0xffaf9240, 0xffffffff}, nullptr, kBlack},
    {"yellowVis", F, {0xffffff00, 0xffffff00, 0xffffff00, 0xffffff00}, nullptr, kBlack},
    {"yellowRow", T, {0xffffffff, 0xffffff00, 0xffffff00, 0xffffffff}, nullptr, kBlack},
    {"orangeVis", F, {0xffff8000, 0xffff8000, 0xffff8000, 0xffff8000}, nullptr, kBlack},
    {"orangeRow", T, {0xffffffff, 0xffff8000, 0xffff8000, 0xffffffff}, nullptr, kBlack},
    {"cyanVis", F, {0xff00ffff, 0xff00ffff, 0xff00ffff, 0xff00ffff}, nullptr, kBlack},
    {"cyanRow", T, {0xff00ffff, 0xff00ffff, 0xff00ffff, 0xff00ffff}, nullptr, kBlack},
    {"greyVis", F, {0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff}, nullptr, kBlack},
    {"greyRow", T, {0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff}, nullptr, kBlack},
    {"stdRow", T, {0xff40465b, 0xff40465b, 0xff40465b, 0xff40465b}, nullptr, 0xffffffff},
    {"stdNormal", F, {0xff606060, 0xff606060, 0xff606060, 0xff606060}, nullptr, 0},
    {"upNormal", F, {0xff606060, 0xff606060, 0xff606060, 0xff606060}, "media/procArrowUp.png", 0},
    {"downNormal", F, {0xff606060, 0xff606060, 0xff606060, 0xff606060}, "media/procArrowDown.png", 0},
    {"roll_leftNormal", F, {0xff606060, 0xff606060, 0xff606060, 0xff606060}, "media/roll_left.png", 0},
    {"roll_rightNormal", F, {0xff606060, 0xff606060, 0xff606060, 0xff606060}, "media/roll_right.png", 0},
    {"yaw_leftNormal", F, {0xff606060, 0xff606060, 0xff606060, 0xff606060}, "media/yaw_left.png", 0},
    {"yaw_rightNormal", F, {0xff606060, 0xff606060, 0xff606060, 0xff606060}, "media/yaw_right.png", 0},
    {"pitch_upNormal", F, {0xff606060, 0xff606060, 0xff606060, 0xff606060}, "media/pitch_up.png", 0},
    {"pitch_downNormal", F, {0xff606060, 0xff606060, 0xff606060, 0xff606060}, "media/pitch_down.png", 0},
    {"directNormal", F, {0xffff00ff, 0xffff00ff, 0xffff00ff, 0xffff00ff}, "media/direct.png", 0},
    {"procNormal", F, {0xffff00ff, 0xffff00ff, 0xffff00ff, 0xffff00ff}, "media/proc.png", 0},
    {"direct2Normal", F, {0xffff00ff, 0xffff00ff, 0xffff00ff, 0xffff00ff}, "media/direct2.png", 0},
    {"proc2Normal", F, {0xffff00ff, 0xffff00ff, 0xffff00ff, 0xffff00ff}, "media/proc2.png", 0},
    {"directRow", T, {0xffffffff, 0xffff00ff, 0xffff00ff, 0xffffffff}, "media/direct.png", 0},
    {"procRow", T, {0xffffffff, 0xffff00ff, 0xffff00ff, 0xffffffff}, "media/proc.png", 0},
    {"procStdRow", T, {0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff}, "media/proc.png", 0},
    {"menuRow", T, {0xffffffff, 0xffaf9240, 0xffaf9240, 0xffffffff}, "media/menu.png", 0},
    {"menuStdRow", T, {0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff}, "media/menu.png", 0},
};

// The tint of windows without a title bar. The next constant serves edit fields, the 3D highlight
// and the named colour "bg", and equals the body colour of "stdRow".
constexpr u32 kWindowColor = 0xff30364e;
constexpr u32 kBackgroundColor = 0xff40465b;
const char* const kTickTextureName = "TickTex1234";

// Rounds to nearest, halves away from zero, where a plain cast would cut: 47.6 becomes 48, not 47.
s32 roundToInt(f64 value) {
    return static_cast<s32>(std::lround(value));
}

// The whole image as a source rectangle. It uses the original size, because the driver may hold
// the texture at another size while draw2DImage takes source coordinates in the original one. A
// texture that failed to load gives an empty rectangle.
core::recti fullSource(video::ITexture* texture) {
    if (!texture) return core::recti();
    const core::dimension2du size = texture->getOriginalSize();
    return core::recti(0, 0, static_cast<s32>(size.Width), static_cast<s32>(size.Height));
}

// The tint of a disabled button: half of each colour component with alpha unchanged, so it darkens
// without turning transparent. 0xff606060 becomes 0xff303030.
video::SColor halved(video::SColor c) {
    return video::SColor(c.getAlpha(), c.getRed() / 2, c.getGreen() / 2, c.getBlue() / 2);
}

}  // namespace

Skin::Skin(gui::IGUISkin* defaultSkin_, IrrlichtDevice* device_, Renderer2D* renderer_, DataLocation* dataLocation_)
    : device(device_),
      dataLocation(dataLocation_),
      renderer(renderer_),
      defaultSkin(defaultSkin_),
      driver(device_->getVideoDriver()) {
    // Keeps the wrapped skin alive for as long as this one forwards to it; the destructor gives
    // the reference back.
    defaultSkin->grab();
    const core::dimension2du screen = driver->getScreenSize();
    const s32 W = static_cast<s32>(screen.Width);
    const s32 H = static_cast<s32>(screen.Height);

    // Works on the sprite bank of the wrapped skin, so driver and defaultSkin must be set by now.
    makeCheckMarkDisc();

    buttonTexture = driver->getTexture("media/button.png");
    buttonPressedTexture = driver->getTexture("media/button_pressed.png");
    buttonSource = fullSource(buttonTexture);
    buttonPressedSource = fullSource(buttonPressedTexture);

    for (const FrameEntry& entry : kFrames) addFrame(entry.name, entry.image, entry.imageRatio, entry.screenRatio);
    // These pointers belong to framesByName and save a name lookup on each draw. They hold only
    // while their entries stay in place, so none of these names may be registered again later.
    buttonNormalFrame = getFrame("bNormal");
    buttonPressedFrame = getFrame("bPressed");
    sunkenPaneFrame = getFrame("sunkenPane");
    rectangleFrame = getFrame("guiRectangle");
    sunkenPaneFlatFrame = getFrame("sunkenPaneFlat");
    windowBackgroundFrame = getFrame("windowBg");
    windowShadowFrame = getFrame("windowShadow");

    for (const StyleEntry& entry : kStyles) {
        SkinStyle style;
        style.look = entry.look;
        for (int i = 0; i < 4; ++i) style.colors[i] = video::SColor(entry.colors[i]);
        style.useColors = true;
        style.icon = entry.icon ? driver->getTexture(entry.icon) : nullptr;
        // Zero marks a style without its own text colour, so fully transparent black cannot be
        // chosen as one.
        style.useTextColor = entry.textColor != 0;
        style.textColor = video::SColor(entry.textColor);
        const s32 index = addStyle(entry.name, style);
        // Elements whose ID selects no style fall back to this one. In the table it has index 21.
        if (std::string(entry.name) == "stdNormal") defaultStyle = index;
    }

    for (auto& color : windowColors) color = video::SColor(kWindowColor);

    // Set on the wrapped skin because getColor reads from there, and because the parts it draws
    // itself should match.
    defaultSkin->setColor(gui::EGDC_BUTTON_TEXT, video::SColor(0xffffffff));
    defaultSkin->setColor(gui::EGDC_GRAY_TEXT, video::SColor(0xff808080));
    defaultSkin->setColor(gui::EGDC_3D_HIGH_LIGHT, video::SColor(kBackgroundColor));
    defaultSkin->setColor(gui::EGDC_EDITABLE, video::SColor(kBackgroundColor));
    defaultSkin->setColor(gui::EGDC_FOCUSED_EDITABLE, video::SColor(0xff575d79));
    namedColors["bg"] = video::SColor(kBackgroundColor);

    // The same share of the screen height from which makeCheckMarkDisc derives its disc. At a
    // height of 480 the box is 18 pixels wide and the disc texture 16.
    defaultSkin->setSize(gui::EGDS_CHECK_BOX_WIDTH, roundToInt(0.0375 * H));
    // Sizes follow the screen so that controls keep their proportions on any display. On 800 by
    // 480 a button is 80 by 30 pixels, and message box text gets 100 to 400 pixels of width and 60
    // to 240 of height.
    defaultSkin->setSize(gui::EGDS_BUTTON_WIDTH, static_cast<s32>(0.1 * W));
    defaultSkin->setSize(gui::EGDS_BUTTON_HEIGHT, static_cast<s32>(0.0625 * H));
    defaultSkin->setSize(gui::EGDS_MESSAGE_BOX_GAP_SPACE, 10);
    defaultSkin->setSize(gui::EGDS_MESSAGE_BOX_MIN_TEXT_WIDTH, W / 8);
    defaultSkin->setSize(gui::EGDS_MESSAGE_BOX_MAX_TEXT_WIDTH, W / 2);
    defaultSkin->setSize(gui::EGDS_MESSAGE_BOX_MIN_TEXT_HEIGHT, H / 8);
    defaultSkin->setSize(gui::EGDS_MESSAGE_BOX_MAX_TEXT_HEIGHT, H / 2);
}

// The frames go first, then the reference taken in the constructor is released. After the drop the
// wrapped skin may be gone, so nothing may use it any more.
Skin::~Skin() {
    framesByName.clear();
    defaultSkin->drop();
}

// The map owns the frame and the caller gets a plain pointer to it. Registering a name again
// destroys the former frame, and with it the validity of pointers handed out before.
SkinFrame* Skin::addFrame(const std::string& name, const std::string& imagePath, f32 imageRatio, f32 screenRatio) {
    auto frame = std::make_unique<SkinFrame>(driver, renderer, imagePath, imageRatio, screenRatio);
    SkinFrame* result = frame.get();
    framesByName[name] = std::move(frame);
    return result;
}

// Checked check boxes show a white disc instead of the classic tick: over half the box wide, so that it reads.
void Skin::makeCheckMarkDisc() {
    // The texture name doubles as a marker: once the driver knows it, the disc is not built or
    // added to the bank a second time.
    if (driver->findTexture(kTickTextureName)) return;
    const f64 k = std::round(0.0375 * driver->getScreenSize().Height);
    // 2^floor(log2 k), at least one pixel on tiny screens.
    u32 n = 1;
    // Example: a screen height of 720 gives k = 27, whose log2 is about 4.75, so n becomes 2^4 =
    // 16. The result is always more than half of k.
    if (k >= 2) n = 1u << static_cast<u32>(std::floor(std::log2(k)));
    video::IImage* image = driver->createImage(video::ECF_A8R8G8B8, core::dimension2du(n, n));
    if (!image) return;
    for (u32 j = 0; j < n; ++j) {
        for (u32 i = 0; i < n; ++i) {
            // Distances are fractions of the side, measured from pixel n/2. With n = 16 pixel (8,
            // 8) is the centre, while row 0 and column 0 lie at 0.5 or more and stay transparent.
            const f64 dx = static_cast<f64>(i) / n - 0.5;
            const f64 dy = static_cast<f64>(j) / n - 0.5;
            image->setPixel(i, j, std::sqrt(dx * dx + dy * dy) < 0.5 ? video::SColor(0xffffffff) : video::SColor(0));
        }
    }
    video::ITexture* texture = driver->addTexture(kTickTextureName, image);
    // The image came from createImage with a reference of its own, which has to be dropped whether
    // or not the texture was made.
    image->drop();
    gui::IGUISpriteBank* bank = getSpriteBank();
    if (!texture || !bank) return;
    const s32 sprite = bank->addTextureAsSprite(texture);
    // The icon keeps its index; only the sprite behind it is pointed at the frames of the new one.
    // Code that draws the checked icon by its index therefore shows the disc without further
    // change.
    const u32 checked = getIcon(gui::EGDI_CHECK_BOX_CHECKED);
    core::array<gui::SGUISprite>& sprites = bank->getSprites();
    if (sprite >= 0 && checked < sprites.size()) {
        sprites[checked].Frames = sprites[sprite].Frames;
        sprites[checked].frameTime = sprites[sprite].frameTime;
    }
}

// Returns -1 for an unknown name. Used as an element ID, that value selects the default style in
// getStyleOf.
s32 Skin::getStyleIndex(const std::string& name) const {
    const auto found = styleIndexByName.find(name);
    return found == styleIndexByName.end() ? -1 : found->second;
}

// Returns null for an unknown name. The map keeps ownership, so the caller must not delete the
// frame.
SkinFrame* Skin::getFrame(const std::string& name) const {
    const auto found = framesByName.find(name);
    return found == framesByName.end() ? nullptr : found->second.get();
}

// An unknown name gives the 3D highlight colour, which the constructor sets to the same value as
// "bg".
video::SColor Skin::getNamedColor(const std::string& name) const {
    const auto found = namedColors.find(name);
    return found == namedColors.end() ? getColor(gui::EGDC_3D_HIGH_LIGHT) : found->second;
}

// Appends even when the name exists: the name then points to the new entry, while the older one
// stays reachable by its index. Since nothing is inserted or removed here, indexes already used as
// element IDs keep their meaning.
s32 Skin::addStyle(const std::string& name, const SkinStyle& style) {
    styles.push_back(style);
    const s32 index = static_cast<s32>(styles.size()) - 1;
    styleIndexByName[name] = index;
    return index;
}

const SkinStyle& Skin::getStyleOf(const gui::IGUIElement* element) const {
    if (element) {
        // The cast makes negative IDs huge, so one comparison covers both ends: -1, the ID an
        // element has when none is given, becomes 4294967295 and falls through to the default
        // style. An ID meant for something else but within the table's range does select a style.
        const u32 id = static_cast<u32>(element->getID());
        if (id < styles.size()) return styles[id];
    }
    return styles[defaultStyle];
}

video::SColor Skin::getTextColor(gui::IGUIElement* element) const {
    const SkinStyle& style = getStyleOf(element);
    // A style's own text colour also holds while the element is disabled. Only styles without one,
    // such as "stdNormal", switch to grey text.
    if (style.useTextColor) return style.textColor;
    const bool enabled = !element || element->isEnabled();
    return getColor(enabled ? gui::EGDC_BUTTON_TEXT : gui::EGDC_GRAY_TEXT);
}

// For code that knows only the engine's skin interface. With a skin of another class it applies
// the same enabled or grey rule without styles. The skin must not be null; the element may be.
video::SColor getTextColor(gui::IGUISkin* skin, gui::IGUIElement* element) {
    if (const Skin* ours = dynamic_cast<const Skin*>(skin)) return ours->getTextColor(element);
    const bool enabled = !element || element->isEnabled();
    return skin->getColor(enabled ? gui::EGDC_BUTTON_TEXT : gui::EGDC_GRAY_TEXT);
}

// This and the following accessors keep nothing themselves. Everything is read from and written to
// the wrapped skin, so a colour or font set here also reaches the title bars, menus and tabs that
// it draws.
video::SColor Skin::getColor(gui::EGUI_DEFAULT_COLOR color) const {
    return defaultSkin->getColor(color);
}
void Skin::setColor(gui::EGUI_DEFAULT_COLOR which, video::SColor newColor) {
    defaultSkin->setColor(which, newColor);
}
s32 Skin::getSize(gui::EGUI_DEFAULT_SIZE size) const {
    return defaultSkin->getSize(size);
}
const wchar_t* Skin::getDefaultText(gui::EGUI_DEFAULT_TEXT text) const {
    return defaultSkin->getDefaultText(text);
}
void Skin::setDefaultText(gui::EGUI_DEFAULT_TEXT which, const wchar_t* newText) {
    defaultSkin->setDefaultText(which, newText);
}
void Skin::setSize(gui::EGUI_DEFAULT_SIZE which, s32 size) {
    defaultSkin->setSize(which, size);
}
gui::IGUIFont* Skin::getFont(gui::EGUI_DEFAULT_FONT which) const {
    return defaultSkin->getFont(which);
}
void Skin::setFont(gui::IGUIFont* font, gui::EGUI_DEFAULT_FONT which) {
    defaultSkin->setFont(font, which);
}
gui::IGUISpriteBank* Skin::getSpriteBank() const {
    return defaultSkin->getSpriteBank();
}
// The disc was put into the bank in use at construction; another bank brings its own check mark.
void Skin::setSpriteBank(gui::IGUISpriteBank* bank) {
    defaultSkin->setSpriteBank(bank);
}
u32 Skin::getIcon(gui::EGUI_DEFAULT_ICON icon) const {
    return defaultSkin->getIcon(icon);
}
void Skin::setIcon(gui::EGUI_DEFAULT_ICON icon, u32 index) {
    defaultSkin->setIcon(icon, index);
}

void Skin::drawIconOf(const SkinStyle& style, const core::recti& area, const core::recti* clip) {
    if (!style.icon) return;
    const core::dimension2du size = style.icon->getOriginalSize();
    // Guards the division that computes the aspect ratio below.
    if (size.Height == 0) return;
    const core::recti target = fitToAspectRatio(area, static_cast<f32>(size.Width) / static_cast<f32>(size.Height));
    // Icons are scaled to the button, so filtering is switched on through the driver's 2D
    // material. That material takes effect only while enabled, and it is switched off again after
    // the draw so that other 2D drawing keeps its usual settings.
    video::SMaterial& material2D = driver->getMaterial2D();
    material2D.TextureLayer[0].BilinearFilter = true;
    material2D.TextureLayer[0].TrilinearFilter = true;
    material2D.TextureLayer[0].AnisotropicFilter = 0;
    driver->enableMaterial2D(true);
    driver->draw2DImage(style.icon, target, fullSource(style.icon), clip, nullptr, true);
    driver->enableMaterial2D(false);
}

void Skin::drawPlainPane(const SkinStyle& style, video::ITexture* texture, const core::recti& source,
                         const core::recti& rect, const core::recti* clip) {
    if (!texture) return;
    // The four colours tint the corners in the order upper left, lower left, lower right, upper
    // right. A null pointer draws the texture untinted.
    driver->draw2DImage(texture, rect, source, clip, style.useColors ? style.colors : nullptr, true);
}

// The raised state of a button. Only the frame look shows that an element is disabled, by halved
// colours; the texture look and the icon are drawn the same either way. A style with neither look
// draws just its icon.
void Skin::draw3DButtonPaneStandard(gui::IGUIElement* element, const core::recti& rect, const core::recti* clip) {
    const SkinStyle& style = getStyleOf(element);
    const bool enabled = !element || element->isEnabled();
    if (style.look == SkinStyle::Frames) {
        video::SColor colors[4];
        for (int i = 0; i < 4; ++i) {
            // Styles from the table always carry colours; this branch serves styles registered
            // through addStyle without them and gives white, or mid grey when disabled.
            if (!style.useColors)
                colors[i] = video::SColor(enabled ? 0xffffffff : 0xff808080);
            else
                colors[i] = enabled ? style.colors[i] : halved(style.colors[i]);
        }
        if (buttonNormalFrame) buttonNormalFrame->draw(rect, clip, colors);
    } else if (style.look == SkinStyle::Textures) {
        drawPlainPane(style, buttonTexture, buttonSource, rect, clip);
    }
    drawIconOf(style,
               core::recti(rect.UpperLeftCorner.X + 4, rect.UpperLeftCorner.Y + 4, rect.LowerRightCorner.X - 4,
                           rect.LowerRightCorner.Y - 4),
               clip);
}

// Works like the raised state with the pressed images, but without dimming disabled elements.
void Skin::draw3DButtonPanePressed(gui::IGUIElement* element, const core::recti& rect, const core::recti* clip) {
    const SkinStyle& style = getStyleOf(element);
    if (style.look == SkinStyle::Frames) {
        if (buttonPressedFrame) buttonPressedFrame->draw(rect, clip, style.useColors ? style.colors : nullptr);
    } else if (style.look == SkinStyle::Textures) {
        drawPlainPane(style, buttonPressedTexture, buttonPressedSource, rect, clip);
    }
    // Insets of 5 at the upper left and 3 at the lower right, against 4 all round when raised: the
    // icon keeps its size and moves one pixel right and down, which makes the press visible.
    drawIconOf(style,
               core::recti(rect.UpperLeftCorner.X + 5, rect.UpperLeftCorner.Y + 5, rect.LowerRightCorner.X - 3,
                           rect.LowerRightCorner.Y - 3),
               clip);
}

void Skin::draw3DSunkenPane(gui::IGUIElement* element, video::SColor bgcolor, bool flat, bool /*fillBackGround*/,
                            const core::recti& rect, const core::recti* clip) {
    const bool listBox = element && element->getType() == gui::EGUIET_LIST_BOX;
    // List boxes get the normal sunken frame even when the caller asks for a flat one.
    SkinFrame* frame = flat && !listBox ? sunkenPaneFlatFrame : sunkenPaneFrame;
    // The same colour in all four corners gives an even tint.
    const video::SColor colors[4] = {bgcolor, bgcolor, bgcolor, bgcolor};
    if (frame) frame->draw(rect, clip, colors);
}

core::recti Skin::draw3DWindowBackground(gui::IGUIElement* element, bool drawTitleBar, video::SColor titleBarColor,
                                         const core::recti& rect, const core::recti* clip,
                                         core::recti* checkClientArea) {
    const core::dimension2du screen = driver->getScreenSize();
    // Uses the ratios 0.4 and 0.1 that the window frames have in kFrames; a change there belongs
    // here too. A 400 by 300 window on an 800 by 480 screen gives min(120, 48) = 48, and the
    // offset d is floor(48 / 0.4 * 0.063477) = 7 pixels.
    const s32 k = std::min(roundToInt(0.4 * std::min(rect.getWidth(), rect.getHeight())),
                           roundToInt(0.1 * std::min(screen.Width, screen.Height)));
    const s32 d = static_cast<s32>(std::floor(k / 0.4 * 0.063477));
    // Only the lower right corner moves out, so the shadow shows along the right and bottom edges.
    // It must be drawn before the window, which covers the rest of it.
    const core::recti shadow(rect.UpperLeftCorner, rect.LowerRightCorner + core::vector2di(d, d));
    if (drawTitleBar) {
        if (windowShadowFrame) windowShadowFrame->draw(shadow);
        return defaultSkin->draw3DWindowBackground(element, drawTitleBar, titleBarColor, rect, clip, checkClientArea);
    }
    if (checkClientArea) *checkClientArea = rect;
    if (windowShadowFrame) windowShadowFrame->draw(shadow);
    if (windowBackgroundFrame) windowBackgroundFrame->draw(rect, clip, windowColors);
    // The result is the area for the caption; without a title bar it is empty.
    return core::recti(0, 0, 0, 0);
}

// Menus, tool bars and tabs keep the look of the wrapped skin, which still uses the colours set in
// the constructor.
void Skin::draw3DMenuPane(gui::IGUIElement* element, const core::recti& rect, const core::recti* clip) {
    defaultSkin->draw3DMenuPane(element, rect, clip);
}

void Skin::draw3DToolBar(gui::IGUIElement* element, const core::recti& rect, const core::recti* clip) {
    defaultSkin->draw3DToolBar(element, rect, clip);
}

void Skin::draw3DTabButton(gui::IGUIElement* element, bool active, const core::recti& rect, const core::recti* clip,
                           gui::EGUI_ALIGNMENT alignment) {
    defaultSkin->draw3DTabButton(element, active, rect, clip, alignment);
}

void Skin::draw3DTabBody(gui::IGUIElement* element, bool border, bool background, const core::recti& rect,
                         const core::recti* clip, s32 tabHeight, gui::EGUI_ALIGNMENT alignment) {
    defaultSkin->draw3DTabBody(element, border, background, rect, clip, tabHeight, alignment);
}

void Skin::drawIcon(gui::IGUIElement* element, gui::EGUI_DEFAULT_ICON icon, const core::position2di position,
                    u32 starttime, u32 currenttime, bool loop, const core::recti* clip) {
    // The check mark in the text's colour: the engine's symbol colour is black, a dark dot on the dark box.
    gui::IGUISpriteBank* bank = getSpriteBank();
    if (icon == gui::EGDI_CHECK_BOX_CHECKED && bank) {
        const bool enabled = !element || element->isEnabled();
        // The final argument centres the sprite on the position, as the engine does for its icons.
        // The colour tints the white disc, so it turns grey together with the label of a disabled
        // box.
        bank->draw2DSprite(getIcon(icon), position, clip,
                           getColor(enabled ? gui::EGDC_BUTTON_TEXT : gui::EGDC_GRAY_TEXT), starttime, currenttime,
                           loop, true);
        return;
    }
    defaultSkin->drawIcon(element, icon, position, starttime, currenttime, loop, clip);
}

void Skin::draw2DRectangle(gui::IGUIElement* /*element*/, const video::SColor& color, const core::recti& pos,
                           const core::recti* clip) {
    // Rectangles are drawn as a tinted frame image rather than a plain fill, so their edges come
    // from that image. Without the frame nothing is drawn.
    const video::SColor colors[4] = {color, color, color, color};
    if (rectangleFrame) rectangleFrame->draw(pos, clip, colors);
}

}  // namespace altivue
