#pragma once
// The full-screen menu panel with its bar of buttons and popups. Its bar and popups are not part of the
// program yet: it draws nothing and passes every event on; it keeps what the screen manager tells it.

#include "ui/IPanel.h"

namespace altivue {

class InstrumentContext;

class Menu : public IPanel {
public:
    Menu(InstrumentContext* context, bool coloredButtons) : context_(context), coloredButtons_(coloredButtons) {}

    void onPageChanged() override {}
    void render(irr::core::recti&) override {}
    bool onEvent(const irr::SEvent&) override { return true; }
    std::string getName() override { return "Menu"; }

    void setButtonsVisible(bool visible) { buttonsVisible_ = visible; }
    bool areButtonsVisible() const { return buttonsVisible_; }
    // Marks the display preset choice to be offered when the menu is shown next.
    void showOptimizedSettings(int) { presetChoicePending_ = true; }
    bool isPresetChoicePending() const { return presetChoicePending_; }
    // The custom element popup does not exist yet, so there is never an element preview to draw.
    void drawChartElementPreview() {}
    // The page preview rectangles belong to the menu bar, which does not exist yet: nothing to draw.
    void drawPagePreviews() {}

private:
    InstrumentContext* context_;
    bool coloredButtons_;
    bool buttonsVisible_ = true;
    bool presetChoicePending_ = false;
};

}  // namespace altivue
