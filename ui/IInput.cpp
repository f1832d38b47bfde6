/*
 * Posts key presses as engine events and draws the text preview that input methods show for the
 * focused box.
 */
#include "ui/IInput.h"

#include "ui/EditKind.h"

namespace altivue {

using namespace irr;

void postKeyInput(IrrlichtDevice* device, const SEvent::SKeyInput& input) {
    SEvent event;
    event.EventType = EET_KEY_INPUT_EVENT;
    event.KeyInput = input;
    device->postEventFromUser(event);
}

void postKey(IrrlichtDevice* device, EKEY_CODE key, wchar_t ch, bool control) {
    SEvent::SKeyInput input;
    input.Char = ch;
    input.Key = key;
    input.Shift = false;
    input.Control = control;
    input.PressedDown = true;
    postKeyInput(device, input);
    // The same input is reused, so the release carries the character, key and Control flag of its
    // press.
    input.PressedDown = false;
    postKeyInput(device, input);
}

gui::IGUIElement* getPreviewElement(IrrlichtDevice* device) {
    gui::IGUIElement* focused = device->getGUIEnvironment()->getFocus();
    return focused && focused->getID() != MULTILINE_STRING_EDIT ? focused : nullptr;
}

void drawTextPreview(IrrlichtDevice* device, gui::IGUIFont* font, gui::IGUIElement* element, const core::recti& rect,
                     video::SColor fill) {
    device->getVideoDriver()->draw2DRectangle(fill, rect);
    // Without a font only the background is filled. With one, element is dereferenced, so callers
    // must first catch the null that getPreviewElement() can return.
    if (font) font->draw(element->getText(), rect, video::SColor(0xff000000), true, true, &rect);
}

}  // namespace altivue
