#pragma once
// Descriptions of external devices that an external raw data source can open.

#include <string>

namespace altivue {

class IDeviceDescriptor {
public:
    virtual ~IDeviceDescriptor() = default;
    virtual bool isSerial() const = 0;
};

// A serial line: the device node and its baud rate.
class RS232Device : public IDeviceDescriptor {
public:
    RS232Device(std::string path, int baud) : path(std::move(path)), baud(baud) {}
    bool isSerial() const override { return true; }

    std::string path;
    int baud;
};

// A Bluetooth serial link: the name shown to the user and the address that opens it.
class BluetoothDevice : public IDeviceDescriptor {
public:
    BluetoothDevice(std::string name, std::string address) : name(std::move(name)), address(std::move(address)) {}
    bool isSerial() const override { return false; }

    std::string name;
    std::string address;
};

}  // namespace altivue
