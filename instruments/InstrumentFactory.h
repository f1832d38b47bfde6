#pragma once
// What the instrument panels' factories share (each factory lives beside its panel; their registration order
// is instruments/PanelKinds.cpp). A factory reads its panel's keys from a panel section, runs the section's
// settings dialog (or writes its default keys), makes panels and draws its preview.

#include "ui/IPanelFactory.h"
#include "ui/SettingsRow.h"

#include <irrlicht.h>

#include <string>
#include <vector>

namespace altivue {

class IniFile;
class InstrumentContext;

// Only the slots' count: no "Sensor<k>" keys.
constexpr int kNoSlots = 0;

// Whether a stored flag is set (a number other than 0).
bool isSet(const std::string& text);
// An ARGB colour from the keys name.A (when withAlpha), name.R, name.G and name.B; alpha 255 without.
irr::video::SColor readColor(IniFile& ini, const std::string& section, const std::string& name, bool withAlpha);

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

}  // namespace altivue
