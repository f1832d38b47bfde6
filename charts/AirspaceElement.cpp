#include "charts/AirspaceElement.h"

#include "core/IniFile.h"
#include "core/Text.h"

namespace altivue {

namespace {

constexpr std::size_t kVertexBytes = 16;

}  // namespace

void AirspaceElement::writeBinary(ByteWriter& out) {
    out.s32(AIRSPACE);
    out.boolean(excludes);
    out.boolean(mslReferenceTop);
    out.boolean(mslReferenceBottom);
    out.s32(top);
    out.s32(bottom);
    writeText(out, airspaceClass);
    writeText(out, name);
    writeText(out, remark);
    out.s32(static_cast<std::int32_t>(vertices.size()));
    for (const Vector2d& v : vertices) {
        out.f64(v.X);
        out.f64(v.Y);
    }
}

void AirspaceElement::readBinary(ByteReader& in) {
    excludes = in.boolean();
    mslReferenceTop = in.boolean();
    mslReferenceBottom = in.boolean();
    top = in.s32();
    bottom = in.s32();
    airspaceClass = readText(in);
    name = readText(in);
    remark = readText(in);
    const std::int32_t count = in.s32();
    vertices.clear();
    // A negative count reads as no vertices; a count beyond the record's bytes marks it damaged.
    if (count <= 0) return;
    if (static_cast<std::size_t>(count) > in.remaining() / kVertexBytes) {
        in.skip(in.remaining() + 1);
        return;
    }
    vertices.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        const double lon = in.f64();
        const double lat = in.f64();
        vertices.emplace_back(lon, lat);
    }
}

void AirspaceElement::readIni(IniFile& ini) {
    excludes = iniFlag(ini, "excludes");
    mslReferenceTop = iniFlag(ini, "mslReferenceTop");
    mslReferenceBottom = iniFlag(ini, "mslReferenceBottom");
    top = iniInt(ini, "Top");
    bottom = iniInt(ini, "Bot");
    airspaceClass = iniText(ini, "Class");
    name = iniText(ini, "name");
    remark = iniText(ini, "Rem");
    vertices.clear();
    const std::int32_t count = iniInt(ini, "VCount");
    for (std::int32_t i = 0; i < count; ++i) {
        const std::string key = "V" + intToString(i);
        vertices.emplace_back(iniDouble(ini, key + ".Long"), iniDouble(ini, key + ".Lat"));
    }
}

void AirspaceElement::writeIni(IniFile& ini) {
    setIniFlag(ini, "excludes", excludes);
    setIniFlag(ini, "mslReferenceTop", mslReferenceTop);
    setIniFlag(ini, "mslReferenceBottom", mslReferenceBottom);
    setIniValue(ini, "Top", intToString(top));
    setIniValue(ini, "Bot", intToString(bottom));
    setIniValue(ini, "Class", airspaceClass);
    setIniValue(ini, "name", name);
    setIniValue(ini, "Rem", remark);
    setIniValue(ini, "Type", "AIRSPACE");
    setIniValue(ini, "VCount", intToString(static_cast<std::int32_t>(vertices.size())));
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        const std::string key = "V" + intToString(static_cast<std::int32_t>(i));
        setIniValue(ini, key + ".Long", doubleToString(vertices[i].X));
        setIniValue(ini, key + ".Lat", doubleToString(vertices[i].Y));
    }
}

void AirspaceElement::reset() {
    excludes = mslReferenceTop = mslReferenceBottom = false;
    top = bottom = 0;
    airspaceClass.clear();
    name.clear();
    remark.clear();
    vertices.clear();
}

Vector2d AirspaceElement::getPoint(std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= vertices.size()) return getPosition();
    return vertices[static_cast<std::size_t>(index)];
}

std::string AirspaceElement::getDisplayName(bool withType, bool) {
    return withType ? name + " - Airspace " + airspaceClass : name;
}

}  // namespace altivue
