#pragma once
// The kinds of panel, one row each, keyed by the factory's stored name. Append only: a row's place is the
// FactoryIndex that stored panel sections name.

#include <memory>
#include <vector>

namespace altivue {

class IPanelFactory;
class InstrumentContext;

struct PanelKind {
    const char* name;  // the factory's FactoryName
    std::unique_ptr<IPanelFactory> (*make)(InstrumentContext* context);
};

const std::vector<PanelKind>& panelKinds();

}  // namespace altivue
