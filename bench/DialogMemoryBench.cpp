// Resident memory kept by opening and closing one dialog again and again, on the first-start configuration at
// 1024 x 768 with the OpenGL driver (llvmpipe under Xvfb). Each round opens the dialog as the program does and
// closes it with Escape, as a pilot would; the main loop runs a few passes between rounds. Run it on a display:
//   xvfb-run -a -s "-screen 0 1280x1024x24" bench_DialogMemoryBench
// Counters: kb_per_round, the growth of the resident size per round after the first 20 rounds (allocator pools
// and caches that fill once), and kb_total, the growth over all 200 rounds; both from the process's resident size
// (/proc/self/statm). heap_kb_per_round: the growth of the heap's blocks in use per round after the first 20, so
// that memory a dialog keeps is told apart from free heap pages touched again. The heap has the program's
// settings.

#include <benchmark/benchmark.h>

#include <irrlicht.h>
#include "bench/BenchApp.h"
#include "bench/BenchDevice.h"

#include "app/AppContext.h"
#include "app/Application.h"
#include "app/ScreenManager.h"
#include "instruments/AircraftManager.h"
#include "instruments/Menu.h"
#include "platform/Platform.h"
#include "procedures/ProcedureManager.h"
#include "sensors/SensorManager.h"

#include <malloc.h>

#include <functional>
#include <memory>
#include <string>

using namespace altivue;

namespace {

constexpr int kRounds = 200;
constexpr int kWarmUpRounds = 20;
// A dialog that Escape has not closed within this many frames is reported as stuck.
constexpr int kMaxFramesOpen = 50;

void postKey(irr::IrrlichtDevice* device, irr::EKEY_CODE key, bool down) {
    irr::SEvent event{};
    event.EventType = irr::EET_KEY_INPUT_EVENT;
    event.KeyInput.Key = key;
    event.KeyInput.PressedDown = down;
    device->postEventFromUser(event);
}

void postClick(irr::IrrlichtDevice* device, irr::gui::IGUIElement* button) {
    irr::SEvent click{};
    click.EventType = irr::EET_GUI_EVENT;
    click.GUIEvent.Caller = button;
    click.GUIEvent.EventType = irr::gui::EGET_BUTTON_CLICKED;
    device->postEventFromUser(click);
}

// Drawn with the GUI in every frame: while armed it presses and releases Escape once a frame, which closes the
// dialog open at the time (an edit box with the focus takes one Escape first).
class EscapeProbe : public irr::gui::IGUIElement {
public:
    EscapeProbe(irr::gui::IGUIEnvironment* gui, irr::IrrlichtDevice* device)
        : IGUIElement(irr::gui::EGUIET_ELEMENT, gui, gui->getRootGUIElement(), -1, irr::core::recti(0, 0, 1, 1)),
          device_(device) {}
    void arm(bool armed) {
        armed_ = armed;
        frames_ = 0;
    }
    int frames() const { return frames_; }
    void draw() override {
        if (!armed_) return;
        ++frames_;
        postKey(device_, irr::KEY_ESCAPE, true);
        postKey(device_, irr::KEY_ESCAPE, false);
    }

private:
    irr::IrrlichtDevice* device_;
    bool armed_ = false;
    int frames_ = 0;
};

struct Dialog {
    const char* name;
    // Opens the dialog; a modal one returns when it is closed.
    std::function<void(AppContext&, irr::IrrlichtDevice*)> open;
    // For a dialog that is not modal: still open. Null for a modal one.
    std::function<bool(AppContext&)> isOpen;
};

Menu& menuOf(AppContext& c) {
    return *c.screenManager->getMenu();
}

const Dialog kDialogs[] = {
    {"sensor setup", [](AppContext& c, irr::IrrlichtDevice*) { c.sensorManager->runSetupDialog(); }, nullptr},
    {"general setup", [](AppContext& c, irr::IrrlichtDevice*) { menuOf(c).runGeneralSetup(); }, nullptr},
    {"panel setup", [](AppContext& c, irr::IrrlichtDevice*) { c.screenManager->runPanelSetup(); }, nullptr},
    {"procedures",
     [](AppContext& c, irr::IrrlichtDevice*) { c.procedureManager->showProcedureDialog(nullptr, 0, false); }, nullptr},
    {"help", [](AppContext& c, irr::IrrlichtDevice*) { c.screenManager->showHelp("index.hti"); }, nullptr},
    {"element details", [](AppContext& c, irr::IrrlichtDevice*) { c.screenManager->showElementDetails(0); }, nullptr},
    {"aircraft setup", [](AppContext& c, irr::IrrlichtDevice*) { c.aircraftManager->show(); },
     [](AppContext& c) { return c.aircraftManager->isVisible(); }},
    {"main menu",
     [](AppContext& c, irr::IrrlichtDevice* d) { postClick(d, menuOf(c).getBarButton(Menu::kMainButton)); },
     [](AppContext& c) { return menuOf(c).isAnyPopupVisible(); }},
    {"flight plan",
     [](AppContext& c, irr::IrrlichtDevice* d) { postClick(d, menuOf(c).getBarButton(Menu::kFlightPlanButton)); },
     [](AppContext& c) { return menuOf(c).isAnyPopupVisible(); }},
};

// One round: open, close with Escape, and a few passes of the main loop. False when the dialog did not close.
bool round(const Dialog& dialog, AppContext& context, irr::IrrlichtDevice* device, MainLoop& loop, EscapeProbe& probe) {
    if (dialog.isOpen) {
        dialog.open(context, device);
        for (int pass = 0; pass < kMaxFramesOpen && !dialog.isOpen(context); ++pass) loop.pass();
        probe.arm(true);
        for (int pass = 0; pass < kMaxFramesOpen && dialog.isOpen(context); ++pass) loop.pass();
    } else {
        probe.arm(true);
        dialog.open(context, device);
    }
    const bool closed = (!dialog.isOpen || !dialog.isOpen(context)) && probe.frames() < kMaxFramesOpen;
    probe.arm(false);
    for (int pass = 0; pass < 3; ++pass) loop.pass();
    return closed;
}

void DialogOpenClose(benchmark::State& state) {
    const Dialog& dialog = kDialogs[state.range(0)];
    state.SetLabel(dialog.name);
    keepFreedHeapMemory();  // as the program does at its start
    char folder[] = "/tmp/altivue-bench-XXXXXX";
    irr::IrrlichtDevice* device = openBenchDevice(state, folder);
    if (!device) return;
    {
        auto context = makeStillApp(device);
        MainLoop loop(*context);
        auto* probe = new EscapeProbe(device->getGUIEnvironment(), device);
        for (int pass = 0; pass < 10; ++pass) loop.pass();
        double perRound = 0, total = 0, heapPerRound = 0;
        for (auto _ : state) {
            const std::uint64_t start = getProcessMemory();
            std::uint64_t warm = start;
            std::size_t heapWarm = 0;
            for (int i = 0; i < kRounds; ++i) {
                if (!round(dialog, *context, device, loop, *probe)) {
                    state.SkipWithError("the dialog did not close on Escape");
                    break;
                }
                if (i + 1 == kWarmUpRounds) {
                    warm = getProcessMemory();
                    heapWarm = mallinfo2().uordblks;
                }
            }
            const std::uint64_t end = getProcessMemory();
            total = (static_cast<double>(end) - static_cast<double>(start)) / 1024.0;
            perRound = (static_cast<double>(end) - static_cast<double>(warm)) / 1024.0 / (kRounds - kWarmUpRounds);
            heapPerRound = (static_cast<double>(mallinfo2().uordblks) - static_cast<double>(heapWarm)) / 1024.0 /
                           (kRounds - kWarmUpRounds);
        }
        state.counters["kb_per_round"] = perRound;
        state.counters["kb_total"] = total;
        state.counters["heap_kb_per_round"] = heapPerRound;
        probe->remove();
        probe->drop();
    }
    closeBenchDevice(device, folder);
}
BENCHMARK(DialogOpenClose)->DenseRange(0, 8)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
