#include "core/LruCache.h"

#include <algorithm>
#include <cstdint>
#include <functional>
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

// Exact, a deleted key is one that as many other keys as the capacity were used after. Relaxed, lookups move
// an entry only when half the capacity of other entries went to the recent end since it did, and a full cache
// deletes a sixteenth of its capacity at once: a key used after fewer other keys than the lesser of half the
// capacity and the rest must never be among those deleted.
TEST(LruCache, NeverDeletesAKeyUsedAmongTheLastHalfCapacity) {
    for (const int capacity : {2, 5, 16, 64})
        for (const bool relaxed : {false, true}) {
            std::vector<int> deleted;
            LruCache<Tracked> cache(capacity);
            cache.setRelaxed(relaxed);
            std::vector<int> recent;  // distinct keys, the most recently used last
            const long half = capacity / 2;
            const long bound = relaxed ? std::min(half, capacity - capacity / 16 - half + 1) : capacity;
            std::uint32_t seed = 12345u + static_cast<std::uint32_t>(capacity);
            for (int step = 0; step < 20000; ++step) {
                seed = seed * 1664525u + 1013904223u;
                // Mostly a working set a little larger than the cache, now and then a key from far away.
                const int key =
                    static_cast<int>((seed >> 8) % ((seed >> 28) < 2 ? 1000u : capacity + capacity / 2 + 1u));
                deleted.clear();
                if (!cache.get(key)) cache.put(key, std::make_unique<Tracked>(key, deleted));
                recent.erase(std::remove(recent.begin(), recent.end(), key), recent.end());
                recent.push_back(key);
                for (const int gone : deleted) {
                    const auto at = std::find(recent.begin(), recent.end(), gone);
                    ASSERT_NE(at, recent.end());
                    const auto newer = recent.end() - at - 1;
                    ASSERT_GE(newer, bound) << "capacity " << capacity << ", step " << step << ", key " << gone;
                    recent.erase(at);
                }
                ASSERT_EQ(cache.getCount(), static_cast<int>(recent.size()));
                ASSERT_LE(cache.getCount(), capacity);
            }
        }
}

// Kept pointers stay valid while the generation stays: it changes with every deletion and with nothing else.
TEST(LruCache, GenerationChangesExactlyWhenAnObjectIsDeleted) {
    std::vector<int> deleted;
    LruCache<Tracked> cache(3);
    LruCache<Tracked> other(3);
    EXPECT_NE(cache.getGeneration(), other.getGeneration());
    const struct {
        const char* what;
        std::function<void()> make;
    } steps[] = {
        {"put", [&] { cache.put(1, std::make_unique<Tracked>(1, deleted)); }},
        {"put", [&] { cache.put(2, std::make_unique<Tracked>(2, deleted)); }},
        {"hit", [&] { cache.get(1); }},
        {"miss", [&] { cache.get(9); }},
        {"put null", [&] { cache.put(3, nullptr); }},
        {"replace null", [&] { cache.put(3, std::make_unique<Tracked>(3, deleted)); }},
        {"evict", [&] { cache.put(4, std::make_unique<Tracked>(4, deleted)); }},
        {"replace", [&] { cache.put(4, std::make_unique<Tracked>(40, deleted)); }},
        {"shrink",
         [&] {
             cache.setCapacity(1);
             cache.shrinkToCapacity();
         }},
        {"clear", [&] { cache.clear(); }},
        {"clear empty", [&] { cache.clear(); }},
    };
    for (const auto& step : steps) {
        const std::uint64_t before = cache.getGeneration();
        const std::size_t deletions = deleted.size();
        step.make();
        EXPECT_EQ(cache.getGeneration() != before, deleted.size() != deletions) << step.what;
        EXPECT_NE(cache.getGeneration(), other.getGeneration()) << step.what;
    }
    EXPECT_EQ(deleted.size(), 5u);

    // Full, it deletes a sixteenth of its capacity at once, and then nothing for as many new entries.
    deleted.clear();
    LruCache<Tracked> full(32);
    full.setRelaxed(true);
    for (int i = 0; i < 32; ++i) full.put(i, std::make_unique<Tracked>(i, deleted));
    full.put(32, std::make_unique<Tracked>(32, deleted));
    EXPECT_EQ(deleted, (std::vector<int>{0, 1, 2}));
    const std::uint64_t generation = full.getGeneration();
    full.put(33, std::make_unique<Tracked>(33, deleted));
    full.put(34, std::make_unique<Tracked>(34, deleted));
    EXPECT_EQ(full.getGeneration(), generation);
    EXPECT_EQ(full.getCount(), 32);
}
