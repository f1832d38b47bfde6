#pragma once
// The shader constant callbacks of the shader materials: transforms, material colours, point size, and for
// the terrain the aircraft's altitude and the mesh radius.

#include <irrlicht.h>

#include <functional>

namespace altivue {

// Shared by the five simple materials; the aircraft material adds a normal matrix and has no texture.
// Uniforms are set by name (the engine looks them up); those a compiler optimised away are skipped by it.
class OGLES2SimpleCB : public irr::video::IShaderConstantSetCallBack {
public:
    // ambientLight: the scene's ambient light; unset: black.
    explicit OGLES2SimpleCB(bool usesTexture = true, std::function<irr::video::SColorf()> ambientLight = {})
        : usesTexture_(usesTexture), ambientLight_(std::move(ambientLight)) {}
    void OnSetMaterial(const irr::video::SMaterial& material) override;
    void OnSetConstants(irr::video::IMaterialRendererServices* services, irr::s32 userData) override;

    float getThickness() const { return thickness_; }

private:
    bool usesTexture_;
    std::function<irr::video::SColorf()> ambientLight_;
    float thickness_ = 1.0f;
    float ambient_[4] = {0, 0, 0, 1};
    float emissive_[4] = {0, 0, 0, 1};
    irr::s32 textureUnit_ = 0;
};

class OGLES2PlaneCB : public OGLES2SimpleCB {
public:
    explicit OGLES2PlaneCB(std::function<irr::video::SColorf()> ambientLight = {})
        : OGLES2SimpleCB(false, std::move(ambientLight)) {}
    void OnSetConstants(irr::video::IMaterialRendererServices* services, irr::s32 userData) override;
};

// What the materials read of the program at each draw.
struct ShaderInputs {
    std::function<float()> altitude;                    // the aircraft's altitude, metres; unset: 0
    std::function<float()> radius;                      // the terrain mesh radius, metres; unset: 10000
    std::function<irr::video::SColorf()> ambientLight;  // the scene's ambient light; unset: black
};

class OGLES2TerrainCB : public irr::video::IShaderConstantSetCallBack {
public:
    explicit OGLES2TerrainCB(ShaderInputs source) : source_(std::move(source)) {}
    void OnSetMaterial(const irr::video::SMaterial& material) override;
    void OnSetConstants(irr::video::IMaterialRendererServices* services, irr::s32 userData) override;

    float getThickness() const { return thickness_; }

private:
    ShaderInputs source_;
    float thickness_ = 1.0f;
};

// The normal matrix of a world transform: its inverse transposed, so normals come out in world space.
irr::core::matrix4 normalMatrix(const irr::core::matrix4& world);

}  // namespace altivue
