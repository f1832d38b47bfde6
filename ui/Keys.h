#pragma once
// Key codes the program uses beyond the engine's own table.

#include <Keycodes.h>

namespace altivue {

// The device's back key. The engine here has no such key: the event receiver turns Escape from the
// desktop keyboard into it, so everything after the receiver sees only this code.
constexpr irr::EKEY_CODE KEY_BROWSER_BACK = static_cast<irr::EKEY_CODE>(166);

}  // namespace altivue
