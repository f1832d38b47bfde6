#pragma once
// Stand-in for the application's helpers: only the one-line message screen that the wait indicator shows.

#include <irrlicht.h>

#include <string>

namespace altivue {

// Runs the device once and, while the application is active, draws the one-line message frame.
void showMessageScreen(irr::IrrlichtDevice* device, const std::wstring& text);

}  // namespace altivue
