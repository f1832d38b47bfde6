#pragma once
// A fixed ring of N elements: the newest at the head, the k-th older one at (head + k) mod N. A push moves
// the head back one slot and overwrites the oldest element there.

#include <array>

namespace altivue {

template <typename T, int N>
class RingBuffer {
    static_assert(N > 0, "a ring needs at least one slot");

public:
    // Every slot holds the initial element; head 0.
    explicit RingBuffer(const T& initial) { slots_.fill(initial); }

    void push(const T& element) {
        head_ = head_ == 0 ? N - 1 : head_ - 1;
        slots_[head_] = element;
    }
    // The k-th newest element, k from 0 (the newest) to N - 1.
    const T& get(int k) const { return slots_[(head_ + k) % N]; }
    T& get(int k) { return slots_[(head_ + k) % N]; }

    static constexpr int size() { return N; }
    // Raw slot access, for owners that store the ring in slot order.
    int getHead() const { return head_; }
    const T& slot(int i) const { return slots_[i]; }
    T& slot(int i) { return slots_[i]; }

private:
    std::array<T, N> slots_;
    int head_ = 0;
};

}  // namespace altivue
