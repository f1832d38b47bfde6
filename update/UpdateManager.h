#pragma once
// The data update: one object with two halves. The session half (UpdateSession) talks to the data server,
// keeps the package lists and the download queue and installs what the downloader thread finished. The
// window half, here, is the data management window: the main view with the available and installed
// packages, the move view and the account views, its modal loop, the message boxes of the session, the
// download progress text, and the actions remove, move and change account.
//
// The data server is the one the user configured: the account "source:SERVER/ACCOUNT", or the keys
// UpdateServer (and UpdatePort, HttpPort) of data/data.ini. Without one nothing is contacted.

#include <irrlicht.h>

#include <memory>
#include <string>
#include <vector>

#include "update/UpdateSession.h"

namespace altivue {

class UpdateContext;
class CMBox;
class DialogLayout;

class UpdateManager : public IUpdateUi {
public:
    static constexpr const char* kHelpPage = "UpdateManager.hti";

    // Builds the three views (hidden), applies pending renames, scans the installed packages and starts
    // the downloader thread.
    explicit UpdateManager(UpdateContext* context);
    // Stops the downloader thread, then removes the views.
    ~UpdateManager() override;
    UpdateManager(const UpdateManager&) = delete;
    UpdateManager& operator=(const UpdateManager&) = delete;

    // The hooks to the chart database, the terrain and the display that an installation uses. Without
    // them the display is rebuilt through the screen after the reload.
    void setDataReload(IDataReload* reload);

    // Opens the window when no package is installed.
    void showIfNoData();
    // Whether data is there: packages installed by the window, or chart elements from the data folder.
    bool hasData() const;
    // The window's modal loop; returns when it is closed, the device stops or the downloads start.
    void run();
    void askToDownload(bool ask);
    // The session step, once per frame of the main loop and of the window's loop.
    void update();
    // Reacts to the Ok of the "All downloads are finished" box only.
    void onMessageBoxClosed(const irr::SEvent& event);
    // The download progress text, once per frame after the GUI. The last open message box of the update
    // is kept in front of whatever the display brought over it since, and drawn again if it was covered.
    void drawProgress();

    // IUpdateUi
    void showMessage(const std::string& text, float width, float height) override;
    void showFinishedBox(const std::string& text) override;
    void showWaitScreen(const std::string& text) override;
    bool askYesNo(const std::string& text) override;
    void showUpdateNotice(const std::string& text) override;
    void availableChanged() override;

    UpdateSession& getSession() { return *session_; }
    irr::gui::IGUIWindow* getMainWindow() const { return mainWindow_; }
    irr::gui::IGUIWindow* getMoveWindow() const { return moveWindow_; }
    irr::gui::IGUIWindow* getAccountWindow() const { return accountWindow_; }
    irr::gui::IGUIWindow* getAccountIdWindow() const { return accountIdWindow_; }
    // An element of the main, move or account view by its layout Id, or null.
    irr::gui::IGUIElement* getElement(const std::string& id) const;
    irr::gui::IGUIListBox* getAvailableList() const { return availableList_; }
    irr::gui::IGUIListBox* getInstalledList() const { return installedList_; }
    irr::s32 getCheckSprite() const { return checkSprite_; }
    irr::s32 getEmptySprite() const { return emptySprite_; }

private:
    void buildViews();
    void loadIcons();
    void handleEvent(const irr::SEvent& event);
    void handleButton(irr::gui::IGUIElement* caller);
    void handleYes(irr::gui::IGUIElement* caller);
    void toggleSelectedMark();
    void fillInstalledList();
    void showAccountDialog();
    void acceptAccountId(const std::string& id);
    void confirmRemove();
    void removeSelectedPackage();
    void refreshMoveTexts();
    void showMoveTexts();
    void showTargetFreeSpace();
    void keepWindowsInPlace();
    void drawWaitText(const wchar_t* text);
    void keepBoxInFront();
    // Removes the boxes left open by an earlier opening, except the finished box (its Ok loads the data).
    void closeResultBoxes();
    CMBox* messageBox(const std::string& text, const wchar_t* first, const wchar_t* second, float width, float height);
    SessionSettings readSettings() const;

    UpdateContext* context_;
    irr::IrrlichtDevice* device_;
    irr::gui::IGUIEnvironment* gui_;
    irr::video::IVideoDriver* driver_;
    irr::s32 screenWidth_;
    irr::s32 screenHeight_;
    irr::s32 checkSprite_ = -1;
    irr::s32 emptySprite_ = -1;
    // Location and free-space texts of terrain, chart data and images.
    std::wstring locationTexts_[3];
    std::wstring freeTexts_[3];

    irr::gui::IGUIWindow* mainWindow_ = nullptr;
    std::unique_ptr<DialogLayout> mainLayout_;
    irr::gui::IGUIElement* accountLine_ = nullptr;
    irr::gui::IGUIElement* changeButton_ = nullptr;
    irr::gui::IGUIElement* closeButton_ = nullptr;
    irr::gui::IGUIElement* checkButton_ = nullptr;
    irr::gui::IGUIElement* helpButton_ = nullptr;
    irr::gui::IGUIElement* moveDataButton_ = nullptr;
    irr::gui::IGUIListBox* availableList_ = nullptr;
    irr::gui::IGUIElement* downloadButton_ = nullptr;
    irr::gui::IGUIListBox* installedList_ = nullptr;
    irr::gui::IGUIElement* removeButton_ = nullptr;

    std::unique_ptr<DialogLayout> moveLayout_;
    irr::core::recti moveRect_;
    irr::gui::IGUIWindow* moveWindow_ = nullptr;
    irr::gui::IGUICheckBox* terrainCheck_ = nullptr;
    irr::gui::IGUICheckBox* imageCheck_ = nullptr;
    irr::gui::IGUICheckBox* chartCheck_ = nullptr;
    irr::gui::IGUIElement* locationText_ = nullptr;
    irr::gui::IGUIElement* freeText_ = nullptr;
    irr::gui::IGUIElement* moveButton_ = nullptr;
    irr::gui::IGUIComboBox* locationList_ = nullptr;
    irr::gui::IGUIElement* newFreeText_ = nullptr;
    irr::gui::IGUIElement* moveCloseButton_ = nullptr;

    irr::gui::IGUIWindow* accountIdWindow_ = nullptr;
    irr::gui::IGUIElement* accountIdEdit_ = nullptr;
    irr::gui::IGUIElement* accountIdOk_ = nullptr;
    irr::gui::IGUIElement* accountIdCancel_ = nullptr;

    irr::gui::IGUIWindow* accountWindow_ = nullptr;
    std::unique_ptr<DialogLayout> accountLayout_;
    irr::gui::IGUIElement* accountEdit_ = nullptr;
    irr::gui::IGUIElement* accountCancel_ = nullptr;
    irr::gui::IGUIElement* accountContinue_ = nullptr;

    CMBox* powerWarning_ = nullptr;
    CMBox* removeConfirmation_ = nullptr;
    CMBox* finishedBox_ = nullptr;
    std::vector<CMBox*> openBoxes_;  // grabbed while shown, so that a closed box can be told apart

    bool accountDialogWanted_ = false;
    bool closeRequested_ = false;
    std::unique_ptr<IDataReload> screenReload_;
    IDataReload* reload_ = nullptr;
    int noticeKey_ = 0;                       // its address keys the session's timed notice
    std::unique_ptr<UpdateSession> session_;  // last: its downloader thread stops first
};

// An icon texture from the image file, resampled to the largest power-of-two size not above the
// requested one. Null when the file cannot be read.
irr::video::ITexture* loadIconTexture(irr::video::IVideoDriver* driver, const std::string& path, irr::s32 width,
                                      irr::s32 height);
// The colour at a fractional position: the four neighbour pixels weighted by the products of the other
// three distances, neighbours outside the image left out.
irr::video::SColor sampleImage(irr::video::IImage* image, double x, double y);

}  // namespace altivue
