// The user agreement dialog and its texts on the null driver, driven by a scripted screen around it.

#include <deque>

#include "app/UserAgreement.h"
#include "tests/ui/HyperTextTestSupport.h"
#include "ui/CHyperTextElement.h"

using namespace altivue;
using namespace altivue::test;

namespace {

// Value-initialises the event, so every field not set here is zero. The type parameter lets a test
// send an event that comes from the right button but is no click, which the dialog has to ignore.
irr::SEvent clickOf(irr::gui::IGUIElement* caller, irr::gui::EGUI_EVENT_TYPE type = irr::gui::EGET_BUTTON_CLICKED) {
    irr::SEvent event{};
    event.EventType = irr::EET_GUI_EVENT;
    event.GUIEvent.Caller = caller;
    event.GUIEvent.Element = nullptr;
    event.GUIEvent.EventType = type;
    return event;
}

// Plays the screen manager's part: queued events per pass, a help window closed by its Ok button.
class ScriptedScreen : public IUserAgreementHost {
public:
    // Fills the queue for pass 0 at once, so the first events wait before updateInput is ever
    // called. The helper reads the member, as the parameter passes has been moved from by then.
    ScriptedScreen(irr::IrrlichtDevice* device, std::vector<std::vector<irr::SEvent>> passes, size_t stopAfterPasses)
        : device(device), passes(std::move(passes)), stopAfterPasses(stopAfterPasses) {
        queueEventsOfPass();
    }

    bool popEvent(irr::SEvent& event) override {
        if (queue.empty()) return false;
        event = queue.front();
        queue.pop_front();
        return true;
    }
    void setBackTarget(irr::gui::IGUIElement* target) override { backTargets.push_back(target); }
    // Closes the help on any GUI event whose caller is helpOk, whatever its type. In tests that
    // set no helpOk it stays null, which no event with a real caller matches.
    void handleEvent(const irr::SEvent& event) override {
        ++handledEvents;
        if (event.EventType == irr::EET_GUI_EVENT && event.GUIEvent.Caller == helpOk) helpVisible = false;
    }
    CHyperTextElement* getHelpView() override { return helpView; }
    void showHelpWindow() override { helpVisible = true; }
    bool isHelpWindowVisible() override { return helpVisible; }
    // Ends one pass. Visibility is recorded before the next events are queued, so entry n of
    // agreementShown is the state left by the events of pass n. The dialog pointer must be set
    // before run, since it is dereferenced here without a check.
    void updateInput() override {
        agreementShown.push_back(dialog->getWindow()->isVisible());
        ++pass;
        queueEventsOfPass();
        if (pass >= stopAfterPasses) device->closeDevice();  // the user left through the platform
    }

    // The tests set these pointers after construction and keep ownership. A test that never opens
    // the manual can leave helpView and helpOk null.
    UserAgreement* dialog = nullptr;
    CHyperTextElement* helpView = nullptr;
    irr::gui::IGUIElement* helpOk = nullptr;
    bool helpVisible = false;
    int handledEvents = 0;
    std::vector<irr::gui::IGUIElement*> backTargets;
    std::vector<bool> agreementShown;  // per drawn pass

private:
    // Appends instead of replacing, so events not yet popped keep their place in front. Past the
    // end of the script nothing is added, and the dialog then sees empty passes until
    // stopAfterPasses is reached.
    void queueEventsOfPass() {
        if (pass < passes.size()) queue.insert(queue.end(), passes[pass].begin(), passes[pass].end());
    }

    irr::IrrlichtDevice* device;
    std::vector<std::vector<irr::SEvent>> passes;
    size_t stopAfterPasses;
    // The initialiser runs before the constructor body, which relies on it to queue pass 0.
    size_t pass = 0;
    std::deque<irr::SEvent> queue;
};

class UserAgreementDialog : public NullDeviceTest {
protected:
    // The base class comes first because the dialog and the fonts are built on what it sets up.
    void SetUp() override {
        NullDeviceTest::SetUp();
        fonts = makeFontSet({8, 10, 12}, {10, 14, 18});
        dialog = std::make_unique<UserAgreement>(device, "media/doc", -1);
        dialog->setFontSet(fonts);
    }
    // Undoes SetUp in reverse: the dialog goes while the device it was built on is still there.
    void TearDown() override {
        dialog.reset();
        NullDeviceTest::TearDown();
    }

    FontSet* fonts = nullptr;
    std::unique_ptr<UserAgreement> dialog;
};

TEST_F(UserAgreementDialog, ElementsCoverTheScreenAsLaidOut) {
    EXPECT_FALSE(dialog->getWindow()->isVisible());
    EXPECT_EQ(std::wstring(dialog->getTitle()->getText()), L"Altivue 2.4 End User License Agreement (EULA):");
    EXPECT_EQ(std::wstring(dialog->getNote()->getText()), L"Please accept the EULA or exit Altivue.");
    EXPECT_EQ(std::wstring(dialog->getManualButton()->getText()), L"Manual");
    EXPECT_EQ(std::wstring(dialog->getAgreeButton()->getText()), L"Agree");
    struct Case {
        irr::gui::IGUIElement* element;
        // Left, top, right and bottom edges, not a size: the agreement view {5, 40, 630, 225} is
        // 625 wide and 185 high, the same as the about view below it.
        irr::core::recti rect;  // at 640 x 480
    };
    const Case cases[] = {
        {dialog->getWindow(), {0, 0, 640, 480}},          {dialog->getTitle(), {5, 5, 630, 35}},
        {dialog->getAgreementView(), {5, 40, 630, 225}},  {dialog->getAboutView(), {5, 255, 630, 440}},
        {dialog->getNote(), {10, 445, 274, 475}},         {dialog->getManualButton(), {274, 445, 365, 475}},
        {dialog->getAgreeButton(), {457, 445, 548, 475}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.element->getAbsolutePosition(), c.rect);
    // Both views show their text without navigation buttons, links and figures relative to the help folder.
    for (CHyperTextElement* view : {dialog->getAgreementView(), dialog->getAboutView()}) {
        EXPECT_EQ(view->getButton(0), nullptr);
        // The dialog was given "media/doc" without a slash; the document's base path has one
        // added, so that file names can be appended directly.
        EXPECT_EQ(view->getDocument().getBasePath(), "media/doc/");
        EXPECT_EQ(view->getTextStyle().fontSet, fonts);
    }
}

// Hover and press fill pass 0 and must not end the dialog, pass 1 is empty, and the click comes in
// pass 2. That pass ends the dialog before updateInput is called, so three passes leave only two
// records. The limit of 50 is never reached.
TEST_F(UserAgreementDialog, AgreeEndsTheDialogWithPleaseWait) {
    irr::SEvent hover = clickOf(dialog->getAgreeButton(), irr::gui::EGET_ELEMENT_HOVERED);
    irr::SEvent press{};
    press.EventType = irr::EET_MOUSE_INPUT_EVENT;
    press.MouseInput.Event = irr::EMIE_LMOUSE_PRESSED_DOWN;
    ScriptedScreen screen(device, {{hover, press}, {}, {clickOf(dialog->getAgreeButton())}}, 50);
    screen.dialog = dialog.get();
    // The font logs what it draws into draws, which is how the closing text can be checked on a
    // driver that shows nothing. The skin holds its own reference, so the drop below gives up only
    // the one from new.
    FixedFont* skinFont = new FixedFont(8, 10, &draws);
    environment->getSkin()->setFont(skinFont);
    skinFont->drop();

    EXPECT_TRUE(dialog->run(screen));
    EXPECT_FALSE(dialog->getWindow()->isVisible());
    // Exactly one call, with null: for this dialog the back key has no element to act on.
    EXPECT_EQ(screen.backTargets, std::vector<irr::gui::IGUIElement*>{nullptr});
    EXPECT_EQ(screen.handledEvents, 3);  // every event also goes to the screen's own dispatch
    EXPECT_EQ(screen.agreementShown, (std::vector<bool>{true, true}));
    ASSERT_FALSE(draws.empty());
    EXPECT_EQ(draws.back().text, L"Please wait...");
    EXPECT_EQ(draws.back().color, irr::video::SColor(0xffffffff));
    EXPECT_TRUE(draws.back().centred);
    EXPECT_EQ(draws.back().position, irr::core::recti(0, 0, 640, 480));
}

TEST_F(UserAgreementDialog, ManualCoversTheAgreementUntilTheHelpIsClosed) {
    auto* helpView = new CHyperTextElement(device, {0, 0, 640, 440}, "missing.hti", 200, 30, std::string("media/doc"),
                                           nullptr, nullptr, -1);
    // The view is still used after this drop, so from here on it lives by a reference other than
    // the test's own.
    helpView->drop();
    helpView->setVisible(false);
    irr::gui::IGUIButton* helpOk = environment->addButton({200, 445, 440, 475}, nullptr, -1, L"Ok");
    // Manual, an empty pass, Ok, then Agree. The pass with the Manual click still records true and
    // the one with Ok still false, so a change of visibility shows in the next pass at the
    // earliest. The pass with Agree records nothing.
    ScriptedScreen screen(
        device, {{clickOf(dialog->getManualButton())}, {}, {clickOf(helpOk)}, {clickOf(dialog->getAgreeButton())}}, 50);
    screen.dialog = dialog.get();
    screen.helpView = helpView;
    screen.helpOk = helpOk;

    EXPECT_TRUE(dialog->run(screen));
    // The view was created with another page, so this name proves that the Manual click loaded the
    // start page.
    EXPECT_EQ(helpView->getDocument().getCurrentPage(), "index.hti");
    EXPECT_NE(helpView->getDocument().getRoot(), nullptr);
    // Shown, hidden while the manual is open, shown again after its Ok.
    EXPECT_EQ(screen.agreementShown, (std::vector<bool>{true, false, false}));
    EXPECT_FALSE(screen.helpVisible);
}

// The only event comes from the Manual button but is a focus change, so no help may open. The
// third updateInput closes the device, and run has to return false although nobody clicked.
TEST_F(UserAgreementDialog, LeavingTheProgramDeclines) {
    ScriptedScreen screen(device, {{clickOf(dialog->getManualButton(), irr::gui::EGET_ELEMENT_FOCUSED)}}, 3);
    screen.dialog = dialog.get();
    EXPECT_FALSE(dialog->run(screen));
    EXPECT_FALSE(dialog->getWindow()->isVisible());
    EXPECT_EQ(screen.agreementShown, (std::vector<bool>{true, true, true}));
    EXPECT_FALSE(screen.helpVisible);

    // A device that has stopped already shows nothing at all.
    ScriptedScreen after(device, {}, 100);
    // Uses the same device, closed by the first half of the test, so run must return before its
    // first pass and record nothing.
    after.dialog = dialog.get();
    EXPECT_FALSE(dialog->run(after));
    EXPECT_TRUE(after.agreementShown.empty());
}

TEST_F(UserAgreementDialog, TextsAreLatinOneMarkupOfTheGivenShape) {
    const std::string_view agreement = getAgreementText();
    // The text is handed over with its length, as a string_view promises no terminating zero.
    HyperTextDocument document(device, agreement.data(), static_cast<irr::s32>(agreement.size()), std::nullopt);
    auto* rows = dynamic_cast<DivideElement*>(document.getRoot());
    ASSERT_NE(rows, nullptr);
    // Nothing left over means the parser reached the end of the text and did not stop at broken
    // markup.
    EXPECT_EQ(document.getUnusedLength(), 0u);
    const char* const kinds[] = {"T", "H(T", "T", "H(T", "T"};
    ASSERT_EQ(rows->getChildren().size(), 5u);
    // rfind with position 0 tests for a prefix: it returns 0 only if the description starts with
    // the given kind, and looks no further into the string.
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(describe(rows->getChildren()[i].get()).rfind(kinds[i], 0), 0u) << i;
    const std::string germanTitle = describe(rows->getChildren()[1].get());
    // The escape ends after fc because r is no hex digit; a letter from a to f in that place would
    // be read as part of the number.
    EXPECT_NE(germanTitle.find("f\xfcr"), std::string::npos) << germanTitle;  // "fuer" with the Latin-1 u umlaut
    // Each title is followed by its body, so the German text is child 2 and the English one child
    // 4.
    auto* german = dynamic_cast<TextElement*>(rows->getChildren()[2].get());
    auto* english = dynamic_cast<TextElement*>(rows->getChildren()[4].get());
    ASSERT_TRUE(german && english);
    EXPECT_GT(german->getText().size(), 3000u);
    EXPECT_GT(english->getText().size(), 3000u);

    const std::string_view about = getAboutText();
    HyperTextDocument aboutDocument(device, about.data(), static_cast<irr::s32>(about.size()), std::nullopt);
    ASSERT_NE(aboutDocument.getRoot(), nullptr);
    EXPECT_EQ(aboutDocument.getUnusedLength(), 0u);

    // No UTF-8 sequences: a file saved as UTF-8 would show two characters for every umlaut.
    EXPECT_EQ(findUtf8Sequence(agreement), std::string_view::npos);
    EXPECT_EQ(findUtf8Sequence(about), std::string_view::npos);
}

}  // namespace
