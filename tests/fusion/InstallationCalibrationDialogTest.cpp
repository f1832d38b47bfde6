// The installation calibration dialog: offsets typed, stepped and taken from gravity on the null driver, and
// its picture, turned device model and previews read back from a screenshot under Xvfb.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "core/Clock.h"
#include "core/IniFile.h"
#include "core/Text.h"
#include "fusion/FlightStateIMU.h"
#include "fusion/dialogs/InstallationCalibrationDialog.h"
#include "fusion/estimators/RotationEstimationFactories.h"
#include "instruments/AttitudeIndicator.h"
#include "instruments/Compass.h"
#include "tests/fusion/ScriptedRawSource.h"
#include "tests/support/GlDriverSupport.h"
#include "tests/support/PlaybackApp.h"
#include "tests/support/TestFiles.h"

#include <array>

namespace altivue {
namespace {

using Dialog = InstallationCalibrationDialog;

// An inline engine over a device lying still, started, with a few passes published.
struct StillEngine {
    // available: gyroscope, accelerometer, magnetometer, fix.
    explicit StillEngine(const std::string& calibrationPath,
                         std::array<bool, 4> available = {true, true, true, false}) {
        FusionEnvironment e;
        e.inlineWorker = true;
        // The list is captured by value, since the engine may call this after the constructor's
        // parameter is gone.
        e.createSource = [available]() -> std::unique_ptr<IRawSource> {
            auto source = std::make_unique<test::ScriptedRawSource>();
            source->available = available;
            return source;
        };
        const auto factories = createRotationEstimationFactories();
        engine = std::make_unique<InternalSensorFusion>(e, createRotationEstimations(factories), calibrationPath,
                                                        FusionSettings(), 0, 6, true);
        step();
        for (int i = 0; i < 20; ++i) step();
    }
    // One worker pass, published.
    void step() {
        // Time moves on before the pass, so that successive passes do not fall on the same
        // instant.
        sleepMs(2);
        engine->runWorkerPass();
        std::string text;
        std::int32_t ms = 0;
        bool urgent = false;
        engine->update(text, ms, urgent);
    }
    std::unique_ptr<InternalSensorFusion> engine;
};

// Runs each dialog test on a scripted device with a calibration file of pitch 1, yaw 2 and roll 3.
// The member order matters: the path is built from the folder, and the dialog is destroyed before
// the app whose context it uses.
class CalibrationDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(app.device, nullptr);
        // Has to be written before a test creates its StillEngine, which takes its starting
        // offsets from this file.
        testing_files::writeFile(path, "Pitch = 1\nYaw = 2\nRoll = 3\n");
        dialog = std::make_unique<Dialog>(app.context.get(), nullptr);
    }
    // Only queues the click; it happens when dialog->run() drives the device. The element is
    // looked up at the time of queuing, so it must already exist then.
    void click(irr::gui::IGUIElement* element) {
        app.device->then([this, element] { app.click(element); });
    }

    test::PlaybackApp app;
    testing_files::TempFolder folder;
    std::string path = folder.file("calibration.ini");
    std::unique_ptr<Dialog> dialog;
};

// The script is queued first and plays inside run(), which returns once OK has closed the dialog.
// Everything checked after run() is therefore the final state, while values from the middle of the
// run have to be copied out by a script step.
TEST_F(CalibrationDialogTest, TwoStepsInOnePassApplyTogetherAndOkSavesTheOffsets) {
    StillEngine still(path);
    std::wstring rollShown;
    app.device->wait(1);
    app.device->then([&] { rollShown = dialog->getBox(Dialog::kRoll)->getText(); });
    // The three clicks share one script step, so the dialog sees them in the same pass. Roll goes
    // 3 + 1 + 1 = 5 and pitch 1 - 1 = 0. If each click started from the offsets last applied, the
    // second roll step would be lost and roll would end at 4.
    app.device->then([&] {
        app.click(dialog->getStepButton(Dialog::kRoll, true));
        app.click(dialog->getStepButton(Dialog::kRoll, true));
        app.click(dialog->getStepButton(Dialog::kPitch, false));
    });
    app.device->wait(2);
    click(dialog->getOkButton());
    dialog->run(*still.engine);
    EXPECT_TRUE(app.device->isScriptDone());
    EXPECT_EQ(rollShown, L"3");
    // The order is pitch, yaw, roll; yaw was not touched and keeps the 2 from the file.
    EXPECT_EQ(still.engine->getInstallationOffsets(), (std::array<double, 3>{0.0, 2.0, 5.0}));
    IniFile saved(path);
    EXPECT_EQ(saved.getValue("", "Pitch"), "0");
    EXPECT_EQ(saved.getValue("", "Roll"), "5");
    EXPECT_FALSE(dialog->getWindow()->isVisible());
}

TEST_F(CalibrationDialogTest, TypedValueAppliesWhileFocusedAndCancelRestoresTheSavedOffsets) {
    StillEngine still(path);
    std::array<double, 3> whileTyping{};
    app.device->wait(1);
    app.device->then([&] {
        // The box has the focus and no Enter follows until the value has been read, so this covers
        // an edit still in progress.
        app.gui()->setFocus(dialog->getBox(Dialog::kYaw));
        dialog->getBox(Dialog::kYaw)->setText(L"45");
    });
    app.device->wait(1);
    app.device->then([&] { whileTyping = still.engine->getInstallationOffsets(); });
    app.device->then([&] { app.pressEnter(); });  // takes the on-screen input away
    app.device->wait(2);
    click(dialog->getCancelButton());
    dialog->run(*still.engine);
    // Only yaw changes; pitch and roll keep the file's values while the typed 45 is already live
    // in the engine.
    EXPECT_EQ(whileTyping, (std::array<double, 3>{1.0, 45.0, 3.0}));
    EXPECT_EQ(still.engine->getInstallationOffsets(), (std::array<double, 3>{1.0, 2.0, 3.0}));
    // The live preview must not reach the file: only OK saves, so the file still holds the old
    // yaw.
    EXPECT_EQ(IniFile(path).getValue("", "Yaw"), "2");
}

TEST_F(CalibrationDialogTest, AutomaticPitchAndRollNeedsGravity) {
    StillEngine still(path);
    // Without any acceleration record yet the measurement is zero and the offsets stay.
    std::wstring pitchAfterRefusal;
    app.device->wait(1);
    click(dialog->getAutomaticButton());
    app.device->wait(1);
    app.device->then([&] { pitchAfterRefusal = dialog->getBox(Dialog::kPitch)->getText(); });
    click(dialog->getCancelButton());
    FusionEnvironment none;
    const auto factories = createRotationEstimationFactories();
    // This engine has no source and no file, and is given the same offsets as the file by hand. It
    // stands in for `still` in the first of the two dialog runs.
    InternalSensorFusion silent(none, createRotationEstimations(factories), "", FusionSettings(), 0, 6, true);
    silent.setInstallation(1, {1.0, 2.0, 3.0});
    dialog->run(silent);
    EXPECT_EQ(pitchAfterRefusal, L"1");

    // A device lying level: the gravity filter settles and the button sets pitch and roll to 0.
    still.engine->setInstallation(1, {0.0, 0.0, 0.0});
    app.device->wait(1);
    // Thirty steps of 100 ms give the gravity filter about 3 s to settle. They are separate script
    // steps so that the dialog can run between them and take in each new record.
    for (int i = 0; i < 30; ++i)
        app.device->then([&] {
            still.step();
            app.clock.advance(100);
        });
    click(dialog->getAutomaticButton());
    app.device->wait(2);
    click(dialog->getOkButton());
    dialog->run(*still.engine);
    EXPECT_TRUE(app.device->isScriptDone());
    const std::array<double, 3> offsets = still.engine->getInstallationOffsets();
    // Yaw is left out, because gravity says nothing about a turn about the vertical.
    EXPECT_NEAR(offsets[0], 0.0, 0.05);
    EXPECT_NEAR(offsets[2], 0.0, 0.05);
    EXPECT_EQ(std::wstring(dialog->getMeasuredLabel()->getText()).rfind(L"Acc.: Pitch:", 0), 0u);
}

// Without an accelerometer the engine's acceleration record holds no measurement (its level is WRONG): the
// automatic pitch and roll reports the error and leaves the offsets as they were.
TEST_F(CalibrationDialogTest, AutomaticPitchAndRollWithoutAnAccelerometerIsRefused) {
    // The second flag is the accelerometer; the gyroscope and magnetometer stay, so the engine
    // still runs.
    StillEngine still(path, {true, false, true, false});
    EXPECT_EQ(still.engine->getWarningLevel(SensorDataType::Acceleration), WRONG);
    std::wstring pitch;
    std::wstring roll;
    app.device->wait(1);
    // The same 3 s that are enough for a working accelerometer, so the refusal cannot be put down
    // to too short a wait.
    for (int i = 0; i < 30; ++i)
        app.device->then([&] {
            still.step();
            app.clock.advance(100);
        });
    click(dialog->getAutomaticButton());
    app.device->wait(2);
    app.device->then([&] {
        pitch = dialog->getBox(Dialog::kPitch)->getText();
        roll = dialog->getBox(Dialog::kRoll)->getText();
    });
    click(dialog->getCancelButton());
    dialog->run(*still.engine);
    EXPECT_TRUE(app.device->isScriptDone());
    // Pitch and roll would read 0 if the missing measurement had been taken for a level device;
    // the starting values 1 and 3 make that visible.
    EXPECT_EQ(pitch, L"1");
    EXPECT_EQ(roll, L"3");
    EXPECT_EQ(still.engine->getInstallationOffsets(), (std::array<double, 3>{1.0, 2.0, 3.0}));
}

// Under Xvfb: the picture, the model facing the camera with its screen (sky over ground), or turned by yaw 90
// to show only its edge, the previews and the divider.
TEST(CalibrationDialogDrawing, ModelTurnsWithTheYawOffset) {
    test::keepGlDriverLoaded();
    const irr::video::SColor sky(255, 51, 128, 230), edge(255, 153, 166, 191);
    for (double yaw : {0.0, 90.0}) {
        SCOPED_TRACE(yaw);
        testing_files::TempFolder folder;
        const std::string shot = folder.file("dialog.png");
        test::PlaybackApp app(irr::video::EDT_OPENGL, 800, 600, shot);
        if (!app.device) GTEST_SKIP() << "no OpenGL window";
        // Nothing in this test clicks a button, so the frame limit is what ends run().
        app.device->limitFrames(6);
        InstallationCalibrationDialog dialog(app.context.get(), [&app](bool compass) -> std::unique_ptr<IPanel> {
            if (compass) return std::make_unique<Compass>(app.context.get());
            return std::make_unique<AttitudeIndicator>(app.context.get());
        });
        StillEngine still("");
        // Applied without saving; the engine has an empty path, so the yaw comes from here and not
        // from a file.
        still.engine->setInstallation(1, {0.0, yaw, 0.0});
        dialog.run(*still.engine);
        ASSERT_TRUE(app.report.screenshotWritten);
        irr::video::IImage* image = app.device->getVideoDriver()->createImageFromFile(shot.c_str());
        ASSERT_NE(image, nullptr);
        const irr::core::recti picture = dialog.getPictureRect();
        const irr::core::position2di centre = picture.getCenter();
        // Compares each colour channel with a tolerance of 5 and ignores alpha, so small rounding
        // in the rendering does not matter.
        const auto near = [](irr::video::SColor a, irr::video::SColor b) {
            return std::abs(int(a.getRed()) - int(b.getRed())) < 6 &&
                   std::abs(int(a.getGreen()) - int(b.getGreen())) < 6 &&
                   std::abs(int(a.getBlue()) - int(b.getBlue())) < 6;
        };
        int skyPixels = 0, edgePixels = 0, edgeColumns = 0;
        // Scans only the middle half of the picture in each direction, a quarter of its size to
        // either side of the centre, which keeps the surroundings out of the counts.
        for (int x = centre.X - picture.getWidth() / 4; x < centre.X + picture.getWidth() / 4; ++x) {
            bool column = false;
            for (int y = centre.Y - picture.getHeight() / 4; y < centre.Y + picture.getHeight() / 4; ++y) {
                const irr::video::SColor c = image->getPixel(x, y);
                skyPixels += near(c, sky);
                if (near(c, edge)) {
                    ++edgePixels;
                    column = true;
                }
            }
            // Adds one for a column with at least one edge pixel, so the sum measures the width of
            // the visible edge, however tall it is.
            edgeColumns += column;
        }
        if (yaw == 0.0) {
            EXPECT_GT(skyPixels, 500) << "the screen faces the camera";
        } else {
            // At yaw 90 the model is seen side on. The edge must be present, with more than 50
            // pixels, yet fewer than 12 columns wide; a model that was not drawn at all would fail
            // the first of these.
            EXPECT_EQ(skyPixels, 0) << "the screen faces sideways";
            EXPECT_GT(edgePixels, 50);
            EXPECT_LT(edgeColumns, 12) << "only the narrow edge is seen";
        }
        // The picture around the model: the panel's dark grey below the centre, the windshield's sky above.
        EXPECT_LT(image->getPixel(picture.UpperLeftCorner.X + 5, picture.LowerRightCorner.Y - 5).getRed(), 80);
        EXPECT_GT(image->getPixel(picture.UpperLeftCorner.X + 5, picture.UpperLeftCorner.Y + 5).getBlue(), 150);
        // The divider.
        const int x = 2 * 800 / 3 + 5;
        // The mask drops the alpha byte, so only the colour has to be black.
        EXPECT_EQ(image->getPixel(x, 300).color & 0xffffff, 0u);
        // Both previews are drawn: not the dialog's grey in the middle of their rectangles.
        const int top = 5 * 600 / 16 + 35, bottom = 600 - 600 / 16 - 15, middle = (top + bottom) / 2;
        // In the 600-pixel window top is 187 + 35 = 222, bottom 600 - 37 - 15 = 548 and middle
        // 385. The probes are at y = 303 and y = 466, one in each preview.
        for (int y : {(top + middle) / 2, (middle + bottom) / 2})
            EXPECT_FALSE(near(image->getPixel(395, y), irr::video::SColor(255, 128, 128, 128))) << y;
        // createImageFromFile() hands its caller a reference, which has to be dropped for each
        // yaw.
        image->drop();
        still.engine.reset();
    }
}

}  // namespace
}  // namespace altivue
