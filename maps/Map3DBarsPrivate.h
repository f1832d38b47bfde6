#pragma once
// Colours, units and small conversions shared by the bars' sources.

#include "core/Units.h"
#include "core/Vector.h"

#include <irrlicht.h>
#include <string>

namespace altivue {

using irr::core::recti;
using irr::core::vector2df;
using irr::core::vector2di;
using irr::core::vector3df;
using irr::video::SColor;

namespace {

constexpr irr::u32 kWhite = 0xffffffff;
constexpr irr::u32 kBlack = 0xff000000;
constexpr irr::u32 kBearingColor = 0xffb400b4;
// The plates of the destination line and the track bar's caption.
constexpr irr::u32 kInfoColor = 0xff808080;
constexpr irr::u32 kLadderColor = 0xffdcdcdc;
constexpr irr::u32 kDeviationColor = 0xe600e6e6;
constexpr const wchar_t* kTrackCaption = L"GroundTrack/Bearing";
// Default V-speeds (knots) without a current aircraft: Vso, Vs, Vfe, Vno, Vne, Vsse.
constexpr int kDefaultVSpeeds[6] = {55, 48, 105, 140, 200, -1};

inline irr::s32 trunc32(double value) {
    return static_cast<irr::s32>(value);
}

inline std::wstring widen(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

inline vector3df toF(const Vector3d& v) {
    return vector3df(static_cast<irr::f32>(v.X), static_cast<irr::f32>(v.Y), static_cast<irr::f32>(v.Z));
}

}  // namespace

}  // namespace altivue
