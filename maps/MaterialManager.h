#pragma once
// The registry of material names to engine material types. Shader materials are not part of the program
// yet: every name maps to its fixed-function type.

#include <irrlicht.h>

#include <map>
#include <string>

namespace altivue {

class MapContext;

class MaterialManager {
public:
    explicit MaterialManager(MapContext* context);
    // The material type registered under the name; EMT_SOLID (0) for an unknown name.
    irr::s32 getMaterialType(const std::string& name) const;

private:
    MapContext* context_;
    std::map<std::string, irr::s32> types_;
};

}  // namespace altivue
