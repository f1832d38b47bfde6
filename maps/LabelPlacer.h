#pragma once
// Places the 2D map's label boxes on a worker thread. The display thread hands it plain requests (an
// element's index and the corners of its label where the renderer would put it, in degrees) in the order it
// would have placed them; the worker places each off the boxes placed before it exactly as LabelCache::place
// does, and hands the placed boxes back. The worker touches no engine object.

#include "core/Vector.h"
#include "maps/MapLabels.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace altivue {

class LabelPlacer {
public:
    struct Request {
        std::int32_t element;
        Vector2d first, second;  // top-left and bottom-right corners before placing
    };

    // With `threaded` false no thread is started: placePending() places on the calling thread.
    explicit LabelPlacer(bool threaded = true);
    ~LabelPlacer();
    LabelPlacer(const LabelPlacer&) = delete;
    LabelPlacer& operator=(const LabelPlacer&) = delete;

    // Queues requests; the worker places them in the order queued. Returns the number of the last one: the
    // numbers rise by one a request and never start again.
    std::uint64_t request(const std::vector<Request>& requests);
    // Forgets the boxes placed and drops the requests not placed yet (the zoom or the data changed). Every
    // request made before counts as answered, without a box.
    void reset();
    // The least number of boxes the worker's cache keeps (its least recently used beyond are dropped), for the
    // requests queued from now on: a worker that lags behind places each with the capacity of its time.
    void setCapacity(std::int32_t capacity);

    // Whether every request up to `number` is answered, placing what the worker has not taken yet on the
    // calling thread for at most `seconds` (a busy machine may leave the worker waiting for a core).
    bool placeThrough(std::uint64_t number, double seconds);
    // Whether boxes placed since the last take are waiting.
    bool hasPlaced() const;
    // Moves the boxes placed since the last call to `out` (cleared first), in the order placed.
    void takePlaced(std::vector<std::pair<std::int32_t, LabelBox>>& out);

    // The worker's pass: places the requests queued so far. Called by the worker; without a thread, by the
    // owner.
    void placePending();

private:
    void run();
    // Places up to `limit` queued requests; false when none was queued. The caller holds placing_.
    bool placeSome(std::size_t limit);

    // Guarded by mutex_.
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Request> queue_;            // from head_ on: not taken yet
    std::vector<std::int32_t> capacities_;  // the cache's capacity for each queued request
    std::size_t head_ = 0;
    std::vector<std::pair<std::int32_t, LabelBox>> placed_;
    std::uint64_t requested_ = 0;  // number of the last request queued
    std::uint64_t answered_ = 0;   // number of the last request answered
    std::uint64_t generation_ = 0;
    std::int32_t capacity_ = LabelCache::kCapacity;
    bool stop_ = false;

    // Held while placing: the cache and the batch belong to whichever thread places.
    std::mutex placing_;
    LabelCache cache_;
    std::uint64_t cacheGeneration_ = 0;
    std::vector<Request> batch_;
    std::vector<std::int32_t> batchCapacities_;
    std::vector<std::pair<std::int32_t, LabelBox>> done_;

    std::thread thread_;  // last: started when the rest is ready
};

}  // namespace altivue
