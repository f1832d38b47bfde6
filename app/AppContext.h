#pragma once

#include "instruments/InstrumentContext.h"

namespace altivue {

class ScreenManager;
class DataLocation;
class DataReload;

// The one central object of the program: the last of the layer contexts. It creates every member in the
// program's fixed order and deletes them in a fixed order of its own.
class AppContext : public InstrumentContext {
public:
    explicit AppContext(irr::IrrlichtDevice* device);
    ~AppContext() override;

    std::string getFullPath(const std::string& relativePath) const override;
    void waitWhileInactive() override;
    void fatalFileMissing(const std::string& path) override;
    void showInMaps(double longitude, double latitude) override;
    void showMessageScreen(const wchar_t* text) override;
    std::uint64_t digestShownState() override;
    IChart* getChart() const override;
    void onMemoryWarning();

    // The procedures' services of the screen manager and the aircraft manager.
    NearestList* getNearestList() override;
    void notifyProcedureChanged() override;
    void notifyProcedurePathReleased() override;
    void notifyProcedurePathReady() override;
    void showDialogOverlays(const irr::core::recti& attitude, const irr::core::recti& compass) override;
    void hideDialogOverlays() override;
    bool isHelpWindowVisible() const override;
    double getAircraftVno() override;
    bool isAirspaceClassBlacklisted(const std::string& airspaceClass) override;

    // Watches the making and deleting of the members (tests check their order): when set, it is called with
    // the member's name right after the member was created, and right after it was deleted and its pointer
    // cleared. Chart element factories and renderers are named by their class.
    using MemberObserver = void (*)(const AppContext& context, const char* member, bool created);
    static void setMemberObserver(MemberObserver observer);

    std::unique_ptr<ScreenManager> screenManager;  // also reachable as the lower layers' `screen`
    std::unique_ptr<PointerHolder> pointerHolder;
    std::unique_ptr<DataLocation> dataLocation;
    std::unique_ptr<DataReload> dataReload;  // the update manager's hooks into the running display
};

}  // namespace altivue
