#pragma once
// An edit box's element id names its kind: the input system picks the character filter, the input
// method and the focus behaviour from it. Edit boxes with other ids behave like plain text boxes
// without the text selection after focusing.

#include <irrTypes.h>

namespace altivue {

constexpr irr::s32 INT_EDIT = -1;
constexpr irr::s32 DOUBLE_EDIT = -2;
constexpr irr::s32 STRING_EDIT = -3;
constexpr irr::s32 NO_EDIT = -4;  // no on-screen input method
constexpr irr::s32 MULTILINE_STRING_EDIT = -5;
constexpr irr::s32 DESTINATION_EDIT = -6;

}  // namespace altivue
