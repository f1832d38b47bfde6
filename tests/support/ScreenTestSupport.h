#pragma once
// Panels of the tests' own for the screen manager: they write what happens to them into one journal, can
// consume events, ask for a rebuild from their handler and fill their viewport with a colour.

#include "tests/support/AppTestSupport.h"

#include "app/ScreenManager.h"
#include "core/IniFile.h"
#include "core/Text.h"
#include "ui/IPanel.h"
#include "ui/IPanelFactory.h"

#include <irrlicht.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace altivue::test {

// What happened to the test panels, in order: "<name>:<what>".
inline std::vector<std::string> journal;

struct RecordingSettings {
    std::string name;
    bool consumes = false;
    bool rebuilds = false;
    irr::u32 color = 0;         // 0: draws nothing
    bool square = false;        // draws into the centred square of its viewport, as a round dial does
    irr::core::recti readout;   // a small readout it reports (screen pixels); empty: none
    int unfinishedRenders = 0;  // its picture is unfinished until it has been drawn this many times
};

class RecordingPanel : public IPanel {
public:
    RecordingPanel(AppContext* context, RecordingSettings settings) : context_(context), settings_(settings) {}
    void onPageChanged() override { note("page"); }
    void render(irr::core::recti& viewport) override {
        note("render");
        ++renders_;
        if (settings_.square) {
            const irr::s32 side = std::min(viewport.getWidth(), viewport.getHeight());
            const irr::core::position2di corner = viewport.getCenter() - irr::core::position2di(side / 2, side / 2);
            viewport = irr::core::recti(corner, irr::core::dimension2di(side, side));
        }
        if (settings_.color)
            context_->device->getVideoDriver()->draw2DRectangle(irr::video::SColor(settings_.color), viewport);
    }
    bool onEvent(const irr::SEvent&) override {
        if (settings_.rebuilds) context_->screenManager->requestRebuild();
        // Reads the panel's own members after the request: a panel deleted by it fails here.
        note("event");
        return !settings_.consumes;
    }
    std::string getName() override { return settings_.name; }
    void getReadouts(std::vector<irr::core::recti>& out) const override {
        if (settings_.readout.getArea() > 0) out.push_back(settings_.readout);
    }
    void onChartElementsChanged() override { note("elements"); }
    void onProcedureChanged() override { note("procedure"); }
    void hideControls() override { note("hide"); }
    void onTerrainMeshReleased() override { note("meshReleased"); }
    void onTerrainMeshReady() override { note("meshReady"); }
    void onProcedurePathReleased() override { note("pathReleased"); }
    void onProcedurePathReady() override { note("pathReady"); }
    void applyPreset(int preset) override { note("preset" + std::to_string(preset)); }
    bool isDrawingUnfinished() const override { return renders_ < settings_.unfinishedRenders; }

private:
    void note(const std::string& what) { journal.push_back(settings_.name + ":" + what); }

    AppContext* context_;
    RecordingSettings settings_;
    int renders_ = 0;
};

// Makes recording panels from the section's keys Name, Consumes, Rebuilds, Square (1: yes), Color (ARGB in
// hex), Readout (left top right bottom, screen pixels) and Unfinished (renders until its picture is complete).
class RecordingFactory : public IPanelFactory {
public:
    explicit RecordingFactory(AppContext* context) : context_(context) {}
    void load(IniFile& ini, const std::string& section) override {
        settings_.name = ini.getValue(section, "Name");
        settings_.consumes = ini.getValue(section, "Consumes") == "1";
        settings_.rebuilds = ini.getValue(section, "Rebuilds") == "1";
        settings_.square = ini.getValue(section, "Square") == "1";
        settings_.unfinishedRenders = std::atoi(ini.getValue(section, "Unfinished").c_str());
        settings_.color = static_cast<irr::u32>(std::stoul("0" + ini.getValue(section, "Color"), nullptr, 16));
        irr::s32 r[4] = {0, 0, 0, 0};
        std::sscanf(ini.getValue(section, "Readout").c_str(), "%d %d %d %d", &r[0], &r[1], &r[2], &r[3]);
        settings_.readout = irr::core::recti(r[0], r[1], r[2], r[3]);
    }
    bool configure(IniFile&, const std::string&) override { return false; }
    IPanel* createPanel() override {
        auto* panel = new RecordingPanel(context_, settings_);
        panel->factory = this;
        return panel;
    }
    std::string getName() override { return "Recording"; }
    void drawPreview(const irr::core::recti& rect) override { previews.push_back(rect); }

    std::vector<irr::core::recti> previews;

private:
    AppContext* context_;
    RecordingSettings settings_;
};

// A screen with the recording factory at index 0.
struct ScreenFixture {
    explicit ScreenFixture(irr::u32 width = 1023, irr::u32 height = 767,
                           irr::video::E_DRIVER_TYPE driver = irr::video::EDT_NULL)
        : app(width, height, driver) {
        if (!app.context) return;
        screen = app.context->screenManager.get();
        factory = new RecordingFactory(app.context.get());
        screen->registerPanelFactory(factory);
        journal.clear();
    }
    // Builds the display afresh from the text and forgets what the build wrote into the journal.
    void load(const std::string& text) {
        screen->clearPanels();
        IniFile ini;
        ini.parseText(text.c_str());
        screen->loadConfiguration(ini, nullptr, false);
        journal.clear();
    }

    AppFixture app;
    ScreenManager* screen = nullptr;
    RecordingFactory* factory = nullptr;  // owned by the screen
};

// One panel section of the recording factory.
inline std::string recordingSection(int index, const std::string& name, int page, const std::string& extra = "",
                                    const char* viewport = "0 0 1 1") {
    double v[4] = {0, 0, 1, 1};
    std::sscanf(viewport, "%lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3]);
    return "[P" + std::to_string(index) + "]\nFactoryIndex = 0\nName = " + name + "\nPage = " + std::to_string(page) +
           "\nViewPortSX = " + doubleToString(v[0]) + "\nViewPortSY = " + doubleToString(v[1]) +
           "\nViewPortTX = " + doubleToString(v[2]) + "\nViewPortTY = " + doubleToString(v[3]) + "\n" + extra;
}

}  // namespace altivue::test
