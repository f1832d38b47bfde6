#pragma once
// The radio box as the rest of the program sees it: its channels (receivers such as ADS-B on 1090 MHz or a
// localizer on a navigation frequency), the latest record of each, and commands that set a channel up.
// All operations run on the main thread.

#include <cstdint>

namespace altivue {

class ISensorData;

class IRadioManager {
public:
    virtual std::uint32_t getChannelCount() const = 0;
    // 0 when i is out of range (as for the type and value below).
    virtual std::uint64_t getChannelId(std::uint32_t i) const = 0;
    // Sets a channel to a mode (0 off, 1 ADS-B, 2 localizer, 3 glide slope) and a value (a frequency in Hz).
    // Dropped while the box is not connected; never waits.
    virtual void sendCommand(std::uint8_t channel, std::uint8_t mode, std::uint64_t value) = 0;
    virtual std::uint32_t getChannelType(std::uint32_t i) const = 0;
    virtual std::uint64_t getChannelValue(std::uint32_t i) const = 0;
    // The latest record of the channel, read in place and owned by the manager; null when i is out of range
    // or the channel sent nothing for 2 s.
    virtual ISensorData* getChannelData(std::uint32_t i) const = 0;
    // Once per frame: receives the box's data and keeps the channels current.
    virtual void update() = 0;
    virtual ~IRadioManager() = default;
    // Asks the box to send its channel list and data; kept until the box is connected.
    virtual void requestData() = 0;
};

}  // namespace altivue
