#pragma once
// A least-recently-used cache of owned objects under 32-bit keys. It deletes the least recently used objects
// when it holds more than its capacity. Not thread-safe: one thread uses an instance at a time.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

namespace altivue {

// A number no cache in this process gave before: a cache's generation after it deleted an object.
inline std::uint64_t nextLruGeneration() {
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

template <typename T>
class LruCache {
public:
    explicit LruCache(std::int32_t capacity) : capacity_(capacity) {}
    LruCache(const LruCache&) = delete;
    LruCache& operator=(const LruCache&) = delete;

    // The cached object, which becomes the most recently used (relaxed: within half the capacity); null when the key is
    // absent (counted as a miss) or when null was stored under it (not a miss). The cache keeps ownership.
    T* get(std::int32_t key) {
        const auto found = entries_.find(key);
        if (found == entries_.end()) {
            ++misses_;
            return nullptr;
        }
        touch(found->second);
        return found->second.object.get();
    }

    // The cached object without touching its recency or counting a miss; null when absent.
    const T* peek(std::int32_t key) const {
        const auto found = entries_.find(key);
        return found == entries_.end() ? nullptr : found->second.object.get();
    }

    // Stores the object (null is allowed) as the most recently used; over the capacity, then evicts the least
    // recently used down to it (relaxed: to fifteen sixteenths of it).
    // Callers put after a miss; putting a key that is present replaces its object and deletes the old one.
    void put(std::int32_t key, std::unique_ptr<T> object) {
        const auto found = entries_.find(key);
        if (found != entries_.end()) {
            if (found->second.object) generation_ = nextLruGeneration();
            found->second.object = std::move(object);
            touch(found->second);
        } else {
            recency_.push_back(key);
            entries_.emplace(key, Entry{std::move(object), std::prev(recency_.end()), ++moves_});
        }
        if (getCount() > capacity_) shrinkTo(relaxed_ ? capacity_ - capacity_ / 16 : capacity_);
    }

    // Evicts least recently used entries, deleting their objects, until at most capacity remain.
    void shrinkToCapacity() { shrinkTo(capacity_); }

    // Deletes every object and empties the cache; capacity and the miss counter stay.
    void clear() {
        if (!entries_.empty()) generation_ = nextLruGeneration();
        entries_.clear();
        recency_.clear();
    }

    // Calls f (key, object) for every entry in ascending key order without changing their recency.
    template <typename F>
    void forEach(F f) const {
        std::vector<std::int32_t> keys(recency_.begin(), recency_.end());
        std::sort(keys.begin(), keys.end());
        for (std::int32_t key : keys) f(key, static_cast<const T*>(entries_.find(key)->second.object.get()));
    }

    // Relaxed, for a cache that passes look up by the thousand frame after frame: a lookup moves its entry to
    // the recent end only when half the capacity of other entries were stored or moved there since it was (an
    // entry looked up within that span is never among the next deleted), so that such a pass does not rewrite
    // the recency list each time; and a full cache deletes a sixteenth of its capacity at once, so that its
    // generation changes once per so many new entries, not with each.
    void setRelaxed(bool on) { relaxed_ = on; }

    std::int32_t getCount() const { return static_cast<std::int32_t>(entries_.size()); }
    std::int32_t getCapacity() const { return capacity_; }
    // Owners lower it on low memory and then call shrinkToCapacity.
    void setCapacity(std::int32_t capacity) { capacity_ = capacity; }
    // Lookups that found nothing, for statistics; 64 bits so that a long flight cannot overflow it.
    std::int64_t getMisses() const { return misses_; }
    // Changes whenever an object is deleted (evicted, replaced or cleared), to a value unique in the process:
    // an object pointer obtained while the generation had a value is valid while it still has it.
    std::uint64_t getGeneration() const { return generation_; }

private:
    struct Entry {
        std::unique_ptr<T> object;
        std::list<std::int32_t>::iterator position;  // the key's node in recency_
        std::uint64_t moved = 0;                     // moves_ when the entry last went to the recent end
    };

    void shrinkTo(std::int32_t count) {
        while (getCount() > count && !recency_.empty()) {
            generation_ = nextLruGeneration();
            entries_.erase(recency_.front());
            recency_.pop_front();
        }
    }

    void touch(Entry& entry) {
        if (relaxed_ && moves_ - entry.moved < static_cast<std::uint64_t>(std::max(capacity_, 0)) / 2) return;
        recency_.splice(recency_.end(), recency_, entry.position);
        entry.moved = ++moves_;
    }

    // Hashed: a lookup touches a bucket and a node instead of a tree's path (every element drawn is looked up).
    std::unordered_map<std::int32_t, Entry> entries_;
    std::list<std::int32_t> recency_;  // least recently used first
    std::int32_t capacity_;
    std::int64_t misses_ = 0;
    std::uint64_t moves_ = 0;  // entries stored or moved to the recent end
    std::uint64_t generation_ = nextLruGeneration();
    bool relaxed_ = false;
};

}  // namespace altivue
