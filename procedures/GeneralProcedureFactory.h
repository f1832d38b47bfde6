#pragma once
// The base of the procedure factories: the general settings page that ends every factory dialog (turn rate,
// ground speed, position and altitude tolerances), the copy of those settings into a new procedure, the current
// position from the sensor data, the element name search, and the modal page loop all factory pages run.

#include <functional>
#include <initializer_list>
#include <vector>

#include "core/Units.h"
#include "procedures/IProcedureFactory.h"

namespace altivue {

class ProcedureContext;

class GeneralProcedureFactory : public IProcedureFactory {
public:
    static constexpr double kDefaultTurnRate = 2.5;           // degrees per second
    static constexpr std::int32_t kDefaultGroundSpeed = 120;  // knots
    static constexpr std::int32_t kDefaultTolerance = 50;     // feet

    explicit GeneralProcedureFactory(ProcedureContext* context);
    ~GeneralProcedureFactory() override;

    std::list<ProcedureEntry> getProcedures(IChartElement*, std::uint32_t) override { return {}; }
    bool accepts(IChartElement*) override { return false; }
    bool runDialog(const ProcedureEntry&, IChartElement*) override { return false; }
    // The element's icon.
    void drawPreview(const ProcedureEntry& entry, const irr::core::recti& rect) override;

    bool runGeneralSettings() override;
    void resetGeneralSettings() override;
    void applyGeneralSettings(IProcedure& procedure) override;
    void getCurrentPosition(double& latitude, double& longitude, std::int32_t& altitudeFeet) override;
    void fillSearchList(irr::gui::IGUIEditBox* edit, irr::gui::IGUIListBox* list,
                        std::vector<std::int32_t>& ids) override;

    std::int32_t getGroundSpeed() const { return groundSpeed_; }
    irr::gui::IGUIWindow* getGeneralPage() const { return page_; }
    irr::gui::IGUIEditBox* getTurnRateBox() const { return turnRateBox_; }
    irr::gui::IGUIEditBox* getGroundSpeedBox() const { return groundSpeedBox_; }
    irr::gui::IGUIButton* getGeneralBackButton() const { return backButton_; }
    irr::gui::IGUIButton* getGeneralFinishButton() const { return finishButton_; }

protected:
    // What a page's event handler answers.
    enum PageResult { kStay, kBack, kFinished };
    struct ButtonRow {
        irr::gui::IGUIButton* back;
        irr::gui::IGUIButton* help;
        irr::gui::IGUIButton* next;
    };

    // A hidden full-screen page window without a title bar.
    irr::gui::IGUIWindow* addPage();
    ButtonRow addButtonRow(irr::gui::IGUIWindow* page, const wchar_t* lastText);
    // Shows the page with the overlays and runs it until the handler answers kBack or kFinished (true for
    // kFinished); the handler sees the GUI events of the page's own elements. A stopped device hides the page
    // and the overlays and answers false.
    bool runPage(irr::gui::IGUIWindow* page, irr::gui::IGUIButton* back,
                 const std::function<PageResult(const irr::SEvent::SGUIEvent&)>& handler);
    // A factory's own settings page with Back, Help and Next: runs it until Next passes onNext, then the page
    // that follows (then); Back there shows this page again. onEvent answers the page's other events. False
    // when the user leaves by Back or the device stops; the overlays go too when hideOnLeave.
    bool runSettingsPage(irr::gui::IGUIWindow* page, const ButtonRow& buttons, const char* helpPage,
                         const std::function<PageResult(const irr::SEvent::SGUIEvent&)>& onEvent,
                         const std::function<PageResult()>& onNext, const std::function<bool()>& then,
                         bool hideOnLeave);
    void showOverlays();
    void hideOverlays();
    // A modal message box over the page.
    void showMessage(const std::wstring& text);
    void showHelpPage(const char* page);
    // The element of the index in the loaded chart, null when it does not load.
    IChartElement* lookUp(std::int32_t index) const;
    // Destination type chart element with the index, at the element's position when it loads.
    void setElementDestination(IProcedure& procedure, std::int32_t index) const;
    // A box's text that is a complete number in its range sets the field; other text leaves the field as it is
    // (the input system keeps text that is no number out of the box; an empty or half-typed one waits for more).
    static void takeDecimal(irr::gui::IGUIEditBox* box, double& field);
    // The box's text as a complete number in its range (ui/NumberBox.h); false for any other text.
    static bool readNumber(const irr::gui::IGUIEditBox* box, double& value);
    static void takeInteger(irr::gui::IGUIEditBox* box, std::int32_t& field);
    // Each box that must hold a number does: otherwise a message saying what is wrong and the answer is false, so that
    // a page's Next or Finish does not take a value the pilot has not given.
    bool checkNumberBoxes(std::initializer_list<irr::gui::IGUIEditBox*> boxes);
    // The number as a default wide stream writes it ("2.5", "10").
    static std::wstring wideDefault(double value);

    // Entries in the display's units; the factories keep the stored (imperial) values.
    bool isMetric() const;
    // A stored value as a box shows it: whole numbers, or tenths with decimals = 1.
    std::wstring shownText(units::Quantity quantity, double stored, int decimals = 0) const;
    // The stored value of a box's number; false for a text that gives none in the box's range.
    bool readShown(irr::gui::IGUIEditBox* box, units::Quantity quantity, double& stored) const;
    // takeInteger for a box in the display's units.
    void takeShownInteger(irr::gui::IGUIEditBox* box, units::Quantity quantity, std::int32_t& field) const;
    // A box's range of shown values from limits in stored units.
    void setShownRange(irr::gui::IGUIEditBox* box, units::Quantity quantity, double storedMin, double storedMax,
                       int decimals) const;
    // A caption naming a unit: `text` with "%s" where the unit goes, written anew by showUnits.
    irr::gui::IGUIStaticText* addUnitLabel(const wchar_t* text, units::Quantity quantity, const irr::core::recti& rect,
                                           irr::gui::IGUIElement* parent);
    void showUnits();

    ProcedureContext* context_;
    irr::gui::IGUIEnvironment* gui_ = nullptr;
    irr::video::IVideoDriver* driver_ = nullptr;
    irr::s32 width_ = 0;
    irr::s32 height_ = 0;

private:
    struct UnitLabel {
        irr::gui::IGUIStaticText* label;
        std::wstring text;
        units::Quantity quantity;
    };
    std::vector<UnitLabel> unitLabels_;
    irr::gui::IGUIWindow* page_ = nullptr;
    irr::gui::IGUIEditBox* turnRateBox_ = nullptr;
    irr::gui::IGUIEditBox* groundSpeedBox_ = nullptr;
    irr::gui::IGUIEditBox* positionBox_ = nullptr;
    irr::gui::IGUIEditBox* altitudeBox_ = nullptr;
    irr::gui::IGUIButton* backButton_ = nullptr;
    irr::gui::IGUIButton* helpButton_ = nullptr;
    irr::gui::IGUIButton* finishButton_ = nullptr;
    double targetTurnRate_ = kDefaultTurnRate;
    std::int32_t groundSpeed_ = kDefaultGroundSpeed;
    std::int32_t positionTolerance_ = kDefaultTolerance;
    std::int32_t altitudeTolerance_ = kDefaultTolerance;
};

}  // namespace altivue
