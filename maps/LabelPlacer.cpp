// The label placing worker.

#include "maps/LabelPlacer.h"

#include <algorithm>
#include <chrono>

namespace altivue {

namespace {
// Placed boxes are handed back in groups, so that the display thread does not wait on the lock a box.
constexpr std::size_t kPublishEvery = 32;
}  // namespace

LabelPlacer::LabelPlacer(bool threaded) {
    if (threaded) thread_ = std::thread([this] { run(); });
}

LabelPlacer::~LabelPlacer() {
    {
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
        requested_ += requests.size();
        last = requested_;
    }
    if (!requests.empty()) wake_.notify_one();
    return last;
}

void LabelPlacer::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++generation_;
    queue_.clear();
    placed_.clear();
    answered_ = requested_;
    placedSignal_.notify_all();
}

void LabelPlacer::setCapacity(std::int32_t capacity) {
    std::lock_guard<std::mutex> lock(mutex_);
    capacity_ = std::max(capacity, LabelCache::kCapacity);
}

bool LabelPlacer::waitPlaced(std::uint64_t number, double seconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (answered_ >= number || seconds <= 0) return answered_ >= number;
    return placedSignal_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return answered_ >= number; });
}

bool LabelPlacer::hasPlaced() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return !placed_.empty();
}

void LabelPlacer::takePlaced(std::vector<std::pair<std::int32_t, LabelBox>>& out) {
    out.clear();
    std::lock_guard<std::mutex> lock(mutex_);
    out.swap(placed_);
}

void LabelPlacer::placePending() {
    std::uint64_t generation = 0, number = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        batch_.clear();
        batch_.swap(queue_);
        generation = generation_;
        number = requested_ - batch_.size();
        cache_.setCapacity(capacity_);
    }
    if (generation != cacheGeneration_) {
        cache_.clear();
        cacheGeneration_ = generation;
    }
    std::vector<std::pair<std::int32_t, LabelBox>> done;
    auto publish = [&] {
        std::lock_guard<std::mutex> lock(mutex_);
        // Placed for a view that has gone since: dropped.
        if (generation != generation_) return false;
        placed_.insert(placed_.end(), done.begin(), done.end());
        answered_ = number;
        placedSignal_.notify_all();
        done.clear();
        return true;
    };
    for (const Request& request : batch_) {
        ++number;
        // An element placed before keeps its box.
        const LabelBox* box = cache_.get(request.element);
        if (!box) box = cache_.place(request.element, 1, request.first, request.second, 1.0);
        done.emplace_back(request.element, *box);
        if (done.size() >= kPublishEvery && !publish()) return;
    }
    publish();
}

void LabelPlacer::run() {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            if (stop_) return;
        }
        placePending();
    }
}

}  // namespace altivue
