#pragma once
// Receives finished route profiles on the main thread.

namespace altivue {

class ProfileRequest;

class ITerrainPointCallback {
public:
    // The request is finished (terrain heights filled); its ownership passes to the receiver.
    virtual void profileReady(ProfileRequest* request) = 0;
    virtual ~ITerrainPointCallback() = default;
};

}  // namespace altivue
