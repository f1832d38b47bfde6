#pragma once
// A least-recently-used cache of owned objects under 32-bit keys. It deletes the least recently used objects
// when it holds more than its capacity. Not thread-safe: one thread uses an instance at a time.

#include <algorithm>
#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

namespace altivue {

template <typename T>
class LruCache {
public:
    explicit LruCache(std::int32_t capacity) : capacity_(capacity) {}
    LruCache(const LruCache&) = delete;
    LruCache& operator=(const LruCache&) = delete;

    // The cached object, which becomes the most recently used; null when the key is absent (counted as a
    // miss) or when null was stored under it (not a miss). The cache keeps ownership.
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

    // Stores the object (null is allowed) as the most recently used, then evicts down to the capacity.
    // Callers put after a miss; putting a key that is present replaces its object and deletes the old one.
    void put(std::int32_t key, std::unique_ptr<T> object) {
        const auto found = entries_.find(key);
        if (found != entries_.end()) {
            found->second.object = std::move(object);
            touch(found->second);
        } else {
            recency_.push_back(key);
            entries_.emplace(key, Entry{std::move(object), std::prev(recency_.end())});
        }
        shrinkToCapacity();
    }

    // Evicts least recently used entries, deleting their objects, until at most capacity remain.
    void shrinkToCapacity() {
        while (getCount() > capacity_ && !recency_.empty()) {
            entries_.erase(recency_.front());
            recency_.pop_front();
        }
    }

    // Deletes every object and empties the cache; capacity and the miss counter stay.
    void clear() {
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

    std::int32_t getCount() const { return static_cast<std::int32_t>(entries_.size()); }
    std::int32_t getCapacity() const { return capacity_; }
    // Owners lower it on low memory and then call shrinkToCapacity.
    void setCapacity(std::int32_t capacity) { capacity_ = capacity; }
    // Lookups that found nothing, for statistics; 64 bits so that a long flight cannot overflow it.
    std::int64_t getMisses() const { return misses_; }

private:
    struct Entry {
        std::unique_ptr<T> object;
        std::list<std::int32_t>::iterator position;  // the key's node in recency_
    };

    void touch(Entry& entry) { recency_.splice(recency_.end(), recency_, entry.position); }

    // Hashed: a lookup touches a bucket and a node instead of a tree's path (every element drawn is looked up).
    std::unordered_map<std::int32_t, Entry> entries_;
    std::list<std::int32_t> recency_;  // least recently used first
    std::int32_t capacity_;
    std::int64_t misses_ = 0;
};

}  // namespace altivue
