#pragma once
// The factory of one kind of flight procedure, owned by the procedure manager after registration: what it
// offers for a chart element, its modal dialog, its preview and the procedure it then creates.

#include <irrlicht.h>

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "procedures/IProcedure.h"

namespace altivue {

class IChartElement;
class IProcedureFactory;

// One offered procedure.
struct ProcedureEntry {
    std::uint32_t elementId = 0;  // 0 for the current position
    std::string name;
    IProcedureFactory* factory = nullptr;
    std::map<std::string, std::string> settings;
};

class IProcedureFactory {
public:
    // Offers for the element (null: the current position).
    virtual std::list<ProcedureEntry> getProcedures(IChartElement* element, std::uint32_t elementId) = 0;
    virtual bool accepts(IChartElement* element) = 0;
    // From the settings of the last successful runDialog; the caller owns it.
    virtual IProcedure* createProcedure() = 0;
    virtual std::string getName() const = 0;
    virtual ProcedureKind getKind() const = 0;
    // The factory's modal pages for the offer; true when the user went through to Finish.
    virtual bool runDialog(const ProcedureEntry& entry, IChartElement* element) = 0;
    virtual void drawPreview(const ProcedureEntry& entry, const irr::core::recti& rect) = 0;
    virtual ~IProcedureFactory() = default;
    // The general settings page: true on Finish, false on Back.
    virtual bool runGeneralSettings() = 0;
    virtual void resetGeneralSettings() = 0;
    virtual void applyGeneralSettings(IProcedure& procedure) = 0;
    // The current position; outputs without a record stay as the caller preset them.
    virtual void getCurrentPosition(double& latitude, double& longitude, std::int32_t& altitudeFeet) = 0;
    // Element name search from the edit box into the list box; ids receives the indices of the rows.
    virtual void fillSearchList(irr::gui::IGUIEditBox* edit, irr::gui::IGUIListBox* list,
                                std::vector<std::int32_t>& ids) = 0;
};

}  // namespace altivue
