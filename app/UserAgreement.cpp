/*
 * Builds the agreement dialog once as a hidden full-screen window, then runs it as a modal loop
 * that ends on the agree button or when the device stops. Events come from the host's queue and
 * pass the host's own dispatch as well as the dialog's click handler, so the help window keeps
 * working above the dialog. The two text views share one document folder and need their font set
 * from outside. After agreement a last frame is drawn by hand, because the loop no longer draws.
 */
#include "app/UserAgreement.h"

#include "ui/Button.h"
#include "ui/CHyperTextElement.h"
#include "ui/ModalLoop.h"

namespace altivue {

namespace {

const irr::video::SColor kDialogBackground(0xff808080);
const irr::video::SColor kWaitBackground(0xff000000);
const irr::video::SColor kWaitText(0xffffffff);

CHyperTextElement* addTextView(irr::IrrlichtDevice* device, const irr::core::recti& rect, std::string_view text,
                               const std::string& docFolder, irr::gui::IGUIElement* parent) {
    // The view gets a pointer and a length, since a string_view need not end in a zero byte.
    auto* view = new CHyperTextElement(device, rect, text.data(), static_cast<irr::s32>(text.size()), 0, 0, docFolder,
                                       parent, nullptr, -1);
    view->drop();  // the parent holds it
    return view;
}

}  // namespace

// The screen size is read once here, and both the layout and the window rectangle set in run() use
// it. At 1024 x 768, h / 16 is 48 and h / 32 is 24: the title spans y 5 to 53, the agreement 58 to
// 360, the about text 408 to 710 and the button row 715 to 763.
UserAgreement::UserAgreement(irr::IrrlichtDevice* device, const std::string& docFolder, irr::s32 agreeButtonId)
    : device(device), screen(device->getVideoDriver()->getScreenSize()) {
    irr::gui::IGUIEnvironment* environment = device->getGUIEnvironment();
    const irr::s32 w = static_cast<irr::s32>(screen.Width);
    const irr::s32 h = static_cast<irr::s32>(screen.Height);

    window = environment->addWindow(irr::core::recti(0, 0, w, h), false, L"");
    window->setDrawTitlebar(false);
    window->getCloseButton()->setVisible(false);
    window->setVisible(false);

    const std::wstring caption = L"Altivue " + std::to_wstring(kVersionMajor) + L"." + std::to_wstring(kVersionMinor) +
                                 L" End User License Agreement (EULA):";
    title =
        environment->addStaticText(caption.c_str(), irr::core::recti(5, 5, w - 10, h / 16 + 5), false, false, window);
    title->setTextAlignment(irr::gui::EGUIA_CENTER, irr::gui::EGUIA_CENTER);

    agreementView = addTextView(device, irr::core::recti(5, h / 16 + 10, w - 10, h / 2 - h / 32), getAgreementText(),
                                docFolder, window);
    aboutView = addTextView(device, irr::core::recti(5, h / 2 + h / 32, w - 10, h - h / 16 - 10), getAboutText(),
                            docFolder, window);

    const irr::s32 rowTop = h - h / 16 - 5;
    note = environment->addStaticText(L"Please accept the EULA or exit Altivue.",
                                      irr::core::recti(10, rowTop, 3 * w / 7, h - 5), false, true, window);
    note->setTextAlignment(irr::gui::EGUIA_CENTER, irr::gui::EGUIA_CENTER);
    manualButton = addButton(environment, irr::core::recti(3 * w / 7, rowTop, 4 * w / 7, h - 5), window, -1, L"Manual");
    agreeButton =
        addButton(environment, irr::core::recti(5 * w / 7, rowTop, 6 * w / 7, h - 5), window, agreeButtonId, L"Agree");
}

UserAgreement::~UserAgreement() {
    // Removing the window from its parent releases the child elements with it, so pointers from
    // the getters must not be used after this.
    window->remove();
}

void UserAgreement::setFontSet(FontSet* fontSet) {
    agreementView->setFontSet(fontSet);
    aboutView->setFontSet(fontSet);
}

bool UserAgreement::run(IUserAgreementHost& host) {
    window->setVisible(true);
    device->getGUIEnvironment()->setFocus(window);
    host.setBackTarget(nullptr);  // the back key closes nothing here

    ModalLoopStyle style;
    style.clearColor = kDialogBackground;
    style.waitWhileInactive = false;
    style.drawOverlay = false;
    ModalLoop loop(device, style);
    loop.popEvent = [&host](irr::SEvent& event) { return host.popEvent(event); };
    loop.screenEvent = [&host](const irr::SEvent& event) { host.handleEvent(event); };
    loop.frameFloor = [&host] { host.updateInput(); };
    // The window's place and visibility are set again on each pass: opening the manual hides the
    // dialog, and closing it brings the dialog back without a separate callback.
    loop.beforeEvents = [this, &host] {
        window->setRelativePosition(
            irr::core::recti(0, 0, static_cast<irr::s32>(screen.Width), static_cast<irr::s32>(screen.Height)));
        // The manual covers the agreement while it is open.
        window->setVisible(!host.isHelpWindowVisible());
    };
    bool agreed = false;
    loop.onEvent = [this, &host, &agreed](const irr::SEvent& event) {
        // Once agreed, later clicks are ignored, so a click on "Manual" still queued behind
        // "Agree" opens nothing.
        if (agreed || event.EventType != irr::EET_GUI_EVENT ||
            event.GUIEvent.EventType != irr::gui::EGET_BUTTON_CLICKED) {
            return;
        }
        if (event.GUIEvent.Caller == manualButton) {
            // The page is loaded before the window is shown; without a help view the window is
            // still shown.
            if (CHyperTextElement* help = host.getHelpView()) help->loadFile(kManualPage);
            host.showHelpWindow();
        } else if (event.GUIEvent.Caller == agreeButton) {
            agreed = true;
        }
    };
    loop.run([&agreed] { return agreed; });
    window->setVisible(false);
    // A stopped device leaves agreed false, so no further frame is drawn for it.
    if (agreed) showPleaseWait();
    return agreed;
}

// Draws one complete frame outside the loop, with the driver's current size instead of the stored
// one. Without a skin font the frame is plain black.
void UserAgreement::showPleaseWait() {
    irr::video::IVideoDriver* driver = device->getVideoDriver();
    const irr::core::recti whole(0, 0, static_cast<irr::s32>(driver->getScreenSize().Width),
                                 static_cast<irr::s32>(driver->getScreenSize().Height));
    driver->setViewPort(whole);
    driver->beginScene(true, true, kWaitBackground);
    if (irr::gui::IGUIFont* font = device->getGUIEnvironment()->getSkin()->getFont()) {
        font->draw(L"Please wait...", whole, kWaitText, true, true);
    }
    driver->endScene();
}

}  // namespace altivue
