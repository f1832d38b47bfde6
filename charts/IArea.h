#pragma once
// One cell of the fixed world grid: 431,576 cells in eight levels, the leaves half a degree square.

#include "core/Vector.h"

#include <cstdint>

namespace altivue {

class ByteReader;
class ByteWriter;

class IArea {
public:
    virtual ~IArea() = default;
    // Longitudes are compared as angles; a point within 0.0001 degrees of an edge lies in both cells.
    virtual bool contains(double longitude, double latitude) const = 0;
    // The cell form: kind, list, (leaf: 0), then the corners as latitude and longitude.
    virtual void writeBinary(ByteWriter& out) const = 0;
    // Reads the form after its kind.
    virtual void readBinary(ByteReader& in) = 0;
    virtual bool isLeaf() const = 0;
    // X longitude (0 to 360), Y latitude.
    virtual Vector2d getNorthWest() const = 0;
    virtual Vector2d getSouthEast() const = 0;
    virtual void print() const = 0;
    // The parent cell's index, -1 for the root.
    virtual std::int32_t getParent() const = 0;
};

}  // namespace altivue
