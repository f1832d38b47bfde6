#include "procedures/NearestList.h"

#include "core/ByteStream.h"
#include "procedures/ProcedureContext.h"

#include <fstream>
#include <iterator>
#include <vector>

namespace altivue {

NearestList::NearestList(ProcedureContext* context) : context_(context) {
    recent_.fill(kNoElement);
    std::ifstream file(context->getFullPath("data/recent"), std::ios::binary);
    if (!file) return;
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ByteReader reader(bytes.data(), bytes.size());
    while (reader.remaining() >= 4) {
        recent_[static_cast<std::size_t>(head_)] = reader.s32();
        head_ = (head_ + 1) % kRecentCount;
    }
}

}  // namespace altivue
