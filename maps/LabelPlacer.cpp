// The label placing worker.

#include "maps/LabelPlacer.h"

#include <algorithm>
#include <chrono>

namespace altivue {

namespace {
// Requests are placed and their boxes handed back in groups: the display thread takes no lock a box, and
// waits at most for one group when it places the rest itself.
constexpr std::size_t kPublishEvery = 32;
}  // namespace

LabelPlacer::LabelPlacer(bool threaded) {
    if (threaded) thread_ = std::thread([this] { run(); });
}

LabelPlacer::~LabelPlacer() {
    {
        // Setting the flag under the mutex keeps the worker from missing it between testing its
        // wait condition and falling asleep. The worker looks at the flag only between passes, so
        // the join lasts until the pass in hand has emptied the queue.
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

std::uint64_t LabelPlacer::request(const std::vector<Request>& requests) {
    std::uint64_t last = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.insert(queue_.end(), requests.begin(), requests.end());
        // One capacity is stored per request, so both vectors keep equal length and share head_.
        // An empty list adds nothing and returns the number of the last earlier request.
        capacities_.insert(capacities_.end(), requests.size(), capacity_);
        requested_ += requests.size();
        last = requested_;
    }
    if (!requests.empty()) wake_.notify_one();
    return last;
}

void LabelPlacer::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    // The cache belongs to the holder of placing_, so it is not touched here. The new generation
    // makes a batch in hand discard its boxes and the next batch clear the cache.
    ++generation_;
    queue_.clear();
    capacities_.clear();
    head_ = 0;
    placed_.clear();
    // Lets a placeThrough() waiting for a dropped request return true.
    answered_ = requested_;
}

void LabelPlacer::setCapacity(std::int32_t capacity) {
    std::lock_guard<std::mutex> lock(mutex_);
    capacity_ = std::max(capacity, LabelCache::kCapacity);
}

// The answer is checked before the clock, so zero seconds still gives a true result for finished
// work. Time is tested only between groups, so the call may overrun by a group and the wait for
// the worker's.
bool LabelPlacer::placeThrough(std::uint64_t number, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(std::max(0.0, seconds));
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (answered_ >= number) return true;
        }
        if (std::chrono::steady_clock::now() >= until) return false;
        // Waits at most for the worker's batch in hand, then places the rest itself.
        std::lock_guard<std::mutex> placing(placing_);
        placeSome(kPublishEvery);
    }
}

bool LabelPlacer::hasPlaced() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return !placed_.empty();
}

void LabelPlacer::takePlaced(std::vector<std::pair<std::int32_t, LabelBox>>& out) {
    out.clear();
    std::lock_guard<std::mutex> lock(mutex_);
    // Swapping keeps the lock short and hands the emptied vector's storage back for the next
    // boxes.
    out.swap(placed_);
}

void LabelPlacer::placePending() {
    std::lock_guard<std::mutex> placing(placing_);
    while (placeSome(kPublishEvery)) {}
}

// Works in three steps: takes a batch under mutex_, places it with only placing_ held, then
// publishes under mutex_ again. Requests can therefore be queued while boxes are being placed.
bool LabelPlacer::placeSome(std::size_t limit) {
    std::uint64_t generation = 0, number = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (head_ >= queue_.size()) return false;
        const std::size_t count = std::min(limit, queue_.size() - head_);
        const auto from = queue_.begin() + static_cast<std::ptrdiff_t>(head_);
        batch_.assign(from, from + static_cast<std::ptrdiff_t>(count));
        const auto capacities = capacities_.begin() + static_cast<std::ptrdiff_t>(head_);
        batchCapacities_.assign(capacities, capacities + static_cast<std::ptrdiff_t>(count));
        head_ += count;
        generation = generation_;
        // The number just before the batch. With 100 requested, 40 waiting and 32 taken, 8 remain
        // and this is 60; the batch is 61 to 92, and answered_ becomes 92.
        number = requested_ - (queue_.size() - head_) - count;
        // Taken requests stay in front of head_ until the queue runs out, which saves moving the
        // rest down after each batch.
        if (head_ == queue_.size()) {
            queue_.clear();
            capacities_.clear();
            head_ = 0;
        }
    }
    if (generation != cacheGeneration_) {
        cache_.clear();
        cacheGeneration_ = generation;
    }
    done_.clear();
    for (std::size_t i = 0; i < batch_.size(); ++i) {
        const Request& request = batch_[i];
        cache_.setCapacity(batchCapacities_[i]);
        // An element placed before keeps its box.
        const LabelBox* box = cache_.get(request.element);
        if (!box) box = cache_.place(request.element, 1, request.first, request.second, 1.0);
        // The box is copied at once, so no pointer into the cache is held while the next one is
        // placed.
        done_.emplace_back(request.element, *box);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Placed for a view that has gone since: dropped.
    if (generation == generation_) {
        placed_.insert(placed_.end(), done_.begin(), done_.end());
        answered_ = number + batch_.size();
    }
    return true;
}

void LabelPlacer::run() {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stop_ || head_ < queue_.size(); });
            if (stop_) return;
        }
        // mutex_ is released by now. placeSome() takes it while placing_ is held, so waiting for
        // placing_ with mutex_ held could deadlock.
        placePending();
    }
}

}  // namespace altivue
