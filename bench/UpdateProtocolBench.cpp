// Reassembly of data server frames: a large frame arriving in small reads (the cost of looking behind an
// incomplete frame must stay linear), and a catalogue of many records.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "update/UpdateProtocol.h"

namespace {

using altivue::MessageBuffer;

std::vector<std::uint8_t> frameOf(const std::string& payload) {
    std::vector<std::uint8_t> frame(altivue::kFrameHeaderSize + payload.size());
    for (std::size_t i = 0; i < payload.size(); ++i)
        frame[altivue::kFrameHeaderSize + i] = static_cast<std::uint8_t>(payload[i]);
    altivue::writeFrameHeader(frame.data(), static_cast<std::uint32_t>(frame.size()));
    return frame;
}

// A frame of the given payload size fed in reads of the given size (bytes per second reported).
void BM_ReassembleInReads(benchmark::State& state) {
    const std::size_t payloadSize = static_cast<std::size_t>(state.range(0));
    const std::uint32_t readSize = static_cast<std::uint32_t>(state.range(1));
    const std::vector<std::uint8_t> frame = frameOf("\x04" + std::string(payloadSize - 1, 'k'));
    for (auto _ : state) {
        MessageBuffer buffer;
        int result = MessageBuffer::kNeedMore;
        for (std::size_t at = 0; at < frame.size(); at += readSize) {
            const std::uint32_t n = static_cast<std::uint32_t>(std::min<std::size_t>(readSize, frame.size() - at));
            result = buffer.append(frame.data() + at, n);
        }
        if (result != MessageBuffer::kPayloadReady) state.SkipWithError("frame not complete");
        benchmark::DoNotOptimize(buffer.getPayloadLength());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame.size()));
}
BENCHMARK(BM_ReassembleInReads)->Args({0x400000, 1024})->Args({0x400000, 0x80000})->Args({65536, 1});

}  // namespace
