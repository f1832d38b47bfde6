#pragma once
// The glider panel, a final-glide computer in table form: vertical speed and its average, the glide ratio flown
// now and on average, the aircraft's minimum-sink and best-glide speeds, and the heights above a destination
// airport at which straight glides would arrive, with three ratios and four safety factors.

#include "instruments/InstrumentFactory.h"
#include "ui/IPanel.h"

#include <irrlicht.h>

#include <array>
#include <cstdint>
#include <deque>
#include <string>

namespace altivue {

class InstrumentContext;

// The units setting: 0 feet and feet per minute, 1 metres and metres per second.
extern const char* const kGliderUnitNames[2];

// A mean over the samples of the last span milliseconds, at most one sample per second.
class MovingAverage {
public:
    explicit MovingAverage(std::int32_t spanMs) : spanMs_(spanMs) {}
    double add(double value, std::int64_t nowMs);
    std::size_t size() const { return samples_.size(); }
    void clear() { samples_.clear(); }

private:
    std::int32_t spanMs_;
    std::deque<std::pair<double, std::int64_t>> samples_;
};

class GliderPanel : public IPanel {
public:
    static constexpr int kRows = 9;
    static constexpr int kColumns = 4;
    // The table's texts; a text that spans columns sits in its first column, the columns it covers empty.
    using Table = std::array<std::array<std::wstring, kColumns>, kRows>;

    GliderPanel(InstrumentContext* context, int units, std::int32_t averageTimeSpan);

    void onPageChanged() override {}
    void render(irr::core::recti& viewport) override;
    bool onEvent(const irr::SEvent&) override { return true; }
    std::string getName() override { return "GliderPanel"; }

    // One frame's inputs: samples the speeds into the averages and gives the table.
    Table update();
    int getUnits() const { return units_; }

    // The colours of the cell in row r and column c, and of its text.
    static irr::video::SColor cellColor(int row, int column);
    static irr::video::SColor textColor(int row, int column);

private:
    InstrumentContext* context_;
    int units_;
    MovingAverage verticalSpeeds_;
    MovingAverage groundSpeeds_;
};

// The glider panel's own units and averaging span. Its two colour rows are gone: the table draws in fixed
// colours, so a stored color1 or color2 is ignored.
class GliderPanelFactory : public InstrumentFactory {
public:
    explicit GliderPanelFactory(InstrumentContext* context);
    // A units text other than the two choices keeps the units loaded before.
    void load(IniFile& ini, const std::string& section) override;
    IPanel* createPanel() override;
    void drawPreview(const irr::core::recti& rect) override;
    int getUnits() const { return units_; }
    std::int32_t getAverageTimeSpan() const { return averageTimeSpan_; }

private:
    int units_ = 0;
    std::int32_t averageTimeSpan_ = 60000;
};

}  // namespace altivue
