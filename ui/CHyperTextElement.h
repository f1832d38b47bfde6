#pragma once
// The GUI element that shows a hypertext document: a sunken pane scrolled by dragging, with links that open
// other pages, and optionally a row of buttons above it: back "<", forward ">", larger "+", smaller "-" and
// normal size "1". It must lie under a parent at the screen origin: its document area is used as screen
// coordinates. Made with new under its parent (the GUI root when none is given), which holds it: the
// creator drops its own reference, as with every engine GUI element.

#include <irrlicht.h>

#include <optional>
#include <string>

#include "ui/HyperTextDocument.h"
#include "ui/TextStyle.h"

namespace altivue {

class FontSet;

class CHyperTextElement : public irr::gui::IGUIElement {
public:
    // Shows a page file. buttonHeight < 1 gives no buttons; style null gives no font set, index 0, the
    // skin's button text colour and no centring.
    CHyperTextElement(irr::IrrlichtDevice* device, const irr::core::recti& rectangle, const std::string& page,
                      irr::s32 largestButtonWidth, irr::s32 buttonHeight, const std::optional<std::string>& basePath,
                      irr::gui::IGUIElement* parent, const TextStyle* style, irr::s32 id);
    // Shows a text held in memory; the base path applies to its links and figures.
    CHyperTextElement(irr::IrrlichtDevice* device, const irr::core::recti& rectangle, const char* buffer,
                      irr::s32 length, irr::s32 largestButtonWidth, irr::s32 buttonHeight,
                      const std::optional<std::string>& basePath, irr::gui::IGUIElement* parent, const TextStyle* style,
                      irr::s32 id);
    ~CHyperTextElement() override;

    // Draws with this font set from its current size on; null: texts have no height.
    void setFontSet(FontSet* fontSet);
    // Opens a page with history (the help buttons of every dialog call this).
    void loadFile(const std::string& page, const std::optional<std::string>& newBasePath = std::nullopt);
    // Shows a new text without touching the histories.
    void loadBuffer(const char* buffer, irr::s32 length);

    // Scrolls the page by mouse wheel steps (positive: towards the top). The screen hands the wheel to the view
    // under the pointer, which need not hold the focus.
    void scrollByWheel(irr::f32 steps) { document.scrollByWheel(steps); }
    bool OnEvent(const irr::SEvent& event) override;
    void draw() override;

    HyperTextDocument& getDocument() { return document; }
    const TextStyle& getTextStyle() const { return textStyle; }
    const irr::core::recti& getDocumentArea() const { return documentArea; }
    // Navigation buttons in the order back, forward, larger, smaller, normal size; null without buttons.
    irr::gui::IGUIButton* getButton(int index) const {
        return index >= 0 && index < kButtonCount ? buttons[index] : nullptr;
    }

    static constexpr int kButtonCount = 5;
    // Pixels between the document area and the drawn document.
    static constexpr irr::s32 kInnerMargin = 3;

private:
    void initialise(const irr::core::recti& rectangle, irr::s32 largestButtonWidth, irr::s32 buttonHeight,
                    const TextStyle* style);

    TextStyle textStyle;
    HyperTextDocument document;
    irr::gui::IGUIButton* buttons[kButtonCount] = {};
    irr::core::recti documentArea;
};

}  // namespace altivue
