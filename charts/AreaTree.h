#pragma once
// The world grid and its spatial queries. Cells are numbered depth-first in pre-order; a cell's children
// go column by column from west to east and, within a column, row by row from north to south. The cell
// numbers name the background tiles and the cells of the data sets' AreaLeafes.dat, so they never change.

#include "charts/IArea.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace altivue {

class IChartElement;

constexpr std::int32_t kAreaCount = 431576;

// The corners and parent every cell has.
class AreaCell : public IArea {
public:
    bool contains(double longitude, double latitude) const override;
    Vector2d getNorthWest() const override { return {northWestLongitude, northWestLatitude}; }
    Vector2d getSouthEast() const override { return {southEastLongitude, southEastLatitude}; }
    std::int32_t getParent() const override { return parent; }
    void print() const override;

    std::int32_t parent = -1;
    double northWestLongitude = 0;
    double northWestLatitude = 0;
    double southEastLongitude = 0;
    double southEastLatitude = 0;

protected:
    virtual std::vector<std::int32_t> listForPrint() const = 0;
    void writeCell(ByteWriter& out, std::int32_t kind, const std::vector<std::int32_t>& list) const;
    void readCell(ByteReader& in, std::vector<std::int32_t>& list);
};

// An inner cell. Its children follow from the grid: child k (in creation order) has the index
// firstChild + k x childStride, so no list is kept.
class AreaNode : public AreaCell {
public:
    void writeBinary(ByteWriter& out) const override;
    // Reads the cell form; the children read must follow the grid's pattern to be kept.
    void readBinary(ByteReader& in) override;
    bool isLeaf() const override { return false; }
    std::int32_t getChildCount() const { return childCount; }
    std::int32_t getChild(std::int32_t k) const { return firstChild + k * childStride; }
    // The children's indices in creation order.
    std::vector<std::int32_t> getChildren() const;

    std::int32_t firstChild = 0;
    std::int32_t childCount = 0;
    std::int32_t childStride = 0;

protected:
    std::vector<std::int32_t> listForPrint() const override { return getChildren(); }
};

// A leaf: the global indices of the elements filed in it, in filing order.
class AreaLeaf : public AreaCell {
public:
    void writeBinary(ByteWriter& out) const override;
    void readBinary(ByteReader& in) override;
    bool isLeaf() const override { return true; }

    std::vector<std::int32_t> elements;

protected:
    std::vector<std::int32_t> listForPrint() const override { return elements; }
};

// All cells of the grid. A cell is made when it is first asked for (its corners follow from its index), so
// a new tree costs nothing and holds only the cells that queries touched; a cell's pointer stays valid as
// long as the tree. The leaf records of data sets wait in one flat table until their leaf is made.
class AreaTree {
public:
    AreaTree();
    AreaTree(const AreaTree&) = delete;
    AreaTree& operator=(const AreaTree&) = delete;
    ~AreaTree();

    // Null outside 0 to kAreaCount - 1.
    IArea* getArea(std::int32_t index);
    AreaNode* getNode(std::int32_t index);
    AreaLeaf* getLeaf(std::int32_t index);

    // Adds the leaf lists of a data set's AreaLeafes.dat; false when the file is missing, of another version
    // or damaged (what was read before the damage stays). Damage: a record cut off, an end record (a cell
    // beyond the grid) with bytes after it, and, when the set's element count is given (0 or more), a local
    // index outside the set, which is not filed.
    bool readAreaLeafes(const std::string& path, std::int32_t subChart, std::int32_t elementCount = -1);
    // Adds the records of AreaLeafes.dat bytes.
    bool readAreaLeafes(const std::vector<std::uint8_t>& bytes, std::int32_t subChart, std::int32_t elementCount = -1);
    bool readAreaLeafes(const std::uint8_t* data, std::size_t size, std::int32_t subChart,
                        std::int32_t elementCount = -1);

    // Whether the leaf records of AreaLeafes.dat bytes file each of the set's elements at least once: every
    // element lies somewhere on the grid, so one that no leaf files was cut off with the records after it.
    static bool filesEveryElement(const std::uint8_t* data, std::size_t size, std::int32_t elementCount);

    // A leaf record's cell and the first local index it files.
    struct LeafEntry {
        std::int32_t cell;
        std::int32_t local;
    };
    // Up to `count` entries of AreaLeafes.dat bytes, from records spread evenly over the file; records are
    // skipped, not read, so this costs little however many elements the set has. For a check of the leaves
    // against the elements they name.
    static std::vector<LeafEntry> sampleAreaLeafes(const std::uint8_t* data, std::size_t size, std::size_t count);

    // Removes every element of the data set from every leaf.
    void removeSubChart(std::int32_t subChart);

    // Files the element in every leaf under the cell that holds one of its points or one of the 10 km
    // samples along its edges.
    void insertElement(std::int32_t cell, IChartElement& element, std::int32_t index);
    // Removes every occurrence of the index from every leaf.
    void removeElement(std::int32_t index);

    // Leaves and the largest cells not bigger than the rectangle's size times the factor.
    std::vector<std::int32_t> getAreasInRect(double west, double north, double east, double south, double factor) const;
    // Appends the element indices of the cell's leaves in visiting order.
    void collectElements(std::int32_t cell, std::vector<std::int32_t>& out) const;

    // How many cells have been made so far.
    std::size_t getMadeCellCount() const { return madeCells_; }

private:
    // A leaf record whose leaf is not made yet: its elements in pendingElements_.
    struct PendingRecord {
        std::int32_t cell;
        std::uint32_t begin;
        std::uint32_t count;
    };

    static constexpr std::int32_t kChunkBits = 7;
    static constexpr std::int32_t kChunkSize = 1 << kChunkBits;
    using Chunk = std::array<std::unique_ptr<AreaCell>, kChunkSize>;

    // The cell of a valid index, made (with its ancestors) when missing.
    AreaCell* cell(std::int32_t index) const;
    AreaCell* existing(std::int32_t index) const;
    AreaCell* makeChild(const AreaCell& parent, std::int32_t parentIndex, std::int32_t level, std::int32_t k) const;
    // The pending records ordered by cell, records of one cell in reading order.
    void sortPending() const;
    // Appends the pending elements of the cells first to last - 1 in cell order.
    void appendPending(std::int32_t first, std::int32_t last, std::vector<std::int32_t>& out) const;
    void collect(std::int32_t index, double west, double north, double east, double south, double querySize,
                 double cellSize, std::vector<std::int32_t>& out) const;

    mutable std::vector<std::unique_ptr<Chunk>> chunks_;
    mutable std::vector<AreaLeaf*> madeLeaves_;  // for removeElement: only made leaves can hold elements
    mutable std::size_t madeCells_ = 0;
    mutable std::vector<PendingRecord> pending_;
    mutable bool pendingSorted_ = true;
    std::vector<std::int32_t> pendingElements_;
};

// Whether the cell overlaps the rectangle (longitudes as angles, 1e-8 degrees tolerance).
bool areaIntersectsRect(const IArea& cell, double west, double north, double east, double south);

}  // namespace altivue
