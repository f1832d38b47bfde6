// Developer tool: draws a test page of the skin with the OpenGL driver and writes it as a PNG: every button
// style (normal, pressed, disabled), every named frame, the GUI elements the skin draws, the icons and
// textures, and a line of text in every size of every typeface.
//
//   cd build/bundle && xvfb-run -a -s "-screen 0 1280x1024x24" ../tools/skinpage page.png [SECTION_PREFIX]
//
// The page is put together from screens of 1024 x 768, the size the skin is laid out for; with a
// section prefix each screen is also written on its own (PREFIX0.png, PREFIX1.png, ...).

#include <irrlicht.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Text.h"
#include "tests/support/GlDriverSupport.h"
#include "ui/Button.h"
#include "ui/ComboBox.h"
#include "ui/FontSet.h"
#include "ui/Renderer2D.h"
#include "ui/Skin.h"

using namespace irr;
using namespace altivue;

namespace {

constexpr s32 kScreenW = 1024;
// Buttons, list rows and combo rows below are kScreenH / 16 = 48 pixels high.
constexpr s32 kScreenH = 768;
// Memory enough for every size: the page shows them all.
constexpr std::uint64_t kAllSizes = ~0ull;
const char* const kTypefaces[] = {"BPG_Arial", "BPG_ArialBold", "UbuntuMonoBold"};
// The position of a name is its link to the tint in frames(), which also hard-codes the count of
// 13; keep the three in step when adding or moving a frame.
const char* const kFrames[] = {"bNormal",  "bPressed",     "sunkenPane", "guiRectangle", "sunkenPaneFlat",
                               "windowBg", "windowShadow", "pfdRect",    "pfdLabel",     "pfdLabel2",
                               "labelBg",  "label3DBg",    "drawing"};

// Collects finished screens. A screen is drawn into one shared render target, copied out to an
// image of its own, and write() later lays the images side by side. The device and skin are
// borrowed, so a Page has to be gone before the device is dropped.
class Page {
public:
    Page(IrrlichtDevice* device_, Skin* skin_) : device(device_), driver(device_->getVideoDriver()), skin(skin_) {
        target = driver->addRenderTargetTexture(core::dimension2du(kScreenW, kScreenH), "page", video::ECF_A8R8G8B8);
    }
    // The images came from createImage with a reference that belongs to this class, so they are
    // dropped; the target belongs to the driver, which has to remove it itself.
    ~Page() {
        for (video::IImage* image : sections) image->drop();
        if (target) driver->removeTexture(target);
    }
    // The driver returns null when it cannot make a render target; section() uses the target
    // unchecked, so ask here first.
    bool ready() const { return target != nullptr; }

    // Draws one screen cleared to the background colour and keeps its pixels.
    void section(const std::function<void()>& draw) {
        driver->beginScene(true, true, video::SColor(255, 0, 0, 0));
        driver->setRenderTarget(target, true, true, skin->getNamedColor("bg"));
        driver->setViewPort(core::recti(0, 0, kScreenW, kScreenH));
        draw();
        // GUI elements that draw() added are painted here, on top of what it painted directly.
        device->getGUIEnvironment()->drawAll();
        // Drawing goes back to the window before the target's pixels are read.
        driver->setRenderTarget(nullptr, false, false);
        driver->endScene();
        video::IImage* image = driver->createImage(video::ECF_A8R8G8B8, core::dimension2du(kScreenW, kScreenH));
        // Reading whole u32 values relies on the 32-bit A8R8G8B8 format requested in the
        // constructor.
        const auto* pixels = static_cast<const u32*>(target->lock(video::ETLM_READ_ONLY));
        // The pitch is in bytes and may include padding, so rows are stepped by pitch / 4 pixels,
        // not by kScreenW.
        const u32 pitch = target->getPitch() / 4;
        // Blending can leave partial alpha in the target; forcing it to 255 keeps the PNG from
        // having see-through areas.
        for (s32 y = 0; y < kScreenH; ++y)
            for (s32 x = 0; x < kScreenW; ++x) image->setPixel(x, y, video::SColor(pixels[y * pitch + x] | 0xff000000));
        target->unlock();
        sections.push_back(image);
        // Removes this screen's elements, which would otherwise be painted again on the next one.
        device->getGUIEnvironment()->clear();
    }

    bool write(const std::string& path, const std::string& sectionPrefix) {
        const u32 columns = 2;
        // Rounds up, so that an odd last screen gets a row: 7 screens give (7 + 2 - 1) / 2 = 4
        // rows.
        const u32 rows = (static_cast<u32>(sections.size()) + columns - 1) / columns;
        video::IImage* page =
            driver->createImage(video::ECF_A8R8G8B8, core::dimension2du(columns * kScreenW, rows * kScreenH));
        // With an odd number of screens the last cell stays this black.
        page->fill(video::SColor(255, 0, 0, 0));
        for (size_t i = 0; i < sections.size(); ++i) {
            // Fills row by row: screen 3 goes to column 1, row 1, at (1024, 768).
            const s32 ox = static_cast<s32>(i % columns) * kScreenW, oy = static_cast<s32>(i / columns) * kScreenH;
            sections[i]->copyTo(page, core::position2di(ox, oy));
            if (!sectionPrefix.empty())
                driver->writeImageToFile(sections[i], (sectionPrefix + std::to_string(i) + ".png").c_str());
        }
        const bool ok = driver->writeImageToFile(page, path.c_str());
        page->drop();
        return ok;
    }

private:
    IrrlichtDevice* device;
    video::IVideoDriver* driver;
    Skin* skin;
    video::ITexture* target = nullptr;
    // In drawing order, which sets both the place on the page and the number in the file name.
    // Holds one reference per image.
    std::vector<video::IImage*> sections;
};

core::stringw wide(const std::string& text) {
    return core::stringw(toWide(text).c_str());
}

// Left-aligned, centred vertically and clipped to the rectangle. It paints at once, unlike GUI
// elements, and does nothing without a font.
void label(gui::IGUIFont* font, const std::string& text, const core::recti& rect, video::SColor color = 0xffffffff) {
    if (font) font->draw(wide(text), rect, color, false, true, &rect);
}

// Every style as a button: `state` 0 normal, 1 pressed, 2 disabled.
void styleButtons(gui::IGUIEnvironment* environment, Skin* skin, int state) {
    const s32 w = 240, h = kScreenH / 16, gap = 8;
    for (u32 i = 0; i < skin->getStyleCount(); ++i) {
        // Fills columns downwards, ten styles each: style 23 is column 2, row 3, at x = 10 + 2 *
        // 248 = 506 and y = 10 + 3 * 56 = 178. Four columns end at x = 994, so 40 styles fit on a
        // screen.
        const s32 column = static_cast<s32>(i) / 10, row = static_cast<s32>(i) % 10;
        const core::recti rect(10 + column * (w + gap), 10 + row * (h + gap), 10 + column * (w + gap) + w,
                               10 + row * (h + gap) + h);
        // The skin is asked for the index of a name, not the reverse, so the name is found by
        // trying candidates until one gives this index; the first match is kept.
        std::string name;
        for (const char* candidate :
             {"blueVis",          "blueRow",        "greenNormal",     "greenRow",       "redNormal",
              "redRow",           "yellowVis",      "yellowRow",       "magentaVis",     "magentaRow",
              "brownVis",         "brownRow",       "yellowVis",       "yellowRow",      "orangeVis",
              "orangeRow",        "cyanVis",        "cyanRow",         "greyVis",        "greyRow",
              "stdRow",           "stdNormal",      "upNormal",        "downNormal",     "roll_leftNormal",
              "roll_rightNormal", "yaw_leftNormal", "yaw_rightNormal", "pitch_upNormal", "pitch_downNormal",
              "directNormal",     "procNormal",     "direct2Normal",   "proc2Normal",    "directRow",
              "procRow",          "procStdRow",     "menuRow",         "menuStdRow"}) {
            if (name.empty() && skin->getStyleIndex(candidate) == static_cast<s32>(i)) name = candidate;
        }
        // A name leads to a single index, so a style whose index no candidate gives gets a fixed
        // caption here.
        if (name.empty()) name = i == 6 ? "first yellowVis" : "first yellowRow";
        // Styles with an icon are shown without text.
        const bool icon = skin->getStyle(static_cast<s32>(i)).icon != nullptr;
        gui::IGUIButton* button = addButton(environment, rect, nullptr, static_cast<s32>(i),
                                            icon ? nullptr : wide(std::to_string(i) + " " + name).c_str());
        // In Irrlicht the pressed state is meant for push buttons, so the button is made one
        // before it is pressed.
        if (state == 1) {
            button->setIsPushButton(true);
            button->setPressed(true);
        }
        if (state == 2) button->setEnabled(false);
    }
    const char* const titles[] = {"styles", "styles, pressed", "styles, disabled"};
    // The state also picks the title, so it must be 0, 1 or 2. The title lies below the tenth
    // button row, which ends at y = 562.
    label(environment->getSkin()->getFont(), titles[state], core::recti(10, kScreenH - 60, 500, kScreenH - 10));
}

void frames(Skin* skin, gui::IGUIFont* font) {
    // One ARGB tint per entry of kFrames, in the same order. A 0 stands for no tint: the frame is
    // then drawn with a null colour array.
    const u32 tints[] = {0xff606060, 0xff606060, 0xff40465b, 0xff48a4ff, 0xff40465b, 0xff30364e, 0,
                         0x40808080, 0xff000000, 0xff808080, 0xffe3e336, 0xff1c2a3a, 0};
    for (int i = 0; i < 13; ++i) {
        const s32 column = i % 3, row = i / 3;
        // Three frames to a row: frame 10 is column 1, row 3, at (355, 440).
        const core::recti rect(20 + column * 335, 20 + row * 140, 20 + column * 335 + 300, 20 + row * 140 + 100);
        const video::SColor colors[4] = {tints[i], tints[i], tints[i], tints[i]};
        skin->getFrame(kFrames[i])->draw(rect, nullptr, tints[i] ? colors : nullptr);
        // Frame 10 has a bright yellow tint, so its name is written in black.
        label(font, kFrames[i],
              core::recti(rect.UpperLeftCorner.X + 20, rect.UpperLeftCorner.Y, rect.LowerRightCorner.X,
                          rect.LowerRightCorner.Y),
              i == 10 ? 0xff000000 : 0xffffffff);
    }
    // Value boxes as the flight display uses them, small.
    const core::recti tape(700, 600, 820, 740);
    const video::SColor tapeColors[4] = {0x40808080, 0x40808080, 0x40808080, 0x40808080};
    // Painted back to front: the box, then the label that sticks out 10 pixels to its left, then
    // the number.
    skin->getFrame("pfdRect")->draw(tape, nullptr, tapeColors);
    const video::SColor black[4] = {0xff000000, 0xff000000, 0xff000000, 0xff000000};
    skin->getFrame("pfdLabel")->draw(core::recti(690, 650, 800, 690), nullptr, black);
    label(font, "1013", core::recti(705, 650, 800, 690));
}

// The widgets are just created here and painted after this function returns, while the images are
// painted at once. The two must therefore keep to separate areas, or the widgets cover the images.
void elements(IrrlichtDevice* device, gui::IGUIEnvironment* environment, Renderer2D& renderer) {
    video::IVideoDriver* driver = device->getVideoDriver();
    gui::IGUIWindow* window = environment->addWindow(core::recti(20, 20, 420, 300), false, L"Window with title");
    // Rectangles of child elements are relative to the parent window, not to the screen.
    addButton(environment, core::recti(20, 200, 180, 248), window, 2, L"Ok");
    addButton(environment, core::recti(220, 200, 380, 248), window, 4, L"Cancel");
    gui::IGUIWindow* plain = environment->addWindow(core::recti(460, 20, 1000, 300), false, L"");
    plain->setDrawTitlebar(false);
    plain->getCloseButton()->setVisible(false);
    environment->addStaticText(L"Window without title bar", core::recti(20, 20, 500, 60), false, false, plain);
    environment->addEditBox(L"Edit box 1013.25", core::recti(20, 80, 300, 128), true, plain);
    environment->addCheckBox(true, core::recti(20, 150, 300, 190), plain, -1, L"Check box");
    ComboBox* combo = addComboBox(environment, core::recti(320, 80, 520, 128), plain);
    for (const wchar_t* item : {L"ft|nm|knots", L"m|km|km/h", L"Third", L"Fourth"}) combo->addItem(item);
    combo->setItemHeight(kScreenH / 16);
    gui::IGUIListBox* list = environment->addListBox(core::recti(20, 330, 300, 560), nullptr, -1, true);
    list->setItemHeight(kScreenH / 16);
    for (const wchar_t* item : {L"EDDF Frankfurt", L"EDDM M\xfcnchen", L"LOWW Wien", L"LSZH Z\xfcrich", L"EGLL London"})
        list->addItem(item);
    // Counted from 0, so the second entry is shown as selected.
    list->setSelected(1);
    combo->openList();

    // Textures drawn by the helper: the icons, the logo, the spinner turned, a progress bar.
    const char* const icons[] = {"procArrowUp", "procArrowDown", "roll_left", "roll_right", "yaw_left",   "yaw_right",
                                 "pitch_up",    "pitch_down",    "direct",    "proc",       "direct2",    "proc2",
                                 "menu",        "warning",       "change",    "shift",      "arrow_left", "arrow_right",
                                 "alpha_dot",   "enter",         "backspace", "white",      "alpha_back", "waiting"};
    int i = 0;
    for (const char* icon : icons) {
        // The path is relative, so the tool has to run in the folder that contains media/.
        video::ITexture* texture = driver->getTexture((std::string("media/") + icon + ".png").c_str());
        // Eight icons to a row, 64 pixels apart: icon 17 is column 1, row 2, at (394, 468).
        renderer.drawImage(texture, core::vector2di(330 + (i % 8) * 64, 340 + (i / 8) * 64), 56, 56, {0, 0}, 0);
        ++i;
    }
    renderer.drawImage(driver->getTexture("media/loading.png"), core::vector2di(330, 560), 400, 200, {0, 0}, 0);
    renderer.setColor(0xffc4c4c4);
    // Three copies, turned by 0, -15 and -30.
    for (int k = 0; k < 3; ++k)
        renderer.drawImage(driver->getTexture("media/waiting.png"), core::vector2di(800 + k * 70, 600), 48, 48,
                           {0.5f, 0.5f}, -15.0f * k);
    renderer.setColor(0xffffffff);
    drawProgressBar(device, 0x80ffffff, core::recti(760, 660, 1000, 690), 0.6f);
    renderer.setColor(0xff00ff00);
    renderer.drawArc(driver->getTexture("media/white.png"), core::vector2di(880, 480), 6, 80, 90, 180, 5, 0.5f);
    // The colour stays set between calls, and the skin was given this same renderer, so it is put
    // back to white before the widgets are painted.
    renderer.setColor(0xffffffff);
}

// Text of every size, one line each, as many screens as needed; returns the next size to draw.
s32 fontSizes(FontSet& set, const std::string& typeface, s32 first) {
    s32 y = 10;
    s32 index = first;
    for (; index < set.getSizeCount(); ++index) {
        gui::IGUIFont* font = set.getFont(index);
        const s32 h = set.getHeight(index);
        // The test index > first lets a screen take at least one line even if the font is taller
        // than the screen; without it the caller would get the same index back and loop forever.
        if (y + h > kScreenH && index > first) break;
        const std::string size = std::to_string(index) + "/" + std::to_string(h);
        // Fonts of 40 pixels and more get a short sample, as the long one would run far past the
        // width. The literal is split after \xb0 because C is a hex digit and would be read as
        // part of the escape.
        const std::string text = h < 40 ? typeface + " " + size +
                                              " Altitude 1013 hPa 12\xb0"
                                              "C \xc4\xd6\xdc \xe4\xf6\xfc\xdf \xe9\xe8\xf1 0123456789"
                                        : size + " 12\xb0 \xc4\xd6\xdc\xdf Ag";
        label(font, text, core::recti(10, y, kScreenW - 10, y + h));
        y += h + 2;
    }
    return index;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: skinpage OUTPUT.png [SECTION_PREFIX]\n");
        return 2;
    }
    // Under the leak checker: Mesa's driver stays mapped at exit, so that its own leftovers are named and the
    // suppressions (scripts/lsan.supp) apply to them.
    test::keepGlDriverLoaded();
    SIrrlichtCreationParameters parameters;
    parameters.DriverType = video::EDT_OPENGL;
    parameters.WindowSize = core::dimension2du(kScreenW, kScreenH);
    parameters.LoggingLevel = ELL_WARNING;
    IrrlichtDevice* device = createDeviceEx(parameters);
    if (!device) {
        std::fprintf(stderr, "skinpage: no OpenGL device; run it under xvfb-run\n");
        return 1;
    }
    device->run();
    gui::IGUIEnvironment* environment = device->getGUIEnvironment();
    // Stays false when the page has no render target, so that case also ends in the error message
    // and exit code 1.
    bool ok = false;
    {
        // Declared first in this block so that it outlives the skin, which keeps its address, and
        // is gone before the device is closed.
        Renderer2D renderer(device);
        // createSkin and new each leave a reference with this function, released by the two drops
        // at the end of the block.
        gui::IGUISkin* classic = environment->createSkin(gui::EGST_WINDOWS_CLASSIC);
        Skin* skin = new Skin(classic, device, &renderer, nullptr);
        environment->setSkin(skin);
        {
            // Stays alive until the page is written, because the skin's font comes from this set.
            std::unique_ptr<FontSet> set = loadFontSet(device, "BPG_ArialBold", kAllSizes);
            set->setSkinFont(set->pickSize(8, kScreenW / 10, kScreenH / 16));
            // Fetched after setSkinFont, so that the captions use the font just chosen.
            gui::IGUIFont* font = environment->getSkin()->getFont();
            Page page(device, skin);
            if (page.ready()) {
                // Capturing by reference works because section() runs the function before it
                // returns.
                for (int state = 0; state < 3; ++state) page.section([&] { styleButtons(environment, skin, state); });
                page.section([&] { frames(skin, font); });
                page.section([&] { elements(device, environment, renderer); });
                for (const char* typeface : kTypefaces) {
                    std::unique_ptr<FontSet> sizes = loadFontSet(device, typeface, kAllSizes);
                    // Each screen moves next on to the first size not yet drawn; a set without
                    // sizes gives no screen.
                    for (s32 next = 0; next < sizes->getSizeCount();)
                        page.section([&] { next = fontSizes(*sizes, typeface, next); });
                }
                ok = page.write(argv[1], argc > 2 ? argv[2] : "");
            }
        }
        environment->clear();
        // Makes the environment let go of the tool's skin, so that the following drop can free it
        // while the renderer still exists.
        environment->setSkin(classic);
        skin->drop();
        classic->drop();
    }
    device->closeDevice();
    // Lets the device handle the close request before its last reference is dropped.
    device->run();
    device->drop();
    if (!ok) std::fprintf(stderr, "skinpage: could not write %s\n", argv[1]);
    return ok ? 0 : 1;
}
