#pragma once
// The user agreement dialog shown at every start: the agreement (German, binding, and English), a short text
// about the product with the warning that it is no certified instrument, a "Manual" button that opens the
// help pages and an "Agree" button. There is no decline button: who does not agree leaves the program
// through the platform, which stops the engine device.

#include <irrlicht.h>

#include <string>
#include <string_view>

namespace altivue {

class CHyperTextElement;
class FontSet;

// The agreement and about texts in the hypertext markup, 8-bit Latin-1.
std::string_view getAgreementText();
std::string_view getAboutText();

// What the dialog needs of the screen around it; the screen manager provides it from the event queue, its
// own event dispatch, its help window and the input system.
class IUserAgreementHost {
public:
    // The oldest queued event; false when none is queued.
    virtual bool popEvent(irr::SEvent& event) = 0;
    virtual void setBackTarget(irr::gui::IGUIElement* target) = 0;
    // The screen's own dispatch, which every event passes (it closes the help window on its Ok).
    virtual void handleEvent(const irr::SEvent& event) = 0;
    virtual CHyperTextElement* getHelpView() = 0;
    virtual void showHelpWindow() = 0;
    virtual bool isHelpWindowVisible() = 0;
    virtual void updateInput() = 0;
    virtual ~IUserAgreementHost() = default;
};

class UserAgreement {
public:
    // Builds the dialog hidden, over the whole screen. docFolder: the base folder of links and figures of
    // both texts (the help folder); agreeButtonId: the skin style of the "Agree" button.
    UserAgreement(irr::IrrlichtDevice* device, const std::string& docFolder, irr::s32 agreeButtonId);
    ~UserAgreement();
    UserAgreement(const UserAgreement&) = delete;
    UserAgreement& operator=(const UserAgreement&) = delete;

    void setFontSet(FontSet* fontSet);
    // Shows the dialog until "Agree" (true; the screen then shows "Please wait..." on black until the next
    // frame) or until the device stops (false).
    bool run(IUserAgreementHost& host);

    irr::gui::IGUIWindow* getWindow() const { return window; }
    irr::gui::IGUIStaticText* getTitle() const { return title; }
    CHyperTextElement* getAgreementView() const { return agreementView; }
    CHyperTextElement* getAboutView() const { return aboutView; }
    irr::gui::IGUIStaticText* getNote() const { return note; }
    irr::gui::IGUIButton* getManualButton() const { return manualButton; }
    irr::gui::IGUIButton* getAgreeButton() const { return agreeButton; }

    static constexpr int kVersionMajor = 2;
    static constexpr int kVersionMinor = 4;
    // Page the "Manual" button opens in the help window.
    static constexpr const char* kManualPage = "index.hti";

private:
    void showPleaseWait();

    irr::IrrlichtDevice* device;
    irr::core::dimension2du screen;
    irr::gui::IGUIWindow* window = nullptr;  // owned by the GUI; removed with the dialog
    irr::gui::IGUIStaticText* title = nullptr;
    CHyperTextElement* agreementView = nullptr;
    CHyperTextElement* aboutView = nullptr;
    irr::gui::IGUIStaticText* note = nullptr;
    irr::gui::IGUIButton* manualButton = nullptr;
    irr::gui::IGUIButton* agreeButton = nullptr;
};

}  // namespace altivue
