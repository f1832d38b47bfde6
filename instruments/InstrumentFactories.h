#pragma once
// The factories of the instrument panels, in the registration order that makes their FactoryIndex (the map
// factories 2 and 3 live with the maps). Each reads its panel's keys from a panel section, runs the section's
// settings dialog (or writes its default keys), makes panels and draws its preview.

#include "instruments/SpeedIndicator.h"
#include "ui/IPanelFactory.h"
#include "ui/SettingsRow.h"

#include <irrlicht.h>

#include <string>
#include <vector>

namespace altivue {

class InstrumentContext;

// What a factory writes into the sensor-slot keys after configure.
enum class SensorSlots {
    None,    // nothing
    OkOnly,  // only when the dialog was accepted
    Always,  // on Ok and on Cancel alike
};

// The common part: the context, the FactoryName, the preview textures, the dialog rows and the sensor slots
// ("SensorCount" = slotCount, "Sensor<k>" = "-1") written after configure. Without rows configure opens no
// dialog and returns true.
class InstrumentFactory : public IPanelFactory {
public:
    InstrumentFactory(InstrumentContext* context, std::string name, std::vector<std::string> previews,
                      std::vector<SettingRow> rows, int slotCount, SensorSlots slots);

    void load(IniFile&, const std::string&) override {}
    bool configure(IniFile& ini, const std::string& section) override;
    std::string getName() override { return name_; }
    // The default preview: the first preview texture over the centred square of the rectangle.
    void drawPreview(const irr::core::recti& rect) override;

    const std::vector<SettingRow>& getRows() const { return rows_; }

protected:
    // Checks the values a dialog's Ok wrote into the section; false shows the dialog again with the reason.
    virtual bool accept(IniFile&, const std::string&, std::string&) { return true; }
    // A panel made by this factory, its factory member set.
    IPanel* adopt(IPanel* panel);
    // The first preview texture stretched over the rectangle, in white.
    void drawStretched(const irr::core::recti& rect);

    InstrumentContext* context_;
    std::vector<irr::video::ITexture*> previews_;

private:
    void writeSensorSlots(IniFile& ini, const std::string& section) const;

    std::string name_;
    std::vector<SettingRow> rows_;
    int slotCount_;
    SensorSlots slots_;
};

class AttitudeIndicatorFactory : public InstrumentFactory {
public:
    explicit AttitudeIndicatorFactory(InstrumentContext* context);
    IPanel* createPanel() override;
};

class TurnRateIndicatorFactory : public InstrumentFactory {
public:
    explicit TurnRateIndicatorFactory(InstrumentContext* context);
    void load(IniFile& ini, const std::string& section) override;
    IPanel* createPanel() override;
    bool drawsText() const { return drawText_; }

private:
    bool drawText_ = true;
};

class AltimeterFactory : public InstrumentFactory {
public:
    explicit AltimeterFactory(InstrumentContext* context);
    IPanel* createPanel() override;
};

class CompassFactory : public InstrumentFactory {
public:
    explicit CompassFactory(InstrumentContext* context);
    IPanel* createPanel() override;
};

class VerticalSpeedIndicatorFactory : public InstrumentFactory {
public:
    explicit VerticalSpeedIndicatorFactory(InstrumentContext* context);
    IPanel* createPanel() override;
};

class SpeedIndicatorFactory : public InstrumentFactory {
public:
    explicit SpeedIndicatorFactory(InstrumentContext* context);
    // A speedFallOff that is not above 0 (a missing key included) is taken as the default 1.0.
    void load(IniFile& ini, const std::string& section) override;
    IPanel* createPanel() override;
    const SpeedSettings& getSettings() const { return settings_; }

protected:
    // Refuses a speedFallOff that is not above 0.
    bool accept(IniFile& ini, const std::string& section, std::string& reason) override;

private:
    SpeedSettings settings_;
};

class SlipIndicatorFactory : public InstrumentFactory {
public:
    explicit SlipIndicatorFactory(InstrumentContext* context);
    void load(IniFile& ini, const std::string& section) override;
    IPanel* createPanel() override;
    // The rectangle shrunk to the preview's 215:59 around its centre, the preview drawn over it.
    void drawPreview(const irr::core::recti& rect) override;

private:
    irr::video::SColor textColor_{0xffffffff};
    irr::video::SColor fillColor_{0x40808080};
    bool drawText_ = false;
};

class GMeterFactory : public InstrumentFactory {
public:
    explicit GMeterFactory(InstrumentContext* context);
    IPanel* createPanel() override;
};

class OneSegmentPanelFactory : public InstrumentFactory {
public:
    explicit OneSegmentPanelFactory(InstrumentContext* context);
    // A Type that names no value type keeps the type loaded before (HEADING in a new factory).
    void load(IniFile& ini, const std::string& section) override;
    IPanel* createPanel() override;
    // The tinted preview with the type's preview caption over "n/A".
    void drawPreview(const irr::core::recti& rect) override;
    irr::video::SColor getColor() const { return color_; }
    int getType() const { return type_; }

private:
    irr::video::SColor color_{0xff000080};
    int type_ = 0;
};

class WarningLampFactory : public InstrumentFactory {
public:
    explicit WarningLampFactory(InstrumentContext* context);
    // A Type that names no lamp type keeps the type loaded before (DEFAULTSENSORS in a new factory).
    void load(IniFile& ini, const std::string& section) override;
    IPanel* createPanel() override;
    void drawPreview(const irr::core::recti& rect) override;
    int getType() const { return type_; }

private:
    int type_ = 0;
};

class BatteryPanelFactory : public InstrumentFactory {
public:
    explicit BatteryPanelFactory(InstrumentContext* context);
    IPanel* createPanel() override;
    void drawPreview(const irr::core::recti& rect) override;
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

class GlideInfoPanelFactory : public InstrumentFactory {
public:
    explicit GlideInfoPanelFactory(InstrumentContext* context);
    void load(IniFile& ini, const std::string& section) override;
    IPanel* createPanel() override;
    void drawPreview(const irr::core::recti& rect) override;

private:
    irr::video::SColor color_{0xff000080};
};

class DetailsPanelFactory : public InstrumentFactory {
public:
    explicit DetailsPanelFactory(InstrumentContext* context);
    IPanel* createPanel() override;
    void drawPreview(const irr::core::recti& rect) override { drawStretched(rect); }
};

class CheckListPanelFactory : public InstrumentFactory {
public:
    explicit CheckListPanelFactory(InstrumentContext* context);
    IPanel* createPanel() override;
    void drawPreview(const irr::core::recti& rect) override { drawStretched(rect); }
};

class SideViewPanelFactory : public InstrumentFactory {
public:
    explicit SideViewPanelFactory(InstrumentContext* context);
    // maxDist in metres; a missing key reads as 0 (no airspace search).
    void load(IniFile& ini, const std::string& section) override;
    IPanel* createPanel() override;
    void drawPreview(const irr::core::recti& rect) override { drawStretched(rect); }
    double getMaxDist() const { return maxDist_; }

private:
    double maxDist_ = 10000000.0;
};

}  // namespace altivue
