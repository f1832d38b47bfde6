/*
 * Shows the windows of the data update and passes the user's choices to UpdateSession, which does
 * the checking, downloading and removing. run() is modal: its passes step the session, handle
 * events and draw wait texts, until the user closes the window or a download starts. From then on
 * update() steps the session and drawProgress() shows how far it is. Message boxes do not block,
 * except in askYesNo: they are kept in openBoxes_, and an answer is recognised by comparing the
 * event's caller with a remembered box pointer.
 */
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
#include "ui/FramePacer.h"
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
// Colours are alpha, red, green, blue. The alpha here is 0xC4, 196 of 255, so the picture behind
// the progress text shows through.
constexpr irr::u32 kProgressBox = 0xC47FB5FF;
constexpr irr::u32 kProgressText = 0xFF000000;
// These ids let showAccountDialog find the edit field and the buttons that addMessageWindow has
// made. Events are matched by element pointer afterwards, not by id.
constexpr irr::s32 kAccountIdEdit = 1000;
constexpr irr::s32 kAccountIdOk = 1001;
constexpr irr::s32 kAccountIdCancel = 1002;
constexpr irr::s32 kStringEditId = -3;
constexpr irr::s32 kNoticeDurationMs = 60000;
constexpr irr::s32 kNoDataDurationMs = 120000;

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

// A missing, unreadable or out-of-range port must not reach the session: 8080 is kept, while 0, -1
// and 70000 give the fallback.
int portSetting(IniFile& data, const char* key, int fallback) {
    const int port = toInt(data.getValue("", key));
    return port > 0 && port < 65536 ? port : fallback;
}

}  // namespace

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
    // The lambda captures this copy of the pointer and not the manager, so it depends on the
    // context alone, which has to outlive the session.
    UpdateContext* context = context_;
    settings.isDamagedFile = [context](const std::string& path) { return context->isDamagedChartFile(path); };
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
    // The views come before the session: the session is handed this object, and methods such as
    // availableChanged write into widgets that must exist by then. The account line needs both.
    buildViews();
    loadIcons();
    session_ = std::make_unique<UpdateSession>(readSettings(), this, reload_);
    accountLine_->setText(toWide("Device Account Id: " + session_->getAccountId()).c_str());
    showTargetFreeSpace();
}

UpdateManager::~UpdateManager() {
    // The session goes first, because it holds pointers to this object and to the reload hooks.
    // The layouts follow before the windows are removed. accountIdWindow_ is null when the id
    // dialog was never opened.
    session_.reset();
    mainLayout_.reset();
    accountLayout_.reset();
    moveLayout_.reset();
    for (irr::gui::IGUIWindow* window : {accountWindow_, moveWindow_, mainWindow_, accountIdWindow_})
        if (window) window->remove();
    // Gives back the reference taken in messageBox.
    for (CMBox* box : openBoxes_) box->drop();
}

void UpdateManager::setDataReload(IDataReload* reload) {
    reload_ = reload ? reload : screenReload_.get();
    // The session keeps the hooks it was made with; a new session would scan again, so swap in place.
    session_->setDataReload(reload_);
}

IGUIElement* UpdateManager::getElement(const std::string& id) const {
    for (const DialogLayout* layout : {mainLayout_.get(), moveLayout_.get(), accountLayout_.get()})
        if (IGUIElement* element = layout->getElement(id)) return element;
    return nullptr;
}

CMBox* UpdateManager::messageBox(const std::string& text, const wchar_t* first, const wchar_t* second, float width,
                                 float height) {
    CMBox* box = new CMBox(device_, toWide(text).c_str(), first, second, -1, -1, true, width, height);
    // This extra reference keeps the pointer valid after an answered box has left the GUI tree.
    // keepBoxInFront can therefore still ask for its parent, and it releases the reference once
    // there is none.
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
    // The newest box is raised, together with its ancestors. The last child of the root is drawn
    // on top, so covered has to be determined before the order changes. A box that was covered is
    // drawn once more here, since the new order takes effect only when the GUI is next drawn.
    CMBox* box = openBoxes_.back();
    const irr::core::list<IGUIElement*>& top = gui_->getRootGUIElement()->getChildren();
    const bool covered = top.getSize() > 0 && *top.getLast() != box;
    for (IGUIElement* element = box; element->getParent(); element = element->getParent())
        element->getParent()->bringToFront(element);
    if (covered) box->draw();
}

// The finished box stays, because its answer starts the reload of the data. The others leave the
// GUI tree here and their references are dropped by the next keepBoxInFront. Forgetting the two
// confirmations means that a late Yes can no longer start a download or a removal.
void UpdateManager::closeResultBoxes() {
    for (CMBox* box : openBoxes_)
        if (box != finishedBox_ && box->getParent()) box->remove();
    powerWarning_ = removeConfirmation_ = nullptr;
}

void UpdateManager::showMessage(const std::string& text, float width, float height) {
    messageBox(text, L"Ok", nullptr, width, height);
}

void UpdateManager::showFinishedBox(const std::string& text) {
    // The notice that no data is installed would otherwise stay for its whole time.
    if (context_->screen && !session_->getInstalled().empty()) context_->screen->clearMessage(this);
    // Remembered so that onMessageBoxClosed can tell this box from plain messages, whose Ok has no
    // further effect.
    finishedBox_ = messageBox(text, L"Ok", nullptr, 0.75f, 0.5f);
}

void UpdateManager::showWaitScreen(const std::string& text) {
    context_->showMessageScreen(toWide(text).c_str());
}

void UpdateManager::showUpdateNotice(const std::string& text) {
    // The address of noticeKey_ identifies this notice, while run() uses the manager itself for
    // the "No data installed" message. Clearing that message in showFinishedBox is thus not aimed
    // at this one.
    if (context_->screen) context_->screen->setMessage(&noticeKey_, text, 1, kNoticeDurationMs);
}

// Rows are added in the order of getAvailable(), so a row number is also the package index that
// toggleSelectedMark hands to the session.
void UpdateManager::availableChanged() {
    availableList_->clear();
    const std::vector<PackageEntry>& available = session_->getAvailable();
    for (std::size_t i = 0; i < available.size(); ++i)
        availableList_->addItem(toWide(UpdateSession::rowText(available[i])).c_str(),
                                session_->isMarked(i) ? checkSprite_ : emptySprite_);
}

// Blocks in a modal loop of its own until the question is answered, and returns the answer
// directly instead of through handleYes. Anything but Yes, also a loop that ends without an
// answer, counts as No.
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
        // The layouts still see the event, but handleButton does not, so a press on a button of
        // the windows behind starts no update action while the question is open.
        mainLayout_->onEvent(event.GUIEvent);
        moveLayout_->onEvent(event.GUIEvent);
        if (event.GUIEvent.Caller != question) return;
        if (event.GUIEvent.EventType == irr::gui::EGET_MESSAGEBOX_YES) answer = 1;
        if (event.GUIEvent.EventType == irr::gui::EGET_MESSAGEBOX_NO) answer = -1;
    };
    loop.run([&] { return answer != 0; });
    return answer == 1;
}

// Chart elements count as data too, so a chart that is loaded without an installed package does
// not bring up the update window.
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
    // Cleared before the reload, so a second delivery of the same event no longer matches and the
    // data is reloaded once. The Ok button of the box arrives as EGET_MESSAGEBOX_YES, being its
    // first button.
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
    // Centred, with the lower edge a sixteenth of the screen height above the bottom: at a height
    // of 800 and a text 20 high, the box reaches from 730 to 750.
    const recti box(width / 2 - w / 2, static_cast<irr::s32>(height - height * 0.0625 - h), width / 2 + w / 2,
                    static_cast<irr::s32>(height - height * 0.0625));
    driver_->draw2DRectangle(irr::video::SColor(kProgressBox), box);
    font->draw(wide.c_str(), box, irr::video::SColor(kProgressText), true, true);
}

// Undoes any shift of these windows, which are meant to stay where they were laid out. Both modal
// loops call it on each pass. The account id window is missing here because it is made undraggable
// instead.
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

// Three ways to start: a queue left in the session is offered for download; otherwise a known
// account id starts a new check; without an id the account dialog opens, and its Continue button
// starts the check. A session that is already busy gets a message and no window.
void UpdateManager::run() {
    if (!hasData() && context_->screen)
        context_->screen->setMessage(this, "No data installed.\nUse an account to download chart/terrain data.", 1,
                                     kNoDataDurationMs);
    if (session_->getState() != UpdateSession::kIdle) {
        showMessage("Update process already running...", 0.5f, 0.25f);
        return;
    }
    closeResultBoxes();
    // The rows and boxes of an earlier opening are no answer to what the server offers now.
    if (session_->getQueueLength() != 0)
        session_->askToDownload(true);
    else if (!session_->getAccountId().empty() && session_->getState() == UpdateSession::kIdle) {
        session_->forgetAvailable();
        session_->requestCheck();
    }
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
    // Put back after the loop, so the back key again serves whatever was open before.
    irr::gui::IGUIElement* previousBackTarget = context_->eventReceiver->getBackTarget();
    // The first pass skips the session step, so the state that was set above is shown once before
    // it moves on.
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
        // Set again after an event, because handling it may have opened or closed the account
        // view, and the next event of the same pass must find the right button.
        context_->eventReceiver->setBackTarget(accountWindow_->isVisible() ? accountCancel_ : closeButton_);
    };
    // The wait texts follow the session's state.
    loop.shownState = [this] {
        // Mixing in the state makes the value differ when a wait text has to appear or go, even
        // though nothing in the context has changed.
        return mixDigestValue(context_->digestShownState(), static_cast<std::int32_t>(session_->getState()));
    };
    loop.drawOver = [this] {
        if (accountDialogWanted_) {
            // Cleared before opening, so one request opens the dialog once. Requests come from
            // run() when no account id is known, and from the change button.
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
    // A download ends the loop as well: it goes on in the background, stepped by update(), with
    // its progress drawn by drawProgress().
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
        // Both events are needed: a click on the row that is already selected reports "selected
        // again", and without it a mark just set could not be taken off by a second click.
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
        // Replacing a known id starts no check by itself, unlike the Continue button of the
        // account window below.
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
        // On battery the download does not start here. It waits for the Yes that handleYes matches
        // with powerWarning_, and a No leaves everything as it is. Without a sensor manager the
        // question is skipped.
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
    // The remembered boxes are null while no question is open, so a null caller would equal
    // powerWarning_ and start a download.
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
    // A copy of the text is taken because getListItem points into the list's own storage, which
    // setItem then overwrites.
    const irr::core::stringw text = availableList_->getListItem(static_cast<irr::u32>(row));
    availableList_->setItem(static_cast<irr::u32>(row), text.c_str(),
                            session_->isMarked(index) ? checkSprite_ : emptySprite_);
}

void UpdateManager::acceptAccountId(const std::string& id) {
    session_->setAccountId(id);
    session_->saveAccountId();
    accountLine_->setText(toWide("Device Account Id: " + id).c_str());
}

// Without an account id the full account window opens; with one, a small dialog to change it,
// built on first use and only hidden afterwards. Its field is filled again at each opening, so
// text from a cancelled edit does not return.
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
            // The lookup id has done its work; from here on the field is reached through
            // accountIdEdit_.
            accountIdEdit_->setID(kStringEditId);
            accountIdWindow_->setDraggable(false);
            accountIdWindow_->setVisible(false);
        }
        accountIdEdit_->setText(toWide(session_->getAccountId()).c_str());
        window = accountIdWindow_;
    }
    window->setVisible(true);
    gui_->setFocus(window);
    // Raising the window within its parent is not enough when the parent itself is covered, so
    // each ancestor is raised too, up to the root.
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
    // The row is read and checked anew, because time has passed since confirmRemove and the
    // selection or the list may have changed. Without a selection the row is -1.
    if (row < 0 || static_cast<std::size_t>(row) >= session_->getInstalled().size()) return;
    if (!session_->removeInstalled(static_cast<std::size_t>(row))) {
        showMessage("Error: The package could not be removed.\n" + session_->getSettings().removalListPath +
                        " cannot be written.",
                    0.75f, 0.5f);
        return;
    }
    // Reached only when the session has accepted the removal. Rows serve as indexes into
    // getInstalled(), so the list has to shrink along with it.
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
    // Index into the text arrays: 0 terrain, 1 charts, 2 images. Terrain wins if several boxes are
    // checked, and charts are the choice when neither of the other two is.
    const int kind = terrainCheck_->isChecked() ? 0 : imageCheck_->isChecked() ? 2 : 1;
    locationText_->setText(locationTexts_[kind].c_str());
    freeText_->setText(freeTexts_[kind].c_str());
}

void UpdateManager::showTargetFreeSpace() {
    // The free space of the storage location chosen in cLocList; with none to choose, zero sizes.
    newFreeText_->setText(toWide(formatByteSize(0) + " free of " + formatByteSize(0)).c_str());
}

}  // namespace altivue
