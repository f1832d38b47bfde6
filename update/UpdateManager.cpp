#include "update/UpdateManager.h"

#include <cmath>

#include "charts/IChart.h"
#include "core/IniFile.h"
#include "core/Logger.h"
#include "core/Text.h"
#include "sensors/SensorManager.h"
#include "ui/CMBox.h"
#include "ui/DialogLayout.h"
#include "ui/EventReceiver.h"
#include "ui/IScreen.h"
#include "ui/InputSystem.h"
#include "ui/MessageWindow.h"
#include "ui/ModalLoop.h"
#include "ui/Skin.h"
#include "update/PackageInstaller.h"
#include "update/UpdateContext.h"

namespace altivue {

namespace {

using irr::core::recti;
using irr::gui::IGUIElement;

constexpr irr::u32 kBackground = 0xFF808080;
constexpr irr::u32 kProgressBox = 0xC47FB5FF;
constexpr irr::u32 kProgressText = 0xFF000000;
constexpr irr::s32 kAccountIdEdit = 1000;
constexpr irr::s32 kAccountIdOk = 1001;
constexpr irr::s32 kAccountIdCancel = 1002;
constexpr irr::s32 kStringEditId = -3;
constexpr irr::s32 kNoticeDurationMs = 60000;
constexpr irr::s32 kNoDataDurationMs = 120000;

struct LayoutElement {
    const char* id;
    const char* type;
    const char* text;
    const char* rect;
    const char* extra;  // further "Key = value" lines
};

// The layout text of a dialog: EleCount, Ratio and one section per element.
std::string layoutText(const char* ratio, const std::vector<LayoutElement>& elements) {
    std::string text = "EleCount = " + std::to_string(elements.size()) + "\nRatio = " + ratio + "\n";
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const LayoutElement& e = elements[i];
        text += "[E" + std::to_string(i) + "]\nId = " + e.id + "\nType = " + e.type + "\nText = " + e.text +
                "\nRect = " + e.rect + "\nVisibilityDomain = 0\n" + e.extra;
    }
    return text;
}

const char* const kCentred = "HAlign = Center\nVAlign = Center\n";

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
    window->getCloseButton()->setVisible(false);
    window->setDrawTitlebar(false);
    return window;
}

std::unique_ptr<DialogLayout> buildLayout(irr::gui::IGUIEnvironment* gui, const std::string& text, const recti& area,
                                          IGUIElement* parent) {
    IniFile layout;
    layout.parseText(text.c_str());
    return std::make_unique<DialogLayout>(gui, layout, area, parent, 1);
}

// The hooks used when the application wires none: the chart database and the terrain are made anew by
// a rebuild of the display, which reads the rebuild markers at its start.
class ScreenRebuildReload : public IDataReload {
public:
    explicit ScreenRebuildReload(UpdateContext* context) : context_(context) {}
    void pauseTerrain(bool) override {}
    void checkTerrainDirty() override {}
    void reloadBackgrounds() override {}
    void clearPanels() override {}
    void loadConfiguration() override {
        if (context_->screen) context_->screen->requestRebuild();
    }

private:
    UpdateContext* context_;
};

int portSetting(IniFile& data, const char* key, int fallback) {
    const int port = toInt(data.getValue("", key));
    return port > 0 && port < 65536 ? port : fallback;
}

}  // namespace

irr::video::SColor sampleImage(irr::video::IImage* image, double x, double y) {
    const irr::s32 width = static_cast<irr::s32>(image->getDimension().Width);
    const irr::s32 height = static_cast<irr::s32>(image->getDimension().Height);
    const irr::s32 x0 = static_cast<irr::s32>(std::trunc(x));
    const irr::s32 y0 = static_cast<irr::s32>(std::trunc(y));
    const irr::s32 nx[4] = {x0, x0 + 1, x0 + 1, x0};
    const irr::s32 ny[4] = {y0, y0, y0 + 1, y0 + 1};
    double d[4];
    for (int k = 0; k < 4; ++k) d[k] = std::hypot(x - nx[k], y - ny[k]);
    double sums[4] = {0, 0, 0, 0};
    double weightSum = 0;
    for (int k = 0; k < 4; ++k) {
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
    if (weightSum <= 0) return image->getPixel(0, 0);
    const auto channel = [&](int i) { return static_cast<irr::u32>(sums[i] / weightSum); };
    return irr::video::SColor(channel(0), channel(1), channel(2), channel(3));
}

irr::video::ITexture* loadIconTexture(irr::video::IVideoDriver* driver, const std::string& path, irr::s32 width,
                                      irr::s32 height) {
    if (width < 1 || height < 1) return nullptr;
    irr::video::IImage* source = driver->createImageFromFile(path.c_str());
    if (!source) return nullptr;
    const double srcW = source->getDimension().Width;
    const double srcH = source->getDimension().Height;
    const auto powerOfTwo = [](irr::s32 size) {
        return 1u << static_cast<unsigned>(std::trunc(std::log(static_cast<double>(size)) / 0.6931471805599453));
    };
    const irr::u32 tw = powerOfTwo(width);
    const irr::u32 th = powerOfTwo(height);
    irr::video::IImage* target = driver->createImage(irr::video::ECF_A8R8G8B8, irr::core::dimension2du(tw, th));
    for (irr::u32 i = 0; i < tw; ++i)
        for (irr::u32 j = 0; j < th; ++j)
            target->setPixel(i, j, sampleImage(source, srcW * i / tw, srcH * j / th), false);
    irr::video::ITexture* texture = driver->addTexture(path.c_str(), target);
    target->drop();
    source->drop();
    return texture;
}

SessionSettings UpdateManager::readSettings() const {
    SessionSettings settings;
    IniFile data(context_->getFullPath("data/data.ini"));
    settings.builtInHost = data.getValue("", "UpdateServer");
    settings.serverPort = portSetting(data, "UpdatePort", kUpdateServerPort);
    settings.folders = {context_->getFullPath("Terrain/"), context_->getFullPath("Images/"),
                        context_->getFullPath("ChartData/")};
    settings.packagesFolder = context_->getFullPath("data/Packages/");
    settings.dataIniPath = context_->getFullPath("data/data.ini");
    settings.renameListPath = context_->getFullPath("data/datRenames");
    settings.removalListPath = context_->getFullPath("data/remList.txt");
    settings.downloader.folders = settings.folders;
    settings.downloader.httpPort = portSetting(data, "HttpPort", 80);
    return settings;
}

UpdateManager::UpdateManager(UpdateContext* context)
    : context_(context),
      device_(context->device),
      gui_(context->device->getGUIEnvironment()),
      driver_(context->device->getVideoDriver()),
      screenWidth_(static_cast<irr::s32>(driver_->getScreenSize().Width)),
      screenHeight_(static_cast<irr::s32>(driver_->getScreenSize().Height)),
      screenReload_(std::make_unique<ScreenRebuildReload>(context)) {
    reload_ = screenReload_.get();
    buildViews();
    loadIcons();
    session_ = std::make_unique<UpdateSession>(readSettings(), this, reload_);
    accountLine_->setText(toWide("Device Account Id: " + session_->getAccountId()).c_str());
    showTargetFreeSpace();
}

UpdateManager::~UpdateManager() {
    session_.reset();
    mainLayout_.reset();
    accountLayout_.reset();
    moveLayout_.reset();
    for (irr::gui::IGUIWindow* window : {accountWindow_, moveWindow_, mainWindow_, accountIdWindow_})
        if (window) window->remove();
    for (CMBox* box : openBoxes_) box->drop();
}

void UpdateManager::setDataReload(IDataReload* reload) {
    reload_ = reload ? reload : screenReload_.get();
    // The session keeps the hooks it was made with; a new session would scan again, so swap in place.
    session_->setDataReload(reload_);
}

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
    availableList_ = static_cast<irr::gui::IGUIListBox*>(mainLayout_->getElement("UpAvailList"));
    downloadButton_ = mainLayout_->getElement("Download");
    installedList_ = static_cast<irr::gui::IGUIListBox*>(mainLayout_->getElement("InstalledList"));
    removeButton_ = mainLayout_->getElement("Remove");

    Skin* skin = context_->skin;
    const irr::s32 green = skin ? skin->getStyleIndex("greenNormal") : -1;
    const irr::s32 red = skin ? skin->getStyleIndex("redNormal") : -1;
    for (IGUIElement* button : {changeButton_, checkButton_, downloadButton_}) button->setID(green);
    removeButton_->setID(red);
    moveDataButton_->setVisible(false);  // the move view is not offered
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

    accountWindow_->setVisible(false);
    moveWindow_->setVisible(false);
    mainWindow_->setVisible(false);
}

void UpdateManager::loadIcons() {
    const irr::s32 size = static_cast<irr::s32>(screenHeight_ * 0.0625);
    irr::gui::IGUISpriteBank* bank = gui_->getSkin() ? gui_->getSkin()->getSpriteBank() : nullptr;
    if (!bank) return;
    irr::video::ITexture* checked =
        loadIconTexture(driver_, context_->getFullPath("media/lbox_checked.png"), size, size);
    irr::video::ITexture* unchecked =
        loadIconTexture(driver_, context_->getFullPath("media/lbox_unchecked.png"), size, size);
    if (checked) checkSprite_ = bank->addTextureAsSprite(checked);
    if (unchecked) emptySprite_ = bank->addTextureAsSprite(unchecked);
    availableList_->setSpriteBank(bank);
}

IGUIElement* UpdateManager::getElement(const std::string& id) const {
    for (const DialogLayout* layout : {mainLayout_.get(), moveLayout_.get(), accountLayout_.get()})
        if (IGUIElement* element = layout->getElement(id)) return element;
    return nullptr;
}

CMBox* UpdateManager::messageBox(const std::string& text, const wchar_t* first, const wchar_t* second, float width,
                                 float height) {
    CMBox* box = new CMBox(device_, toWide(text).c_str(), first, second, -1, -1, true, width, height);
    box->grab();
    openBoxes_.push_back(box);
    return box;
}

void UpdateManager::keepBoxInFront() {
    // An answered box has left the GUI tree.
    for (auto it = openBoxes_.begin(); it != openBoxes_.end();) {
        if ((*it)->getParent()) {
            ++it;
            continue;
        }
        (*it)->drop();
        it = openBoxes_.erase(it);
    }
    if (openBoxes_.empty()) return;
    CMBox* box = openBoxes_.back();
    const irr::core::list<IGUIElement*>& top = gui_->getRootGUIElement()->getChildren();
    const bool covered = top.getSize() > 0 && *top.getLast() != box;
    for (IGUIElement* element = box; element->getParent(); element = element->getParent())
        element->getParent()->bringToFront(element);
    if (covered) box->draw();
}

void UpdateManager::showMessage(const std::string& text, float width, float height) {
    messageBox(text, L"Ok", nullptr, width, height);
}

void UpdateManager::showFinishedBox(const std::string& text) {
    // The notice that no data is installed would otherwise stay for its whole time.
    if (context_->screen && !session_->getInstalled().empty()) context_->screen->clearMessage(this);
    finishedBox_ = messageBox(text, L"Ok", nullptr, 0.75f, 0.5f);
}

void UpdateManager::showWaitScreen(const std::string& text) {
    context_->showMessageScreen(toWide(text).c_str());
}

void UpdateManager::showUpdateNotice(const std::string& text) {
    if (context_->screen) context_->screen->setMessage(&noticeKey_, text, 1, kNoticeDurationMs);
}

void UpdateManager::availableChanged() {
    availableList_->clear();
    const std::vector<PackageEntry>& available = session_->getAvailable();
    for (std::size_t i = 0; i < available.size(); ++i)
        availableList_->addItem(toWide(UpdateSession::rowText(available[i])).c_str(),
                                session_->isMarked(i) ? checkSprite_ : emptySprite_);
}

bool UpdateManager::askYesNo(const std::string& text) {
    CMBox* question = messageBox(text, L"Yes", L"No", 0.75f, 0.5f);
    ModalLoopStyle style;
    style.clearColor = irr::video::SColor(kBackground);
    style.screenEvents = false;
    style.drawOverlay = false;
    ModalLoop loop(*context_, style);
    loop.frameFloor = nullptr;
    int answer = 0;  // 1 Yes, -1 No
    loop.beforeEvents = [this] { keepWindowsInPlace(); };
    loop.onEvent = [&](const irr::SEvent& event) {
        // Only GUI events count here; the answer is the question's.
        if (event.EventType != irr::EET_GUI_EVENT || answer != 0) return;
        mainLayout_->onEvent(event.GUIEvent);
        moveLayout_->onEvent(event.GUIEvent);
        if (event.GUIEvent.Caller != question) return;
        if (event.GUIEvent.EventType == irr::gui::EGET_MESSAGEBOX_YES) answer = 1;
        if (event.GUIEvent.EventType == irr::gui::EGET_MESSAGEBOX_NO) answer = -1;
    };
    loop.run([&] { return answer != 0; });
    return answer == 1;
}

bool UpdateManager::hasData() const {
    IChart* chart = context_->getChart();
    return !session_->getInstalled().empty() || (chart && chart->getElementCount() > 0);
}

void UpdateManager::showIfNoData() {
    if (hasData()) return;
    if (mainWindow_->getParent()) mainWindow_->getParent()->bringToFront(mainWindow_);
    run();
}

void UpdateManager::askToDownload(bool ask) {
    session_->askToDownload(ask);
}

void UpdateManager::update() {
    session_->update();
}

void UpdateManager::onMessageBoxClosed(const irr::SEvent& event) {
    if (event.EventType != irr::EET_GUI_EVENT || event.GUIEvent.EventType != irr::gui::EGET_MESSAGEBOX_YES ||
        !finishedBox_ || event.GUIEvent.Caller != finishedBox_)
        return;
    finishedBox_ = nullptr;
    session_->reloadData();
}

void UpdateManager::drawProgress() {
    keepBoxInFront();
    const std::string text = session_->getProgressText();
    if (text.empty()) return;
    irr::gui::IGUIFont* font = gui_->getSkin() ? gui_->getSkin()->getFont() : nullptr;
    if (!font) return;
    const std::wstring wide = toWide(text);
    const irr::core::dimension2du size = font->getDimension(wide.c_str());
    const irr::s32 w = static_cast<irr::s32>(size.Width);
    const irr::s32 h = static_cast<irr::s32>(size.Height);
    const irr::s32 width = static_cast<irr::s32>(driver_->getScreenSize().Width);
    const double height = driver_->getScreenSize().Height;
    const recti box(width / 2 - w / 2, static_cast<irr::s32>(height - height * 0.0625 - h), width / 2 + w / 2,
                    static_cast<irr::s32>(height - height * 0.0625));
    driver_->draw2DRectangle(irr::video::SColor(kProgressBox), box);
    font->draw(wide.c_str(), box, irr::video::SColor(kProgressText), true, true);
}

void UpdateManager::keepWindowsInPlace() {
    mainWindow_->setRelativePosition(recti(0, 0, screenWidth_, screenHeight_));
    moveWindow_->setRelativePosition(moveRect_);
    accountWindow_->setRelativePosition(moveRect_);
}

void UpdateManager::fillInstalledList() {
    installedList_->clear();
    for (const PackageEntry& entry : session_->getInstalled()) installedList_->addItem(toWide(entry.name).c_str());
}

void UpdateManager::drawWaitText(const wchar_t* text) {
    // The frame of a waiting state: the text alone, white on black.
    driver_->draw2DRectangle(irr::video::SColor(0xFF000000), recti(0, 0, screenWidth_, screenHeight_));
    if (irr::gui::IGUIFont* font = gui_->getSkin() ? gui_->getSkin()->getFont() : nullptr)
        font->draw(text, recti(0, 0, screenWidth_, screenHeight_), irr::video::SColor(0xFFFFFFFF), true, true);
}

void UpdateManager::run() {
    if (!hasData() && context_->screen)
        context_->screen->setMessage(this, "No data installed.\nUse an account to download chart/terrain data.", 1,
                                     kNoDataDurationMs);
    if (session_->getState() != UpdateSession::kIdle) {
        showMessage("Update process already running...", 0.5f, 0.25f);
        return;
    }
    if (session_->getQueueLength() != 0)
        session_->askToDownload(true);
    else if (!session_->getAccountId().empty() && availableList_->getItemCount() == 0)
        session_->requestCheck();
    refreshMoveTexts();
    fillInstalledList();
    mainWindow_->setVisible(true);
    gui_->setFocus(mainWindow_);
    accountDialogWanted_ = session_->getAccountId().empty();
    closeRequested_ = false;

    ModalLoopStyle style;
    style.clearColor = irr::video::SColor(kBackground);
    style.updateSensors = true;
    style.drawOverlay = false;  // drawn below, and not over the account view
    ModalLoop loop(*context_, style);
    irr::gui::IGUIElement* previousBackTarget = context_->eventReceiver->getBackTarget();
    bool firstPass = true;
    loop.beforeEvents = [&] {
        // The session step of the previous frame ends each pass.
        if (!firstPass) session_->update();
        firstPass = false;
        keepWindowsInPlace();
        downloadButton_->setVisible(!session_->getAvailable().empty());
        context_->eventReceiver->setBackTarget(accountWindow_->isVisible() ? accountCancel_ : closeButton_);
    };
    loop.onEvent = [this](const irr::SEvent& event) {
        handleEvent(event);
        context_->eventReceiver->setBackTarget(accountWindow_->isVisible() ? accountCancel_ : closeButton_);
    };
    loop.drawOver = [this] {
        if (accountDialogWanted_) {
            accountDialogWanted_ = false;
            showAccountDialog();
        }
        const int state = session_->getState();
        if (state == UpdateSession::kWaitingCatalogue)
            drawWaitText(L"Checking for updates. Please wait...");
        else if (state == UpdateSession::kWaitingDescriptions)
            drawWaitText(L"Downloading meta data of packages. Please wait...");
        else if (!accountWindow_->isVisible() && context_->screen)
            context_->screen->drawOverlay();
    };
    loop.run([this] { return closeRequested_ || session_->getState() == UpdateSession::kDownloading; });
    context_->eventReceiver->setBackTarget(previousBackTarget);
    mainWindow_->setVisible(false);
}

void UpdateManager::handleEvent(const irr::SEvent& event) {
    // The loop has given the event to the screen first.
    onMessageBoxClosed(event);
    if (event.EventType != irr::EET_GUI_EVENT) return;
    const irr::SEvent::SGUIEvent& e = event.GUIEvent;
    mainLayout_->onEvent(e);
    moveLayout_->onEvent(e);
    accountLayout_->onEvent(e);
    switch (e.EventType) {
        case irr::gui::EGET_BUTTON_CLICKED:
            handleButton(e.Caller);
            break;
        case irr::gui::EGET_CHECKBOX_CHANGED:
            if (e.Caller == terrainCheck_ || e.Caller == imageCheck_ || e.Caller == chartCheck_) showMoveTexts();
            break;
        case irr::gui::EGET_LISTBOX_CHANGED:
        case irr::gui::EGET_LISTBOX_SELECTED_AGAIN:
            if (e.Caller == availableList_) toggleSelectedMark();
            break;
        case irr::gui::EGET_COMBO_BOX_CHANGED:
            if (e.Caller == locationList_) showTargetFreeSpace();
            break;
        case irr::gui::EGET_MESSAGEBOX_YES:
            handleYes(e.Caller);
            break;
        default:
            break;
    }
}

void UpdateManager::handleButton(IGUIElement* caller) {
    if (caller == closeButton_) {
        closeRequested_ = true;
    } else if (caller == helpButton_) {
        if (context_->screen) context_->screen->showHelp(kHelpPage);
    } else if (caller == moveDataButton_) {
        moveWindow_->setVisible(true);
        gui_->setFocus(moveWindow_);
    } else if (caller == moveCloseButton_) {
        moveWindow_->setVisible(false);
    } else if (caller == moveButton_) {
        // Moving needs a storage location to move to; this platform offers none.
        if (locationList_->getSelected() < 0) return;
    } else if (caller == removeButton_) {
        confirmRemove();
    } else if (caller == changeButton_) {
        accountDialogWanted_ = true;
    } else if (accountIdWindow_ && caller == accountIdOk_) {
        accountIdWindow_->setVisible(false);
        acceptAccountId(toNarrow(accountIdEdit_->getText()));
    } else if (accountIdWindow_ && caller == accountIdCancel_) {
        accountIdWindow_->setVisible(false);
    } else if (caller == accountCancel_) {
        accountWindow_->setVisible(false);
    } else if (caller == accountContinue_) {
        if (session_->getState() != UpdateSession::kIdle) return;
        const std::string id = toNarrow(accountEdit_->getText());
        if (id.empty()) {
            showMessage("Error: No account id/name given.", 0.5f, 0.25f);
            return;
        }
        acceptAccountId(id);
        accountWindow_->setVisible(false);
        session_->requestCheck();
    } else if (caller == checkButton_) {
        if (session_->getState() == UpdateSession::kIdle)
            session_->requestCheck();
        else
            showMessage("Another update process is running already.\nPlease try again in a few seconds.", 0.5f, 0.25f);
    } else if (caller == downloadButton_) {
        if (session_->getAvailable().empty()) return;
        if (context_->sensorManager && context_->sensorManager->getBatteryState() == kBatteryUnplugged)
            powerWarning_ = messageBox(
                "It is safer to connect your tablet to an external power source before "
                "updating.\nDo you wish to continue?",
                L"Yes", L"No", 0.75f, 0.5f);
        else
            session_->requestDownload();
    }
}

void UpdateManager::handleYes(IGUIElement* caller) {
    if (!caller) return;
    if (caller == powerWarning_) {
        powerWarning_ = nullptr;
        session_->requestDownload();
    } else if (caller == removeConfirmation_) {
        removeConfirmation_ = nullptr;
        removeSelectedPackage();
    }
}

void UpdateManager::toggleSelectedMark() {
    const irr::s32 row = availableList_->getSelected();
    if (row < 0) return;
    const auto index = static_cast<std::size_t>(row);
    session_->toggleMark(index);
    const irr::core::stringw text = availableList_->getListItem(static_cast<irr::u32>(row));
    availableList_->setItem(static_cast<irr::u32>(row), text.c_str(),
                            session_->isMarked(index) ? checkSprite_ : emptySprite_);
}

void UpdateManager::acceptAccountId(const std::string& id) {
    session_->setAccountId(id);
    session_->saveAccountId();
    accountLine_->setText(toWide("Device Account Id: " + id).c_str());
}

void UpdateManager::showAccountDialog() {
    irr::gui::IGUIWindow* window = accountWindow_;
    if (!session_->getAccountId().empty()) {
        if (!accountIdWindow_) {
            accountIdWindow_ = addMessageWindow(gui_, L"", L"Please enter the id of your data account:", L"-", true,
                                                true, kAccountIdEdit, kAccountIdOk, kAccountIdCancel);
            IGUIElement* root = gui_->getRootGUIElement();
            accountIdEdit_ = root->getElementFromId(kAccountIdEdit, true);
            accountIdOk_ = root->getElementFromId(kAccountIdOk, true);
            accountIdCancel_ = root->getElementFromId(kAccountIdCancel, true);
            accountIdEdit_->setID(kStringEditId);
            accountIdWindow_->setDraggable(false);
            accountIdWindow_->setVisible(false);
        }
        accountIdEdit_->setText(toWide(session_->getAccountId()).c_str());
        window = accountIdWindow_;
    }
    window->setVisible(true);
    gui_->setFocus(window);
    for (IGUIElement* element = window; element->getParent(); element = element->getParent())
        element->getParent()->bringToFront(element);
}

void UpdateManager::confirmRemove() {
    const irr::s32 row = installedList_->getSelected();
    if (row < 0 || static_cast<std::size_t>(row) >= session_->getInstalled().size()) {
        showMessage("No package selected.", 0.5f, 0.25f);
        return;
    }
    removeConfirmation_ = messageBox("Do you really want to delete " + session_->getInstalled()[row].name + " ?",
                                     L"Yes", L"No", 0.5f, 0.5f);
}

void UpdateManager::removeSelectedPackage() {
    const irr::s32 row = installedList_->getSelected();
    if (row < 0 || static_cast<std::size_t>(row) >= session_->getInstalled().size()) return;
    if (!session_->removeInstalled(static_cast<std::size_t>(row))) {
        showMessage("Error: The package could not be removed.\n" + session_->getSettings().removalListPath +
                        " cannot be written.",
                    0.75f, 0.5f);
        return;
    }
    installedList_->setSelected(-1);
    installedList_->removeItem(static_cast<irr::u32>(row));
    showMessage("Data will be deleted on next start.", 0.5f, 0.25f);
}

void UpdateManager::refreshMoveTexts() {
    // A location text names the storage location that holds a kind's folder. This platform lists no
    // storage locations besides the data home, so every text stays empty.
    for (int kind = 0; kind < 3; ++kind) {
        locationTexts_[kind].clear();
        freeTexts_[kind].clear();
    }
    showMoveTexts();
}

void UpdateManager::showMoveTexts() {
    const int kind = terrainCheck_->isChecked() ? 0 : imageCheck_->isChecked() ? 2 : 1;
    locationText_->setText(locationTexts_[kind].c_str());
    freeText_->setText(freeTexts_[kind].c_str());
}

void UpdateManager::showTargetFreeSpace() {
    // The free space of the storage location chosen in cLocList; with none to choose, zero sizes.
    newFreeText_->setText(toWide(formatByteSize(0) + " free of " + formatByteSize(0)).c_str());
}

}  // namespace altivue
