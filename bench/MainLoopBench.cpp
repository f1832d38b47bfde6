// The whole main loop on the first-start configuration with no sensor data, at 1024 x 768 with the OpenGL
// driver (llvmpipe, the software renderer, under Xvfb). Run it on a display:
//   xvfb-run -a -s "-screen 0 1280x1024x24" bench_MainLoopBench
// StillPage: the process's CPU time (every thread, the software renderer's too) per second of a page that shows
// nothing new, as percent of one core (counter cpu_percent; cpu_percent_p50, _p95 and _max over its seconds), and
// the frames drawn per second. Its argument is the page; the second argument 1 marks every pass as a change,
// which draws every pass as the loop did before it paced its frames.
// TapToNextPage: from a press and release on the menu's next-page button, after a still second, to the end of
// the first frame that shows the next page: wall time in ms, p50, p95 and max over the taps.
// StillDialog: a modal dialog that shows nothing new (the sensor setup, opened and left alone): the process's
// CPU time per second as percent of one core, and the frames drawn per second.
// SensorSetupOpening: from the command that opens the sensor setup, after a still second, to its first frame
// drawn: wall time in ms, p50, p95 and max.

#include <benchmark/benchmark.h>

#include <irrlicht.h>
#include "bench/BenchApp.h"
#include "bench/BenchDevice.h"
#include "bench/FrameTimes.h"

#include "app/AppContext.h"
#include "app/Application.h"
#include "app/ScreenManager.h"
#include "instruments/Menu.h"
#include "platform/Platform.h"
#include "sensors/SensorManager.h"
#include "sensors/SensorSetupDialog.h"
#include "ui/EventReceiver.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

using namespace altivue;

namespace {

double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

irr::SEvent mouseEvent(irr::EMOUSE_INPUT_EVENT kind, const irr::core::position2di& at) {
    irr::SEvent event{};
    event.EventType = irr::EET_MOUSE_INPUT_EVENT;
    event.MouseInput.Event = kind;
    event.MouseInput.X = at.X;
    event.MouseInput.Y = at.Y;
    event.MouseInput.ButtonStates = kind == irr::EMIE_LMOUSE_PRESSED_DOWN ? irr::EMBSM_LEFT : 0;
    return event;
}

// Runs passes for the wall time; a pointer move each pass when everyChange.
void runFor(MainLoop& loop, irr::IrrlichtDevice* device, double seconds, bool everyChange) {
    const double end = wallSeconds() + seconds;
    while (wallSeconds() < end) {
        if (everyChange) device->postEventFromUser(mouseEvent(irr::EMIE_MOUSE_MOVED, {5, 5}));
        loop.pass();
    }
}

void StillPage(benchmark::State& state) {
    char folder[] = "/tmp/altivue-bench-XXXXXX";
    irr::IrrlichtDevice* device = openBenchDevice(state, folder);
    if (!device) return;
    {
        auto context = makeStillApp(device);
        ScreenManager& screen = *context->screenManager;
        while (static_cast<int>(screen.getCurrentPage()) != state.range(0)) screen.nextPage();
        const bool everyChange = state.range(1) != 0;
        MainLoop loop(*context);
        // Past the full rate that follows the start and the page change.
        runFor(loop, device, 2.0, everyChange);
        double cpu = 0, wall = 0;
        int frames = 0;
        std::vector<double> seconds;  // CPU percent of each second
        for (auto _ : state) {
            for (int second = 0; second < 3; ++second) {
                const double cpu0 = processCpuSeconds(), wall0 = wallSeconds();
                const double end = wall0 + 1.0;
                while (wallSeconds() < end) {
                    if (everyChange) device->postEventFromUser(mouseEvent(irr::EMIE_MOUSE_MOVED, {5, 5}));
                    loop.pass();
                    frames += loop.drewFrame();
                }
                const double used = processCpuSeconds() - cpu0, took = wallSeconds() - wall0;
                seconds.push_back(100.0 * used / took);
                cpu += used;
                wall += took;
            }
        }
        state.counters["cpu_percent"] = 100.0 * cpu / wall;
        state.counters["frames_per_s"] = frames / wall;
        altivue::bench::reportSeries(state, "cpu_percent_", seconds);
    }
    closeBenchDevice(device, folder);
}
BENCHMARK(StillPage)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({3, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void TapToNextPage(benchmark::State& state) {
    char folder[] = "/tmp/altivue-bench-XXXXXX";
    irr::IrrlichtDevice* device = openBenchDevice(state, folder);
    if (!device) return;
    std::vector<double> times;
    {
        auto context = makeStillApp(device);
        ScreenManager& screen = *context->screenManager;
        MainLoop loop(*context);
        for (auto _ : state) {
            runFor(loop, device, 1.2, false);
            const irr::core::position2di button =
                screen.getMenu()->getBarButton(Menu::kNextPageButton)->getAbsolutePosition().getCenter();
            const irr::u32 before = screen.getCurrentPage();
            const double start = wallSeconds();
            device->postEventFromUser(mouseEvent(irr::EMIE_LMOUSE_PRESSED_DOWN, button));
            device->postEventFromUser(mouseEvent(irr::EMIE_LMOUSE_LEFT_UP, button));
            while (!(screen.getCurrentPage() != before && loop.drewFrame())) loop.pass();
            times.push_back((wallSeconds() - start) * 1000.0);
        }
    }
    altivue::bench::reportSeries(state, "", times);
    closeBenchDevice(device, folder);
}
BENCHMARK(TapToNextPage)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

// An element drawn last in every frame of a dialog: it notes when the dialog's first frame is drawn and the
// process's CPU time at its first frame after `stillAfter` seconds, and, at its first frame after `closeAfter`
// seconds, notes the CPU time again and clicks the dialog's Cancel.
class DialogProbe : public irr::gui::IGUIElement {
public:
    DialogProbe(irr::gui::IGUIEnvironment* gui, irr::IrrlichtDevice* device)
        : IGUIElement(irr::gui::EGUIET_ELEMENT, gui, gui->getRootGUIElement(), -1, irr::core::recti(0, 0, 1, 1)),
          device_(device) {}

    void arm(irr::gui::IGUIElement* cancel, double stillAfter, double closeAfter) {
        cancel_ = cancel;
        armedAt_ = wallSeconds();
        stillAfter_ = stillAfter;
        closeAfter_ = closeAfter;
        firstFrame_ = stillWall_ = -1.0;
        frames_ = 0;
        clicked_ = false;
    }
    void draw() override {
        const double now = wallSeconds();
        if (!cancel_) return;
        for (const irr::gui::IGUIElement* e = cancel_; e; e = e->getParent())
            if (!e->isVisible()) return;
        if (firstFrame_ < 0) firstFrame_ = now;
        if (stillWall_ >= 0) ++frames_;
        if (stillWall_ < 0 && now - armedAt_ >= stillAfter_) {
            stillWall_ = now;
            stillCpu_ = processCpuSeconds();
        }
        if (!clicked_ && now - armedAt_ >= closeAfter_) {
            clicked_ = true;
            stillWall_ = now - stillWall_;
            stillCpu_ = processCpuSeconds() - stillCpu_;
            irr::SEvent click{};
            click.EventType = irr::EET_GUI_EVENT;
            click.GUIEvent.Caller = cancel_;
            click.GUIEvent.EventType = irr::gui::EGET_BUTTON_CLICKED;
            device_->postEventFromUser(click);
        }
    }
    double firstFrameAfterArming() const { return firstFrame_ - armedAt_; }
    // From the still mark to the click: wall and CPU seconds and the frames drawn (the click's own included).
    double stillWall() const { return stillWall_; }
    double stillCpu() const { return stillCpu_; }
    int stillFrames() const { return frames_; }

private:
    irr::IrrlichtDevice* device_;
    irr::gui::IGUIElement* cancel_ = nullptr;
    double armedAt_ = 0, stillAfter_ = 0, closeAfter_ = 0, firstFrame_ = -1, stillWall_ = -1, stillCpu_ = 0;
    int frames_ = 0;
    bool clicked_ = false;
};

void StillDialog(benchmark::State& state) {
    char folder[] = "/tmp/altivue-bench-XXXXXX";
    irr::IrrlichtDevice* device = openBenchDevice(state, folder);
    if (!device) return;
    {
        auto context = makeStillApp(device);
        SensorManager& sensors = *context->sensorManager;
        auto* probe = new DialogProbe(device->getGUIEnvironment(), device);
        irr::gui::IGUIElement* cancel = sensors.getSetupDialog()->getElement(SensorSetupDialog::kCancelButton);
        double cpu = 0, wall = 0;
        int frames = 0;
        for (auto _ : state) {
            // From past the full rate that follows the opening, for about four seconds.
            probe->arm(cancel, 1.5, 6.0);
            sensors.runSetupDialog();
            cpu += probe->stillCpu();
            wall += probe->stillWall();
            frames += probe->stillFrames();
        }
        state.counters["cpu_percent"] = 100.0 * cpu / wall;
        state.counters["frames_per_s"] = frames / wall;
        probe->remove();
        probe->drop();
    }
    closeBenchDevice(device, folder);
}
BENCHMARK(StillDialog)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void SensorSetupOpening(benchmark::State& state) {
    char folder[] = "/tmp/altivue-bench-XXXXXX";
    irr::IrrlichtDevice* device = openBenchDevice(state, folder);
    if (!device) return;
    std::vector<double> times;
    {
        auto context = makeStillApp(device);
        SensorManager& sensors = *context->sensorManager;
        MainLoop loop(*context);
        auto* probe = new DialogProbe(device->getGUIEnvironment(), device);
        irr::gui::IGUIElement* cancel = sensors.getSetupDialog()->getElement(SensorSetupDialog::kCancelButton);
        for (auto _ : state) {
            runFor(loop, device, 1.2, false);
            probe->arm(cancel, 0.0, 0.0);
            sensors.runSetupDialog();
            times.push_back(probe->firstFrameAfterArming() * 1000.0);
        }
        probe->remove();
        probe->drop();
    }
    altivue::bench::reportSeries(state, "", times);
    closeBenchDevice(device, folder);
}
BENCHMARK(SensorSetupOpening)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
