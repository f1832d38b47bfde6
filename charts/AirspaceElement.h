#pragma once
// An airspace: a polygon with lower and upper limits, a class, a name and a remark.

#include "charts/ElementRecord.h"

#include <vector>

namespace altivue {

// The marker of an unlimited top or a surface bottom; never converted to metres.
constexpr std::int32_t kUnlimitedHeight = -999999;

// The box of an airspace's vertices: the north-west and the south-east corner, in degrees.
struct AirspaceBounds {
    double west = 0;
    double north = 0;
    double east = 0;
    double south = 0;
};

// The bounds of a polygon's vertices with the box's area in square metres, both measured around the first
// vertex (a box may cross the 180-degree meridian); all zero without vertices.
struct AirspaceBox {
    AirspaceBounds bounds;
    double area = 0;
};
AirspaceBox getAirspaceBox(const std::vector<Vector2d>& vertices);

class AirspaceElement : public IChartElement {
public:
    AirspaceElement() { reset(); }

    void writeBinary(ByteWriter& out) override;
    void readBinary(ByteReader& in) override;
    void readIni(IniFile& ini) override;
    void writeIni(IniFile& ini) override;
    // The fields to their defaults; the vertices and the bounds stay.
    void reset() override;
    // The first vertex; (0, 0) without vertices.
    Vector2d getPosition() override { return vertices.empty() ? Vector2d() : vertices.front(); }
    std::string getRemark() override { return remark; }
    ChartElementType getType() override { return AIRSPACE; }
    std::string getDisplayName(bool withType, bool metric) override;
    // Airspaces are not found by name.
    std::int32_t getNameCount() override { return 0; }
    std::string getName(std::int32_t) override { return std::string(); }
    std::int32_t getPointCount() override { return static_cast<std::int32_t>(vertices.size()); }
    Vector2d getPoint(std::int32_t index) override;
    std::string getDetailsText(bool metric) override;

    // Recomputes bounds, isPolygon and boxArea from the vertices (done by every read).
    void updateBounds();

    std::uint8_t excludes = 0;            // nonzero: an area excluded from the airspace of its class
    std::uint8_t mslReferenceTop = 1;     // 1: top above mean sea level, 0: above ground
    std::uint8_t mslReferenceBottom = 1;  // the same for the bottom
    std::int32_t top = 0;                 // feet; kUnlimitedHeight: unlimited
    std::int32_t bottom = 0;              // feet; kUnlimitedHeight: the surface
    std::string airspaceClass;            // class letter or kind code; "TP" a traffic pattern
    std::string name;
    std::string remark;
    std::vector<Vector2d> vertices;  // X longitude, Y latitude

    AirspaceBounds bounds;
    bool isPolygon = false;  // more than one vertex
    double boxArea = 0;      // square metres of the bounding box
};

}  // namespace altivue
