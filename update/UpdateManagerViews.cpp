// The update screen's windows: their layout texts, the views built from them and the icons.

#include "update/UpdateManager.h"

#include "core/IniFile.h"
#include "ui/DialogLayout.h"
#include "ui/Skin.h"
#include "update/UpdateContext.h"

namespace altivue {

namespace {

using irr::core::recti;
using irr::gui::IGUIElement;

// One row of a dialog table. The strings go unescaped into ini text, so a line break inside id,
// type, text or rect would begin a new line there.
struct LayoutElement {
    const char* id;
    const char* type;
    const char* text;
    // Left, top, right and bottom as fractions: in the main view the account line ends at 0.625,
    // where the Change button begins.
    const char* rect;
    const char* extra;  // further "Key = value" lines
};

// The layout text of a dialog: EleCount, Ratio and one section per element.
std::string layoutText(const char* ratio, const std::vector<LayoutElement>& elements) {
    std::string text = "EleCount = " + std::to_string(elements.size()) + "\nRatio = " + ratio + "\n";
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const LayoutElement& e = elements[i];
        // Sections are numbered from 0 in table order. The extra lines come last and must end with
        // a line break unless empty, because the next section header is appended directly behind
        // them.
        text += "[E" + std::to_string(i) + "]\nId = " + e.id + "\nType = " + e.type + "\nText = " + e.text +
                "\nRect = " + e.rect + "\nVisibilityDomain = 0\n" + e.extra;
    }
    return text;
}

const char* const kCentred = "HAlign = Center\nVAlign = Center\n";

// buildViews finds the elements by these ids, so a renamed id has to be changed there too.
std::string mainLayoutText() {
    return layoutText(
        "1.77778", {
                       {"subId", "Text", "Device Account:", "0.1875,0,0.625,0.0625", kCentred},
                       {"Change", "Button", "Change", "0.625,0,0.8125,0.0625", ""},
                       {"AvailUpdatesText", "Text", "Available Downloads:", "0.0625,0.09375,0.40625,0.15625", kCentred},
                       {"InstalledText", "Text", "Already installed data:", "0.59375,0.09375,0.9375,0.15625", kCentred},
                       {"Close", "Button", "Close", "0.0625,0.9375,0.28125,1", ""},
                       {"Check", "Button", "Check for available Downloads", "0,0.84375,0.3125,0.90625", ""},
                       {"Help", "Button", "Help", "0.71875,0.9375,0.9375,1", ""},
                       {"UpAvailList", "ListBox", "", "0,0.15625,0.46875,0.8125", ""},
                       {"Download", "Button", "Download+Install", "0.359375,0.84375,0.65625,0.90625", ""},
                       {"InstalledList", "ListBox", "", "0.53125,0.15625,1,0.8125", ""},
                       {"Remove", "Button", "Remove", "0.703125,0.84375,1,0.90625", ""},
                       {"moveData", "Button", "Move Data", "0.375,0.9375,0.625,1", ""},
                   });
}

// The three check boxes are set up as one choice: each names the other two as its exclusive
// counterparts, and chart data is the default. A fourth box would have to join the lists of the
// other three.
std::string moveLayoutText() {
    return layoutText("1.777",
                      {
                          {"TerrainC", "CheckBox", "Terrain", "0.71875,0.09375,0.96875,0.15625",
                           "Default = 0\nHides = -1\nSwitches = -1\nExclusiveCounterParts = ImageC,ChartC\n"},
                          {"ImageC", "CheckBox", "Image Charts", "0.375,0.09375,0.71875,0.15625",
                           "Default = 0\nHides = -1\nSwitches = -1\nExclusiveCounterParts = TerrainC,ChartC\n"},
                          {"ChartC", "CheckBox", "Chart Data", "0.0625,0.09375,0.375,0.15625",
                           "Default = 1\nHides = -1\nSwitches = -1\nExclusiveCounterParts = TerrainC,ImageC\n"},
                          {"Close", "Button", "Close", "0.21875,0.875,0.78125,0.9375", ""},
                          {"LocationText", "Text", "Location: /sdcard/", "0.0625,0.28125,0.9375,0.34375", kCentred},
                          {"FreeText", "Text", "XY MB of UV MB free", "0.0625,0.34375,0.9375,0.40625", kCentred},
                          {"Move", "Button", "Move", "0.21875,0.75,0.78125,0.8125", ""},
                          {"elocation", "Text", "Current data location:", "0.0625,0.21875,0.9375,0.28125", kCentred},
                          {"cLocList", "ComboBox", "", "0.0625,0.5625,0.9375,0.625", ""},
                          {"newFreeText", "Text", "XY free of UV", "0.0625,0.625,0.9375,0.6875", kCentred},
                          {"moveToText", "Text", "Move to:", "0.0625,0.5,0.9375,0.5625", kCentred},
                      });
}

std::string accountLayoutText() {
    return layoutText("1", {
                               {"ele4", "Text", "Account Id/Name:", "0.03125,0.09375,0.46875,0.15625", kCentred},
                               {"accountEdit", "EditBox", "", "0.53125,0.09375,0.96875,0.15625",
                                "Default = \nEditType = STRING_EDIT\nHAlign = Center\nVAlign = Center\n"},
                               {"cancel", "Button", "Cancel", "0.0625,0.9375,0.4375,1", ""},
                               {"continue", "Button", "Continue", "0.5625,0.9375,0.9375,1", ""},
                           });
}

// A full-screen window without title bar or close button.
irr::gui::IGUIWindow* addPlainWindow(irr::gui::IGUIEnvironment* gui, const recti& rect) {
    irr::gui::IGUIWindow* window = gui->addWindow(rect, false, L"", nullptr, -1);
    // The window creates this button itself, so it is hidden here instead of being left out.
    window->getCloseButton()->setVisible(false);
    window->setDrawTitlebar(false);
    return window;
}

// The parsed ini object lives only until the return; the caller owns the layout.
std::unique_ptr<DialogLayout> buildLayout(irr::gui::IGUIEnvironment* gui, const std::string& text, const recti& area,
                                          IGUIElement* parent) {
    IniFile layout;
    layout.parseText(text.c_str());
    return std::make_unique<DialogLayout>(gui, layout, area, parent, 1);
}

}  // namespace

// Inverse distance weighting without a division per pixel: 1/d of each neighbour, scaled by the
// product of all four distances, leaves the product of the other three. An exact hit needs no
// special case: its distance of 0 makes the other three weights 0, so only that pixel counts.
irr::video::SColor sampleImage(irr::video::IImage* image, double x, double y) {
    const irr::s32 width = static_cast<irr::s32>(image->getDimension().Width);
    const irr::s32 height = static_cast<irr::s32>(image->getDimension().Height);
    const irr::s32 x0 = static_cast<irr::s32>(std::trunc(x));
    const irr::s32 y0 = static_cast<irr::s32>(std::trunc(y));
    const irr::s32 nx[4] = {x0, x0 + 1, x0 + 1, x0};
    const irr::s32 ny[4] = {y0, y0, y0 + 1, y0 + 1};
    double d[4];
    // For x = 1.25 and y = 0 the distances are 0.25, 0.75, 1.25 and about 1.03, the weights about
    // 0.97, 0.32, 0.19 and 0.23. The nearest pixel supplies about 56 percent, and the lower row
    // still counts although y is whole.
    for (int k = 0; k < 4; ++k) d[k] = std::hypot(x - nx[k], y - ny[k]);
    double sums[4] = {0, 0, 0, 0};
    double weightSum = 0;
    for (int k = 0; k < 4; ++k) {
        // At the right and bottom edge x0 + 1 or y0 + 1 is outside the image. Such a neighbour is
        // left out of the weight sum too, so the edge does not darken.
        if (nx[k] < 0 || nx[k] >= width || ny[k] < 0 || ny[k] >= height) continue;
        double weight = 1;
        for (int j = 0; j < 4; ++j)
            if (j != k) weight *= d[j];
        const irr::video::SColor c = image->getPixel(static_cast<irr::u32>(nx[k]), static_cast<irr::u32>(ny[k]));
        sums[0] += weight * c.getAlpha();
        sums[1] += weight * c.getRed();
        sums[2] += weight * c.getGreen();
        sums[3] += weight * c.getBlue();
        weightSum += weight;
    }
    // No weight is left when the four neighbours are all outside, or when the position falls
    // exactly on one that is. The top left pixel is used then, which avoids a division by zero.
    if (weightSum <= 0) return image->getPixel(0, 0);
    const auto channel = [&](int i) { return static_cast<irr::u32>(sums[i] / weightSum); };
    return irr::video::SColor(channel(0), channel(1), channel(2), channel(3));
}

irr::video::ITexture* loadIconTexture(irr::video::IVideoDriver* driver, const std::string& path, irr::s32 width,
                                      irr::s32 height) {
    // Zero and negative sizes must not reach the logarithm below, whose result becomes a shift
    // count.
    if (width < 1 || height < 1) return nullptr;
    irr::video::IImage* source = driver->createImageFromFile(path.c_str());
    if (!source) return nullptr;
    const double srcW = source->getDimension().Width;
    const double srcH = source->getDimension().Height;
    // The divisor is the natural logarithm of 2, so the whole part of the quotient is the
    // exponent: 45 gives 5.49, and 1 << 5 is 32.
    const auto powerOfTwo = [](irr::s32 size) {
        return 1u << static_cast<unsigned>(std::trunc(std::log(static_cast<double>(size)) / 0.6931471805599453));
    };
    const irr::u32 tw = powerOfTwo(width);
    const irr::u32 th = powerOfTwo(height);
    irr::video::IImage* target = driver->createImage(irr::video::ECF_A8R8G8B8, irr::core::dimension2du(tw, th));
    // i / tw stays below 1, so the top left neighbour is inside the source. srcW is a double and
    // fractions survive: with a source 48 wide and a target of 32, column 3 reads position 4.5.
    for (irr::u32 i = 0; i < tw; ++i)
        for (irr::u32 j = 0; j < th; ++j)
            target->setPixel(i, j, sampleImage(source, srcW * i / tw, srcH * j / th), false);
    // The texture belongs to the driver, so callers must not drop it. The two images were created
    // here and are released once the texture is made.
    irr::video::ITexture* texture = driver->addTexture(path.c_str(), target);
    target->drop();
    source->drop();
    return texture;
}

// Each window comes first, then the layout that fills it, then the lookups by id. Most results are
// used below without a null check, so the ids must match the layout texts. loadIcons uses the
// available list and has to run after this method.
void UpdateManager::buildViews() {
    const recti screen(0, 0, screenWidth_, screenHeight_);
    const recti layoutArea(10, 10, screenWidth_ - 20, screenHeight_ - 20);
    mainWindow_ = addPlainWindow(gui_, screen);
    mainLayout_ = buildLayout(gui_, mainLayoutText(), layoutArea, mainWindow_);
    accountLine_ = mainLayout_->getElement("subId");
    changeButton_ = mainLayout_->getElement("Change");
    closeButton_ = mainLayout_->getElement("Close");
    checkButton_ = mainLayout_->getElement("Check");
    helpButton_ = mainLayout_->getElement("Help");
    moveDataButton_ = mainLayout_->getElement("moveData");
    // The cast is unchecked and relies on the row with this id having the type ListBox. The check
    // boxes and the combo box of the move view depend on their rows in the same way.
    availableList_ = static_cast<irr::gui::IGUIListBox*>(mainLayout_->getElement("UpAvailList"));
    downloadButton_ = mainLayout_->getElement("Download");
    installedList_ = static_cast<irr::gui::IGUIListBox*>(mainLayout_->getElement("InstalledList"));
    removeButton_ = mainLayout_->getElement("Remove");

    Skin* skin = context_->skin;
    const irr::s32 green = skin ? skin->getStyleIndex("greenNormal") : -1;
    const irr::s32 red = skin ? skin->getStyleIndex("redNormal") : -1;
    // The element id carries the skin's style index, or -1 without a skin. It cannot tell buttons
    // apart, since these three share one value.
    for (IGUIElement* button : {changeButton_, checkButton_, downloadButton_}) button->setID(green);
    removeButton_->setID(red);
    moveDataButton_->setVisible(false);  // the move view is not offered
    // A sixteenth of the screen height, from which loadIcons also starts: a height of 720 gives
    // rows of 45 pixels and icons of 32.
    const irr::s32 rowHeight = static_cast<irr::s32>(screenHeight_ * 0.0625);
    availableList_->setItemHeight(rowHeight);
    installedList_->setItemHeight(rowHeight);

    moveWindow_ = addPlainWindow(gui_, screen);
    moveRect_ = moveWindow_->getRelativePosition();
    moveLayout_ = buildLayout(gui_, moveLayoutText(), layoutArea, moveWindow_);
    terrainCheck_ = static_cast<irr::gui::IGUICheckBox*>(moveLayout_->getElement("TerrainC"));
    imageCheck_ = static_cast<irr::gui::IGUICheckBox*>(moveLayout_->getElement("ImageC"));
    chartCheck_ = static_cast<irr::gui::IGUICheckBox*>(moveLayout_->getElement("ChartC"));
    locationText_ = moveLayout_->getElement("LocationText");
    freeText_ = moveLayout_->getElement("FreeText");
    moveButton_ = moveLayout_->getElement("Move");
    locationList_ = static_cast<irr::gui::IGUIComboBox*>(moveLayout_->getElement("cLocList"));
    newFreeText_ = moveLayout_->getElement("newFreeText");
    moveCloseButton_ = moveLayout_->getElement("Close");
    locationList_->setMaxSelectionRows(static_cast<irr::u32>(rowHeight));

    accountWindow_ = addPlainWindow(gui_, screen);
    accountLayout_ =
        buildLayout(gui_, accountLayoutText(), recti(0, 10, screenWidth_, screenHeight_ - 10), accountWindow_);
    accountEdit_ = accountLayout_->getElement("accountEdit");
    accountCancel_ = accountLayout_->getElement("cancel");
    accountContinue_ = accountLayout_->getElement("continue");
    accountCancel_->setID(red);
    accountContinue_->setID(green);

    // Irrlicht windows start visible and these cover the whole screen, so they are hidden until
    // one is wanted.
    accountWindow_->setVisible(false);
    moveWindow_->setVisible(false);
    mainWindow_->setVisible(false);
}

void UpdateManager::loadIcons() {
    const irr::s32 size = static_cast<irr::s32>(screenHeight_ * 0.0625);
    // Without a skin or sprite bank both sprite numbers keep their initial -1 and the list is not
    // given a bank.
    irr::gui::IGUISpriteBank* bank = gui_->getSkin() ? gui_->getSkin()->getSpriteBank() : nullptr;
    if (!bank) return;
    irr::video::ITexture* checked =
        loadIconTexture(driver_, context_->getFullPath("media/lbox_checked.png"), size, size);
    irr::video::ITexture* unchecked =
        loadIconTexture(driver_, context_->getFullPath("media/lbox_unchecked.png"), size, size);
    // An icon that cannot be loaded keeps its -1 and does not hold back the other.
    if (checked) checkSprite_ = bank->addTextureAsSprite(checked);
    if (unchecked) emptySprite_ = bank->addTextureAsSprite(unchecked);
    // Sprite numbers count within one bank, so the list has to use the bank that received the
    // icons.
    availableList_->setSpriteBank(bank);
}

}  // namespace altivue
