/*
 * Holds the pilot's choices between the dialog and the procedure made from them. runDialog resets
 * the fields to defaults and fills them from the page, and createProcedure copies them into a new
 * HoldingProcedure.
 */
#pragma once
// Offers a holding over a waypoint, mark, NDB or VOR, or over the current position; its page takes the holding
// course, the leg length and the turn side before the general settings.

#include "procedures/GeneralProcedureFactory.h"

namespace altivue {

class HoldingProcedureFactory : public GeneralProcedureFactory {
public:
    static constexpr double kDefaultLegLength = 2.0;  // NM

    explicit HoldingProcedureFactory(ProcedureContext* context);
    ~HoldingProcedureFactory() override;

    std::list<ProcedureEntry> getProcedures(IChartElement* element, std::uint32_t elementId) override;
    bool accepts(IChartElement* element) override;
    IProcedure* createProcedure() override;
    std::string getName() const override { return "Holding"; }
    ProcedureKind getKind() const override { return kHoldingProcedure; }
    bool runDialog(const ProcedureEntry& entry, IChartElement* element) override;

    // Degrees; may carry a fraction the course box does not show, when the pilot left the default
    // as it was.
    double getInboundCourse() const { return inboundCourse_; }
    double getLegLength() const { return legLength_; }
    irr::gui::IGUIWindow* getPage() const { return page_; }
    irr::gui::IGUIEditBox* getCourseBox() const { return courseBox_; }
    irr::gui::IGUIEditBox* getLegBox() const { return legBox_; }
    irr::gui::IGUICheckBox* getRightTurnsBox() const { return rightBox_; }
    irr::gui::IGUICheckBox* getLeftTurnsBox() const { return leftBox_; }
    irr::gui::IGUIButton* getNextButton() const { return buttons_.next; }
    irr::gui::IGUIButton* getBackButton() const { return buttons_.back; }

private:
    double inboundCourse_ = 0.0;
    double legLength_ = kDefaultLegLength;
    // 1 for right and 0 for left, the values of HoldingProcedure::TurnSide.
    std::uint8_t turnSide_ = 1;
    // When 1, createProcedure uses longitude_ and latitude_; when 0, it uses elementId_.
    std::uint8_t atCurrentPosition_ = 0;
    std::uint32_t elementId_ = 0;
    double longitude_ = 0.0;
    double latitude_ = 0.0;
    // Separate from the base's private member of the same name, which getGeneralPage returns.
    irr::gui::IGUIWindow* page_ = nullptr;
    irr::gui::IGUIEditBox* courseBox_ = nullptr;
    irr::gui::IGUIEditBox* legBox_ = nullptr;
    irr::gui::IGUICheckBox* rightBox_ = nullptr;
    irr::gui::IGUICheckBox* leftBox_ = nullptr;
    // Value-initialised, so the button getters answer null when no page was built.
    ButtonRow buttons_{};
};

}  // namespace altivue
