/*
 * Asks which source the attitude comes from, while a probe engine finds out which of the device's
 * sensors deliver. run() builds the window from kLayout, starts the probe and enters a modal loop:
 * its step before the events polls the probe and shows the result, and its event handler turns
 * button clicks into a choice. A choice destroys the probe before it makes the engine that run()
 * hands back, so the two do not exist together. The loop's lambdas share run()'s locals by
 * reference, among them allAvailable, probing and chosen.
 */
#include "fusion/dialogs/AttitudeSourceDialog.h"

#include <string>
#include <utility>

#include "core/Clock.h"
#include "core/IniFile.h"
#include "ui/CMBox.h"
#include "ui/DialogLayout.h"
#include "ui/IScreen.h"
#include "ui/ModalLoop.h"
#include "ui/UiContext.h"

namespace altivue {
namespace {

using irr::s32;
using irr::core::recti;

// run() finds butInternal, butGPS, butHelp and testResult by these Ids, so a renamed Id must
// change there too. EleCount must go with the sections, here E0 to E4.
const char* const kLayout =
    "EleCount = 5\n"
    "Ratio = 2\n"
    "\n"
    "[E0]\n"
    "HAlign = Center\n"
    "Id = ele7\n"
    "Rect = 0.03125,0.1875,0.96875,0.3125\n"
    "Text = Important: Please make sure your sensors are reliable and mounted in a fixed position during flight.\n"
    "Type = Text\n"
    "VAlign = Center\n"
    "VisibilityDomain = 0\n"
    "\n"
    "[E1]\n"
    "HAlign = \n"
    "Id = butInternal\n"
    "Rect = 0.03125,0.0625,0.96875,0.1875\n"
    "Text = Use Internal Sensors for Attitude\n"
    "Type = Button\n"
    "VAlign = \n"
    "VisibilityDomain = 0\n"
    "\n"
    "[E2]\n"
    "HAlign = Center\n"
    "Id = testResult\n"
    "Rect = 0.0625,0.3125,0.9375,0.5625\n"
    "Text = Your internal sensors:\n"
    "Type = Text\n"
    "VAlign = Center\n"
    "VisibilityDomain = 0\n"
    "\n"
    "[E3]\n"
    "HAlign = \n"
    "Id = butGPS\n"
    "Rect = 0.03125,0.625,0.96875,0.75\n"
    "Text = Use GPS/GNSS only (no Attitude)\n"
    "Type = Button\n"
    "VAlign = \n"
    "VisibilityDomain = 0\n"
    "\n"
    "[E4]\n"
    "HAlign = \n"
    "Id = butHelp\n"
    "Rect = 0.03125,0.8125,0.96875,0.9375\n"
    "Text = Read Me: How to get an Accurate Attitude\n"
    "Type = Button\n"
    "VAlign = \n"
    "VisibilityDomain = 0\n"
    "\n";

// Colours are alpha, red, green, blue: opaque green when all four sensors have delivered, opaque
// red as soon as one has not.
const irr::video::SColor kAllAvailable(0xff00ff00);
const irr::video::SColor kMissing(0xffff0000);
// A sensor counts once it has delivered: the probe's source gets this long after its worker is up.
constexpr double kProbeSettleS = 0.5;
// A sensor still silent then (a receiver's first fix comes once a second at best) is waited for this long
// after the worker is up before it is reported missing.
constexpr double kProbeWaitS = 10.0;
// After that answer the sensors are looked at again this often while the question is open.
constexpr double kRelookS = 0.5;

}  // namespace

AttitudeSourceDialog::AttitudeSourceDialog(UiContext* context,
                                           std::function<std::unique_ptr<InternalSensorFusion>(bool)> makeEngine)
    : context_(context), makeEngine_(std::move(makeEngine)) {}

// Defaulted here and not in the header, because unique_ptr needs the complete IniFile and
// DialogLayout to delete them and the header only declares them.
AttitudeSourceDialog::~AttitudeSourceDialog() = default;

// Gives one line per sensor in the order gyroscope, accelerometer, magnetometer, satellite
// receiver. querySensorAvailability() must fill its array in the same order, as the indices are
// the only link.
std::wstring AttitudeSourceDialog::describeSensors(const std::array<bool, 4>& available) {
    const auto line = [](const wchar_t* label, bool on) {
        // Both fillers are three characters long, so a missing sensor changes the words but not
        // the length of the line.
        return std::wstring(label) + (on ? L"   " : L"not") + L" available\n";
    };
    std::wstring text = line(L"Gyroscope:     ", available[0]) + line(L"Accelerometer: ", available[1]) +
                        line(L"Magnetometer:  ", available[2]) + line(L"GPS / GNSS:    ", available[3]);
    text.pop_back();  // the last line ends without a break
    return text;
}

// layout_ exists only from its creation in run() until the loop has ended, hence the null at other
// times.
irr::gui::IGUIElement* AttitudeSourceDialog::getElement(const char* id) const {
    return layout_ ? layout_->getElement(id) : nullptr;
}

// attitudeEnabled is written only when a choice is made; if the device stops first it keeps the
// caller's value and the result is null.
std::unique_ptr<InternalSensorFusion> AttitudeSourceDialog::run(bool& attitudeEnabled) {
    irr::IrrlichtDevice* device = context_->device;
    irr::gui::IGUIEnvironment* gui = device->getGUIEnvironment();
    const irr::core::dimension2du size = device->getVideoDriver()->getScreenSize();
    const s32 w = static_cast<s32>(size.Width);
    const s32 h = static_cast<s32>(size.Height);

    // A bare window over the whole screen carries the dialog's window as its child, so the single
    // remove() at the end takes both away.
    irr::gui::IGUIWindow* parent = gui->addWindow(recti(0, 0, w, h), false, L"", nullptr, -1);
    parent->getCloseButton()->setVisible(false);
    parent->setDrawTitlebar(false);
    layoutText_ = std::make_unique<IniFile>();
    layoutText_->parseText(kLayout);
    // The margin is 15% of the height on all four sides: on a 1600 x 1000 screen m is 150 and the
    // window covers 150,150 to 1450,850.
    const s32 m = static_cast<s32>(0.15 * h);
    irr::gui::IGUIWindow* window = createDialogWindow(gui, *layoutText_, recti(m, m, w - m, h - m), false, parent, -1);
    const recti inner(10, 10, window->getRelativePosition().getWidth() - 20,
                      window->getRelativePosition().getHeight() - 20);
    layout_ = std::make_unique<DialogLayout>(gui, *layoutText_, inner, window, 1);
    irr::gui::IGUIElement* butInternal = layout_->getElement("butInternal");
    irr::gui::IGUIElement* butGps = layout_->getElement("butGPS");
    irr::gui::IGUIElement* butHelp = layout_->getElement("butHelp");
    auto* testResult = static_cast<irr::gui::IGUIStaticText*>(layout_->getElement("testResult"));
    const recti windowRect = window->getRelativePosition();

    // The probe: its worker comes up while the frames go on.
    probe_ = makeEngine_(true);
    probe_->beginStart();
    bool probing = true;
    // Negative until the worker is first seen up; both waiting times are counted from that moment,
    // not from the opening of the dialog.
    double upSince = -1.0;
    bool allAvailable = false;
    testResult->setText(kTestingText);

    std::unique_ptr<InternalSensorFusion> engine;
    bool chosen = false;
    // A tap on the internal sensors while the probe runs is answered once the probe has answered.
    bool internalAsked = false;
    // The order matters: the probe goes first, so that the new engine is made after the probe has
    // written its calibration file.
    const auto choose = [&](bool internal) {
        probe_.reset();  // stops its worker and writes what it learned to the calibration file
        engine = makeEngine_(internal);
        attitudeEnabled = internal;
        chosen = true;
    };
    // With a sensor missing this only shows the error. The dialog stays open, so the pilot can
    // still take the GPS choice or try again once a late sensor has delivered.
    const auto chooseInternal = [&] {
        if (allAvailable) {
            choose(true);
        } else {
            auto* box = new CMBox(device, kMissingSensorsText, L"Ok", nullptr, -1, -1, true, 0.5f, 0.5f);
            if (context_->screen) context_->screen->addTopElement(box);
        }
    };
    ModalLoopStyle style;
    style.drawOverlay = false;
    ModalLoop loop(*context_, style);
    loop.setBackTarget(butInternal);
    std::array<bool, 4> shown{};
    double lastLook = 0.0;
    // Keeps text, colour, shown and allAvailable in step, so that a tap is judged by the same
    // state the pilot reads on the screen.
    const auto showAvailability = [&](const std::array<bool, 4>& available) {
        shown = available;
        allAvailable = available[0] && available[1] && available[2] && available[3];
        testResult->setText(describeSensors(available).c_str());
        testResult->setOverrideColor(allAvailable ? kAllAvailable : kMissing);
    };
    loop.beforeEvents = [&] {
        // Undoes any move of the window since the last pass.
        window->setRelativePosition(windowRect);
        // choose() has already destroyed the probe, so there is nothing left to poll.
        if (!probe_) return;
        if (!probing) {
            // While the question is open a sensor that delivers late (a receiver's first fix) is told available;
            // one that has delivered stays so.
            if (getSeconds() - lastLook < kRelookS) return;
            lastLook = getSeconds();
            std::array<bool, 4> available = probe_->querySensorAvailability();
            // Joins the new answer with what was shown before: a sensor that drops out later does
            // not turn the text back to red.
            for (std::size_t i = 0; i < available.size(); ++i) available[i] = available[i] || shown[i];
            if (available != shown) showAvailability(available);
            return;
        }
        const InternalSensorFusion::StartState state = probe_->pollStart();
        if (state == InternalSensorFusion::StartState::Waiting) return;
        double up = 0.0;
        // A start that ended in a state other than Waiting or Up passes over both waits, and what
        // is missing is reported at once.
        if (state == InternalSensorFusion::StartState::Up) {
            if (upSince < 0.0) upSince = getSeconds();
            up = getSeconds() - upSince;
            if (up < kProbeSettleS) return;
        }
        const std::array<bool, 4> available = probe_->querySensorAvailability();
        allAvailable = available[0] && available[1] && available[2] && available[3];
        // With the worker up, four delivering sensors are reported after 0.5 s. If the first fix
        // is still missing at 0.6 s the loop goes on asking, and from 10 s the gap is reported.
        if (!allAvailable && state == InternalSensorFusion::StartState::Up && up < kProbeWaitS) return;
        probing = false;
        showAvailability(available);
        // Comes after showAvailability(), so the postponed tap is answered with the final result.
        if (internalAsked) chooseInternal();
    };
    loop.onEvent = [&](const irr::SEvent& event) {
        // After a choice further events are ignored; a second click in the same pass would
        // otherwise make another engine.
        if (chosen || event.EventType != irr::EET_GUI_EVENT) return;
        layout_->onEvent(event.GUIEvent);
        if (event.GUIEvent.EventType != irr::gui::EGET_BUTTON_CLICKED) return;
        const irr::gui::IGUIElement* caller = event.GUIEvent.Caller;
        if (caller == butInternal) {
            if (probing)
                internalAsked = true;
            else
                chooseInternal();
        } else if (caller == butGps) {
            choose(false);
        } else if (caller == butHelp && context_->screen) {
            context_->screen->showHelp(kHelpPage);
        }
    };
    loop.run([&] { return chosen; });

    // From here on getElement() returns null again, before the elements themselves are removed.
    layout_.reset();
    parent->remove();
    if (!chosen) {
        // The device stopped: the probe goes, as the sensor keeps no half-made engine.
        probe_.reset();
        return nullptr;
    }
    context_->showMessageScreen(L"Please wait...");
    return engine;
}

}  // namespace altivue
