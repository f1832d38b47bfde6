// The screen's shared services: render targets, meshes, fonts and chart look-ups.

#include "app/ScreenManager.h"

#include "platform/Platform.h"

#include "app/AppContext.h"
#include "charts/ExtendedChart.h"
#include "charts/IChartElement.h"
#include "core/Logger.h"
#include "core/Text.h"
#include "ui/CHyperTextElement.h"
#include "ui/FontSet.h"
#include "ui/Skin.h"

namespace altivue {

// Hands out square render textures from a pool keyed by texture, where each entry lists its (page,
// owner) users. A texture may serve several users as long as no two share a page or an owner; the
// last one released removes it from the driver. Since sharers overwrite each other's picture, each
// can note itself as the drawer and later ask who drew last. The remaining methods load meshes
// with static buffers, swap the font sets in step with the message box and help view, and answer
// chart queries, also when no chart is set.
irr::video::ITexture* ScreenManager::acquireRenderTarget(const void* owner, irr::s32 page, irr::s32 side) {
    for (auto& entry : renderTargets_) {
        RenderTarget& target = entry.second;
        if (target.side != side) continue;
        // With (page 0, A) as its user, a texture can go to (page 1, B), but not to (page 0, B) or
        // (page 1, A).
        const bool taken = std::any_of(target.users.begin(), target.users.end(),
                                       [&](const auto& user) { return user.first == page || user.second == owner; });
        if (taken) continue;
        target.users.emplace_back(page, owner);
        logPrintf("rtt mehrfach verwendet\n");
        return entry.first;
    }
    const std::string name = "rtt" + intToString(static_cast<std::int32_t>(renderTargets_.size()));
    irr::video::ITexture* texture = driver_->addRenderTargetTexture(
        irr::core::dimension2du(static_cast<irr::u32>(side), static_cast<irr::u32>(side)), name.c_str(),
        irr::video::ECF_A8R8G8B8);
    if (!texture) {
        // A pooled null would be handed out as a shared texture to every later caller.
        logMessage("No render target of " + intToString(side) + " pixels available\n", 3, 0);
        return nullptr;
    }
    RenderTarget& target = renderTargets_[texture];
    target.side = side;
    target.users.emplace_back(page, owner);
    logPrintf("new count (rtts): %i\n", static_cast<int>(renderTargets_.size()));
    return texture;
}

void ScreenManager::releaseRenderTarget(irr::video::ITexture* texture, const void* owner, irr::s32 page) {
    const auto found = renderTargets_.find(texture);
    if (found == renderTargets_.end()) return;
    // Page and owner must be the pair given to acquireRenderTarget; any other pair removes nothing
    // and the texture stays in the pool.
    found->second.users.remove(std::make_pair(page, owner));
    if (!found->second.users.empty()) return;
    driver_->removeTexture(texture);
    renderTargets_.erase(found);
}

void ScreenManager::noteRenderTargetDrawn(irr::video::ITexture* texture, const void* owner) {
    const auto found = renderTargets_.find(texture);
    if (found != renderTargets_.end()) found->second.drawer = owner;
}

const void* ScreenManager::getRenderTargetDrawer(irr::video::ITexture* texture) const {
    const auto found = renderTargets_.find(texture);
    return found == renderTargets_.end() ? nullptr : found->second.drawer;
}

// The mesh belongs to the engine's mesh cache, so callers must not drop it. A path already cached
// skips the buffer setup below.
irr::scene::IMesh* ScreenManager::loadStaticMesh(const std::string& path) {
    irr::scene::ISceneManager* scene = device_->getSceneManager();
    if (irr::scene::IAnimatedMesh* cached = scene->getMeshCache()->getMeshByName(path.c_str()))
        return cached->getMesh(0, 255, -1, -1);
    irr::scene::IAnimatedMesh* loaded = scene->getMesh(path.c_str());
    if (!loaded) return nullptr;
    irr::scene::IMesh* mesh = loaded->getMesh(0, 255, -1, -1);
    if (!mesh) return nullptr;
    for (irr::u32 i = 0; i < mesh->getMeshBufferCount(); ++i) {
        irr::scene::IMeshBuffer* buffer = mesh->getMeshBuffer(i);
        buffer->setHardwareMappingHint(irr::scene::EHM_STATIC, irr::scene::EBT_VERTEX_AND_INDEX);
        // Marking the buffer dirty after setting the hint makes the driver upload it again under
        // the static hint.
        buffer->setDirty(irr::scene::EBT_VERTEX_AND_INDEX);
    }
    mesh->setHardwareMappingHint(irr::scene::EHM_STATIC, irr::scene::EBT_VERTEX_AND_INDEX);
    mesh->setDirty(irr::scene::EBT_VERTEX_AND_INDEX);
    return mesh;
}

TerrainManager* ScreenManager::getTerrainManager() const {
    return chart ? chart->getTerrainManager() : nullptr;
}

void ScreenManager::loadFonts(const std::string& typeface, irr::s32 offset) {
    // The message box's smaller size belongs to the set that goes.
    setMessageBoxFont(nullptr, -1);
    fontSet_.reset();
    boldFontSet_.reset();
    fontSet_ = loadFontSet(device_, typeface, getPhysicalMemory());
    device_->run();
    boldFontSet_ = loadBoldFontSet(device_, typeface, getPhysicalMemory());
    // The wanted text box is a tenth of the screen's width by a sixteenth of its height: 100 by 50
    // pixels on a 1000 by 800 screen.
    const irr::s32 base =
        fontSet_->pickSize(8, static_cast<irr::s32>(screenWidth_ * 0.1), static_cast<irr::s32>(screenHeight_ * 0.0625));
    fontOffset_ = offset;
    // An empty set has no sizes: the index becomes -1 and the skin keeps its font.
    fontSizeIndex_ = base + fontOffset_ < 0 ? 0 : std::min(base + fontOffset_, fontSet_->getSizeCount() - 1);
    fontSet_->setSkinFont(fontSizeIndex_);
    // The view gets a plain pointer to a set that the next loadFonts destroys, so it must be
    // handed the new one on every load.
    helpView_->setFontSet(fontSet_.get());
}

// Without a bold set the regular one stands in. The pointer is valid until the next loadFonts.
FontSet* ScreenManager::getFontSet(bool bold) const {
    return bold && boldFontSet_ ? boldFontSet_.get() : fontSet_.get();
}

// index must lie between 0 and the list's size minus one.
const std::string& ScreenManager::getAirspaceBlacklistEntry(irr::s32 index) const {
    return airspaceBlacklist_[static_cast<std::size_t>(index)];
}

std::vector<std::int32_t> ScreenManager::findChartElements(const std::string& name, int limit) const {
    return chart ? chart->findByName(name, limit) : std::vector<std::int32_t>{};
}

// When it returns false, the output arguments keep their previous values.
bool ScreenManager::describeChartElement(std::int32_t index, bool withType, std::string& displayName, double& longitude,
                                         double& latitude) const {
    IChartElement* element = chart ? chart->getElement(index) : nullptr;
    if (!element) return false;
    displayName = element->getDisplayName(withType, metricUnits);
    longitude = element->getPosition().X;
    latitude = element->getPosition().Y;
    return true;
}

}  // namespace altivue
