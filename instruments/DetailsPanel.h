#pragma once
// The element details panel. Its page of element details and its Ok button are not part of the program
// yet: it draws nothing and, having no button that could close it again, it never opens.

#include "ui/IPanel.h"

namespace altivue {

class InstrumentContext;
class IChartElement;

class DetailsPanel : public IPanel {
public:
    // withOk: the panel has an Ok button that closes it (the screen manager's own panel).
    DetailsPanel(InstrumentContext* context, bool withOk) : context_(context), withOk_(withOk) {}

    void onPageChanged() override {}
    void render(irr::core::recti&) override {}
    bool onEvent(const irr::SEvent&) override { return true; }
    std::string getName() override { return "Details"; }

    void setElement(bool, IChartElement* element, int elementIndex) {
        element_ = element;
        elementIndex_ = elementIndex;
    }
    bool isClosed() const { return closed_; }

private:
    InstrumentContext* context_;
    bool withOk_;
    bool closed_ = true;
    IChartElement* element_ = nullptr;
    int elementIndex_ = 0;
};

}  // namespace altivue
