// Chart element records over any bytes, as a data set's Elements.dat is read: the first byte picks the type,
// the rest is the record after its type id. A record that reads whole writes bytes that read back to a record
// writing the same bytes.
#include <cstddef>
#include <cstdint>

#include "ChartFuzzSupport.h"
#include "core/ByteStream.h"

using namespace altivue;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    std::unique_ptr<IChartElement> element = fuzz::makeChartElement(data[0]);
    ByteReader in(data + 1, size - 1);
    element->readBinary(in);
    fuzz::exerciseChartElement(*element);
    if (!in.ok()) return 0;

    ByteWriter out;
    element->writeBinary(out);
    fuzz::require(out.size() >= 4, "a record starts with its type id");
    std::unique_ptr<IChartElement> copy = fuzz::makeChartElement(data[0]);
    ByteReader back(out.data().data() + 4, out.size() - 4);
    copy->readBinary(back);
    fuzz::require(back.ok() && back.atEnd(), "a written record reads back whole");
    ByteWriter again;
    copy->writeBinary(again);
    fuzz::require(again.data() == out.data(), "a record read back writes the same bytes");
    return 0;
}
