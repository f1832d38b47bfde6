/*
 * Holds the GLSL text of the shader materials as constant strings. The simple vertex stage passes
 * a texture coordinate and a colour to the five textured fragment stages, which differ in where
 * the alpha comes from. Aircraft and terrain have a pair of stages each, with normals for
 * lighting. A varying has to keep the same name and type in both stages of a pair, and the
 * uniforms have to keep the names the constant callbacks set.
 */
#include "maps/Shaders.h"

namespace altivue::shaders {

// The vertex colour is scaled by the material's ambient colour, so a white ambient leaves it
// unchanged and a black one draws black.
const char* const kSimpleVertex = R"(#version 120
uniform mat4 uWVPMatrix;
uniform float uThickness;
uniform vec4 uGlobalAmbient;
uniform vec4 uMaterialAmbient;
uniform vec4 uMaterialEmissive;
varying vec2 vTextureCoord0;
varying vec4 vVertexColor;
void main()
{
    gl_Position = uWVPMatrix * vec4(gl_Vertex.xyz, 1.0);
    gl_PointSize = uThickness;
    vTextureCoord0 = (gl_TextureMatrix[0] * gl_MultiTexCoord0).xy;
    vVertexColor = clamp(gl_Color * uMaterialAmbient, 0.0, 1.0);
}
)";

// Alpha is fixed at 1, whatever the texture or the vertex colour holds.
const char* const kSolidFragment = R"(#version 120
uniform sampler2D uTextureUnit0;
varying vec2 vTextureCoord0;
varying vec4 vVertexColor;
void main()
{
    vec4 texel = texture2D(uTextureUnit0, vTextureCoord0);
    gl_FragColor = vec4(vVertexColor.rgb * texel.rgb, 1.0);
}
)";

// Opacity comes from the vertex colour alone, and the texture's alpha is ignored.
const char* const kVertexAlphaFragment = R"(#version 120
uniform sampler2D uTextureUnit0;
varying vec2 vTextureCoord0;
varying vec4 vVertexColor;
void main()
{
    vec4 texel = texture2D(uTextureUnit0, vTextureCoord0);
    gl_FragColor = vec4(vVertexColor.rgb * texel.rgb, vVertexColor.a);
}
)";

// Opacity comes from the texture alone, so fading the vertex colour's alpha has no effect here.
const char* const kTextureAlphaFragment = R"(#version 120
uniform sampler2D uTextureUnit0;
varying vec2 vTextureCoord0;
varying vec4 vVertexColor;
void main()
{
    vec4 texel = texture2D(uTextureUnit0, vTextureCoord0);
    gl_FragColor = vec4(vVertexColor.rgb * texel.rgb, texel.a);
}
)";

// Both alphas count and multiply: 0.5 in the vertex colour and 0.5 in the texture give 0.25.
const char* const kAlphaFragment = R"(#version 120
uniform sampler2D uTextureUnit0;
varying vec2 vTextureCoord0;
varying vec4 vVertexColor;
void main()
{
    gl_FragColor = vVertexColor * texture2D(uTextureUnit0, vTextureCoord0);
}
)";

// Cut-out drawing: a texel alpha of 127 / 255 is discarded and leaves colour and depth untouched,
// while 128 / 255 is drawn fully opaque.
const char* const kAlphaRefFragment = R"(#version 120
uniform sampler2D uTextureUnit0;
varying vec2 vTextureCoord0;
varying vec4 vVertexColor;
void main()
{
    vec4 texel = texture2D(uTextureUnit0, vTextureCoord0);
    if (texel.a < 0.5)
        discard;
    gl_FragColor = vec4(vVertexColor.rgb * texel.rgb, 1.0);
}
)";

// The normal goes in with w = 0, so the translation in the matrix cannot shift it. It needs
// uNMatrix, which OGLES2PlaneCB sets and OGLES2SimpleCB does not.
const char* const kAircraftVertex = R"(#version 120
uniform mat4 uWVPMatrix;
uniform mat4 uNMatrix;
uniform float uThickness;
uniform vec4 uGlobalAmbient;
uniform vec4 uMaterialAmbient;
uniform vec4 uMaterialEmissive;
varying vec4 vVertexColor;
varying vec3 Normal;
void main()
{
    gl_Position = uWVPMatrix * vec4(gl_Vertex.xyz, 1.0);
    gl_PointSize = uThickness;
    vVertexColor = clamp(gl_Color * uMaterialAmbient, 0.0, 1.0);
    Normal = normalize((uNMatrix * vec4(gl_Normal, 0.0)).xyz);
}
)";

// The normal is normalised again because interpolation between vertices shortens it. Faces turned
// away from the light keep half their colour, and one pointing straight up gets 0.5 + 0.5 x 0.707,
// about 0.85.
const char* const kAircraftFragment = R"(#version 120
varying vec4 vVertexColor;
varying vec3 Normal;
void main()
{
    vec3 light = normalize(vec3(0.0, 1.0, -1.0));
    float nDotL = max(dot(light, normalize(Normal)), 0.0);
    gl_FragColor = vec4((0.5 + 0.5 * nDotL) * vVertexColor.rgb, 1.0);
}
)";

// Hands the fragment stage two distances in metres. vDeltaHeight is the height difference to the
// aircraft, the same above and below: the warning tint has half the weight up to 158 m and fades
// to none at 183 m, so it ends without an edge. vFogCoord is the distance from the eye: with a
// radius of 10000 the terrain is opaque up to 9500 and gone at 10000. The fragment stage divides
// by the radius, which therefore has to be above 0.
const char* const kTerrainVertex = R"(#version 120
uniform mat4 uWVPMatrix;
uniform mat4 uNMatrix;
uniform mat4 uWVMatrix;
uniform mat4 uWMatrix;
uniform float uAltitude;
uniform float uThickness;
varying vec4 vVertexColor;
varying vec3 vNormal;
varying float vFogCoord;
varying float vDeltaHeight;
void main()
{
    vec4 position = vec4(gl_Vertex.xyz, 1.0);
    gl_Position = uWVPMatrix * position;
    vFogCoord = length((uWVMatrix * position).xyz);
    vVertexColor = gl_Color;
    vNormal = normalize((uNMatrix * vec4(gl_Normal, 0.0)).xyz);
    vDeltaHeight = abs(uAltitude - (uWMatrix * position).y);
    gl_PointSize = uThickness;
}
)";

// Terrain within 183 m of the aircraft's altitude is tinted from dark red (at the altitude) to yellow; the
// mesh fades out over the last 5 percent of its radius.
const char* const kTerrainFragment = R"(#version 120
uniform float uRadius;
varying vec4 vVertexColor;
varying vec3 vNormal;
varying float vFogCoord;
varying float vDeltaHeight;
void main()
{
    vec3 colour = vVertexColor.rgb;
    if (vDeltaHeight < 183.0) {
        float k = max(vDeltaHeight - 30.0, 0.0) / 153.0;
        vec3 warning = (1.0 - k) * vec3(0.65, 0.0, 0.0) + k * vec3(0.8, 0.8, 0.0);
        float k2 = clamp((vDeltaHeight - 133.0) / 50.0, 0.5, 1.0);
        colour = k2 * colour + (1.0 - k2) * warning;
    }
    // kTerrainAmbient and kTerrainDiffuse (TerrainColor.h).
    float brightness = 0.6 + 0.567 * max(dot(normalize(vNormal), normalize(vec3(0.1, -1.0, 1.0))), 0.0);
    float alpha = 1.0 - clamp((vFogCoord - 0.95 * uRadius) / (0.05 * uRadius), 0.0, 1.0);
    gl_FragColor = vec4(brightness * colour, alpha);
}
)";

}  // namespace altivue::shaders
