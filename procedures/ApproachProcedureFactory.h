#pragma once
// Offers an approach to each runway end of an airport. Its entry page chooses how the approach is joined (long
// final, initial approach fix, left or right traffic pattern at a pattern altitude), its FAF page where the final
// starts (extrapolated from the runway, a chart element, or a typed position); the general settings follow.

#include "procedures/ApproachProcedures.h"
#include "procedures/GeneralProcedureFactory.h"

namespace altivue {

class AirportElement;

// The airport and runway end an approach reads, from the airport record; otherSide set lands on end 0.
ApproachRunway describeApproachRunway(AirportElement& airport, std::int32_t runwayIndex, bool otherSide);
// The bearing of the landing end (otherSide set: end 0) from the runway record.
double getApproachRunwayCourse(AirportElement& airport, std::int32_t runwayIndex, bool otherSide);

class ApproachProcedureFactory : public GeneralProcedureFactory {
public:
    static constexpr double kMaxFinalOffset = 65.0;  // degrees between final course and runway
    static constexpr double kMinFinalLength = 0.1;   // NM
    static constexpr double kMaxFinalLength = 99.9;  // NM
    static constexpr double kMinAltitude = -2000.0;  // feet
    static constexpr double kMaxAltitude = 60000.0;  // feet
    static constexpr double kMaxGradient = 9999.0;   // feet per NM, either way
    static constexpr int kLengthDecimals = 3;

    explicit ApproachProcedureFactory(ProcedureContext* context);
    ~ApproachProcedureFactory() override;

    std::list<ProcedureEntry> getProcedures(IChartElement* element, std::uint32_t elementId) override;
    bool accepts(IChartElement* element) override;
    IProcedure* createProcedure() override;
    std::string getName() const override { return "Approach"; }
    ProcedureKind getKind() const override { return kApproachProcedure; }
    bool runDialog(const ProcedureEntry& entry, IChartElement* element) override;
    void drawPreview(const ProcedureEntry& entry, const irr::core::recti& rect) override;

    const ApproachSelection& getSelection() const { return selection_; }
    std::int32_t getPatternAltitude() const { return patternAltitude_; }

    struct EntryPage {
        irr::gui::IGUIWindow* window = nullptr;
        irr::gui::IGUICheckBox* longFinal = nullptr;
        irr::gui::IGUICheckBox* trafficPattern = nullptr;
        irr::gui::IGUICheckBox* iaf = nullptr;
        irr::gui::IGUICheckBox* leftTraffic = nullptr;
        irr::gui::IGUICheckBox* rightTraffic = nullptr;
        irr::gui::IGUIStaticText* patternLabel = nullptr;
        irr::gui::IGUIEditBox* patternAltitude = nullptr;
        irr::gui::IGUIEditBox* iafSearch = nullptr;
        irr::gui::IGUIListBox* iafList = nullptr;
        ButtonRow buttons{};
    };
    struct FafPage {
        irr::gui::IGUIWindow* window = nullptr;
        irr::gui::IGUICheckBox* extrapolate = nullptr;
        irr::gui::IGUICheckBox* chartElement = nullptr;
        irr::gui::IGUICheckBox* position = nullptr;
        std::vector<irr::gui::IGUIElement*> groups[3];
        irr::gui::IGUIEditBox* length = nullptr;
        irr::gui::IGUIEditBox* altitude = nullptr;
        irr::gui::IGUIEditBox* feetPerNm = nullptr;
        irr::gui::IGUIEditBox* course = nullptr;
        irr::gui::IGUIEditBox* search = nullptr;
        irr::gui::IGUIListBox* list = nullptr;
        irr::gui::IGUIEditBox* elementAltitude = nullptr;
        irr::gui::IGUIEditBox* latitude = nullptr;
        irr::gui::IGUIEditBox* longitude = nullptr;
        irr::gui::IGUIEditBox* positionAltitude = nullptr;
        ButtonRow buttons{};
    };
    const EntryPage& getEntryPage() const { return entry_; }
    const FafPage& getFafPage() const { return faf_; }

private:
    void buildEntryPage();
    void buildFafPage();
    void reset();
    // Each number box's range in the display's units.
    void setBoxRanges();
    void setEntryKind(std::int32_t kind);
    void setFafSource(std::int32_t source);
    bool runEntryPage(AirportElement& airport);
    bool runFafPage(AirportElement& airport);
    GeneralProcedureFactory::PageResult onFafEdit(irr::gui::IGUIEditBox* box, std::int32_t elevation);
    GeneralProcedureFactory::PageResult onFafNext();
    FafDefinition makeFafDefinition() const;

    ApproachSelection selection_;
    std::int32_t entryKind_ = 0;
    std::uint8_t leftTraffic_ = 1;
    std::int32_t patternAltitude_ = 0;
    std::vector<std::int32_t> iafCandidates_;
    std::int32_t iafSelection_ = -1;
    std::int32_t fafSource_ = 0;
    double extrapolatedLength_ = 10.0;
    std::int32_t extrapolatedAltitude_ = 0;
    double extrapolatedCourse_ = 0.0;
    std::vector<std::int32_t> fafCandidates_;
    std::int32_t fafSelection_ = -1;
    std::int32_t elementAltitude_ = 0;
    double positionLatitude_ = 0.0;
    double positionLongitude_ = 0.0;
    std::int32_t positionAltitude_ = 0;
    EntryPage entry_;
    FafPage faf_;
    irr::video::ITexture* arrowTexture_ = nullptr;
    irr::video::ITexture* planeTexture_ = nullptr;
};

}  // namespace altivue
