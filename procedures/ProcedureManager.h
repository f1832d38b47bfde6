#pragma once
// The chain of active flight procedures and the registered procedure factories: the "Procedures" dialog in
// which the user picks an element and a procedure, the per-frame guidance and altitude warning of the current
// procedure, the recalculation of every route, the hand-over to the path worker and the side view texture of
// the terrain profile along the route.

#include <irrlicht.h>

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "procedures/ITerrainPointCallback.h"
#include "procedures/NullProcedure.h"
#include "procedures/ProcedurePathWorker.h"

namespace altivue {

class IChartElement;
class IProcedure;
class IProcedureFactory;
class ProcedureContext;
class ProfileRequest;

class ProcedureManager : public ITerrainPointCallback {
public:
    using Chain = std::list<std::unique_ptr<IProcedure>>;

    static constexpr std::int32_t kHandOverIntervalMs = 500;
    static constexpr std::int32_t kSideTextureHeight = 256;

    // Builds the dialog (hidden), the path meshes and the side texture, then starts the path worker.
    explicit ProcedureManager(ProcedureContext* context);
    ~ProcedureManager() override;
    ProcedureManager(const ProcedureManager&) = delete;
    ProcedureManager& operator=(const ProcedureManager&) = delete;

    IProcedure* getCurrentProcedure();
    IProcedure* getNullProcedure() { return &nullProcedure_; }
    // The current procedure while its guidance holds: null for the null procedure, a finished one, or while
    // the position it is tracked from is not usable (missing, not good or stale).
    IProcedure* getGuidingProcedure();
    const Chain& getProcedureList() const { return chain_; }
    Chain::const_iterator getCurrentNode() const {
        return chain_.empty() ? chain_.end() : Chain::const_iterator(current_);
    }
    bool isCurrentTarget(std::int32_t elementIndex);

    // After the current one (the manager owns it), which it becomes.
    void insertProcedure(IProcedure* procedure);
    void selectProcedure(int n);
    void moveCurrentUp();
    void moveCurrentDown();
    void deleteCurrentProcedure();
    void nextProcedure();
    void previousProcedure();
    void clearProcedures();

    // Appends a factory; the manager owns it.
    void addFactory(IProcedureFactory* factory);
    int getFactoryCount() const { return static_cast<int>(factories_.size()); }
    IProcedureFactory* getFactory(int index) const { return factories_[static_cast<std::size_t>(index)].get(); }

    // Rebuilds every route from the present state and queues the route's profile; false without position or
    // altitude (the routes then stay as they were).
    bool recalculate();
    // Once per frame: guidance and the altitude warning, then the path worker hand-over (at most every 500 ms
    // unless forced).
    void update(bool forced);
    // The modal dialog; flag keeps the offer selected last time.
    void showProcedureDialog(IChartElement* element, std::int32_t elementIndex, bool keepSelection);

    // The terrain manager's delivery of a finished profile (main thread).
    void profileReady(ProfileRequest* profile) override;
    // The profile request of the chain (null when it has fewer than two route points).
    ProfileRequest* makeProfileRequest();

    irr::video::ITexture* getSideTexture() const { return sideTexture_; }
    ProfileRequest* getTerrainProfile() const { return terrainProfile_.get(); }
    std::int32_t getSideViewPoints() const { return sideViewPoints_; }

    irr::scene::IMesh* getPathMesh() const { return pathWorker_->getFrontMesh(); }
    Vector2d getPathMeshOrigin() const { return Vector2d(pathMeshOrigin_.longitude, pathMeshOrigin_.latitude); }
    float getPathMeshAltitude() const { return pathMeshOrigin_.altitude; }
    ProcedurePathWorker& getPathWorker() { return *pathWorker_; }

    // The dialog's elements, for tests and the layout.
    irr::gui::IGUIWindow* getDialogWindow() const { return window_; }
    irr::gui::IGUIEditBox* getSearchBox() const { return searchBox_; }
    irr::gui::IGUIListBox* getElementList() const { return elementList_; }
    irr::gui::IGUIListBox* getOffersList() const { return offersList_; }
    irr::gui::IGUIStaticText* getInfoText() const { return infoText_; }
    irr::gui::IGUICheckBox* getCurrentPositionBox() const { return currentPositionBox_; }
    irr::gui::IGUIButton* getRecentButton() const { return recentButton_; }
    irr::gui::IGUIButton* getNearestButton() const { return nearestButton_; }
    irr::gui::IGUIButton* getDirectButton() const { return directButton_; }
    irr::gui::IGUIButton* getCancelButton() const { return cancelButton_; }
    irr::gui::IGUIButton* getHelpButton() const { return helpButton_; }
    irr::gui::IGUIButton* getNextButton() const { return nextButton_; }
    irr::core::recti getPreviewRect() const { return previewRect_; }

private:
    void buildDialog();
    void handOverToPathWorker(bool forced);
    void showAltitudeWarning(IProcedure& procedure, double altitude);
    // Takes the procedure's timed messages off the screen.
    void withdrawMessages(const IProcedure& procedure);
    // Only the current procedure, until it is finished, keeps its messages on the screen.
    void withdrawStaleMessages();

    ProcedureContext* context_;
    irr::gui::IGUIEnvironment* gui_ = nullptr;
    irr::video::IVideoDriver* driver_ = nullptr;
    Chain chain_;
    Chain::iterator current_;
    NullProcedure nullProcedure_;
    std::vector<std::unique_ptr<IProcedureFactory>> factories_;
    std::int32_t screenWidth_ = 0;
    std::int32_t screenHeight_ = 0;
    std::int32_t sideViewPoints_ = 1;

    irr::gui::IGUIWindow* window_ = nullptr;
    irr::gui::IGUIEditBox* searchBox_ = nullptr;
    irr::gui::IGUIListBox* elementList_ = nullptr;
    irr::gui::IGUIStaticText* infoText_ = nullptr;
    irr::gui::IGUICheckBox* currentPositionBox_ = nullptr;
    irr::gui::IGUIButton* recentButton_ = nullptr;
    irr::gui::IGUIButton* nearestButton_ = nullptr;
    irr::gui::IGUIButton* directButton_ = nullptr;
    irr::gui::IGUIStaticText* proceduresLabel_ = nullptr;
    irr::gui::IGUIListBox* offersList_ = nullptr;
    irr::gui::IGUIButton* cancelButton_ = nullptr;
    irr::gui::IGUIButton* helpButton_ = nullptr;
    irr::gui::IGUIButton* nextButton_ = nullptr;
    irr::core::recti previewRect_;

    ProcedurePathWorker::MeshOrigin pathMeshOrigin_;
    std::int64_t lastHandover_ = 0;
    bool refusedPosition_ = false;  // the last update had a position that is no number
    // The clock guidance judges position jumps by: the positions' own pace, which a log replay sets.
    double guidanceClock();
    double guidanceClock_ = 0.0;
    double clockRead_ = -1.0;  // getSeconds() at the last read; below 0: none yet
    bool handedOver_ = false;
    irr::video::ITexture* sideTexture_ = nullptr;
    std::uint32_t sideTextureCount_ = 0;  // names every side texture apart
    std::unique_ptr<ProfileRequest> terrainProfile_;
    std::unique_ptr<ProcedurePathWorker> pathWorker_;  // last: stopped first
};

}  // namespace altivue
