/*
 * Builds dialogs from small INI texts and checks the elements that come out: their kinds, ids,
 * positions and alignments, and how check boxes govern each other and their dependants. The
 * fixture supplies a parent window, and build parses a text and hands it to a DialogLayout that
 * adds its elements to that window. Touches travel from the device through the receiver's queue
 * and are passed on to the layout, which then updates the other elements. Destroying a layout
 * removes its elements, so several can be built in turn on the same parent.
 */
#include "ui/DialogLayout.h"

#include "core/IniFile.h"
#include "tests/support/UiTestSupport.h"
#include "ui/EventReceiver.h"

#include <gtest/gtest.h>

#include <string>

using namespace altivue;
using namespace altivue::test;
using namespace irr;

namespace {

class DialogLayoutTest : public ::testing::Test {
protected:
    DialogLayoutTest() : receiver(device.get(), EventReceiver::kDefaultQueueLimit) {
        device->setEventReceiver(&receiver);
        parent = device.gui()->addWindow(core::recti(0, 0, 400, 300));
        // Counted before any layout exists, so that later tests can tell layout elements from the
        // window's own.
        ownChildren = parent->getChildren().getSize();  // the window's own title bar buttons
    }

    std::unique_ptr<DialogLayout> build(const std::string& text, const core::recti& area, s32 keepAspect = 0) {
        // The parsed file ends with this function, so the layout has to take all it needs from it
        // during construction.
        IniFile layout;
        layout.parseText(text.c_str());
        return std::make_unique<DialogLayout>(device.gui(), layout, area, parent, keepAspect);
    }

    // Clicks a check box the way a finger does, then hands the queued GUI events to the layout.
    void touch(DialogLayout& layout, gui::IGUIElement* element) {
        const core::position2di p = element->getAbsolutePosition().getCenter();
        device->postEventFromUser(mouseEvent(EMIE_LMOUSE_PRESSED_DOWN, p.X, p.Y));
        device->postEventFromUser(mouseEvent(EMIE_LMOUSE_LEFT_UP, p.X, p.Y));
        // The check box has already toggled itself when its event is queued. Exclusive groups,
        // visibility and enabling change once the layout has been given that event, so asserts
        // belong after this loop.
        while (receiver.hasEvents()) {
            const SEvent e = receiver.popEvent();
            if (e.EventType == EET_GUI_EVENT) layout.onEvent(e.GUIEvent);
        }
    }

    // The cast is unchecked, so pass check boxes and nothing else.
    static bool checked(gui::IGUIElement* e) { return static_cast<gui::IGUICheckBox*>(e)->isChecked(); }

    // A static text has no getter for its alignment, so it is read from the serialized attributes.
    // The returned index into GUIAlignmentNames equals the EGUI_ALIGNMENT value.
    s32 textAlignment(gui::IGUIElement* e, const char* attribute) {
        io::IAttributes* attributes = device->getFileSystem()->createEmptyAttributes();
        e->serializeAttributes(attributes);
        const s32 value = attributes->getAttributeAsEnumeration(attribute, gui::GUIAlignmentNames);
        // createEmptyAttributes hands over a reference, which has to be dropped here.
        attributes->drop();
        return value;
    }

    // Must stay first: the receiver is constructed from it, and the constructor body then adds the
    // parent window to its GUI.
    NullDevice device;
    EventReceiver receiver;
    gui::IGUIWindow* parent;
    u32 ownChildren;
};

TEST_F(DialogLayoutTest, NoElementsWithoutACount) {
    // The second text describes a complete button, but a count of 0 means its section is not used.
    for (const char* text : {"", "EleCount = 0\n[E0]\nType = Button\nId = Ok\nRect = 0,0,1,1\n"}) {
        auto layout = build(text, core::recti(0, 0, 400, 300));
        EXPECT_EQ(layout->getElement("Ok"), nullptr);
        EXPECT_EQ(layout->getElement(""), nullptr);
        EXPECT_EQ(parent->getChildren().getSize(), ownChildren);
    }
}

TEST_F(DialogLayoutTest, RectValuesToleratesBlanksAndSemicolons) {
    // Fractions are scaled by the area and truncated: 0.5 * 100 = 50, 0.125 * 200 = 25, 1 * 100 =
    // 100 and 0.21875 * 200 = 43.75, which becomes 43.
    const core::recti expected(50, 25, 100, 43);  // in the area (0, 0, 100, 200)
    for (const char* rect :
         {"0.5,0.125,1,0.21875", " 0.5 ,\t0.125, 1 ,0.21875 ", "0.5;0.125;1;0.21875", "0.5,0.125;1 ,\t0.21875"}) {
        auto layout = build(std::string("EleCount = 1\n[E0]\nType = Button\nId = b\nRect = ") + rect + "\n",
                            core::recti(0, 0, 100, 200));
        ASSERT_NE(layout->getElement("b"), nullptr) << rect;
        EXPECT_EQ(layout->getElement("b")->getRelativePosition(), expected) << rect;
    }
    // A fifth number overwrites the bottom.
    auto layout =
        build("EleCount = 1\n[E0]\nType = Button\nId = b\nRect = 0,0,1,0.5,0.25\n", core::recti(0, 0, 100, 200));
    // The bottom is 0.25 * 200 = 50 from the fifth number, not 0.5 * 200 = 100 from the fourth.
    EXPECT_EQ(layout->getElement("b")->getRelativePosition(), core::recti(0, 0, 100, 50));
}

TEST_F(DialogLayoutTest, KeepsTheDesignedAspect) {
    auto layout = build("EleCount = 1\nRatio = 2\n[E0]\nType = Button\nId = b\nRect = 0,0,1,0.5\n",
                        core::recti(0, 0, 400, 300), 1);
    // Ratio 2 on a width of 400 allows a height of 200, so half of it is 100. The element keeps
    // the centre it has without the ratio, 75 in the range 0 to 150, which gives 25 to 125.
    EXPECT_EQ(layout->getElement("b")->getRelativePosition(), core::recti(0, 25, 400, 125));
    auto plain = build("EleCount = 1\nRatio = 2\n[E0]\nType = Button\nId = c\nRect = 0,0,1,0.5\n",
                       core::recti(0, 0, 400, 300), 0);
    // With keepAspect 0 the Ratio entry has no effect and the element is stretched over the area:
    // 0.5 * 300 = 150.
    EXPECT_EQ(plain->getElement("c")->getRelativePosition(), core::recti(0, 0, 400, 150));
}

TEST_F(DialogLayoutTest, BuildsEachElementKind) {
    auto layout = build(
        "EleCount = 7\n"
        "[E0]\nType = Text\nId = label\nText = Name\nRect = 0,0,1,0.1\n"
        "[E1]\nType = Text\nId = left\nHAlign = Left\nVAlign = Center\nRect = 0,0,1,0.1\n"
        "[E2]\nType = EditBox\nId = name\nEditType = STRING_EDIT\nText = ignored\nDefault = Cessna\n"
        "Rect = 0,0.1,1,0.2\n"
        "[E3]\nType = EditBox\nId = number\nEditType = DOUBLE_EDIT\nRect = 0,0.2,1,0.3\n"
        "[E4]\nType = ListBox\nId = list\nRect = 0,0.3,1,0.6\n"
        "[E5]\nType = Slider\nId = slider\nRect = 0,0.6,1,0.7\n"
        "[E6]\nType = ComboBox\nId = combo\nRect = 0,0.7,1,0.8\n",
        core::recti(0, 0, 400, 300));
    struct Expect {
        const char* name;
        gui::EGUI_ELEMENT_TYPE type;
        s32 id;
    };
    // Edit boxes carry their edit kind as a negative id, while the other kinds here get -1. The
    // slider is left out because it is checked separately.
    const Expect expects[] = {{"label", gui::EGUIET_STATIC_TEXT, -1}, {"left", gui::EGUIET_STATIC_TEXT, -1},
                              {"name", gui::EGUIET_EDIT_BOX, -3},     {"number", gui::EGUIET_EDIT_BOX, -2},
                              {"list", gui::EGUIET_LIST_BOX, -1},     {"combo", gui::EGUIET_COMBO_BOX, -1}};
    for (const Expect& e : expects) {
        gui::IGUIElement* element = layout->getElement(e.name);
        ASSERT_NE(element, nullptr) << e.name;
        EXPECT_EQ(element->getType(), e.type) << e.name;
        EXPECT_EQ(element->getID(), e.id) << e.name;
        EXPECT_EQ(element->getParent(), parent) << e.name;
    }
    // A Slider section yields no element, yet the ComboBox section after it is still built.
    EXPECT_EQ(layout->getElement("slider"), nullptr);
    // An edit box starts with its Default value; its Text entry is not shown.
    EXPECT_STREQ(layout->getElement("name")->getText(), L"Cessna");
    EXPECT_STREQ(layout->getElement("label")->getText(), L"Name");
    // An empty alignment means lower right, not left.
    EXPECT_EQ(textAlignment(layout->getElement("label"), "HTextAlign"), gui::EGUIA_LOWERRIGHT);
    EXPECT_EQ(textAlignment(layout->getElement("label"), "VTextAlign"), gui::EGUIA_LOWERRIGHT);
    EXPECT_EQ(textAlignment(layout->getElement("left"), "HTextAlign"), gui::EGUIA_UPPERLEFT);
    EXPECT_EQ(textAlignment(layout->getElement("left"), "VTextAlign"), gui::EGUIA_CENTER);

    // The elements hang on the parent window, which outlives the layout, so the count falls back
    // only if the layout removes them itself.
    layout.reset();
    EXPECT_EQ(parent->getChildren().getSize(), ownChildren);  // every element left the GUI with the layout
}

TEST_F(DialogLayoutTest, EditTypesGiveEditKindIds) {
    // An empty or unknown type falls back to the string kind, -3. Names are case-sensitive, so
    // int_edit ends there too and not at -1.
    const struct {
        const char* editType;
        s32 id;
    } cases[] = {{"INT_EDIT", -1},
                 {"DOUBLE_EDIT", -2},
                 {"STRING_EDIT", -3},
                 {"NO_EDIT", -4},
                 {"MULTILINE_STRING_EDIT", -5},
                 {"DESTINATION_EDIT", -6},
                 {"", -3},
                 {"int_edit", -3}};
    for (const auto& c : cases) {
        auto layout = build(
            std::string("EleCount = 1\n[E0]\nType = EditBox\nId = e\nRect = 0,0,1,1\nEditType = ") + c.editType + "\n",
            core::recti(0, 0, 400, 300));
        EXPECT_EQ(layout->getElement("e")->getID(), c.id) << c.editType;
    }
}

// Three check boxes that name each other as counterparts. Hides gives the VisibilityDomain a box
// shows or hides, Switches the one it enables or disables, and -1 stands for none; ImageC alone
// has dependants, the note in domain 1 and the button in domain 2. The counterpart Missing matches
// no element and has to be tolerated.
const char* const kRadioGroup =
    "EleCount = 5\n"
    "[E0]\nType = CheckBox\nId = ChartC\nRect = 0,0,0.3,0.1\nDefault = 1\nHides = -1\nSwitches = -1\n"
    "ExclusiveCounterParts = ImageC,TerrainC\n"
    "[E1]\nType = CheckBox\nId = ImageC\nRect = 0,0.2,0.3,0.3\nDefault = 0\nHides = 1\nSwitches = 2\n"
    "ExclusiveCounterParts = ChartC,TerrainC\n"
    "[E2]\nType = CheckBox\nId = TerrainC\nRect = 0,0.4,0.3,0.5\nDefault = 0\nHides = -1\nSwitches = -1\n"
    "ExclusiveCounterParts = ChartC,ImageC,Missing\n"
    "[E3]\nType = Text\nId = imageNote\nVisibilityDomain = 1\nText = Images\nRect = 0.5,0,1,0.1\n"
    "[E4]\nType = Button\nId = imageGo\nVisibilityDomain = 2\nText = Go\nRect = 0.5,0.2,1,0.3\n";

TEST_F(DialogLayoutTest, ExclusiveCheckBoxesActAsRadioButtons) {
    auto layout = build(kRadioGroup, core::recti(10, 10, 380, 280));
    gui::IGUIElement* chart = layout->getElement("ChartC");
    gui::IGUIElement* image = layout->getElement("ImageC");
    gui::IGUIElement* terrain = layout->getElement("TerrainC");
    gui::IGUIElement* note = layout->getElement("imageNote");
    gui::IGUIElement* go = layout->getElement("imageGo");
    EXPECT_TRUE(checked(chart));
    EXPECT_FALSE(checked(image));
    EXPECT_FALSE(note->isVisible());  // Hides = 1 with Default 0 starts hidden
    // Switches = 2 disables the button without hiding it, hence the check on isEnabled and not on
    // isVisible.
    EXPECT_FALSE(go->isEnabled());

    touch(*layout, image);
    EXPECT_FALSE(checked(chart));
    EXPECT_TRUE(checked(image));
    EXPECT_FALSE(checked(terrain));
    EXPECT_TRUE(note->isVisible());
    EXPECT_TRUE(go->isEnabled());

    // The touch makes the check box untick itself, so the layout has to tick it again to keep one
    // member of the group selected.
    touch(*layout, image);  // touching the checked member leaves it checked
    EXPECT_TRUE(checked(image));
    EXPECT_TRUE(note->isVisible());

    // Unticking from code sends no event for ImageC, so the layout has to apply that box's Hides
    // and Switches itself while handling the event of TerrainC.
    touch(*layout, terrain);  // the others uncheck and hide their dependants
    EXPECT_TRUE(checked(terrain));
    EXPECT_FALSE(checked(image));
    EXPECT_FALSE(checked(chart));
    EXPECT_FALSE(note->isVisible());
    EXPECT_FALSE(go->isEnabled());
}

// Without counterparts a box may be unticked by touch, unlike a member of a group. Its domain
// follows in both directions, starting visible because Default is 1.
TEST_F(DialogLayoutTest, ACheckBoxAloneTogglesItsDomain) {
    auto layout = build(
        "EleCount = 2\n"
        "[E0]\nType = CheckBox\nId = more\nRect = 0,0,0.5,0.1\nDefault = 1\nHides = 3\nSwitches = -1\n"
        "[E1]\nType = EditBox\nId = extra\nVisibilityDomain = 3\nRect = 0,0.2,1,0.3\n",
        core::recti(0, 0, 400, 300));
    gui::IGUIElement* more = layout->getElement("more");
    gui::IGUIElement* extra = layout->getElement("extra");
    EXPECT_TRUE(extra->isVisible());
    touch(*layout, more);
    EXPECT_FALSE(checked(more));
    EXPECT_FALSE(extra->isVisible());
    touch(*layout, more);
    EXPECT_TRUE(extra->isVisible());
}

TEST_F(DialogLayoutTest, DialogWindowIsTheLargestRectangleOfTheRatio) {
    struct Case {
        const char* ratio;
        core::recti area;
        core::recti window;
    };
    // The window takes the full width or height, whichever the ratio allows, and is centred on the
    // other axis. Ratio 2 gives 800 x 400 with 100 pixels above and below, ratio 1 gives 600 x 600
    // with 100 at each side, and 1.5 fills the 300 x 200 area exactly.
    const Case cases[] = {
        {"2", core::recti(0, 0, 800, 600), core::recti(0, 100, 800, 500)},
        {"1", core::recti(0, 0, 800, 600), core::recti(100, 0, 700, 600)},
        {"1.5", core::recti(100, 50, 400, 250), core::recti(100, 50, 400, 250)},
    };
    for (const Case& c : cases) {
        IniFile layout;
        layout.parseText((std::string("Ratio = ") + c.ratio + "\n").c_str());
        gui::IGUIWindow* window = createDialogWindow(device.gui(), layout, c.area, false, nullptr, 7);
        EXPECT_EQ(window->getRelativePosition(), c.window) << c.ratio;
        EXPECT_EQ(window->getID(), 7);
        EXPECT_FALSE(window->getCloseButton()->isVisible());
        // The window belongs to the GUI and not to the test, so it is removed before the next case
        // adds its own.
        window->remove();
    }
}

}  // namespace
