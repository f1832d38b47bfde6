// Datagrams from the external radio box: the packet framing over any bytes, then the channel list and the
// channel records the client takes from the packets.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "sensors/RadioClient.h"

using namespace altivue;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The framing alone, fed in pieces whose size the first byte picks: every packet it cuts is framed whole.
    SFPacketStream stream;
    const std::size_t piece = 1 + data[0] % 64;
    for (std::size_t at = 1; at < size; at += piece) {
        stream.append(data + at, static_cast<std::uint32_t>(std::min(piece, size - at)));
    }
    for (const ByteArray& packet : stream.packets) {
        fuzz::require(packet.size() >= kSFPacketMinLength, "packet length");
        fuzz::require(std::equal(packet.begin(), packet.begin() + 4, "PREA"), "packet start");
        fuzz::require(std::equal(packet.end() - 4, packet.end(), "POST"), "packet end");
        fuzz::require(
            sfPacketChecksum(packet.data(), static_cast<std::uint32_t>(packet.size())) == packet[packet.size() - 5],
            "packet checksum");
    }

    // The client, one datagram per piece.
    RadioClientServices services;
    services.createSensorData = [](std::int32_t type) { return fuzz::recordManager().createSensorData(type); };
    services.setMessage = [](const void*, const std::string&, std::int32_t, std::int32_t) {};
    RadioClient client(services, "", kRadioBoxTcpPort, kRadioBoxUdpPort, false);
    for (std::size_t at = 1; at < size; at += piece) {
        client.receive(data + at, static_cast<std::uint32_t>(std::min(piece, size - at)), 1.0);
    }
    for (std::uint32_t i = 0; i < client.getChannelCount(); ++i) {
        if (ISensorData* record = client.getChannelData(i)) {
            fuzz::showRecord(*record);
            fuzz::requireStableRoundTrip(*record);
        }
    }
    client.update();
    return 0;
}
