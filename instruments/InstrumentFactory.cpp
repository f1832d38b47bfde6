/*
 * Runs the settings dialog for one INI section, copies accepted values back to the store, writes
 * default sensor-slot keys and draws a preview texture. The configure method loops between the
 * dialog and the derived class's accept hook until the values pass or the user cancels, and
 * changes the caller's store only after that. Preview textures load once in the constructor, and
 * both drawing methods use the first of them.
 */
#include "instruments/InstrumentFactory.h"

#include "core/Geo.h"
#include "core/IniFile.h"
#include "core/Text.h"
#include "instruments/InstrumentContext.h"
#include "instruments/RoundFace.h"
#include "ui/CMBox.h"
#include "ui/IPanel.h"
#include "ui/Renderer2D.h"
#include "ui/SettingsDialog.h"

#include <cmath>

namespace altivue {

bool isSet(const std::string& text) {
    return toInt(text) != 0;
}

irr::video::SColor readColor(IniFile& ini, const std::string& section, const std::string& name, bool withAlpha) {
    const auto byte = [&](const char* suffix) {
        // The mask keeps the low eight bits, so numbers wrap instead of being clamped: 256 reads
        // as 0 and -1 as 255.
        return static_cast<irr::u32>(toInt(ini.getValue(section, name + suffix))) & 0xffu;
    };
    const irr::u32 alpha = withAlpha ? byte(".A") : 0xffu;
    return irr::video::SColor(alpha, byte(".R"), byte(".G"), byte(".B"));
}

InstrumentFactory::InstrumentFactory(InstrumentContext* context, std::string name, std::vector<std::string> previews,
                                     std::vector<SettingRow> rows, int slotCount, SensorSlots slots)
    : context_(context), name_(std::move(name)), rows_(std::move(rows)), slotCount_(slotCount), slots_(slots) {
    for (const std::string& path : previews) previews_.push_back(loadTexture(context, path));
}

void InstrumentFactory::writeSensorSlots(IniFile& ini, const std::string& section) const {
    ini.setValue(section, "SensorCount", intToString(slotCount_));
    // A slot count of 2 gives SensorCount 2 with Sensor0 and Sensor1 at -1, replacing whatever
    // those keys held before.
    for (int k = 0; k < slotCount_; ++k) ini.setValue(section, "Sensor" + std::to_string(k), "-1");
}

bool InstrumentFactory::configure(IniFile& ini, const std::string& section) {
    bool accepted = true;
    if (!rows_.empty()) {
        // The dialog edits a copy of the section, so a refused value never reaches the store.
        IniFile entered;
        const IniFile::Sections& sections = ini.getSections();
        const auto found = sections.find(section);
        // A section that the store lacks leaves the copy empty.
        if (found != sections.end())
            for (const auto& [key, value] : found->second) entered.setValue(section, key, value);
        SettingsDialog dialog(context_, section, rows_, "");
        dialog.loadValues(entered);
        SettingsLoopStyle style;
        style.updateSensors = true;
        for (;;) {
            accepted = runSettingsDialog(context_, dialog, style);
            std::string reason;
            // Cancel ends the loop without calling accept. After a refusal the entered values are
            // loaded again, so the user corrects them rather than starting over.
            if (!accepted || accept(entered, section, reason)) break;
            dialog.loadValues(entered);
            new CMBox(context_->device, toWide(reason).c_str(), L"Ok", nullptr, -1, -1, true, 0.5f, 0.25f);
        }
        // A row owns its exact key and the keys that continue it after a dot: a row "Color" copies
        // "Color" and "Color.R", but not "Colored".
        if (accepted)
            for (const SettingRow& row : rows_)
                for (const auto& [key, value] : entered.getSections().at(section))
                    if (key == row.key || key.rfind(row.key + ".", 0) == 0) ini.setValue(section, key, value);
    }
    // Without rows accepted is still true, so OkOnly writes the slots in that case too.
    if (slots_ == SensorSlots::Always || (slots_ == SensorSlots::OkOnly && accepted)) writeSensorSlots(ini, section);
    return accepted;
}

void InstrumentFactory::drawStretched(const irr::core::recti& rect) {
    if (previews_.empty()) return;
    context_->renderer2D->setColor(0xffffffff);
    drawTexture(*context_->renderer2D, previews_.front(), rect.UpperLeftCorner, rect.getWidth(), rect.getHeight(),
                {0, 0}, 0);
}

void InstrumentFactory::drawPreview(const irr::core::recti& rect) {
    // toCenteredSquare changes its argument, hence the copy.
    irr::core::recti square = rect;
    toCenteredSquare(square);
    if (previews_.empty() || !previews_.front()) return;
    context_->renderer2D->setColor(0xffffffff);
    drawTexture(*context_->renderer2D, previews_.front(), square.UpperLeftCorner, square.getWidth(), square.getHeight(),
                {0, 0}, 0);
}

IPanel* InstrumentFactory::adopt(IPanel* panel) {
    // The panel is dereferenced at once, so it must not be null.
    panel->factory = this;
    return panel;
}

}  // namespace altivue
