#include "core/LruCache.h"

#include <algorithm>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

using namespace altivue;

namespace {

// Records its own deletion, so the tests see which objects were deleted and how often.
struct Tracked {
    Tracked(int id, std::vector<int>& deleted) : id(id), deleted(deleted) {}
    ~Tracked() { deleted.push_back(id); }
    int id;
    std::vector<int>& deleted;
};

}  // namespace

TEST(LruCache, EvictsTheLeastRecentlyUsed) {
    std::vector<int> deleted;
    LruCache<Tracked> cache(2);
    cache.put(1, std::make_unique<Tracked>(1, deleted));
    cache.put(2, std::make_unique<Tracked>(2, deleted));
    ASSERT_NE(cache.get(1), nullptr);  // 1 becomes the most recent
    cache.put(3, std::make_unique<Tracked>(3, deleted));
    EXPECT_EQ(deleted, std::vector<int>{2});
    EXPECT_EQ(cache.get(2), nullptr);
    EXPECT_EQ(cache.getMisses(), 1);
    ASSERT_NE(cache.get(1), nullptr);
    EXPECT_EQ(cache.get(1)->id, 1);
    EXPECT_EQ(cache.get(3)->id, 3);
    cache.put(4, std::make_unique<Tracked>(4, deleted));  // 1 is now the oldest
    EXPECT_EQ(deleted, (std::vector<int>{2, 1}));
    EXPECT_EQ(cache.getCount(), 2);
    EXPECT_EQ(cache.getMisses(), 1);
}

TEST(LruCache, ShrinkAndClearDeleteEveryObjectOnce) {
    std::vector<int> deleted;
    {
        LruCache<Tracked> cache(5);
        for (int k = 1; k <= 5; ++k) {
            cache.put(k, std::make_unique<Tracked>(k, deleted));
        }
        cache.get(1);
        cache.get(9);
        cache.setCapacity(2);
        cache.shrinkToCapacity();
        EXPECT_EQ(deleted, (std::vector<int>{2, 3, 4}));
        cache.setCapacity(0);
        cache.shrinkToCapacity();
        EXPECT_EQ(deleted, (std::vector<int>{2, 3, 4, 5, 1}));
        EXPECT_EQ(cache.getCount(), 0);
        cache.setCapacity(-1);  // nothing left to evict: must stop, not run off the list
        cache.shrinkToCapacity();
        cache.setCapacity(3);
        cache.put(6, std::make_unique<Tracked>(6, deleted));
        cache.put(7, std::make_unique<Tracked>(7, deleted));
        cache.clear();
        std::sort(deleted.begin() + 5, deleted.end());  // clear deletes in no particular order
        EXPECT_EQ(deleted, (std::vector<int>{2, 3, 4, 5, 1, 6, 7}));
        EXPECT_EQ(cache.getMisses(), 1);  // survives clear
        EXPECT_EQ(cache.getCapacity(), 3);
        cache.clear();  // empty: nothing happens
        cache.put(8, std::make_unique<Tracked>(8, deleted));
        EXPECT_EQ(cache.get(6), nullptr);
    }
    // The destructor deleted the last one, and nothing was deleted twice.
    EXPECT_EQ(deleted, (std::vector<int>{2, 3, 4, 5, 1, 6, 7, 8}));
}

TEST(LruCache, StoredNullIsAnEntryButNotAMiss) {
    std::vector<int> deleted;
    LruCache<Tracked> cache(2);
    cache.put(1, nullptr);
    EXPECT_EQ(cache.get(1), nullptr);
    EXPECT_EQ(cache.getMisses(), 0);
    EXPECT_EQ(cache.getCount(), 1);
    cache.put(2, std::make_unique<Tracked>(2, deleted));
    cache.put(3, std::make_unique<Tracked>(3, deleted));  // evicts the null entry
    EXPECT_TRUE(deleted.empty());
    EXPECT_EQ(cache.get(1), nullptr);
    EXPECT_EQ(cache.getMisses(), 1);
}

TEST(LruCache, PutOfAPresentKeyReplacesItsObject) {
    std::vector<int> deleted;
    LruCache<Tracked> cache(2);
    cache.put(1, std::make_unique<Tracked>(1, deleted));
    cache.put(2, std::make_unique<Tracked>(2, deleted));
    cache.put(1, std::make_unique<Tracked>(10, deleted));  // replaces 1 and makes it the most recent
    EXPECT_EQ(deleted, std::vector<int>{1});
    EXPECT_EQ(cache.getCount(), 2);
    cache.put(3, std::make_unique<Tracked>(3, deleted));
    EXPECT_EQ(deleted, (std::vector<int>{1, 2}));
    EXPECT_EQ(cache.get(1)->id, 10);
}

// forEach visits keys in ascending order whatever the order of use, negative keys first, and leaves the
// recency as it was.
TEST(LruCache, ForEachVisitsKeysInAscendingOrderWithoutTouchingThem) {
    std::vector<int> deleted;
    LruCache<Tracked> cache(6);
    for (int key : {40, -7, 3, 1000, -300, 12}) cache.put(key, std::make_unique<Tracked>(key, deleted));
    ASSERT_NE(cache.get(-300), nullptr);
    std::vector<int> keys, ids;
    cache.forEach([&](std::int32_t key, const Tracked* object) {
        keys.push_back(key);
        ids.push_back(object ? object->id : 0);
    });
    EXPECT_EQ(keys, (std::vector<int>{-300, -7, 3, 12, 40, 1000}));
    EXPECT_EQ(ids, keys);
    cache.put(5, std::make_unique<Tracked>(5, deleted));  // evicts 40, the least recently used
    EXPECT_EQ(deleted, std::vector<int>{40});
}
