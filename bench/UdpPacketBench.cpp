// How fast the UDP sensor turns "SDat" datagrams into records: a burst of mixed datagrams (single packets of
// small and large records, batches of several packets, datagrams with leading garbage and damaged packets), once
// handed straight to the scanner and once sent over loopback and drained by the sensor's per-frame update.
// Items processed = packets accepted.

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "sensors/GPSData.h"
#include "sensors/SensorData.h"
#include "sensors/SensorDataFactory.h"
#include "sensors/SensorManager.h"
#include "sensors/SensorPacket.h"
#include "sensors/TrafficData.h"
#include "sensors/UDPSensor.h"

using namespace altivue;

namespace {

using Datagram = std::vector<std::uint8_t>;

// Adds one whole packet, header and payload, at the end of the datagram, so repeated calls make a
// batch. The place is kept as an offset because resize may move the bytes; the pointer for writing
// is taken only afterwards.
void appendPacket(Datagram& datagram, ISensorData& record, std::uint8_t sequence) {
    std::int32_t n = 0;
    const std::uint8_t* payload = record.serialize(n);
    const std::size_t at = datagram.size();
    datagram.resize(at + kSensorPacketHeaderSize + static_cast<std::size_t>(n));
    writeSensorPacket(datagram.data() + at, record.getType(), GOOD, sequence, payload, n);
}

// The datagrams with the number of packets the scanner should accept from them. makeBurst counts
// these by hand as it builds each kind, and the benchmarks use the number as their items per
// iteration.
struct Burst {
    std::vector<Datagram> datagrams;
    std::int64_t goodPackets = 0;
};

// 64 datagrams, all of one sequence so every whole packet is taken.
Burst makeBurst() {
    constexpr std::uint8_t kSequence = 42;
    Altitude_Data altitude;
    Attitude_Data attitude;
    GPS_Data fix;
    Position_Data position;
    Traffic_Data traffic;
    // Five targets, 0x400000 to 0x400004, each stored under its own address, make the traffic
    // record a payload of several entries.
    for (std::uint32_t i = 0; i < 5; ++i) {
        auto target = std::make_unique<TrafficTarget>();
        target->icaoAddress = 0x400000 + i;
        traffic.targets[target->icaoAddress] = std::move(target);
    }
    // These point to locals, which is enough: the packets hold serialized bytes, so the burst
    // keeps no link to the records.
    ISensorData* records[] = {&altitude, &attitude, &fix, &position, &traffic};

    Burst burst;
    for (int i = 0; i < 64; ++i) {
        Datagram d;
        switch (i % 4) {
            case 0:  // one record
                // This case sees i = 0, 4, 8, 12, 16, for which i % 5 is 0, 4, 3, 2, 1, so all
                // five records take their turn.
                appendPacket(d, *records[i % 5], kSequence);
                burst.goodPackets += 1;
                break;
            case 1:  // a frame's batch
                for (ISensorData* r : records) appendPacket(d, *r, kSequence);
                burst.goodPackets += 5;
                break;
            case 2:  // garbage, then two records
                // The scanner has to pass 23 bytes that start no packet before it finds the first
                // one.
                d.assign(23, 0x5a);
                appendPacket(d, altitude, kSequence);
                appendPacket(d, attitude, kSequence);
                burst.goodPackets += 2;
                break;
            default:  // a damaged packet before a good one
                appendPacket(d, fix, kSequence);
                // One flipped bit in the fourth payload byte damages the packet while its header
                // stays intact. Only the position packet after it is counted as good.
                d[kSensorPacketHeaderSize + 3] ^= 0x10;
                appendPacket(d, position, kSequence);
                burst.goodPackets += 1;
                break;
        }
        burst.datagrams.push_back(std::move(d));
    }
    // Each kind occurs 16 times, which gives 16 * (1 + 5 + 2 + 1) = 144 good packets.
    return burst;
}

std::unique_ptr<SensorManager> makeManager() {
    // Every data type gets its factory before a sensor is made on this manager. The sensors take
    // the manager by reference, so callers declare it first and it is destroyed last.
    auto manager = std::make_unique<SensorManager>(nullptr);
    for (std::int32_t type = 0; type < kSensorDataTypeCount; ++type) {
        manager->setSensorDataFactory(type, createSensorDataFactory(type));
    }
    return manager;
}

std::vector<std::int32_t> allTypes() {
    std::vector<std::int32_t> types;
    for (std::int32_t type = 0; type < kSensorDataTypeCount; ++type) types.push_back(type);
    return types;
}

void BM_DecodeBurst(benchmark::State& state) {
    auto manager = makeManager();
    UDPSensor sensor(*manager, UDPSensorSettings{}, allTypes());
    const Burst burst = makeBurst();
    for (auto _ : state) {
        // update() is not called here, so the time is that of scanning and decoding, without a
        // socket.
        for (const Datagram& d : burst.datagrams) benchmark::DoNotOptimize(sensor.handleDatagram(d.data(), d.size()));
    }
    state.SetItemsProcessed(state.iterations() * burst.goodPackets);
}
BENCHMARK(BM_DecodeBurst);

void BM_ReceiveBurstOverLoopback(benchmark::State& state) {
    auto manager = makeManager();
    UDPSensorSettings settings;
    // Port 0 lets the system choose a free port, so a port already in use cannot get in the way.
    // The number is asked for after the first update(), and 0 there counts as failure.
    settings.bindPort = 0;
    UDPSensor sensor(*manager, settings, allTypes());
    sensor.update();
    const int port = sensor.getLocalPort();
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (port == 0 || fd < 0) {
        state.SkipWithError("no loopback socket");
        // The sending socket may have opened although the sensor has no port, so it is closed here
        // too.
        if (fd >= 0) ::close(fd);
        return;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    const Burst burst = makeBurst();
    for (auto _ : state) {
        // The whole burst is sent before a single update() drains it, as datagrams gather between
        // two frames. The sending is part of the measured time.
        for (const Datagram& d : burst.datagrams) {
            ::sendto(fd, d.data(), d.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        }
        benchmark::DoNotOptimize(sensor.update());
    }
    ::close(fd);
    state.SetItemsProcessed(state.iterations() * burst.goodPackets);
}
BENCHMARK(BM_ReceiveBurstOverLoopback);

}  // namespace
