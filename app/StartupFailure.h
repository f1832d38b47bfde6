#pragma once
// The window of a start-up that cannot go on (the data folder held by another copy, say): the reason, drawn
// until the pilot dismisses it or the device stops.

#include <irrlicht.h>

#include <functional>
#include <string>

namespace altivue {

// Draws the reason and how to close the window, once a frame, until dismissed() is true or the device stops.
void showStartupFailure(irr::IrrlichtDevice* device, const std::string& reason, const std::function<bool()>& dismissed);

}  // namespace altivue
