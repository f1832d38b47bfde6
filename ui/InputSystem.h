#pragma once
// Stand-in until the input system lands: no input methods and no frame-time floor.

#include <irrlicht.h>

namespace altivue {

class AppContext;
class IniFile;

class InputSystem : public irr::IEventReceiver {
public:
    explicit InputSystem(AppContext* context) : context_(context) {}
    InputSystem(const InputSystem&) = delete;
    InputSystem& operator=(const InputSystem&) = delete;

    bool OnEvent(const irr::SEvent&) override { return false; }
    irr::f32 update() { return 0.0f; }
    void applyInputColor(IniFile&) {}

private:
    AppContext* context_;
};

}  // namespace altivue
