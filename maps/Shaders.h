#pragma once
// GLSL sources of the shader materials, in the desktop GLSL 1.20 dialect the OpenGL driver takes. Vertex
// colours arrive in red-green-blue-alpha order; texture coordinates pass through the texture matrix, which
// turns render-target textures the right way up.

namespace altivue::shaders {

extern const char* const kSimpleVertex;
extern const char* const kSolidFragment;
extern const char* const kVertexAlphaFragment;
extern const char* const kTextureAlphaFragment;
extern const char* const kAlphaFragment;
extern const char* const kAlphaRefFragment;
extern const char* const kAircraftVertex;
extern const char* const kAircraftFragment;
extern const char* const kTerrainVertex;
extern const char* const kTerrainFragment;

}  // namespace altivue::shaders
