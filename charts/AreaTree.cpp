/*
 * Files chart elements by position in a fixed grid of nested longitude and latitude cells, and
 * finds the cells and elements for a rectangle. Cells are numbered parent first, each followed by
 * its whole subtree, so index arithmetic alone gives a cell's level, parent path and range of
 * descendants. Cells are made on first use, together with their missing ancestors. Leaf records
 * loaded for a cell not yet made wait in a pending list, and the leaf copies them when it is made.
 * Removals therefore have to treat both the made leaves and the pending list, whereas lookups take
 * a made leaf's own list and use pending records just for unmade subtrees.
 */
#include "charts/AreaTree.h"

#include "charts/DataFile.h"
#include "charts/IChartElement.h"
#include "charts/IIndexCorrectionCallback.h"
#include "core/ByteStream.h"
#include "core/Geo.h"
#include "core/Logger.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace altivue {

namespace {

// Columns and rows describe how a cell of this level is divided into children. The subtree size
// counts the cell itself plus its children's subtrees: on level 3 that is 1 + 2 * 2 * 53 = 213.
// Changing one division changes the sizes of that level and the levels above it, and with them the
// cell numbers stored in files.
struct GridLevel {
    std::int32_t columns;
    std::int32_t rows;
    std::int32_t subtreeSize;  // cells in the subtree of one cell of this level
};

// Level 0 is the root; level 7 holds the leaves.
constexpr GridLevel kLevels[8] = {
    {5, 5, 431576}, {3, 3, 17263}, {3, 3, 1918}, {2, 2, 213}, {2, 2, 53}, {2, 2, 13}, {2, 1, 3}, {0, 0, 1},
};
// Multiplying the divisions down to here gives 720 columns and 360 rows, so a leaf measures half a
// degree each way.
constexpr std::int32_t kLeafLevel = 7;

// In degrees. It widens a cell on its four sides, so a point on a shared border is found in both
// neighbours.
constexpr double kContainsTolerance = 0.0001;
// In degrees, with the opposite effect: a rectangle that merely touches a cell's border does not
// intersect it.
constexpr double kRectTolerance = 2e-8;
// Finer than a leaf's north to south extent of about 55 km, so a line running along a meridian
// gets several samples per leaf.
constexpr double kEdgeSampleMetres = 10000.0;
constexpr double kLongestSampledEdgeMetres = 5000000.0;
// In square degrees, the unit in which getAreasInRect measures its query.
constexpr double kRootSize = 360.0 * 180.0;
constexpr std::uint8_t kAreaLeafesVersion = 1;

// The level of a valid cell index: 0 for the root, kLeafLevel for a leaf.
std::int32_t levelOf(std::int32_t index) {
    // Steps from the root to the child whose subtree holds the index, counting steps. For 17264
    // the first stride is 17263, (17264 - 0 - 1) / 17263 = 1, and the step lands on 0 + 1 + 17263
    // = 17264, so the level is 1. An index outside the grid would run past the table, so callers
    // check the range first.
    std::int32_t level = 0;
    for (std::int32_t at = 0; at != index; ++level) {
        const std::int32_t stride = kLevels[level + 1].subtreeSize;
        at += 1 + (index - at - 1) / stride * stride;
    }
    return level;
}

// Growing to at least twice the old capacity keeps a series of loads from reallocating and copying
// the vector on every call.
template <typename Vector>
void reserveMore(Vector& vector, std::size_t more) {
    if (vector.capacity() - vector.size() < more) vector.reserve(std::max(vector.size() + more, 2 * vector.capacity()));
}

Vector2d normalizedPoint(IChartElement& element, std::int32_t i) {
    const Vector2d p = element.getPoint(i);
    return {wrap360(p.X), foldLatitude(p.Y)};
}

}  // namespace

bool AreaCell::contains(double longitude, double latitude) const {
    // Both offsets are measured from the cell's west edge, so the position of the 0 degree line
    // does not matter to the comparison.
    const double d = getAngleDiffSigned(longitude, northWestLongitude);
    const double w = getAngleDiffSigned(southEastLongitude, northWestLongitude);
    // The plain comparison is needed for the root: its edges 0 and 360 are the same direction, so
    // a wrapped difference cannot express its width.
    const bool inLongitude = (-kContainsTolerance <= d && d <= w + kContainsTolerance) ||
                             (northWestLongitude <= longitude && longitude < southEastLongitude);
    return inLongitude && southEastLatitude - kContainsTolerance <= latitude &&
           latitude <= northWestLatitude + kContainsTolerance;
}

void AreaCell::print() const {
    std::printf("NWEdge Long: %f, Lat: %f\n", northWestLongitude, northWestLatitude);
    std::printf("SEEdge Long: %f, Lat: %f\n", southEastLongitude, southEastLatitude);
    std::printf("%s\n", isLeaf() ? "Elements:" : "Children:");
    for (std::int32_t entry : listForPrint()) std::printf("   %i\n", entry);
}

// Layout: kind, entry count, entries, an extra zero for a leaf, then the corners with latitude
// before longitude. readCell begins at the count, so its caller must already have consumed the
// kind.
void AreaCell::writeCell(ByteWriter& out, std::int32_t kind, const std::vector<std::int32_t>& list) const {
    out.s32(kind);
    out.s32(static_cast<std::int32_t>(list.size()));
    for (std::int32_t entry : list) out.s32(entry);
    if (kind == 1) out.s32(0);
    out.f64(northWestLatitude);
    out.f64(northWestLongitude);
    out.f64(southEastLatitude);
    out.f64(southEastLongitude);
}

void AreaCell::readCell(ByteReader& in, std::vector<std::int32_t>& list) {
    const std::int32_t count = in.s32();
    list.clear();
    // An entry takes four bytes, so a larger count cannot be genuine. Checking before the loop
    // keeps a bad count from growing the list.
    if (count < 0 || static_cast<std::size_t>(count) > in.remaining() / 4) {
        // Asking for one byte more than is left runs the reader past its end instead of letting
        // the caller go on in the middle of a record. The list is then empty and the corners keep
        // their values.
        in.skip(in.remaining() + 1);
        return;
    }
    for (std::int32_t i = 0; i < count; ++i) list.push_back(in.s32());
    // Consumes the extra zero that writeCell puts after a leaf's entries; without this the corners
    // would be read four bytes too early.
    if (isLeaf()) in.s32();
    northWestLatitude = in.f64();
    northWestLongitude = in.f64();
    southEastLatitude = in.f64();
    southEastLongitude = in.f64();
}

std::vector<std::int32_t> AreaNode::getChildren() const {
    std::vector<std::int32_t> children;
    for (std::int32_t k = 0; k < childCount; ++k) children.push_back(getChild(k));
    return children;
}

void AreaNode::writeBinary(ByteWriter& out) const {
    writeCell(out, 0, getChildren());
}

void AreaNode::readBinary(ByteReader& in) {
    std::vector<std::int32_t> children;
    readCell(in, children);
    // A node stores its children as first index, count and stride, not as a list. Children 1,
    // 17264 and 34527 give a stride of 17263, and the loop below checks that the remaining entries
    // fit it. A single child needs no stride, so 1 serves.
    const std::int32_t stride = children.size() >= 2 ? children[1] - children[0] : 1;
    for (std::size_t k = 0; k < children.size(); ++k)
        if (children[k] != children[0] + static_cast<std::int32_t>(k) * stride)
            return;  // not a grid node: the children stay as they were
    childCount = static_cast<std::int32_t>(children.size());
    firstChild = children.empty() ? 0 : children[0];
    childStride = stride;
}
void AreaLeaf::writeBinary(ByteWriter& out) const {
    writeCell(out, 1, elements);
}
void AreaLeaf::readBinary(ByteReader& in) {
    readCell(in, elements);
}

// Makes the root alone. The chunk table has a slot for the whole index range, rounded up to full
// chunks, but a chunk is allocated when its first cell is made.
AreaTree::AreaTree() : chunks_((kAreaCount + kChunkSize - 1) / kChunkSize) {
    auto root = std::make_unique<AreaNode>();
    root->parent = -1;
    root->northWestLongitude = 0;
    root->northWestLatitude = 90;
    root->southEastLongitude = 360;
    root->southEastLatitude = -90;
    root->firstChild = 1;
    root->childCount = kLevels[0].columns * kLevels[0].rows;
    root->childStride = kLevels[1].subtreeSize;
    chunks_[0] = std::make_unique<Chunk>();
    (*chunks_[0])[0] = std::move(root);
    madeCells_ = 1;
}

AreaTree::~AreaTree() = default;

// Looks a cell up without making it: the high bits of the index choose the chunk, the low bits the
// slot. Null means not made yet. The index must lie in the grid, since nothing is checked here.
AreaCell* AreaTree::existing(std::int32_t index) const {
    const std::unique_ptr<Chunk>& chunk = chunks_[static_cast<std::size_t>(index >> kChunkBits)];
    return chunk ? (*chunk)[static_cast<std::size_t>(index & (kChunkSize - 1))].get() : nullptr;
}

// Child k (in creation order) of a cell on the level: column k / rows, row k % rows, its corners computed
// from the parent's exactly as a subdivision of the whole grid would.
AreaCell* AreaTree::makeChild(const AreaCell& parent, std::int32_t parentIndex, std::int32_t level,
                              std::int32_t k) const {
    const GridLevel& grid = kLevels[level];
    const std::int32_t childLevel = level + 1;
    // Children are numbered down a column, then on to the next. For the root's child 7 with 5
    // rows, c = 1 and r = 2, giving index 1 + 7 * 17263 = 120842, longitudes 72 to 144 and
    // latitudes 18 to -18.
    const std::int32_t c = k / grid.rows;
    const std::int32_t r = k % grid.rows;
    const std::int32_t childIndex = parentIndex + 1 + k * kLevels[childLevel].subtreeSize;
    const double u = (parent.southEastLongitude - parent.northWestLongitude) / grid.columns;
    // Negative, because latitude falls from the north edge to the south edge; adding v * r
    // therefore moves south.
    const double v = (parent.southEastLatitude - parent.northWestLatitude) / grid.rows;
    std::unique_ptr<AreaCell> child;
    if (childLevel == kLeafLevel) {
        auto leaf = std::make_unique<AreaLeaf>();
        // The leaf copies its waiting elements; the records stay in the pending list. They are not
        // counted twice, because lookups go to the leaf once it exists.
        appendPending(childIndex, childIndex + 1, leaf->elements);
        // A plain pointer for the removals to walk over. The chunk owns the leaf, and moving the
        // owning pointer does not move the leaf.
        madeLeaves_.push_back(leaf.get());
        child = std::move(leaf);
    } else {
        auto node = std::make_unique<AreaNode>();
        node->firstChild = childIndex + 1;
        node->childCount = kLevels[childLevel].columns * kLevels[childLevel].rows;
        node->childStride = kLevels[childLevel + 1].subtreeSize;
        child = std::move(node);
    }
    child->parent = parentIndex;
    child->northWestLongitude = parent.northWestLongitude + u * c;
    child->northWestLatitude = parent.northWestLatitude + v * r;
    child->southEastLongitude = parent.northWestLongitude + u * (c + 1);
    child->southEastLatitude = parent.northWestLatitude + v * (r + 1);
    std::unique_ptr<Chunk>& chunk = chunks_[static_cast<std::size_t>(childIndex >> kChunkBits)];
    if (!chunk) chunk = std::make_unique<Chunk>();
    std::unique_ptr<AreaCell>& slot = (*chunk)[static_cast<std::size_t>(childIndex & (kChunkSize - 1))];
    slot = std::move(child);
    ++madeCells_;
    return slot.get();
}

// Makes cells although it is const, so lookups through const methods can grow the tree. The index
// must be in the grid. Making the whole path keeps the rule collectElements relies on: a made cell
// has made ancestors.
AreaCell* AreaTree::cell(std::int32_t index) const {
    if (AreaCell* found = existing(index)) return found;
    // Walk down from the root to the cell, making the missing cells on the way.
    AreaCell* current = existing(0);
    std::int32_t currentIndex = 0;
    for (std::int32_t level = 0; currentIndex != index; ++level) {
        const std::int32_t stride = kLevels[level + 1].subtreeSize;
        // For index 19183 the root gives k = 19182 / 17263 = 1, child 17264; there k = 1918 / 1918
        // = 1, child 17264 + 1 + 1918 = 19183, and the walk ends.
        const std::int32_t k = (index - currentIndex - 1) / stride;
        const std::int32_t childIndex = currentIndex + 1 + k * stride;
        AreaCell* child = existing(childIndex);
        current = child ? child : makeChild(*current, currentIndex, level, k);
        currentIndex = childIndex;
    }
    return current;
}

// Null outside the grid. For a valid index the cell is made if needed, so the result is not null.
IArea* AreaTree::getArea(std::int32_t index) {
    if (index < 0 || index >= kAreaCount) return nullptr;
    return cell(index);
}

// Null for a leaf index as well as for one outside the grid; getLeaf mirrors this for nodes.
// Asking with the wrong kind still makes the cell.
AreaNode* AreaTree::getNode(std::int32_t index) {
    IArea* area = getArea(index);
    return area && !area->isLeaf() ? static_cast<AreaNode*>(area) : nullptr;
}

AreaLeaf* AreaTree::getLeaf(std::int32_t index) {
    IArea* area = getArea(index);
    return area && area->isLeaf() ? static_cast<AreaLeaf*>(area) : nullptr;
}

bool AreaTree::readAreaLeafes(const std::string& path, std::int32_t subChart, std::int32_t elementCount) {
    const DataFile file(path);
    return file.isOpen() && readAreaLeafes(file.data(), file.size(), subChart, elementCount);
}

bool AreaTree::readAreaLeafes(const std::vector<std::uint8_t>& bytes, std::int32_t subChart,
                              std::int32_t elementCount) {
    return readAreaLeafes(bytes.data(), bytes.size(), subChart, elementCount);
}

// Adds to what is already filed, so loading the same set twice files its elements twice. After a
// version byte come records of cell, count and that many element numbers local to the set. A false
// result does not undo anything: records before the damage stay filed. A negative elementCount
// turns off the check of the element numbers.
bool AreaTree::readAreaLeafes(const std::uint8_t* data, std::size_t size, std::int32_t subChart,
                              std::int32_t elementCount) {
    ByteReader in(data, size);
    // A record has at least an 8-byte header and an element number takes 4 bytes, which bounds
    // both reservations by the size of the input.
    if (in.u8() != kAreaLeafesVersion || !in.ok()) return false;
    // Room for every record the bytes can hold: pages never written are never touched.
    reserveMore(pending_, in.remaining() / 8);
    reserveMore(pendingElements_, in.remaining() / 4);
    bool whole = true;
    while (!in.atEnd()) {
        // Read unsigned, so a value with the top bit set counts as beyond the grid instead of
        // becoming a negative index.
        const std::uint32_t cell = in.u32();
        const std::int32_t count = in.s32();
        if (!in.ok()) return false;  // a record cut off in its header
        // A cell beyond the grid ends the file by design; anything after it is lost, so it is damage.
        if (cell >= static_cast<std::uint32_t>(kAreaCount)) return whole && in.atEnd();
        if (count <= 0) continue;
        // A count beyond the remaining bytes is a cut-off record: it contributes nothing.
        if (static_cast<std::size_t>(count) > in.remaining() / 4) return false;
        const auto index = static_cast<std::int32_t>(cell);
        // Elements live in leaves alone, so a record for a node is stepped over without counting
        // as damage.
        if (levelOf(index) != kLeafLevel) {
            in.skip(static_cast<std::size_t>(count) * 4);
            continue;
        }
        // A made leaf takes the record at once; any other waits until its leaf is made.
        AreaCell* made = existing(index);
        std::vector<std::int32_t>& elements = made ? static_cast<AreaLeaf*>(made)->elements : pendingElements_;
        const std::size_t before = elements.size();
        for (std::int32_t i = 0; i < count; ++i) {
            const std::int32_t local = in.s32();
            if (elementCount >= 0 && (local < 0 || local >= elementCount)) {
                whole = false;  // names no element of the set
                continue;
            }
            elements.push_back(makeGlobalIndex(subChart, local));
        }
        const auto filed = static_cast<std::uint32_t>(elements.size() - before);
        if (!made && filed > 0) {
            // Equal neighbours still count as sorted. Cells 7, 7, 10 keep the flag; a following 8
            // clears it, and the next lookup sorts.
            pendingSorted_ = pendingSorted_ && (pending_.empty() || pending_.back().cell <= index);
            pending_.push_back({index, static_cast<std::uint32_t>(before), filed});
        }
    }
    return whole;
}

// Tells whether each local number from 0 to elementCount - 1 occurs in some leaf record, without
// touching a tree. Repeats count once through the bit per element. A damaged record ends the scan,
// and the answer rests on what came before; the scan also stops as soon as nothing is missing.
bool AreaTree::filesEveryElement(const std::uint8_t* data, std::size_t size, std::int32_t elementCount) {
    if (elementCount <= 0) return true;
    std::vector<bool> filed(static_cast<std::size_t>(elementCount), false);
    std::int32_t unfiled = elementCount;
    ByteReader in(data, size);
    if (in.u8() != kAreaLeafesVersion || !in.ok()) return false;
    while (!in.atEnd() && unfiled > 0) {
        const std::uint32_t cell = in.u32();
        const std::int32_t count = in.s32();
        if (!in.ok() || cell >= static_cast<std::uint32_t>(kAreaCount)) break;
        if (count <= 0) continue;
        if (static_cast<std::size_t>(count) > in.remaining() / 4) break;
        if (levelOf(static_cast<std::int32_t>(cell)) != kLeafLevel) {
            in.skip(static_cast<std::size_t>(count) * 4);
            continue;
        }
        for (std::int32_t i = 0; i < count; ++i) {
            const std::int32_t local = in.s32();
            if (local < 0 || local >= elementCount || filed[static_cast<std::size_t>(local)]) continue;
            filed[static_cast<std::size_t>(local)] = true;
            --unfiled;
        }
    }
    return unfiled == 0;
}

std::vector<AreaTree::LeafEntry> AreaTree::sampleAreaLeafes(const std::uint8_t* data, std::size_t size,
                                                            std::size_t count) {
    std::vector<LeafEntry> entries;
    ByteReader in(data, size);
    if (in.u8() != kAreaLeafesVersion || !in.ok() || count == 0) return entries;
    // Samples are spread by bytes, not by records: 8000 bytes and a count of 4 give a spacing of
    // 2000. Few or long records can yield fewer samples than asked for.
    const std::size_t spacing = std::max<std::size_t>(in.remaining() / count, 1);
    std::size_t nextSample = in.position();
    while (!in.atEnd() && entries.size() < count) {
        const std::uint32_t cell = in.u32();
        const std::int32_t records = in.s32();
        if (!in.ok() || cell >= static_cast<std::uint32_t>(kAreaCount)) break;
        if (records <= 0) continue;
        if (static_cast<std::size_t>(records) > in.remaining() / 4) break;
        const auto index = static_cast<std::int32_t>(cell);
        if (in.position() >= nextSample && levelOf(index) == kLeafLevel) {
            // A copy of the reader peeks at the first element, so the skip below still starts at
            // the record's list. The entry holds the number local to the set, not a global index.
            ByteReader first = in;
            entries.push_back({index, first.s32()});
            nextSample = in.position() + spacing;
        }
        in.skip(static_cast<std::size_t>(records) * 4);
    }
    return entries;
}

void AreaTree::removeSubChart(std::int32_t subChart) {
    // The set number sits above the low 20 bits: 3145733 >> 20 = 3. Negative entries are kept;
    // without that test -1 would match a set number of -1.
    const auto inSet = [subChart](std::int32_t index) { return index >= 0 && index >> 20 == subChart; };
    for (AreaLeaf* leaf : madeLeaves_)
        leaf->elements.erase(std::remove_if(leaf->elements.begin(), leaf->elements.end(), inSet), leaf->elements.end());
    std::vector<std::int32_t> kept;
    kept.reserve(pendingElements_.size());
    for (PendingRecord& record : pending_) {
        const auto begin = static_cast<std::uint32_t>(kept.size());
        for (std::uint32_t i = record.begin; i < record.begin + record.count; ++i)
            if (!inSet(pendingElements_[i])) kept.push_back(pendingElements_[i]);
        // The surviving elements are packed anew, so the record must point to its new place. An
        // emptied record stays with count 0 and adds nothing; as cells and their order do not
        // change, the sorted flag remains valid.
        record.begin = begin;
        record.count = static_cast<std::uint32_t>(kept.size()) - begin;
    }
    pendingElements_.swap(kept);
}

// Files the element in the touched leaves below the given cell. Its outline decides: the vertices,
// and points sampled along the edges. A cell that is not touched ends the descent, so its children
// are not made. Existing entries are not checked, so a second insert files the index again.
void AreaTree::insertElement(std::int32_t cellIndex, IChartElement& element, std::int32_t index) {
    IArea* cell = getArea(cellIndex);
    const std::int32_t n = element.getPointCount();
    if (!cell || n <= 0) return;
    bool touched = false;
    for (std::int32_t i = 0; i < n && !touched; ++i) {
        const Vector2d p = normalizedPoint(element, i);
        touched = cell->contains(p.X, p.Y);
        // Three or more points form a closed outline whose last edge returns to the first point.
        // Two points have one edge, which must not be walked back again; one point has none.
        const bool hasEdge = n >= 3 || (n == 2 && i == 0);
        if (touched || !hasEdge) continue;
        const Vector2d q = normalizedPoint(element, (i + 1) % n);
        const Vector3d offset = getLocalProjection(p.X, p.Y, q.X, q.Y, 0.0);
        const double length = std::sqrt(offset.X * offset.X + offset.Z * offset.Z);
        // Skips the sampling of a very long edge, while its end points are still tested as
        // vertices.
        if (length > kLongestSampledEdgeMetres) continue;
        // Starts one step in because the end points are tested as vertices. A 25 km edge is
        // sampled at 10 and 20 km, with f = 0.4 and 0.8.
        for (double s = kEdgeSampleMetres; s < length && !touched; s += kEdgeSampleMetres) {
            const double f = s / length;
            const Vector2d sample = fromLocalCoordinates(Vector3d(offset.X * f, 0.0, offset.Z * f), p.X, p.Y);
            touched = cell->contains(sample.X, sample.Y);
        }
    }
    if (!touched) return;
    if (cell->isLeaf()) {
        static_cast<AreaLeaf*>(cell)->elements.push_back(index);
        return;
    }
    const AreaNode* node = static_cast<AreaNode*>(cell);
    for (std::int32_t k = 0; k < node->childCount; ++k) insertElement(node->getChild(k), element, index);
}

// Takes a global index and removes it wherever it occurs, in made leaves and in the pending list.
void AreaTree::removeElement(std::int32_t index) {
    for (AreaLeaf* leaf : madeLeaves_)
        leaf->elements.erase(std::remove(leaf->elements.begin(), leaf->elements.end(), index), leaf->elements.end());
    // Avoids repacking the whole pending list when the index is not in it.
    if (std::find(pendingElements_.begin(), pendingElements_.end(), index) == pendingElements_.end()) return;
    std::vector<std::int32_t> kept;
    kept.reserve(pendingElements_.size());
    for (PendingRecord& record : pending_) {
        const auto begin = static_cast<std::uint32_t>(kept.size());
        for (std::uint32_t i = record.begin; i < record.begin + record.count; ++i)
            if (pendingElements_[i] != index) kept.push_back(pendingElements_[i]);
        record.begin = begin;
        record.count = static_cast<std::uint32_t>(kept.size()) - begin;
    }
    pendingElements_.swap(kept);
}

// Sorting is put off until a lookup needs it, so several files can load first. The stable sort
// keeps records of one cell in load order, and moving records is harmless because they refer to
// their elements by offset.
void AreaTree::sortPending() const {
    if (pendingSorted_) return;
    std::stable_sort(pending_.begin(), pending_.end(),
                     [](const PendingRecord& a, const PendingRecord& b) { return a.cell < b.cell; });
    pendingSorted_ = true;
}

// Covers cells from first up to but not including last, found by binary search, which is why the
// sort must come first. Nothing is taken out of the pending list.
void AreaTree::appendPending(std::int32_t first, std::int32_t last, std::vector<std::int32_t>& out) const {
    if (pending_.empty()) return;
    sortPending();
    auto record = std::lower_bound(pending_.begin(), pending_.end(), first,
                                   [](const PendingRecord& r, std::int32_t cell) { return r.cell < cell; });
    for (; record != pending_.end() && record->cell < last; ++record) {
        const auto from = pendingElements_.begin() + record->begin;
        out.insert(out.end(), from, from + record->count);
    }
}

bool areaIntersectsRect(const IArea& cell, double west, double north, double east, double south) {
    const Vector2d nw = cell.getNorthWest();
    const Vector2d se = cell.getSouthEast();
    const double dW = getAngleDiffSigned(west, nw.X);
    const double dE = getAngleDiffSigned(east, nw.X);
    const double w = getAngleDiffSigned(se.X, nw.X);
    // The cases are: the rectangle's west edge lies in the cell, its east edge does, or it spans
    // the cell. For a cell from 0 to 72 and a rectangle from 72 to 80, dW = 72 exceeds w less the
    // tolerance and dE = 80 exceeds w, so the neighbour alone takes it.
    const bool longitudes =
        (0 <= dW && dW <= w - kRectTolerance) || (kRectTolerance <= dE && dE <= w) || (dW <= 0 && dE >= w);
    const bool latitudes = (se.Y <= south && south <= nw.Y - kRectTolerance) ||
                           (se.Y + kRectTolerance <= north && north <= nw.Y) || (south <= se.Y && north >= nw.Y);
    return longitudes && latitudes;
}

std::vector<std::int32_t> AreaTree::getAreasInRect(double west, double north, double east, double south,
                                                   double factor) const {
    west = wrap360Once(west);
    east = wrap360Once(east);
    north = foldLatitude(north);
    south = foldLatitude(south);
    // A rectangle from 350 to 10 becomes 350 to 360 and 0 to 10. The first part must keep 360: as
    // 0 it would again lie west of 350 and split without end. A cell reached by both parts is
    // listed twice.
    if (east < west) {
        std::vector<std::int32_t> result = getAreasInRect(west, north, 360, south, factor);
        const std::vector<std::int32_t> second = getAreasInRect(0, north, east, south, factor);
        result.insert(result.end(), second.begin(), second.end());
        return result;
    }
    const double top = std::max(north, south);
    const double bottom = std::min(north, south);
    // In square degrees. A larger factor stops the descent at larger cells; 0 lets it go down to
    // the leaves.
    const double querySize = std::fabs((east - west) * (top - bottom)) * factor;
    std::vector<std::int32_t> result;
    collect(0, west, top, east, bottom, querySize, kRootSize, result);
    return result;
}

// Descends while the current cell is larger than the query. A 10 by 10 degree query with factor 1
// has size 100: it passes cells of 2592 and 288 and stops at those of 8 by 4 degrees, size 32. The
// results can thus be nodes as well as leaves.
void AreaTree::collect(std::int32_t index, double west, double north, double east, double south, double querySize,
                       double cellSize, std::vector<std::int32_t>& out) const {
    const IArea* area = cell(index);
    if (area->isLeaf()) {
        out.push_back(index);
        return;
    }
    bool any = false;
    const AreaNode* node = static_cast<const AreaNode*>(area);
    for (std::int32_t k = 0; k < node->childCount; ++k) {
        const std::int32_t childIndex = node->getChild(k);
        const IArea* child = cell(childIndex);
        if (!(querySize < cellSize) || !areaIntersectsRect(*child, west, north, east, south)) continue;
        const Vector2d nw = child->getNorthWest();
        const Vector2d se = child->getSouthEast();
        collect(childIndex, west, north, east, south, querySize, std::fabs((se.X - nw.X) * (se.Y - nw.Y)), out);
        any = true;
    }
    // Reached when the cell is no larger than the query or no child intersects the rectangle; the
    // cell then stands for its whole subtree.
    if (!any) out.push_back(index);
}

// Appends without making cells, and adds nothing for an index outside the grid. An element filed
// in several leaves appears once for each filing, so a caller needing distinct elements must
// remove repeats.
void AreaTree::collectElements(std::int32_t index, std::vector<std::int32_t>& out) const {
    if (index < 0 || index >= kAreaCount) return;
    // A cell not made yet has no cell below it made: its elements are the pending ones of its subtree, whose
    // cells are numbered on from its own.
    const IArea* area = existing(index);
    if (!area) {
        // For cell 1 the range is 1 up to but not including 1 + 17263 = 17264, where its next
        // sibling begins.
        appendPending(index, index + kLevels[levelOf(index)].subtreeSize, out);
        return;
    }
    if (area->isLeaf()) {
        const auto& elements = static_cast<const AreaLeaf*>(area)->elements;
        out.insert(out.end(), elements.begin(), elements.end());
        return;
    }
    const AreaNode* node = static_cast<const AreaNode*>(area);
    for (std::int32_t k = 0; k < node->childCount; ++k) collectElements(node->getChild(k), out);
}

}  // namespace altivue
