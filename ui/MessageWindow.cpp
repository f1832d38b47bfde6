/*
 * Builds a centred window with a prompt, an edit box and one or two buttons, and offers a search
 * through a GUI element tree. The caller chooses the ids of the edit box and buttons, by which it
 * can tell their events apart and find the entered text.
 */
#include "ui/MessageWindow.h"

#include "ui/Button.h"

namespace altivue {

using namespace irr;
using namespace irr::gui;

IGUIWindow* addMessageWindow(IGUIEnvironment* environment, const wchar_t* caption, const wchar_t* prompt,
                             const wchar_t* initialText, bool modal, bool withCancel, s32 editId, s32 okId,
                             s32 cancelId) {
    const core::dimension2du screen = environment->getVideoDriver()->getScreenSize();
    const s32 W = static_cast<s32>(screen.Width);
    const s32 H = static_cast<s32>(screen.Height);
    s32 lineHeight = 0;
    if (IGUIFont* font = environment->getSkin()->getFont(EGDF_DEFAULT))
        lineHeight = static_cast<s32>(font->getDimension(L"OK").Height);

    // On a 1280 x 720 screen the window is 960 x 360, from (160, 180) to (1120, 540).
    const s32 ww = static_cast<s32>(W * 0.75);
    const s32 wh = static_cast<s32>(H * 0.5);
    IGUIWindow* window = environment->addWindow(core::recti((W - ww) / 2, (H - wh) / 2, (W + ww) / 2, (H + wh) / 2),
                                                modal, caption, nullptr, -1);
    window->getCloseButton()->setVisible(false);
    window->setDrawTitlebar(false);

    // Child rectangles are relative to the window. With 20-pixel lines the prompt spans rows 10 to
    // 90 and the edit box 110 to 134.
    const s32 x1 = static_cast<s32>(ww * 0.025);
    const s32 x2 = static_cast<s32>(ww * 0.975);
    IGUIStaticText* text = environment->addStaticText(prompt, core::recti(x1, 10, x2, lineHeight * 4 + 10), false, true,
                                                      window, -1, false);
    text->setTextAlignment(EGUIA_CENTER, EGUIA_CENTER);
    environment->addEditBox(initialText, core::recti(x1, lineHeight * 5 + 10, x2, lineHeight * 6 + 14), true, window,
                            editId);
    // Ok keeps the right-hand place even when there is no Cancel.
    const s32 buttonTop = static_cast<s32>(wh * 0.8);
    if (withCancel)
        addButton(environment, core::recti(x1, buttonTop, static_cast<s32>(ww * 0.45), wh - 10), window, cancelId,
                  L"Cancel");
    addButton(environment, core::recti(static_cast<s32>(ww * 0.55), buttonTop, x2, wh - 10), window, okId, L"Ok");
    return window;
}

// Searches depth first, counting root as part of its own tree. Two null pointers compare equal and
// give true; a null root with a real element gives false.
bool containsElement(const IGUIElement* root, const IGUIElement* element) {
    if (root == element) return true;
    if (!root) return false;
    for (const IGUIElement* child : root->getChildren())
        if (containsElement(child, element)) return true;
    return false;
}

}  // namespace altivue
