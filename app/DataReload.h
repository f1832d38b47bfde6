#pragma once
// What a data installation asks of the running program: the terrain worker held still while terrain files
// are replaced, the terrain levels rebuilt, and the display and chart database loaded afresh. Panels are
// never deleted while their own code runs: the reload goes through the screen manager's deferred rebuild,
// which deletes the panels and the chart database and builds them again from data/config.ini.

#include "update/UpdateSession.h"

namespace altivue {

class AppContext;

class DataReload : public IDataReload {
public:
    explicit DataReload(AppContext* context) : context_(context) {}

    void pauseTerrain(bool pause) override;
    void checkTerrainDirty() override;
    // The background tile sets are read when the display is built, so the rebuild reloads them.
    void reloadBackgrounds() override {}
    // The rebuild deletes the panels before it loads them again.
    void clearPanels() override {}
    void loadConfiguration() override;

private:
    AppContext* context_;
};

}  // namespace altivue
