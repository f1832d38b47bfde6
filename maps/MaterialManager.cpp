#include "maps/MaterialManager.h"

namespace altivue {

MaterialManager::MaterialManager(MapContext* context) : context_(context)
{
    using namespace irr::video;
    types_ = {
        {"Solid", EMT_SOLID},
        {"VertexAlpha", EMT_TRANSPARENT_VERTEX_ALPHA},
        {"TextureAlpha", EMT_TRANSPARENT_ALPHA_CHANNEL},
        {"Alpha", EMT_TRANSPARENT_ALPHA_CHANNEL},
        {"AlphaRef", EMT_TRANSPARENT_ALPHA_CHANNEL_REF},
        {"Aircraft", EMT_SOLID},
        {"Terrain", EMT_SOLID},
    };
}

irr::s32 MaterialManager::getMaterialType(const std::string& name) const
{
    const auto found = types_.find(name);
    return found == types_.end() ? irr::video::EMT_SOLID : found->second;
}

}  // namespace altivue
