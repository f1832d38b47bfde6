/*
 * Checks the panel editor from the bottom up: functions that rearrange panel sections in an
 * IniFile, the arithmetic that places a viewport by touch, and the PanelSetup window itself. The
 * store tests mostly write a layout as a short string and compare the string read back. The editor
 * tests queue steps on a playback device first; the steps are played once run() turns the frames,
 * so states in between are noted by queued steps and compared afterwards. EditorFixture writes a
 * real configuration file, so a test can tell saving from cancelling by its text.
 */
#include "app/PanelSetup.h"

#include "app/ScreenManager.h"
#include "core/IniFile.h"
#include "core/Text.h"
#include "tests/support/DrawingSupport.h"
#include "tests/support/PlaybackApp.h"
#include "tests/support/TestFiles.h"
#include "ui/EventReceiver.h"
#include "ui/IPanel.h"
#include "ui/IPanelFactory.h"
#include "ui/SettingsDialog.h"
#include "ui/Skin.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace altivue {
namespace {

using namespace irr;
using test::PlaybackApp;

// ---- The store operations ----

// A store from panels written as name and page ("A0 B1 C1"), in section order.
IniFile layout(const std::string& panels) {
    // The first letter of a word is the name and the rest the page, so "B12" is panel B on page
    // 12; names here cannot be longer than one letter.
    IniFile ini;
    std::istringstream words(panels);
    std::string word;
    int count = 0;
    while (words >> word) {
        const std::string section = panelSection(count++);
        ini.setValue(section, "FactoryName", word.substr(0, 1));
        ini.setValue(section, "Page", word.substr(1));
    }
    ini.setValue("", "PanelCount", std::to_string(count));
    return ini;
}

// The panels back as name and page, in section order, for PanelCount sections.
std::string layoutOf(IniFile& ini) {
    // Only the sections that PanelCount covers are read; one left over behind them does not show
    // here.
    std::string text;
    for (std::int32_t i = 0; i < readPanelCount(ini); ++i)
        text += (text.empty() ? "" : " ") + ini.getValue(panelSection(i), "FactoryName") +
                ini.getValue(panelSection(i), "Page");
    return text;
}

TEST(PanelSetupStore, PagesAreCountedFoundAndClosedUp) {
    IniFile ini = layout("A0 B2 C2 D0");
    // Pages are counted by the highest number in use, so the empty page 1 counts as well: 2 + 1 =
    // 3.
    EXPECT_EQ(countPages(ini), 3);
    EXPECT_EQ(findPagePanels(ini, 2), std::vector<std::int32_t>({1, 2}));
    EXPECT_EQ(findPagePanels(ini, 0), std::vector<std::int32_t>({0, 3}));
    EXPECT_FALSE(removePageIfEmpty(ini, 2));
    // Page 2 was refused because it holds panels. Page 1 holds none, so it goes and the panels
    // above move down: B and C from 2 to 1.
    EXPECT_TRUE(removePageIfEmpty(ini, 1));
    EXPECT_EQ(layoutOf(ini), "A0 B1 C1 D0");

    IniFile none = layout("");
    EXPECT_EQ(countPages(none), 1);
    EXPECT_TRUE(removePageIfEmpty(none, 0));
    IniFile negative;
    negative.parseText("PanelCount = -2\n[P0]\nPage = 4\n");
    EXPECT_EQ(countPages(negative), 1);
    EXPECT_TRUE(removePageIfEmpty(negative, 0));
    EXPECT_EQ(negative.getValue("P0", "Page"), "4");
}

TEST(PanelSetupStore, HostileValuesAreClampedAndCountsHeldToTheSections) {
    IniFile ini;
    ini.parseText(
        "PanelCount = 2147483647\nfontOffset = 2147483647\n"
        "[P0]\nPage = 2147483647\nViewPortSX = 1e300\nViewPortSY = -1e300\nViewPortTX = nan\n"
        "ViewPortTY = 0.5\n[P1]\nPage = -4\nViewPortSX = 0.25\nViewPortSY = 0.5\nViewPortTX = 1\n"
        "ViewPortTY = 1\n");
    // The count cannot exceed the panel sections that are there, P0 and P1, which keeps loops over
    // it short.
    EXPECT_EQ(readPanelCount(ini), 2);
    EXPECT_EQ(countPages(ini), kMaxPanelPage + 1);
    EXPECT_EQ(readFontOffset(ini), kMaxFontOffset);
    const PanelPlacement hostile = readPanelPlacement(ini, 0, 1024, 768);
    // Coordinates are held to ten screens either way, 10 x 1024 = 10240 and -10 x 768 = -7680, and
    // nan becomes 0. The edges are not put in order, so left may exceed right.
    EXPECT_EQ(hostile.viewport, irr::core::recti(10240, -7680, 0, 384));
    EXPECT_EQ(hostile.page, kMaxPanelPage);
    const PanelPlacement normal = readPanelPlacement(ini, 1, 1024, 768);
    EXPECT_EQ(normal.viewport, irr::core::recti(256, 384, 1024, 768));
    EXPECT_EQ(normal.page, 0);
    EXPECT_EQ(ini.getSectionCount(), 3u);
    IniFile low;
    low.parseText("fontOffset = -2147483648\n");
    EXPECT_EQ(readFontOffset(low), -kMaxFontOffset);
}

TEST(PanelSetupStore, ButtonsRearrangeThePanels) {
    enum Op { Remove, PageUp, PageDown, ToTop };
    const struct {
        const char* name;
        const char* before;
        Op op;
        // index is the section number in the whole store, not the place on the page; page is the
        // page being edited.
        std::int32_t index, page;
        const char* after;
        std::int32_t result;  // page to show, or the new index for ToTop
    } cases[] = {
        {"removing a page's only panel removes the page", "A0 B1 C2 D2", Remove, 1, 1, "A0 C1 D1", -1},
        {"removing one of two keeps the page", "A0 B1 C1", Remove, 1, 1, "A0 C1", -1},
        {"page down from page 0 gives a page of its own", "A0 B0 C1", PageDown, 1, 0, "A1 B0 C2", 0},
        {"page down of the only panel of page 0 changes nothing", "A0 B1 C1", PageDown, 0, 0, "A0 B1 C1", 0},
        {"page down from a later page", "A0 B1 C2", PageDown, 2, 2, "A0 B1 C1", 1},
        {"page down empties its page", "A0 B1 C1 D2", PageDown, 3, 2, "A0 B1 C1 D1", 1},
        {"page up of the last panel of the last page adds a page", "A0 B1 C1", PageUp, 2, 1, "A0 B1 C2", 2},
        {"page up of a last page's only panel keeps it there", "A0 B1", PageUp, 1, 1, "A0 B1", 1},
        {"page up leaving others behind", "A0 B0 C1", PageUp, 0, 0, "A1 B0 C1", 1},
        {"page up of a page's only panel", "A0 B1 C2", PageUp, 1, 1, "A0 B1 C1", 1},
        {"to top renumbers the later panels", "A0 B0 C1 D0", ToTop, 1, 0, "A0 C1 D0 B0", 3},
        {"to top of the last panel", "A0 B0", ToTop, 1, 0, "A0 B0", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IniFile ini = layout(c.before);
        std::int32_t result = -1;
        switch (c.op) {
            case Remove:
                // Later sections move down to fill the gap, and a page left empty closes up too:
                // A0 B1 C2 D2 without B becomes A0 C1 D1.
                removePanel(ini, c.index, c.page);
                break;
            case PageUp:
                // Moving up from a page the panel had alone closes that page: in A0 B1 C2, B goes
                // to 2, page 1 vanishes, and both B and C end on 1. From the last page a new page
                // is made, unless the panel is already alone there.
                result = movePanelPageUp(ini, c.index, c.page);
                break;
            case PageDown:
                // There is no page below 0, so a panel moved down from it gets page 0 to itself
                // and the others go up one: A0 B0 C1 with B moved gives A1 B0 C2. A panel already
                // alone on page 0 stays.
                result = movePanelPageDown(ini, c.index, c.page);
                break;
            case ToTop:
                // The last section is the top. B in A0 B0 C1 D0 is taken from 1 to 3, and C and D
                // each move down one section.
                result = movePanelToTop(ini, c.index);
                break;
        }
        EXPECT_EQ(layoutOf(ini), c.after);
        EXPECT_EQ(result, c.result);
        // layoutOf would not show a section left behind the last counted one, so it is looked for
        // here.
        EXPECT_FALSE(ini.hasSection(panelSection(readPanelCount(ini))));
        EXPECT_FALSE(ini.hasSection("tmp"));
    }
}

TEST(PanelSetupStore, NewPanelsGoToTheUpperLeftQuarterOfPageZero) {
    IniFile ini = layout("A1");
    ini.setValue("P1", "Colour", "blue");
    // P1 held a setting before it was counted as a panel. appendPanel keeps that key and adds its
    // own, so settings made ahead of the append survive; the result 1 is the new section's index.
    EXPECT_EQ(appendPanel(ini, 4, "Altimeter"), 1);
    EXPECT_EQ(ini.toString(),
              "PanelCount = 2\n\n"
              "[P0]\nFactoryName = A\nPage = 1\n\n"
              "[P1]\nColour = blue\nFactoryIndex = 4\nFactoryName = Altimeter\nPage = 0\n"
              "ViewPortSX = 0.0\nViewPortSY = 0.0\nViewPortTX = 0.5\nViewPortTY = 0.5\n\n");
}

// ---- Placing a viewport by touch, on a screen of 1000 x 800 ----
// The viewport (0.2, 0.2, 0.6, 0.6) spans (199, 159)-(599, 479); its zones change at x 299 and 499, y 239 and
// 399; its centre rectangle is (379, 303)-(419, 335).
TEST(PanelSetupViewport, DragsMoveTheZoneTouched) {
    // Each case starts from the same viewport. A drag is scaled by the screen: 50 of 1000 pixels
    // and 40 of 800 are both 0.05, so a touched edge goes from 0.2 to 0.25 or from 0.6 to 0.65. In
    // the middle zone both edges of an axis move together and the size stays.
    const struct {
        const char* name;
        s32 x, y, dx, dy;
        PanelViewport after;
        bool moved;
    } cases[] = {
        {"top left", 250, 200, 50, 40, {0.25, 0.25, 0.6, 0.6}, true},
        {"top middle", 400, 200, 50, 40, {0.2, 0.25, 0.6, 0.6}, true},
        {"top right", 550, 200, 50, 40, {0.2, 0.25, 0.65, 0.6}, true},
        {"middle left", 250, 300, 50, 40, {0.25, 0.2, 0.6, 0.6}, true},
        {"middle, outside the centre", 350, 300, 50, 40, {0.25, 0.25, 0.65, 0.65}, true},
        {"centre rectangle", 400, 320, 50, 40, {0.2, 0.2, 0.6, 0.6}, false},
        {"middle right", 550, 300, 50, 40, {0.2, 0.2, 0.65, 0.6}, true},
        {"bottom left", 250, 450, 50, 40, {0.25, 0.2, 0.6, 0.65}, true},
        {"bottom middle", 400, 450, 50, 40, {0.2, 0.2, 0.6, 0.65}, true},
        {"bottom right", 550, 450, 50, 40, {0.2, 0.2, 0.65, 0.65}, true},
        {"the zone border belongs to the edge", 299, 399, 50, 40, {0.25, 0.2, 0.6, 0.65}, true},
        {"left edge stops at the right one", 250, 300, 600, 0, {0.6, 0.2, 0.6, 0.6}, true},
        {"bottom edge stops at the top one", 400, 450, 0, -600, {0.2, 0.2, 0.6, 0.2}, true},
        {"the whole viewport may leave the screen", 350, 300, -500, 0, {-0.3, 0.2, 0.1, 0.6}, true},
        {"no movement", 250, 200, 0, 0, {0.2, 0.2, 0.6, 0.6}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PanelViewport v{0.2, 0.2, 0.6, 0.6};
        // v is changed in place and the result says whether it moved. An edge stops at the
        // opposite one: 0.2 + 600/1000 would be 0.8, so the left edge is held at 0.6 and the width
        // becomes zero. Moving the whole viewport has no such stop at the screen's border.
        EXPECT_EQ(dragViewport(v, c.x, c.y, c.dx, c.dy, 1000, 800), c.moved);
        EXPECT_NEAR(v.sx, c.after.sx, 1e-12);
        EXPECT_NEAR(v.sy, c.after.sy, 1e-12);
        EXPECT_NEAR(v.tx, c.after.tx, 1e-12);
        EXPECT_NEAR(v.ty, c.after.ty, 1e-12);
    }
}

TEST(PanelSetupViewport, TapsMakeASquareOrTheWholeScreen) {
    PanelViewport v{0.2, 0.2, 0.6, 0.6};
    EXPECT_EQ(viewportRect(v, 1000, 800), core::recti(199, 159, 599, 479));
    // The centre rectangle is a tenth of each side: 40 x 32 pixels around the middle (399, 319).
    EXPECT_EQ(viewportCentre(v, 1000, 800), core::recti(379, 303, 419, 335));
    // 400 x 320 pixels: the square keeps the height and gives up 40 pixels on each side.
    setCenteredSquare(v, 1000, 800);
    // The square is (239, 159)-(559, 479), and its pixels are divided by the full screen size:
    // 239/1000 = 0.239 and 159/800 = 0.19875. That is why the top edge no longer reads 0.2
    // although the height is kept.
    EXPECT_NEAR(v.sx, 0.239, 1e-12);
    EXPECT_NEAR(v.sy, 0.19875, 1e-12);
    EXPECT_NEAR(v.tx, 0.559, 1e-12);
    EXPECT_NEAR(v.ty, 0.59875, 1e-12);
    setFullScreen(v);
    EXPECT_EQ(v.sx, 0.0);
    EXPECT_EQ(v.sy, 0.0);
    EXPECT_EQ(v.tx, 1.0);
    EXPECT_EQ(v.ty, 1.0);

    IniFile ini = layout("A0 B0");
    // Values are written with up to six significant digits and no trailing zeros, so 1/3 is cut
    // short and 1.0 becomes 1. A bottom edge above the top one is written as it is.
    writeViewport(ini, 1, PanelViewport{0.5, 1.0 / 3.0, 1.0, 0.25});
    EXPECT_EQ(ini.getValue("P1", "ViewPortSX"), "0.5");
    EXPECT_EQ(ini.getValue("P1", "ViewPortSY"), "0.333333");
    EXPECT_EQ(ini.getValue("P1", "ViewPortTX"), "1");
    EXPECT_EQ(ini.getValue("P1", "ViewPortTY"), "0.25");
}

// ---- The editor ----

// A panel that shows nothing.
class QuietPanel : public IPanel {
public:
    void onPageChanged() override {}
    void render(core::recti&) override {}
    bool onEvent(const SEvent&) override { return true; }
    std::string getName() override { return "Quiet"; }
};

// Panels whose preview is a rectangle of their colour, chosen in a settings dialog.
class SwatchFactory : public IPanelFactory {
public:
    SwatchFactory(AppContext* context, std::string name, bool withDialog)
        : context_(context), name_(std::move(name)), withDialog_(withDialog) {}
    // One factory serves several panels, so colour_ belongs to the section loaded last; a preview
    // has the right colour only if the same panel's section was loaded just before.
    void load(IniFile& ini, const std::string& section) override { colour_ = ini.getValue(section, "Colour"); }
    // The result decides whether the editor goes on with adding: false, as after Cancel, adds no
    // panel. Without a dialog the answer is yes at once.
    bool configure(IniFile& ini, const std::string& section) override {
        if (!withDialog_) return true;
        // The choices are numbered from 0 in the order given, so the choice 2 made in a test below
        // is blue.
        return runSettingsDialog(context_, ini, section, {{"Colour", "Colour: ", "red;green;blue", kChoiceRow}}, "",
                                 SettingsLoopStyle());
    }
    IPanel* createPanel() override {
        auto* panel = new QuietPanel();
        panel->factory = this;
        return panel;
    }
    std::string getName() override { return name_; }
    void drawPreview(const core::recti& rect) override {
        const video::SColor colour = colour_ == "red"     ? video::SColor(255, 255, 0, 0)
                                     : colour_ == "green" ? video::SColor(255, 0, 255, 0)
                                                          : video::SColor(255, 0, 0, 255);
        context_->device->getVideoDriver()->draw2DRectangle(colour, rect);
    }

private:
    AppContext* context_;
    std::string name_;
    bool withDialog_;
    std::string colour_;
};

// FactoryIndex picks the factory: A and B share Swatch, C uses Plain. FactoryName can therefore
// differ from the factory's own name, and it is the name the editor lists. The spelling of the
// numbers matters, since a saved file is compared character by character.
const char* const kConfig =
    "PanelCount = 3\n"
    "font = \n"
    "\n"
    "[P0]\nColour = red\nFactoryIndex = 0\nFactoryName = A\nPage = 0\n"
    "ViewPortSX = 0\nViewPortSY = 0\nViewPortTX = 0.5\nViewPortTY = 0.5\n\n"
    "[P1]\nColour = green\nFactoryIndex = 0\nFactoryName = B\nPage = 0\n"
    "ViewPortSX = 0.5\nViewPortSY = 0.5\nViewPortTX = 1\nViewPortTY = 1\n\n"
    "[P2]\nFactoryIndex = 1\nFactoryName = C\nPage = 1\n"
    "ViewPortSX = 0.7\nViewPortSY = 0.1\nViewPortTX = 0.95\nViewPortTY = 0.4\n\n";

struct EditorFixture {
    explicit EditorFixture(video::E_DRIVER_TYPE driver = video::EDT_NULL, const std::string& screenshot = "",
                           const char* config = kConfig)
        : app(driver, 800, 600, screenshot) {
        if (!app.device) return;
        // The order gives the indices in the configuration, Swatch 0 and Plain 1, and both must be
        // there before loadConfiguration needs them.
        screen().registerPanelFactory(new SwatchFactory(app.context.get(), "Swatch", true));
        screen().registerPanelFactory(new SwatchFactory(app.context.get(), "Plain", false));
        configPath = app.context->getFullPath("data/config.ini");
        testing_files::writeFile(configPath, config);
        IniFile ini(configPath);
        screen().loadConfiguration(ini, nullptr, false);
    }
    ScreenManager& screen() { return *app.context->screenManager; }
    // A tap on line `line` of a list box.
    void scheduleLine(gui::IGUIListBox* list, s32 line) {
        app.device->then([this, list, line] {
            const core::recti area = list->getAbsolutePosition();
            app.clickAt(area.UpperLeftCorner.X + 10, area.UpperLeftCorner.Y + 37 * line + 18);
        });
    }
    // The editor is held by reference and asked for its button when the step runs, so it has to
    // outlive the queue.
    void scheduleButton(PanelSetup& editor, PanelSetup::ButtonId id) {
        app.scheduleClick([&editor, id] { return editor.getButton(id); });
    }
    void post(EMOUSE_INPUT_EVENT kind, s32 x, s32 y) { app.device->postEventFromUser(test::mouseEvent(kind, x, y)); }

    PlaybackApp app;
    std::string configPath;
};

TEST(PanelSetupEditor, AddMoveRemoveAndOkSaveTheFileAndRebuildTheDisplay) {
    EditorFixture f;
    PanelSetup editor(f.app.context.get());
    gui::IGUIListBox* panels = editor.getPanelList();
    std::vector<std::string> seen;
    // Queues a snapshot of the editor. "ABSwatch* @0/2 Page: 0" means lines A, B and Swatch with
    // Swatch selected, edited page 0 of 2, then the label; "hidden " comes first if the window is
    // not visible.
    const auto note = [&] {
        f.app.device->then([&] {
            std::string lines;
            for (u32 i = 0; i < panels->getItemCount(); ++i)
                lines += toNarrow(panels->getListItem(i)) + (static_cast<s32>(i) == panels->getSelected() ? "*" : "");
            seen.push_back(std::string(editor.getWindow()->isVisible() ? "" : "hidden ") + lines + " @" +
                           std::to_string(editor.getEditPage()) + "/" + std::to_string(editor.getEditPageCount()) +
                           " " + toNarrow(editor.getPageLabel()->getText()));
        });
    };
    // The settings dialog of the new panel, found while it is open.
    const auto dialogElement = [&](gui::EGUI_ELEMENT_TYPE type, const wchar_t* text) {
        return [&f, type, text]() -> gui::IGUIElement* {
            return test::findVisible(f.app.gui()->getRootGUIElement(), type, text);
        };
    };

    note();
    // A panel whose settings dialog is cancelled adds nothing.
    f.scheduleLine(editor.getFactoryList(), 0);
    f.scheduleButton(editor, PanelSetup::kAdd);
    f.app.scheduleClick(dialogElement(gui::EGUIET_BUTTON, L"Cancel"));
    // The dialog's loop ends its closing frame with one more run.
    f.app.device->wait(1);
    note();
    // Accepted: page 0 shows the new panel, selected.
    f.scheduleButton(editor, PanelSetup::kAdd);
    f.app.scheduleChoice(
        [&] { return test::findBeside(f.app.gui()->getRootGUIElement(), L"Colour: ", gui::EGUIET_COMBO_BOX); }, 2);
    f.app.scheduleClick(dialogElement(gui::EGUIET_BUTTON, L"Ok"));
    f.app.device->wait(1);
    note();
    // A to the top: the last section, so the last line of its page.
    f.scheduleLine(panels, 0);
    f.scheduleButton(editor, PanelSetup::kMoveToTop);
    note();
    f.scheduleButton(editor, PanelSetup::kPageUp);
    note();
    // From the last page this wraps round to page 0, and the button for the previous page wraps
    // back.
    f.scheduleButton(editor, PanelSetup::kNextPage);
    note();
    f.scheduleButton(editor, PanelSetup::kPreviousPage);
    note();
    f.scheduleLine(panels, 0);
    // The first line of page 1 is C. A remains, so the page stays.
    f.scheduleButton(editor, PanelSetup::kRemove);
    note();
    // Nothing selected: nothing moves.
    f.scheduleButton(editor, PanelSetup::kPageDown);
    note();
    f.scheduleButton(editor, PanelSetup::kOk);

    IPanel* before = f.screen().getPanel(0);
    EXPECT_TRUE(editor.run());
    // No step may be left over: an early end of run() would leave later steps unplayed.
    EXPECT_EQ(f.app.device->pendingSteps(), 0u);
    EXPECT_FALSE(editor.getWindow()->isVisible());
    EXPECT_FALSE(f.screen().isSetupActive());
    EXPECT_EQ(seen, std::vector<std::string>({
                        "AB @0/2 Page: 0",
                        "AB @0/2 Page: 0",
                        "ABSwatch* @0/2 Page: 0",
                        "BSwatchA* @0/2 Page: 0",
                        "CA* @1/2 Page: 1",
                        "BSwatch @0/2 Page: 0",
                        "CA @1/2 Page: 1",
                        "A @1/2 Page: 1",
                        "A @1/2 Page: 1",
                    }));
    // B and the new panel on page 0, A on page 1; C was removed.
    EXPECT_EQ(testing_files::readFile(f.configPath),
              "PanelCount = 3\n"
              "font = \n"
              "\n"
              "[P0]\nColour = green\nFactoryIndex = 0\nFactoryName = B\nPage = 0\n"
              "ViewPortSX = 0.5\nViewPortSY = 0.5\nViewPortTX = 1\nViewPortTY = 1\n\n"
              "[P1]\nColour = blue\nFactoryIndex = 0\nFactoryName = Swatch\nPage = 0\n"
              "ViewPortSX = 0.0\nViewPortSY = 0.0\nViewPortTX = 0.5\nViewPortTY = 0.5\n\n"
              "[P2]\nColour = red\nFactoryIndex = 0\nFactoryName = A\nPage = 1\n"
              "ViewPortSX = 0\nViewPortSY = 0\nViewPortTX = 0.5\nViewPortTY = 0.5\n\n");
    // The display is rebuilt from the file at the main loop's next safe point, not inside the editor.
    EXPECT_EQ(f.screen().getPanel(0), before);
    ASSERT_TRUE(f.screen().rebuildIfRequested());
    EXPECT_NE(f.screen().getPanel(0), before);
    EXPECT_EQ(f.screen().getPanelCount(), 3);
    EXPECT_EQ(f.screen().getPageCount(), 2);
    EXPECT_EQ(f.screen().getPanelPage(2), 1);
}

TEST(PanelSetupEditor, TouchesPlaceTheSelectedPanelAndCancelKeepsEverything) {
    EditorFixture f;
    const std::string before = testing_files::readFile(f.configPath);
    IPanel* shown = f.screen().getPanel(1);
    PanelSetup editor(f.app.context.get());
    std::vector<std::string> viewports;
    const auto note = [&] {
        f.app.device->then([&] {
            // The editor's working copy; the file stays as it was until Ok.
            const IniFile& ini = *editor.getConfig();
            std::string text;
            for (const char* key : {"ViewPortSX", "ViewPortSY", "ViewPortTX", "ViewPortTY"})
                text += (text.empty() ? "" : " ") + ini.getSections().at("P1").at(key);
            viewports.push_back(text);
        });
    };
    // B spans (399, 299)-(799, 599); its centre rectangle is (579, 434)-(619, 464). The editor's window
    // covers x up to 483.
    f.scheduleLine(editor.getPanelList(), 1);
    // A tap (press, then release in a later frame) in the centre: the largest centred square.
    f.app.device->then([&] { f.post(EMIE_LMOUSE_PRESSED_DOWN, 600, 450); });
    f.app.device->then([&] { f.post(EMIE_LMOUSE_LEFT_UP, 600, 450); });
    note();
    // A double tap there: the whole screen; the release that follows makes no square.
    f.app.device->then([&] {
        f.post(EMIE_LMOUSE_PRESSED_DOWN, 600, 450);
        f.post(EMIE_LMOUSE_DOUBLE_CLICK, 600, 450);
    });
    f.app.device->then([&] { f.post(EMIE_LMOUSE_LEFT_UP, 600, 450); });
    note();
    // A drag in the top middle zone of the whole screen moves the top edge; a drag on the window does not
    // count.
    f.app.device->then([&] { f.post(EMIE_LMOUSE_PRESSED_DOWN, 490, 20); });
    // From (490, 20), just right of the window, 30 of 600 pixels down: the top edge moves by 0.05.
    f.app.device->then([&] { f.post(EMIE_MOUSE_MOVED, 490, 50); });
    f.app.device->then([&] { f.post(EMIE_LMOUSE_LEFT_UP, 490, 50); });
    note();
    f.app.device->then([&] { f.post(EMIE_LMOUSE_PRESSED_DOWN, 400, 100); });
    f.app.device->then([&] { f.post(EMIE_MOUSE_MOVED, 420, 200); });
    f.app.device->then([&] { f.post(EMIE_LMOUSE_LEFT_UP, 420, 200); });
    note();
    // Help opens over the editor and its Ok leads back.
    bool setupActive = false;
    bool helpShown = false;
    f.scheduleButton(editor, PanelSetup::kHelp);
    f.app.device->then([&] {
        // Both hold only while the editor and Help are open, so they are read inside the step.
        setupActive = f.screen().isSetupActive();
        helpShown = f.screen().isHelpWindowVisible();
        f.app.click(f.screen().getHelpOkButton());
    });
    f.app.device->wait(1);
    f.scheduleButton(editor, PanelSetup::kCancel);

    EXPECT_FALSE(editor.run());
    EXPECT_TRUE(setupActive);
    EXPECT_TRUE(helpShown);
    EXPECT_FALSE(f.screen().isHelpWindowVisible());
    EXPECT_EQ(f.app.device->pendingSteps(), 0u);
    // The square: B is 400 x 300 pixels, so 50 go on each side and the corners are (449,
    // 299)-(749, 599); 449/800 = 0.56125 and 299/600 = 0.498333.
    EXPECT_EQ(viewports, std::vector<std::string>({
                             "0.56125 0.498333 0.93625 0.998333",
                             "0 0 1 1",
                             "0 0.05 1 1",
                             "0 0.05 1 1",
                         }));
    EXPECT_EQ(testing_files::readFile(f.configPath), before);
    EXPECT_EQ(f.screen().getPanel(1), shown);
    EXPECT_FALSE(f.screen().isRebuildRequested());
    EXPECT_EQ(f.app.context->eventReceiver->getBackTarget(), nullptr);
}

TEST(PanelSetupEditor, StoppedDeviceEndsTheEditorWithoutSaving) {
    EditorFixture f;
    const std::string before = testing_files::readFile(f.configPath);
    PanelSetup editor(f.app.context.get());
    f.scheduleLine(editor.getPanelList(), 0);
    // This gives the editor an unsaved change before the frame limit ends run(), which then
    // answers false as Cancel does.
    f.scheduleButton(editor, PanelSetup::kRemove);
    f.app.device->limitFrames(6);
    EXPECT_FALSE(editor.run());
    EXPECT_EQ(testing_files::readFile(f.configPath), before);
}

TEST(PanelSetupEditor, ScreenManagerRunsTheEditor) {
    EditorFixture f;
    // The editor is made inside runPanelSetup, so its button is looked up by type and text, and
    // only when the step runs.
    f.app.device->then([&] {
        gui::IGUIElement* ok = test::findVisible(f.app.gui()->getRootGUIElement(), gui::EGUIET_BUTTON, L"Ok");
        f.app.click(ok);
    });
    EXPECT_TRUE(f.screen().runPanelSetup());
    EXPECT_TRUE(f.screen().isRebuildRequested());
}

TEST(PanelSetupDrawing, ScreenshotShowsTheEditorOverThePreview) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    test::keepGlDriverLoaded();
    const std::string path = "/tmp/altivue-panelsetup-" + std::to_string(getpid()) + ".png";
    // At 800 x 600 red covers about (560, 60)-(760, 240) and green (0, 360)-(640, 540). The points
    // read below follow from that: (550, 450) is green right of the window, (200, 450) lies in
    // green's area under it, and (700, 500) is in neither.
    EditorFixture f(video::EDT_OPENGL, path,
                    "PanelCount = 2\n"
                    "[P0]\nColour = red\nFactoryIndex = 0\nPage = 0\n"
                    "ViewPortSX = 0.7\nViewPortSY = 0.1\nViewPortTX = 0.95\nViewPortTY = 0.4\n"
                    "[P1]\nColour = green\nFactoryIndex = 0\nPage = 0\n"
                    "ViewPortSX = 0\nViewPortSY = 0.6\nViewPortTX = 0.8\nViewPortTY = 0.9\n");
    if (!f.app.device) GTEST_SKIP() << "no OpenGL window";
    PanelSetup editor(f.app.context.get());
    f.app.device->limitFrames(6);
    EXPECT_FALSE(editor.run());
    ASSERT_TRUE(f.app.report.screenshotWritten);

    video::IImage* image = f.app.device->getVideoDriver()->createImageFromFile(path.c_str());
    ASSERT_NE(image, nullptr);
    // The red panel's preview lies right of the window; the green one lies partly under it.
    EXPECT_TRUE(test::near(image->getPixel(650, 150), video::SColor(255, 255, 0, 0), 4))
        << std::hex << image->getPixel(650, 150).color;
    EXPECT_TRUE(test::near(image->getPixel(550, 450), video::SColor(255, 0, 255, 0), 4))
        << std::hex << image->getPixel(550, 450).color;
    // The wide tolerance of 60 asks for a colour clearly away from green; the other points have to
    // match within 4.
    EXPECT_FALSE(test::near(image->getPixel(200, 450), video::SColor(255, 0, 255, 0), 60))
        << "the window covers the preview";
    const video::SColor background = f.app.context->skin->getNamedColor("bg");
    EXPECT_TRUE(test::near(image->getPixel(700, 500), background, 4)) << std::hex << image->getPixel(700, 500).color;
    // Irrlicht hands over a reference with the created image, so it is dropped here.
    image->drop();
    std::remove(path.c_str());
}

}  // namespace
}  // namespace altivue
