// Parsing and laying out the longest built-in hypertext, the user agreement, on the null driver.

#include <benchmark/benchmark.h>
#include <irrlicht.h>

#include "app/UserAgreement.h"
#include "ui/FontSet.h"
#include "ui/HyperTextDocument.h"

using namespace altivue;

namespace {

// Both benchmarks build a NullDevice, which opens Irrlicht with its null driver and supplies the
// fonts and text style. ParseAgreement constructs a new document in each iteration, while
// LayoutAgreement parses once before its timed loop and lays out that one document repeatedly, so
// whatever the document keeps between layouts affects its result.
struct NullDevice {
    NullDevice() {
        irr::SIrrlichtCreationParameters params;
        params.DriverType = irr::video::EDT_NULL;
        params.LoggingLevel = irr::ELL_NONE;
        device = irr::createDeviceEx(params);
        environment = device->getGUIEnvironment();
        environment->addFont("bench-font", environment->getBuiltInFont());
        fonts = std::make_unique<FontSet>(environment, 0);
        fonts->addSize("bench-font", 8, 16);
        style.fontSet = fonts.get();
    }
    ~NullDevice() {
        // The font set was built on the environment, which belongs to the device, so it goes
        // first; left to the member's own destruction, it would outlive the device.
        fonts.reset();
        device->drop();
    }
    irr::IrrlichtDevice* device;
    irr::gui::IGUIEnvironment* environment;
    std::unique_ptr<FontSet> fonts;
    TextStyle style;
};

void ParseAgreement(benchmark::State& state) {
    NullDevice null;
    const std::string_view text = getAgreementText();
    for (auto _ : state) {
        HyperTextDocument document(null.device, text.data(), static_cast<irr::s32>(text.size()), std::nullopt);
        benchmark::DoNotOptimize(document.getRoot());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(ParseAgreement);

// The first layout at a width wraps every text; the viewer lays out again every frame at the same width.
void LayoutAgreement(benchmark::State& state) {
    NullDevice null;
    const std::string_view text = getAgreementText();
    HyperTextDocument document(null.device, text.data(), static_cast<irr::s32>(text.size()), std::nullopt);
    irr::s32 width = 600;
    const bool newWidthEachTime = state.range(0) != 0;
    for (auto _ : state) {
        // With argument 1 the widths run 601, 600, 601, so no layout repeats the width before it;
        // with 0 the width stays at 600.
        if (newWidthEachTime) width = width == 600 ? 601 : 600;
        benchmark::DoNotOptimize(document.getRoot()->layout(null.style, width));
    }
}
BENCHMARK(LayoutAgreement)->Arg(1)->Arg(0);

}  // namespace
