#pragma once
// Offers to intercept a course to or from a waypoint, mark, NDB or VOR: along one of the airway segments that
// end at the fix, or along a radial typed by the user, at an intercept angle of at least 25 degrees.

#include <map>

#include "procedures/GeneralProcedureFactory.h"

namespace altivue {

class InterceptProcedureFactory : public GeneralProcedureFactory {
public:
    static constexpr double kMinOffset = 25.0;         // degrees
    static constexpr double kMaxOffset = 90.0;         // degrees
    static constexpr double kConnectDistance = 100.0;  // metres between an airway end and the fix

    explicit InterceptProcedureFactory(ProcedureContext* context);
    ~InterceptProcedureFactory() override;

    std::list<ProcedureEntry> getProcedures(IChartElement* element, std::uint32_t elementId) override;
    bool accepts(IChartElement* element) override;
    IProcedure* createProcedure() override;
    std::string getName() const override { return "Intercept Airway/Radial"; }
    ProcedureKind getKind() const override { return kInterceptProcedure; }
    bool runDialog(const ProcedureEntry& entry, IChartElement* element) override;

    double getOffsetAngle() const { return offsetAngle_; }
    bool isToFix() const { return toFix_ != 0; }
    irr::gui::IGUIWindow* getPage() const { return page_; }
    irr::gui::IGUICheckBox* getAirwayBox() const { return airwayBox_; }
    irr::gui::IGUICheckBox* getRadialBox() const { return radialBox_; }
    irr::gui::IGUIListBox* getAirwayList() const { return airwayList_; }
    irr::gui::IGUIEditBox* getRadialEditBox() const { return radialBoxEdit_; }
    irr::gui::IGUIEditBox* getRadialOffsetBox() const { return radialOffset_; }
    irr::gui::IGUIButton* getNextButton() const { return buttons_.next; }
    irr::gui::IGUIButton* getBackButton() const { return buttons_.back; }

private:
    void reset(const ProcedureEntry& entry);
    void updateGroups();
    void findConnectedAirways(IChartElement* fix, const Vector2d& fixPosition);
    PageResult onNext(const Vector2d& fixPosition);

    std::uint32_t elementId_ = 0;
    double interceptCourse_ = 0.0;
    double offsetAngle_ = 45.0;
    std::uint8_t toFix_ = 1;
    std::map<std::string, std::int32_t> airways_;
    std::vector<std::int32_t> airwayIds_;
    irr::gui::IGUIWindow* page_ = nullptr;
    irr::gui::IGUICheckBox* airwayBox_ = nullptr;
    irr::gui::IGUICheckBox* radialBox_ = nullptr;
    std::vector<irr::gui::IGUIElement*> airwayGroup_;
    std::vector<irr::gui::IGUIElement*> radialGroup_;
    irr::gui::IGUIListBox* airwayList_ = nullptr;
    irr::gui::IGUICheckBox* airwayTo_ = nullptr;
    irr::gui::IGUICheckBox* airwayFrom_ = nullptr;
    irr::gui::IGUIEditBox* airwayOffset_ = nullptr;
    irr::gui::IGUIEditBox* radialBoxEdit_ = nullptr;
    irr::gui::IGUICheckBox* radialTo_ = nullptr;
    irr::gui::IGUICheckBox* radialFrom_ = nullptr;
    irr::gui::IGUIEditBox* radialOffset_ = nullptr;
    ButtonRow buttons_{};
};

}  // namespace altivue
