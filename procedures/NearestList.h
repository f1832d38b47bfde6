#pragma once
// The nearest and recently used chart elements. The lists' dialogs are not part of the program yet; the
// ring of recently used element indices is read from data/recent.

#include <array>
#include <cstdint>

namespace altivue {

class ProcedureContext;

class NearestList {
public:
    static constexpr int kRecentCount = 15;
    static constexpr std::int32_t kNoElement = -9999999;

    explicit NearestList(ProcedureContext* context);

    // The ring of recent element indices and the slot that the next entry takes.
    const std::array<std::int32_t, kRecentCount>& getRecent() const { return recent_; }
    int getRecentHead() const { return head_; }

private:
    ProcedureContext* context_;
    std::array<std::int32_t, kRecentCount> recent_;
    int head_ = 0;
};

}  // namespace altivue
