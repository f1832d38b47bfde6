// The captions of the panels' buttons and the details page's text as drawn, read back under Xvfb with the
// OpenGL driver: each must read on what lies behind it at 4.5:1 or better (WCAG contrast).

#include "InstrumentTestSupport.h"
#include "PanelTestChart.h"

#include "app/AppContext.h"
#include "app/ScreenManager.h"
#include "charts/AirportElement.h"
#include "core/Clock.h"
#include "core/Text.h"
#include "instruments/CheckListPanel.h"
#include "instruments/DetailsPanel.h"
#include "instruments/GlideInfoPanel.h"
#include "instruments/SideViewPanel.h"
#include "maps/Map2D.h"
#include "procedures/ProcedureManager.h"
#include "procedures/ProfileRequest.h"
#include "tests/maps/Map2DTestSupport.h"
#include "ui/CHyperTextElement.h"
#include "ui/Contrast.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace altivue {
namespace {

using irr::core::recti;
using irr::video::SColor;
using test::Pixels;

// Pixels weaker than this against their background count as background (smoothing of the glyphs' edges
// aside, a drawn glyph differs far more).
constexpr double kInk = 1.25;
// Of a caption or a text line, so many of its strongest pixels must reach the contrast: the cores of the
// strokes, not one stray pixel.
constexpr std::size_t kStrongPixels = 5;

// The most frequent colour of the rectangle's pixels.
SColor commonColor(const Pixels& pixels, const recti& area) {
    std::map<irr::u32, int> counts;
    for (int y = area.UpperLeftCorner.Y; y < area.LowerRightCorner.Y; ++y)
        for (int x = area.UpperLeftCorner.X; x < area.LowerRightCorner.X; ++x) ++counts[pixels.at(x, y).color];
    irr::u32 best = 0;
    int most = -1;
    for (const auto& [color, n] : counts)
        if (n > most) best = color, most = n;
    return SColor(best);
}

// What a text reads at: the contrast of its kStrongPixels-th strongest pixel against the background, and how
// many of its pixels are ink at all.
struct Reading {
    double contrast = 1;
    int ink = 0;
};

Reading readingOf(std::vector<double> contrasts) {
    Reading reading;
    std::sort(contrasts.begin(), contrasts.end(), std::greater<>());
    reading.ink =
        static_cast<int>(std::count_if(contrasts.begin(), contrasts.end(), [](double c) { return c >= kInk; }));
    if (contrasts.size() >= kStrongPixels) reading.contrast = contrasts[kStrongPixels - 1];
    return reading;
}

// A button's caption against its body. The body's face shades from top to bottom, so each row of the caption
// is held against that row's own body colour: the median by luminance of the row across the face, where the
// glyphs take the lesser part.
Reading captionReading(const Pixels& pixels, irr::gui::IGUIButton* button) {
    const recti rect = button->getAbsolutePosition();
    irr::gui::IGUIFont* font = button->getActiveFont();
    const irr::core::dimension2du size = font->getDimension(button->getText());
    const irr::core::vector2di centre = rect.getCenter();
    const recti text(
        centre.X - static_cast<irr::s32>(size.Width) / 2, centre.Y - static_cast<irr::s32>(size.Height) / 2,
        centre.X + static_cast<irr::s32>(size.Width + 1) / 2, centre.Y + static_cast<irr::s32>(size.Height + 1) / 2);
    const irr::s32 margin = rect.getWidth() / 10;
    std::vector<double> contrasts;
    for (int y = std::max(text.UpperLeftCorner.Y, rect.UpperLeftCorner.Y + 3);
         y < std::min(text.LowerRightCorner.Y, rect.LowerRightCorner.Y - 3); ++y) {
        std::vector<SColor> row;
        for (int x = rect.UpperLeftCorner.X + margin; x < rect.LowerRightCorner.X - margin; ++x)
            row.push_back(pixels.at(x, y));
        std::nth_element(row.begin(), row.begin() + row.size() / 2, row.end(),
                         [](SColor a, SColor b) { return relativeLuminance(a) < relativeLuminance(b); });
        const SColor body = row[row.size() / 2];
        for (int x = std::max(text.UpperLeftCorner.X, rect.UpperLeftCorner.X + margin);
             x < std::min(text.LowerRightCorner.X, rect.LowerRightCorner.X - margin); ++x)
            contrasts.push_back(contrastRatio(pixels.at(x, y), body));
    }
    return readingOf(contrasts);
}

// The element and every parent up to the root are visible.
bool shownOnScreen(irr::gui::IGUIElement* element) {
    for (; element; element = element->getParent())
        if (!element->isVisible()) return false;
    return true;
}

class PanelControlsDrawing : public test::GlTest {
protected:
    void SetUp() override {
        test::GlTest::SetUp();
        if (!device) return;
        context = std::make_unique<AppContext>(device);
        context->screenManager->loadFonts("BPG_ArialBold", 0);
        chart = new test::ElementChart;
        context->screenManager->chart.reset(chart);
    }
    void TearDown() override {
        context.reset();
        test::GlTest::TearDown();
    }
    // One frame of the panel and the GUI over it, as the screen draws them.
    Pixels frame(IPanel& panel, recti viewport) {
        return render(1024, 768, SColor(0xff000000), [&] {
            panel.render(viewport);
            device->getGUIEnvironment()->drawAll();
        });
    }

    test::ScopedDataFolders folders;
    std::unique_ptr<AppContext> context;
    test::ElementChart* chart = nullptr;
};

TEST_F(PanelControlsDrawing, ButtonCaptionsReadOnTheirBodies) {
    // A panel as a page shows it: drawn once, then tapped as a pilot shows its controls (no tap: they show
    // with the panel), drawn again; then the buttons that show.
    struct Panel {
        const char* name;
        recti viewport;
        std::function<std::unique_ptr<IPanel>()> make;
        std::function<void(IPanel&)> tap;
        std::function<std::vector<irr::gui::IGUIButton*>(IPanel&)> buttons;
    };
    const auto tapInside = [this](const recti& viewport) {
        return [this, viewport](IPanel& panel) {
            // The tap lands on the page, not on a control that held the keyboard.
            device->getGUIEnvironment()->setFocus(nullptr);
            irr::SEvent press{};
            press.EventType = irr::EET_MOUSE_INPUT_EVENT;
            press.MouseInput.Event = irr::EMIE_LMOUSE_PRESSED_DOWN;
            press.MouseInput.X = viewport.getCenter().X;
            press.MouseInput.Y = viewport.getCenter().Y;
            panel.onEvent(press);
        };
    };
    const auto clickOn = [](irr::gui::IGUIButton* (DetailsPanel::*button)() const) {
        return [button](IPanel& panel) {
            auto& details = dynamic_cast<DetailsPanel&>(panel);
            irr::SEvent click{};
            click.EventType = irr::EET_GUI_EVENT;
            click.GUIEvent.EventType = irr::gui::EGET_BUTTON_CLICKED;
            click.GUIEvent.Caller = (details.*button)();
            details.onEvent(click);
        };
    };
    // The map's chart: one mark, put under the map's centre cross once the map has placed itself.
    auto* marks = new test::TestChart;
    context->screenManager->chart.reset(marks);
    chart = nullptr;
    const recti side(0, 100, 1024, 600);
    const Panel panels[] = {
        {"2D map",
         {0, 0, 1024, 768},
         [&]() -> std::unique_ptr<IPanel> {
             Map2DSettings settings;
             settings.useRTT = false;
             settings.backgroundKind = kBackgroundNone;
             settings.layers.marks = true;
             auto map = std::make_unique<Map2D>(context.get(), settings);
             map->setOutputTarget(target);
             return map;
         },
         [marks](IPanel& panel) {
             auto& map = dynamic_cast<Map2D&>(panel);
             const Vector2d centre = map.screenToGeo(irr::core::vector2df(512, 384), kMapView);
             marks->add(MARK, centre.X, centre.Y, "MARK");
             map.showControls();
         },
         [](IPanel& panel) {
             auto& map = dynamic_cast<Map2D&>(panel);
             std::vector<irr::gui::IGUIButton*> buttons;
             // Info shows only with an element under the cross.
             for (int which : {Map2D::kZoomIn, Map2D::kZoomOut, Map2D::kCenter, Map2D::kCreate, Map2D::kHelp,
                               Map2D::kOptions, Map2D::kInfo})
                 buttons.push_back(map.getButton(which));
             return buttons;
         }},
        {"side view", side,
         [&]() -> std::unique_ptr<IPanel> {
             // A route north longer than the automatic airspace search goes: "Airspaces" offers it.
             constexpr std::uint32_t kSamples = 50;
             constexpr double kLength = 500000.0;
             auto* profile = new ProfileRequest(nullptr, kSamples, 1.0, kLength);
             for (std::uint32_t i = 0; i < kSamples; ++i) {
                 profile->positions[i] = Vector2d(8.0, 49.0 + 4.5 * i / (kSamples - 1));
                 profile->routeAltitude[i] = 1500.0f;
                 profile->terrain[i] = 300.0f;
             }
             profile->minTerrain = profile->maxTerrain = 300.0f;
             ProcedureManager& procedures = *context->procedureManager;
             procedures.insertProcedure(new test::SetProcedure);
             procedures.profileReady(profile);
             return std::make_unique<SideViewPanel>(context.get(), 600000.0);
         },
         tapInside(side),
         [](IPanel& panel) {
             std::vector<irr::gui::IGUIButton*> buttons;
             for (int i = 0; i < SideViewPanel::kButtonCount; ++i)
                 buttons.push_back(dynamic_cast<SideViewPanel&>(panel).getButton(i));
             return buttons;
         }},
        {"glide information",
         {100, 100, 700, 500},
         [&] { return std::make_unique<GlideInfoPanel>(context.get(), SColor(0xff000080)); },
         {},
         [](IPanel& panel) {
             return std::vector<irr::gui::IGUIButton*>{dynamic_cast<GlideInfoPanel&>(panel).getRatioButton()};
         }},
        {"details view",
         {0, 0, 1024, 768},
         [&] { return std::make_unique<DetailsPanel>(context.get(), true); },
         {},
         [](IPanel& panel) {
             auto& details = dynamic_cast<DetailsPanel&>(panel);
             return std::vector<irr::gui::IGUIButton*>{details.getNameButton(), details.getHelpButton(),
                                                       details.getOkButton()};
         }},
        {"details page's chooser",
         {0, 0, 1024, 768},
         [&] { return std::make_unique<DetailsPanel>(context.get(), false); },
         clickOn(&DetailsPanel::getNameButton),
         [](IPanel& panel) {
             auto& details = dynamic_cast<DetailsPanel&>(panel);
             return std::vector<irr::gui::IGUIButton*>{details.getChooserCancel(), details.getChooserOk()};
         }},
        {"checklists",
         {0, 0, 1024, 768},
         [&] { return std::make_unique<CheckListPanel>(context.get()); },
         {},
         [](IPanel& panel) {
             auto& list = dynamic_cast<CheckListPanel&>(panel);
             return std::vector<irr::gui::IGUIButton*>{list.getHelpButton(), list.getNewButton(), list.getEditButton(),
                                                       list.getRemoveButton()};
         }},
    };
    // The clock holds still, so controls that hide after a pause stay up however slow a frame is.
    ManualClock clock(getMilliseconds());
    ScopedManualClock scoped(clock);
    for (const Panel& entry : panels) {
        std::unique_ptr<IPanel> panel = entry.make();
        frame(*panel, entry.viewport);
        if (entry.tap) entry.tap(*panel);
        const Pixels pixels = frame(*panel, entry.viewport);
        for (irr::gui::IGUIButton* button : entry.buttons(*panel)) {
            ASSERT_NE(button, nullptr) << entry.name;
            const std::string caption = toNarrow(button->getText());
            EXPECT_TRUE(shownOnScreen(button)) << entry.name << ": \"" << caption << "\" hidden";
            const Reading reading = captionReading(pixels, button);
            EXPECT_GE(reading.ink, 8) << entry.name << ": \"" << caption << "\" not drawn";
            EXPECT_GE(reading.contrast, 4.5) << entry.name << ": \"" << caption << "\"";
        }
    }
}

// The text lines of the document area, each read against the pane: the pane's colour is its most frequent
// one, a line is a band of rows holding ink.
std::vector<Reading> textLines(const Pixels& pixels, const recti& area, SColor pane) {
    std::vector<Reading> lines;
    std::vector<double> line;
    for (int y = area.UpperLeftCorner.Y; y < area.LowerRightCorner.Y; ++y) {
        std::vector<double> row;
        for (int x = area.UpperLeftCorner.X; x < area.LowerRightCorner.X; ++x)
            row.push_back(contrastRatio(pixels.at(x, y), pane));
        const bool ink = std::any_of(row.begin(), row.end(), [](double c) { return c >= kInk; });
        if (ink) line.insert(line.end(), row.begin(), row.end());
        if ((!ink || y + 1 == area.LowerRightCorner.Y) && !line.empty()) {
            lines.push_back(readingOf(line));
            line.clear();
        }
    }
    return lines;
}

TEST_F(PanelControlsDrawing, DetailsTextReadsOnItsPane) {
    auto* airport = new AirportElement;
    airport->ident = "EDFM";
    airport->name = "MANNHEIM";
    airport->elevation = 308;
    airport->fuel = "100LL";
    chart->put(5, airport);
    // Without a destination: one centred line in the page's colour for it; an airport: headings in their
    // colour between lines in the document's.
    const struct {
        const char* name;
        std::int32_t index;
        int leastLines;
    } pages[] = {{"no destination", DetailsPanel::kNoElement, 1}, {"airport", 5, 4}};
    for (const auto& page : pages) {
        DetailsPanel details(context.get(), false);
        details.setElement(false, page.index == DetailsPanel::kNoElement ? nullptr : airport, page.index);
        const recti viewport(0, 0, 1024, 768);
        frame(details, viewport);
        const Pixels pixels = frame(details, viewport);
        CHyperTextElement* text = details.getHyperText();
        ASSERT_NE(text, nullptr);
        // Inside the pane's rim and shading.
        recti area = text->getDocumentArea();
        area.UpperLeftCorner += irr::core::vector2di(14, 14);
        area.LowerRightCorner -= irr::core::vector2di(14, 14);
        const SColor pane = commonColor(pixels, area);
        const std::vector<Reading> lines = textLines(pixels, area, pane);
        EXPECT_GE(static_cast<int>(lines.size()), page.leastLines) << page.name;
        for (std::size_t i = 0; i < lines.size(); ++i)
            EXPECT_GE(lines[i].contrast, 4.5)
                << page.name << ", line " << i + 1 << " on pane " << std::hex << pane.color;
    }
}

}  // namespace
}  // namespace altivue
