/*
 * Stands in for an IScreen in tests: commands are dropped and queries give fixed empty answers,
 * except the unit choice, which follows a public field.
 */
#pragma once
// A screen that answers every required service with nothing; tests override what they observe.

#include "ui/IScreen.h"

#include <string>
#include <vector>

namespace altivue::test {

class NullScreen : public IScreen {
public:
    void setMessage(const void*, const std::string&, irr::s32, irr::s32) override {}
    void clearMessage(const void*) override {}
    void handleEvent(const irr::SEvent&) override {}
    void drawPanels() override {}
    void drawOverlay() override {}
    void addTopElement(irr::gui::IGUIElement*) override {}
    FontSet* getFontSet(bool) const override { return nullptr; }
    void showHelp(const std::string&) override {}
    void requestRebuild() override {}
    bool isMetric() const override { return metric; }
    std::vector<std::int32_t> findChartElements(const std::string&, int) const override { return {}; }
    // False comes with the three output references untouched, so they still hold whatever the
    // caller put there.
    bool describeChartElement(std::int32_t, bool, std::string&, double&, double&) const override { return false; }

    // Read afresh on each isMetric call, so a test can switch units midway.
    bool metric = false;
};

}  // namespace altivue::test
