#pragma once
// The details of one chart element: its name on a button that opens an element chooser, its radio
// frequencies, its symbol and its details page, with Maps and Help buttons. It follows the destination of the
// current procedure unless the pilot chose an element. The screen manager keeps one with an Ok button as the
// modal details view.

#include "charts/IChartElement.h"
#include "instruments/InstrumentFactory.h"
#include "ui/IPanel.h"

#include <irrlicht.h>

#include <cstdint>
#include <string>
#include <vector>

namespace altivue {

class CHyperTextElement;
class InstrumentContext;

// Where the modal details view shows the small attitude indicator and compass over its page, for a screen
// of w x h: side by side at the right of the lower half. The page's text keeps left of them.
struct DetailsOverlays {
    irr::core::recti attitude, compass;
};
DetailsOverlays detailsOverlayRects(irr::s32 w, irr::s32 h);

class DetailsPanel : public IPanel {
public:
    static constexpr std::int32_t kNoElement = -9999999;

    // withOk: the modal details view, closed by its Ok button.
    DetailsPanel(InstrumentContext* context, bool withOk);
    ~DetailsPanel() override;
    DetailsPanel(const DetailsPanel&) = delete;
    DetailsPanel& operator=(const DetailsPanel&) = delete;

    void onPageChanged() override { hideControls(); }
    void render(irr::core::recti& viewport) override;
    bool onEvent(const irr::SEvent& event) override;
    std::string getName() override { return "Details"; }
    void onChartElementsChanged() override;
    void onProcedureChanged() override { rebuild(); }
    void hideControls() override;

    // Shows the element of that index (none when the database has none) until the chooser says otherwise.
    void setElement(bool closed, IChartElement* element, std::int32_t index);
    bool isClosed() const { return closed_; }

    std::int32_t getShownIndex() const { return shownIndex_; }
    bool isFollowingDestination() const { return followDestination_; }
    irr::gui::IGUIButton* getNameButton() const { return nameButton_; }
    irr::gui::IGUIButton* getMapsButton() const { return mapsButton_; }
    irr::gui::IGUIButton* getHelpButton() const { return helpButton_; }
    irr::gui::IGUIButton* getOkButton() const { return okButton_; }
    irr::gui::IGUIListBox* getFrequencyList() const { return frequencyList_; }
    CHyperTextElement* getHyperText() const { return hyperText_; }
    irr::gui::IGUIWindow* getChooser() const { return chooser_; }
    irr::gui::IGUICheckBox* getDestinationCheckBox() const { return destinationBox_; }
    irr::gui::IGUIEditBox* getSearchBox() const { return searchBox_; }
    irr::gui::IGUIListBox* getChooserList() const { return chooserList_; }
    irr::gui::IGUIButton* getChooserOk() const { return chooserOk_; }
    irr::gui::IGUIButton* getChooserCancel() const { return chooserCancel_; }
    irr::gui::IGUIButton* getNearestButton() const { return nearestButton_; }
    // The markup the page shows, last loaded.
    const std::string& getMarkup() const { return markup_; }
    // The rectangle the symbol was drawn into at the last render; empty without a symbol.
    const irr::core::recti& getSymbolRect() const { return symbolRect_; }

private:
    void rebuild();
    void showChooserLists(bool show);
    void fillChooser(const std::vector<std::int32_t>& ids);
    void loadMarkup(const std::string& markup);
    IChartElement* lookUp(std::int32_t index) const;
    bool isMetric() const;

    InstrumentContext* context_;
    irr::gui::IGUIEnvironment* gui_;
    irr::s32 screenWidth_;
    irr::s32 screenHeight_;
    bool withOk_;

    irr::gui::IGUIButton* nameButton_ = nullptr;
    irr::gui::IGUIButton* mapsButton_ = nullptr;
    irr::gui::IGUIButton* helpButton_ = nullptr;
    irr::gui::IGUIListBox* frequencyList_ = nullptr;
    CHyperTextElement* hyperText_ = nullptr;
    irr::gui::IGUIButton* okButton_ = nullptr;

    irr::gui::IGUIWindow* chooser_ = nullptr;
    irr::gui::IGUICheckBox* destinationBox_ = nullptr;
    irr::gui::IGUIEditBox* searchBox_ = nullptr;
    irr::gui::IGUIListBox* chooserList_ = nullptr;
    irr::gui::IGUIButton* recentButton_ = nullptr;
    irr::gui::IGUIButton* nearestButton_ = nullptr;
    irr::gui::IGUIButton* chooserCancel_ = nullptr;
    irr::gui::IGUIButton* chooserOk_ = nullptr;
    std::vector<std::int32_t> chooserIds_;

    std::int32_t shownIndex_ = kNoElement;
    std::int32_t chosenIndex_ = kNoElement;
    bool followDestination_ = true;
    bool closed_ = true;
    irr::gui::IGUIElement* mapsQuestion_ = nullptr;
    std::string markup_;
    irr::core::recti symbolRect_;
};

// The frequency list's lines: a heading for the COM and the NAV groups that exist, then one line per group,
// "TWR: 118.100, 118.005" (the name alone for no frequency or a single 0 / 0).
std::vector<std::wstring> frequencyLines(const FrequencyGroups& com, const FrequencyGroups& nav);

// The page shown without an element.
std::string noDestinationMarkup();

class DetailsPanelFactory : public InstrumentFactory {
public:
    explicit DetailsPanelFactory(InstrumentContext* context);
    IPanel* createPanel() override;
    void drawPreview(const irr::core::recti& rect) override { drawStretched(rect); }
};

}  // namespace altivue
