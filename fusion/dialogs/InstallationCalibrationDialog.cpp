/*
 * Sets the rotation of the sensors in the cockpit, by hand or from measured gravity, and starts
 * the gyro rate calibration. The constructor builds a hidden window, a tablet model and its
 * camera; run() then works on a live engine. Before the events of each pass run() either sends the
 * boxes to the engine or loads them from it, then measure() smooths the acceleration into pitch
 * and roll. The buttons change box texts and set applyNextPass_, and the next pass carries the
 * values to the engine. Arrays of offsets hold pitch, yaw, roll in that order.
 */
#include "fusion/dialogs/InstallationCalibrationDialog.h"

#include <cmath>
#include <string>

#include "core/Clock.h"
#include "core/Geo.h"
#include "core/Logger.h"
#include "core/Matrix3x3.h"
#include "core/Text.h"
#include "fusion/InternalSensorFusion.h"
#include "sensors/SensorData.h"
#include "ui/Button.h"
#include "ui/CMBox.h"
#include "ui/EditKind.h"
#include "ui/IPanel.h"
#include "ui/IScreen.h"
#include "ui/ModalLoop.h"
#include "ui/NumberBox.h"
#include "ui/Skin.h"
#include "ui/UiContext.h"

namespace altivue {
namespace {

using irr::s32;
using irr::core::recti;

// Scene units: the camera stands this far in front of the model, which sits at the origin.
constexpr double kModelScale = 6.0;
constexpr double kCameraDistance = 30.0;
// Time constant of the gravity filter. Three of them make the ~9s that the automatic button's
// caption speaks of, so the caption depends on this value.
constexpr double kGravityTau = 3.0;  // s
constexpr double kGravityMinInterval = 0.01;
// The smoothed acceleration has to lie between these bounds, around the 9.81 of rest, before the
// automatic offsets are accepted.
constexpr double kMinGravity = 8.0;  // m/s^2
constexpr double kMaxGravity = 11.0;
constexpr s32 kErrorLevel = 3;
constexpr s32 kErrorMs = 30000;
const irr::video::SColor kDividerColor(0xff000000);

const wchar_t* const kInstallationText =
    L"Calibration for Installation Error (automatic possible in a straight and level attitude):";
const wchar_t* const kAdviceText =
    L"For best accuracy you should align the sensors with the aircraft or do the installation calibration, which "
    L"defines the rotation of the sensors inside the cockpit. It is also strongly recommended to do the gyro rate "
    L"calibration (top button). For more information please click on \"Help\".";
const wchar_t* const kGyroQuestion =
    L"The gyro rate calibration needs ~15 seconds. During that time the tablet must not be touched, moved or "
    L"rotated. The gyro rate calibration must not be performed in flight. If your aircraft's engine is running, it "
    L"is strongly recommended to turn it off. (The gyro rate calibration is recommended for enhanced precision. It "
    L"is usually not necessary to perform the gyro rate calibration more than once in a day.)\nDo you wish to "
    L"calibrate?";

// The largest rectangle of aspect 4:3 in the area, at its left edge and centred vertically.
recti pictureIn(const recti& area) {
    // Starts from the full width and falls back to the full height. An area of 400 x 400 gives 400
    // x 300, set 50 pixels down; one of 400 x 200 gives 266 x 200 at its top.
    s32 width = area.getWidth();
    s32 height = width * 3 / 4;
    if (height > area.getHeight()) {
        height = area.getHeight();
        width = height * 4 / 3;
    }
    const s32 top = area.UpperLeftCorner.Y + (area.getHeight() - height) / 2;
    return recti(area.UpperLeftCorner.X, top, area.UpperLeftCorner.X + width, top + height);
}

// The engine's 4x4 matrix of a rotation that maps column vectors (engine matrices act on row vectors).
irr::core::matrix4 toEngineMatrix(const Matrix3x3& m) {
    // A new matrix4 is the identity, so the translation and the last element need no setting.
    // Writing to column * 4 + row transposes the rotation: m(0, 1) lands at index 4. Without the
    // transposition the model would turn the opposite way.
    irr::core::matrix4 out;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) out[column * 4 + row] = static_cast<irr::f32>(m(row, column));
    return out;
}

}  // namespace

// Builds everything once and leaves it hidden. An empty makePreview is allowed and gives a dialog
// without the two instrument previews.
InstallationCalibrationDialog::InstallationCalibrationDialog(UiContext* context, const PreviewMaker& makePreview)
    : context_(context) {
    irr::IrrlichtDevice* device = context_->device;
    irr::gui::IGUIEnvironment* gui = device->getGUIEnvironment();
    irr::video::IVideoDriver* driver = device->getVideoDriver();
    const s32 w = static_cast<s32>(driver->getScreenSize().Width);
    const s32 h = static_cast<s32>(driver->getScreenSize().Height);
    width_ = w;
    height_ = h;
    const auto styleOf = [this](const char* name) { return context_->skin ? context_->skin->getStyleIndex(name) : -1; };

    window_ = gui->addWindow(recti(0, 0, w, h), false, L"", nullptr, -1);
    // Own reference, so that window_ stays valid until the destructor drops it.
    window_->grab();
    window_->getCloseButton()->setVisible(false);
    window_->setDrawTitlebar(false);

    gyro_ =
        addButton(gui, recti(10, 10, w - 10, h / 16 + 10), window_, styleOf("greenNormal"), L"Gyro rate Calibration");
    irr::gui::IGUIStaticText* title =
        gui->addStaticText(kInstallationText, recti(10, h / 16 + 15, w - 10, h / 8 + 15), false, false, window_);
    title->setTextAlignment(irr::gui::EGUIA_UPPERLEFT, irr::gui::EGUIA_CENTER);

    // One entry per line of the screen, from top to bottom. This order (roll, pitch, yaw) is not
    // that of the offset arrays, so boxes are addressed by Row and not by position.
    const struct {
        Row row;
        const wchar_t* label;
        const char* left;
        const char* right;
        s32 top, bottom;
    } rows[] = {
        {kRoll, L"Roll Offset [\u00b0]:", "roll_leftNormal", "roll_rightNormal", h / 8 + 20, 3 * h / 16 + 20},
        {kPitch, L"Pitch Offset [\u00b0]:", "pitch_downNormal", "pitch_upNormal", 3 * h / 16 + 25, h / 4 + 25},
        {kYaw, L"Yaw Offset [\u00b0]:", "yaw_leftNormal", "yaw_rightNormal", h / 4 + 30, 5 * h / 16 + 30},
    };
    for (const auto& r : rows) {
        irr::gui::IGUIStaticText* label =
            gui->addStaticText(r.label, recti(10, r.top, w / 3 - w / 8, r.bottom), false, false, window_);
        label->setTextAlignment(irr::gui::EGUIA_LOWERRIGHT, irr::gui::EGUIA_CENTER);
        boxes_[r.row] = gui->addEditBox(L"0", recti(w / 3 - w / 8, r.top, w / 3, r.bottom), true, window_, DOUBLE_EDIT);
        // Index 0 is the button that lowers the angle by one degree, index 1 the one that raises
        // it; the event handler relies on this.
        steps_[r.row][0] = addButton(gui, recti(w / 3 + 10, r.top, w / 2 - 5, r.bottom), window_, styleOf(r.left));
        steps_[r.row][1] = addButton(gui, recti(w / 2 + 5, r.top, 2 * w / 3 - 10, r.bottom), window_, styleOf(r.right));
    }
    automatic_ = addButton(gui, recti(10, 5 * h / 16 + 35, w / 3, 7 * h / 16 + 35), window_, -1,
                           L"Automatically set Pitch and\nRoll (slowly reacting ~9s)");
    irr::gui::IGUIStaticText* advice =
        gui->addStaticText(kAdviceText, recti(2 * w / 3 + 10, h / 8 + 20, w - 10, h / 2), false, true, window_);
    advice->setTextAlignment(irr::gui::EGUIA_UPPERLEFT, irr::gui::EGUIA_UPPERLEFT);
    measured_ = gui->addStaticText(L"Acc.: Pitch: 0\u00b0 Roll: 0\u00b0",
                                   recti(2 * w / 3 + 10, h - 10 - h / 8 - 5, w - 10, h - 10 - h / 16 - 5), false, false,
                                   window_);
    measured_->setTextAlignment(irr::gui::EGUIA_CENTER, irr::gui::EGUIA_CENTER);
    const s32 top = h - 10 - h / 16, bottom = h - 10;
    cancel_ = addButton(gui, recti(w / 7, top, 2 * w / 7, bottom), window_, styleOf("redNormal"), L"Cancel");
    help_ = addButton(gui, recti(3 * w / 7, top, 4 * w / 7, bottom), window_, -1, L"Help");
    ok_ = addButton(gui, recti(5 * w / 7, top, 6 * w / 7, bottom), window_, styleOf("greenNormal"), L"Ok");
    window_->setVisible(false);

    // The cockpit picture takes the lower left, cut to 4:3; the two previews share the middle
    // column, the attitude above the compass.
    picture_ = pictureIn(recti(10, 7 * h / 16 + 40, static_cast<s32>(2.5 * w / 6), h - h / 16 - 15));
    const s32 previewTop = 5 * h / 16 + 35, previewBottom = h - h / 16 - 15;
    const s32 middle = (previewTop + previewBottom) / 2;
    attitudeRect_ = recti(w / 3, previewTop, 2 * w / 3 - 10, middle);
    compassRect_ = recti(w / 3, middle, 2 * w / 3 - 10, previewBottom);
    if (makePreview) {
        attitudePreview_ = makePreview(false);
        compassPreview_ = makePreview(true);
    }

    const std::string picturePath = context_->getFullPath("media/cockpit.png");
    // A missing picture or mesh is logged and leaves a null pointer. drawPreviews() tests for it,
    // so the dialog still works without the image.
    cockpit_ = driver->getTexture(picturePath.c_str());
    if (!cockpit_) logMessage("ERROR: missing " + picturePath + "\n");
    irr::scene::ISceneManager* scene = device->getSceneManager();
    const std::string meshPath = context_->getFullPath("media/tablet.b3d");
    if (irr::scene::IAnimatedMesh* mesh = scene->getMesh(meshPath.c_str())) {
        model_ = scene->addAnimatedMeshSceneNode(mesh);
        model_->setScale(irr::core::vector3df(kModelScale, kModelScale, kModelScale));
        // Kept invisible so that the normal drawing of the scene passes over it; drawPreviews()
        // shows it just for its own rendering.
        model_->setVisible(false);
    } else {
        logMessage("ERROR: missing " + meshPath + "\n");
    }
    // The new camera is made without becoming active, and the former one is set again, so the main
    // view is not disturbed.
    irr::scene::ICameraSceneNode* active = scene->getActiveCamera();
    camera_ = scene->addCameraSceneNode(nullptr, irr::core::vector3df(0, 0, -kCameraDistance),
                                        irr::core::vector3df(0, 0, 0), -1, false);
    scene->setActiveCamera(active);
}

InstallationCalibrationDialog::~InstallationCalibrationDialog() {
    attitudePreview_.reset();
    compassPreview_.reset();
    irr::scene::ISceneManager* scene = context_->device->getSceneManager();
    if (model_) model_->remove();
    // The scene must not go on using a camera that is about to be removed from it.
    if (scene->getActiveCamera() == camera_) scene->setActiveCamera(nullptr);
    camera_->remove();
    // Removal first, then the release of the constructor's reference, after which window_ may no
    // longer exist.
    window_->remove();
    window_->drop();
}

// Returns pitch, yaw, roll, the order that installationMatrix() and setInstallation() are given.
// Although const, it updates lastValues_, the memory for boxes with incomplete text.
std::array<double, 3> InstallationCalibrationDialog::boxValues() const {
    // A box being typed into ("", "-") keeps the last complete value instead of turning the offset to 0.
    const Row rows[3] = {kPitch, kYaw, kRoll};
    for (int i = 0; i < 3; ++i) readNumberBox(boxes_[rows[i]], lastValues_[static_cast<std::size_t>(i)]);
    return lastValues_;
}

// Changes the text only. The engine gets the value in the next pass, provided applyNextPass_ is
// set or an offset box has the focus; otherwise that pass overwrites the text.
void InstallationCalibrationDialog::setBox(Row row, double value) {
    boxes_[row]->setText(toWString(value).c_str());
}

// Derives pitch and roll from the direction of the smoothed acceleration and shows them. It needs
// the filter that run() creates, so it must not be called outside run().
void InstallationCalibrationDialog::measure(InternalSensorFusion& engine, const std::array<double, 3>& offsets) {
    const Matrix3x3 m = InternalSensorFusion::installationMatrix(offsets[0], offsets[1], offsets[2]);
    Vector3d g(0.0, 0.0, 0.0);
    // Only a measured acceleration tells the gravity: a record the engine does not vouch for is none.
    const Acceleration_Data& a = engine.getPublished().acceleration;
    const bool measured = engine.getWarningLevel(SensorDataType::Acceleration) == GOOD;
    // The transpose of a rotation is its inverse, so this takes the acceleration back through the
    // installation rotation of the given offsets. Without a good reading g stays zero and is fed
    // to the filter as such.
    if (measured) g = Matrix3x3::transform(Matrix3x3::transpose(m), Vector3d(a.x, a.y, a.z));
    gravity_->addSample(g, getSeconds());
    Vector3d f = gravity_->getValue();
    const double length = f.getLength();
    // Zero without a good reading, even while the filter still holds older gravity; the automatic
    // button then refuses because 0 lies below kMinGravity.
    strength_ = measured ? length : 0.0;
    // A zero vector stays zero instead of being divided by its length.
    if (length > 0.0) f /= length;
    direction_ = f;
    // The clamp is needed because rounding can leave a component just beyond 1, where asin gives
    // no number. A Z part of 0.5 reads as a pitch of 30 degrees.
    measuredPitch_ = wrap180(toDegrees(std::asin(std::max(-1.0, std::min(1.0, f.Z)))));
    // Level rest has gravity along negative Y: for (0, -1, 0) atan2 gives 180, the added 180 makes
    // 360, and wrap180 brings that to a roll of 0.
    measuredRoll_ = wrap180(toDegrees(std::atan2(f.X, f.Y)) + 180.0);
    const std::wstring text = L"Acc.: Pitch:" + toWide(formatNumber(1, measuredPitch_)) + L"\u00b0 Roll:" +
                              toWide(formatNumber(1, measuredRoll_)) + L"\u00b0";
    measured_->setText(text.c_str());
}

// Draws the cockpit picture, the tablet model over it, the two instruments and the dividing line.
// The order counts, since later parts are painted over earlier ones.
void InstallationCalibrationDialog::drawPreviews() {
    irr::video::IVideoDriver* driver = context_->device->getVideoDriver();
    irr::scene::ISceneManager* scene = context_->device->getSceneManager();
    const recti screen(0, 0, width_, height_);
    driver->setViewPort(screen);
    if (cockpit_) {
        const irr::core::dimension2du size = cockpit_->getOriginalSize();
        driver->draw2DImage(cockpit_, picture_,
                            recti(0, 0, static_cast<s32>(size.Width), static_cast<s32>(size.Height)));
    }
    // Limits the 3D drawing to the picture, so that the model appears inside the cockpit image.
    driver->setViewPort(picture_);
    if (model_) {
        // Takes the boxes and not the engine's offsets, so the model follows a number while it is
        // being typed.
        const std::array<double, 3> v = boxValues();
        const Matrix3x3 m = InternalSensorFusion::installationMatrix(v[0], v[1], v[2]);
        model_->setRotation(toEngineMatrix(m).getRotationDegrees());
        irr::scene::ICameraSceneNode* previous = scene->getActiveCamera();
        scene->setActiveCamera(camera_);
        camera_->setAspectRatio(static_cast<irr::f32>(picture_.getWidth()) /
                                static_cast<irr::f32>(picture_.getHeight()));
        const irr::u32 now = context_->device->getTimer()->getTime();
        // Has to come before OnAnimate(), because Irrlicht does not update the position of an
        // invisible node.
        model_->setVisible(true);
        camera_->OnAnimate(now);
        model_->OnAnimate(now);
        // The camera is rendered first: it sets the view and projection with which the model is
        // then drawn.
        camera_->render();
        model_->render();
        // Hides the model and gives the scene its former camera back, as other drawing uses the
        // same scene.
        model_->setVisible(false);
        scene->setActiveCamera(previous);
    }
    driver->setViewPort(screen);
    if (attitudePreview_) {
        // render() gets a copy, so the stored rectangle stays as it is whatever the preview does
        // with it.
        recti r = attitudeRect_;
        attitudePreview_->render(r);
    }
    if (compassPreview_) {
        recti r = compassRect_;
        compassPreview_->render(r);
    }
    // Set again, so that the line does not depend on the viewport a preview leaves behind.
    driver->setViewPort(screen);
    const s32 x = 2 * width_ / 3 + 5;
    driver->draw2DLine(irr::core::vector2di(x, height_ / 8 + 20), irr::core::vector2di(x, height_ - height_ / 16 - 15),
                       kDividerColor);
}

// Changes reach the engine while the dialog is open: command 1 carries the box values, command 2
// goes out on Cancel and Help, and command 3 on Ok. Returns when a button closes the dialog or the
// loop ends by itself.
void InstallationCalibrationDialog::run(InternalSensorFusion& engine) {
    irr::IrrlichtDevice* device = context_->device;
    irr::gui::IGUIEnvironment* gui = device->getGUIEnvironment();
    // A fresh filter for each run, so that gravity from an earlier opening does not enter the
    // first measurement.
    gravity_ = std::make_unique<VectorDerivativeFilter>(Vector3d(0, 0, 0), nullptr, nullptr, false, getSeconds(),
                                                        kGravityMinInterval, kGravityTau);
    window_->setVisible(true);
    gui->getRootGUIElement()->bringToFront(window_);
    // Reset here because the last run may have ended with the gyro question still open.
    previewsShown_ = true;
    applyNextPass_ = false;
    question_ = nullptr;
    bool done = false;
    const auto message = [this](const std::string& text, s32 level, s32 ms) {
        if (context_->screen) context_->screen->setMessage(this, text, level, ms);
    };
    // Setting done ends the loop and also stops the handler and the previews for the rest of the
    // pass.
    const auto close = [&] {
        window_->setVisible(false);
        done = true;
    };

    ModalLoopStyle style;
    style.updateSensors = true;
    style.drawsEveryPass = true;  // the previews follow the calibration's live attitude
    ModalLoop loop(*context_, style);
    loop.setBackTarget(cancel_);
    loop.beforeEvents = [&] {
        const std::array<double, 3> offsets = engine.getInstallationOffsets();
        irr::gui::IGUIElement* focus = gui->getFocus();
        const bool editing = focus == boxes_[kRoll] || focus == boxes_[kPitch] || focus == boxes_[kYaw];
        // Decides which side leads. While a box has the focus, or after a button has changed one,
        // the boxes go to the engine; otherwise the engine's offsets are loaded into the boxes.
        // Loading them during typing would wipe out each keystroke in the next pass.
        if (editing || applyNextPass_) {
            engine.setInstallation(1, boxValues());
            applyNextPass_ = false;
        } else {
            setBox(kPitch, offsets[0]);
            setBox(kYaw, offsets[1]);
            setBox(kRoll, offsets[2]);
        }
        // Asks for the offsets again, since setInstallation() may have changed them a few lines
        // above.
        measure(engine, engine.getInstallationOffsets());
        window_->setRelativePosition(recti(0, 0, width_, height_));
    };
    loop.onEvent = [&](const irr::SEvent& event) {
        if (done || event.EventType != irr::EET_GUI_EVENT) return;
        const irr::gui::IGUIElement* caller = event.GUIEvent.Caller;
        const irr::gui::EGUI_EVENT_TYPE type = event.GUIEvent.EventType;
        // Events of the open question are handled here and go no further, so they cannot reach the
        // buttons below.
        if (question_ && caller == question_) {
            if (type == irr::gui::EGET_MESSAGEBOX_YES) {
                const std::array<double, 3> o = engine.getInstallationOffsets();
                // Yaw goes first here, then pitch and roll, unlike the array, hence the indices 1,
                // 0, 2.
                const GyroCalibrationResult result = engine.runGyroRateCalibration(o[1], o[0], o[2]);
                const bool ok = result == GyroCalibrationResult::Done;
                message(InternalSensorFusion::describe(result), ok ? 0 : kErrorLevel, ok ? 3000 : kErrorMs);
            }
            if (type == irr::gui::EGET_MESSAGEBOX_YES || type == irr::gui::EGET_MESSAGEBOX_NO) {
                // The answer ends the question: its pointer is forgotten and the previews may be
                // drawn again.
                question_ = nullptr;
                previewsShown_ = true;
            }
            return;
        }
        if (type != irr::gui::EGET_BUTTON_CLICKED) return;
        if (caller == cancel_) {
            close();
            // The zeros are not new offsets: the same ones go with command 3, where the offsets
            // set before are to be saved.
            engine.setInstallation(2, {0, 0, 0});
        } else if (caller == help_) {
            engine.setInstallation(2, {0, 0, 0});
            close();
            if (context_->screen) context_->screen->showHelp(kHelpPage);
        } else if (caller == ok_) {
            close();
            // A failed save is reported by the engine's message and here at once.
            if (!engine.setInstallation(3, {0, 0, 0}))
                message("Error: The installation offsets could not be saved.", kErrorLevel, kErrorMs);
        } else if (caller == automatic_) {
            // Refuses when the strength is outside 8 to 11, which includes 0 for no good reading,
            // or when gravity has next to no part along Y. The log then tells the strength and
            // direction that led to it.
            if (strength_ > kMaxGravity || strength_ < kMinGravity || std::fabs(direction_.Y) < 1e-8) {
                message(kAtRestError, kErrorLevel, kErrorMs);
                logMessage("ERROR: Automatic Roll/Pitch Offsets: gStrength: " + doubleToString(strength_) +
                           " g: " + doubleToString(direction_.X) + ", " + doubleToString(direction_.Y) + ", " +
                           doubleToString(direction_.Z) + "\n");
            } else {
                message("Pitch/Roll calibrated", 0, 1000);
                // The measured angles replace the old offsets and are not added to them. Yaw is
                // left alone, as gravity says nothing about it.
                setBox(kRoll, measuredRoll_);
                setBox(kPitch, measuredPitch_);
                applyNextPass_ = true;
            }
        } else if (caller == gyro_) {
            // Tested before the question is asked, so that a moving device gets the error at once.
            if (!engine.isAtRestOnGround()) {
                message(InternalSensorFusion::describe(GyroCalibrationResult::Moving), kErrorLevel, kErrorMs);
                return;
            }
            question_ = new CMBox(device, kGyroQuestion, L"Yes", L"No",
                                  context_->skin ? context_->skin->getStyleIndex("greenNormal") : -1,
                                  context_->skin ? context_->skin->getStyleIndex("redNormal") : -1, true, 0.75f, 0.75f);
            if (context_->screen) context_->screen->addTopElement(question_);
            // The previews are painted over the window, so they are switched off while the
            // question is on the screen.
            previewsShown_ = false;
        } else {
            for (Row row : {kRoll, kPitch, kYaw}) {
                for (int up = 0; up < 2; ++up) {
                    if (caller != steps_[row][up]) continue;
                    // Translates the screen row into its place in the offset array. With a pitch
                    // of 2.5 the raising button writes 3.5; a box with incomplete text counts from
                    // its last complete value.
                    const Row rows[3] = {kPitch, kYaw, kRoll};
                    const std::array<double, 3> values = boxValues();
                    for (int i = 0; i < 3; ++i)
                        if (rows[i] == row) setBox(row, values[static_cast<std::size_t>(i)] + (up ? 1.0 : -1.0));
                    applyNextPass_ = true;
                }
            }
        }
    };
    loop.drawOver = [&] {
        if (previewsShown_ && !done) drawPreviews();
    };
    loop.run([&] { return done; });
    // A box that kept the focus would make the next run send its old text to the engine instead of
    // loading the engine's offsets.
    gui->setFocus(nullptr);
    // Needed when the loop ended without a button, as close() has not run then.
    window_->setVisible(false);
    gravity_.reset();
}

}  // namespace altivue
