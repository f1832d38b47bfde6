#pragma once
// The context of the data update and every layer above it: the map context with the update manager.

#include "maps/MapContext.h"

namespace altivue {

class UpdateManager;

class UpdateContext : public MapContext {
public:
    UpdateContext();
    ~UpdateContext() override;

    std::unique_ptr<UpdateManager> updateManager;
};

}  // namespace altivue
