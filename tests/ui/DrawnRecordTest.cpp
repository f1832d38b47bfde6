// The record of what a frame drew and the rule that finds a text or a symbol covering another.

#include "ui/DrawnRecord.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <utility>
#include <vector>

namespace altivue {
namespace {

using irr::core::recti;
using irr::core::vector2df;

// Bypasses the recorder, so a case can state the exact rectangle it wants and nothing depends on
// how texts or symbols are noted.
DrawnItem drawnBox(DrawnItem::Kind kind, const recti& rect) {
    DrawnItem item;
    item.kind = kind;
    item.rect = rect;
    return item;
}

// Gets its item by noting a real line under a short-lived recorder, so the stored bounds and
// stroke are what noteDrawnLine produces. The item is returned by value because the recorder ends
// with this function, and at(0) throws if nothing was noted.
DrawnItem drawnLine(const vector2df& from, const vector2df& to, irr::f32 width) {
    DrawnRecorder recorder;
    noteDrawnLine(L"line", from, to, width);
    return recorder.items().at(0);
}

// The position in a list is the drawing order: the same text and plate pass when the plate comes
// first and fail when it comes second. The slanting line from (0,30) to (30,0) has bounds that
// contain the text, yet it stays about 7 pixels from the corner (10,10), far more than half its
// width of 2. The level line at y 12 with width 6 inks y 9 to 15 and so reaches a text that ends
// at 10.
TEST(DrawnRecord, FindsWhatCoversWhatByKindPlaceAndOrder) {
    const DrawnItem::Kind T = DrawnItem::Text, S = DrawnItem::Symbol;
    const struct {
        const char* name;
        std::vector<DrawnItem> items;
        bool covers;
    } cases[] = {
        {"two texts apart", {drawnBox(T, recti(0, 0, 10, 10)), drawnBox(T, recti(20, 0, 30, 10))}, false},
        {"two texts edge to edge", {drawnBox(T, recti(0, 0, 10, 10)), drawnBox(T, recti(10, 0, 20, 10))}, false},
        {"two texts sharing a pixel", {drawnBox(T, recti(0, 0, 10, 10)), drawnBox(T, recti(9, 9, 20, 20))}, true},
        {"a text in its plate", {drawnBox(S, recti(0, 0, 30, 20)), drawnBox(T, recti(5, 5, 25, 15))}, false},
        {"a text whose line spacing reaches past its plate",
         {drawnBox(S, recti(0, 4, 30, 16)), drawnBox(T, recti(5, 0, 25, 20))},
         false},
        {"a text hanging below its plate", {drawnBox(S, recti(0, 0, 30, 10)), drawnBox(T, recti(5, 8, 25, 28))}, true},
        {"a text reaching out of its plate",
         {drawnBox(S, recti(0, 0, 30, 20)), drawnBox(T, recti(5, 5, 35, 15))},
         true},
        {"a plate drawn over a text", {drawnBox(T, recti(5, 5, 25, 15)), drawnBox(S, recti(0, 0, 30, 20))}, true},
        {"two pointers overlapping", {drawnBox(S, recti(0, 0, 10, 10)), drawnBox(S, recti(5, 5, 15, 15))}, true},
        {"a box and its pointer side by side",
         {drawnBox(S, recti(0, 0, 10, 10)), drawnBox(S, recti(10, 0, 15, 10))},
         false},
        {"a line across a text", {drawnBox(T, recti(0, 0, 10, 10)), drawnLine({-5, 5}, {15, 5}, 2)}, true},
        {"a line passing a text's corner", {drawnBox(T, recti(0, 0, 10, 10)), drawnLine({12, 20}, {20, 12}, 2)}, false},
        {"a slanting line through its bounds but clear of the text",
         {drawnBox(T, recti(0, 0, 10, 10)), drawnLine({0, 30}, {30, 0}, 2)},
         false},
        {"a line whose stroke reaches the text",
         {drawnBox(T, recti(0, 0, 10, 10)), drawnLine({-5, 12}, {15, 12}, 6)},
         true},
        {"two lines crossing", {drawnLine({0, 0}, {10, 10}, 2), drawnLine({0, 10}, {10, 0}, 2)}, false},
        {"a text drawn over a line", {drawnLine({-5, 5}, {15, 5}, 2), drawnBox(T, recti(0, 0, 10, 10))}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = findCoverings(c.items);
        EXPECT_EQ(!found.empty(), c.covers);
        // A pair holds the earlier index first, and with two items (0, 1) is the one pair
        // possible.
        if (!found.empty()) EXPECT_EQ(found.front(), std::make_pair(std::size_t(0), std::size_t(1)));
    }
}

TEST(DrawnRecord, NotesOnlyWhileARecorderIsActiveAndClipsWhatItNotes) {
    irr::core::recti clip(0, 0, 100, 100);
    // No recorder exists yet, so this note must be dropped without harm.
    noteDrawnSymbol(L"before", recti(0, 0, 10, 10), nullptr);
    {
        DrawnRecorder outer;
        {
            // Recorders nest: while this one lives it takes the notes, and the outer one gets none
            // of them.
            DrawnRecorder inner;
            noteDrawnSymbol(L"inner", recti(90, 90, 120, 120), &clip);
            // The symbol starts at 120, past the clip's edge at 100, so nothing is left of it and
            // no item is stored.
            noteDrawnSymbol(L"clipped away", recti(120, 120, 130, 130), &clip);
            ASSERT_EQ(inner.items().size(), 1u);
            EXPECT_EQ(inner.items()[0].rect, recti(90, 90, 100, 100));
        }
        // The inner recorder has ended, which makes the outer one active again. Its count of one
        // also shows that no inner note leaked into it.
        noteDrawnSymbol(L"outer", recti(0, 0, 10, 10), nullptr);
        ASSERT_EQ(outer.items().size(), 1u);
        EXPECT_EQ(outer.items()[0].what, L"outer");
    }
    EXPECT_EQ(DrawnRecorder::active(), nullptr);
}

// The two results are fractions of the way along the segment. From (-10,5) to (20,5) is 30 long:
// it enters at x 0 after 10, which is 1/3, and leaves at x 10 after 20, which is 2/3. An end
// inside the rectangle gives 0 or 1.
TEST(DrawnRecord, ClipsASegmentToARectangle) {
    const irr::core::rectf rect(0, 0, 10, 10);
    const struct {
        vector2df from, to;
        bool meets;
        irr::f32 t0, t1;
    } cases[] = {
        {{-10, 5}, {20, 5}, true, 1.0f / 3, 2.0f / 3},
        {{5, 5}, {5, 20}, true, 0, 1.0f / 3},
        {{-10, -10}, {-1, 20}, false, 0, 0},
        {{5, 20}, {5, 30}, false, 0, 0},
        {{2, 2}, {8, 8}, true, 0, 1},
    };
    for (const auto& c : cases) {
        // Starting outside the range 0 to 1 makes a result that was not written fail the
        // comparison.
        irr::f32 t0 = -1, t1 = -1;
        EXPECT_EQ(segmentInRect(c.from, c.to, rect, t0, t1), c.meets) << c.from.X << "," << c.from.Y;
        if (c.meets) {
            EXPECT_NEAR(t0, c.t0, 1e-5);
            EXPECT_NEAR(t1, c.t1, 1e-5);
        }
    }
}

}  // namespace
}  // namespace altivue
