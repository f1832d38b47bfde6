#pragma once
// The kinds of panel, one row each, keyed by the factory's stored name. Append only: a row's place is the
// FactoryIndex that stored panel sections name.

#include <array>
#include <memory>

namespace altivue {

class IPanelFactory;
class InstrumentContext;

struct PanelKind {
    const char* name;  // the factory's FactoryName
    std::unique_ptr<IPanelFactory> (*make)(InstrumentContext* context);
};

constexpr int kPanelKindCount = 18;

// Every kind once; the build refuses a row without name or factory and a name used twice.
const std::array<PanelKind, kPanelKindCount>& panelKinds();

}  // namespace altivue
