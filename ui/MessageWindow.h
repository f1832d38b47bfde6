#pragma once
// The prompt window that asks the user for one line of text, and a GUI tree membership test.

#include <irrlicht.h>

namespace altivue {

// A centred modal window with a prompt, one edit box (id editId) and the buttons "Ok" (okId) and, when
// withCancel, "Cancel" (cancelId). The caller owns the window and runs its own event loop.
irr::gui::IGUIWindow* addMessageWindow(irr::gui::IGUIEnvironment* environment, const wchar_t* caption,
                                       const wchar_t* prompt, const wchar_t* initialText, bool modal, bool withCancel,
                                       irr::s32 editId, irr::s32 okId, irr::s32 cancelId);

// True when element is root or lies in root's subtree. element itself is only compared, never
// dereferenced, so a pointer to an element that has already been deleted is safe to test.
bool containsElement(const irr::gui::IGUIElement* root, const irr::gui::IGUIElement* element);

}  // namespace altivue
