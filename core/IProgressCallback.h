#pragma once
// Progress of long work on the main thread. Operations that take one accept null.

namespace altivue {

class IProgressCallback {
public:
    virtual ~IProgressCallback() = default;
    // Advances the progress and redraws its display.
    virtual void step() = 0;
};

}  // namespace altivue
