#pragma once
// The motion sensors of a Linux machine: the accelerometer, gyroscope and magnetometer channels of the
// kernel's industrial I/O devices, read through sysfs. Each value is (raw + offset) x scale, turned into the
// device frame by the channel's mount matrix and into the units of the device source; the kernel's
// accelerometer reads +1 g upwards at rest, the device source's convention points towards gravity, so its
// sign is flipped. A missing sensor is reported unavailable.

#include <string>

#include "core/Matrix3x3.h"
#include "sensors/DeviceBackends.h"

namespace altivue {

class IioMotionBackend : public IMotionBackend {
public:
    // root holds the iio:deviceN folders; each sensor is read at most once per sampleInterval seconds.
    explicit IioMotionBackend(std::string root = "/sys/bus/iio/devices", double sampleInterval = 0.002);
    ~IioMotionBackend() override;
    IioMotionBackend(const IioMotionBackend&) = delete;
    IioMotionBackend& operator=(const IioMotionBackend&) = delete;

    // Finds the first device with all three axes of each sensor and opens their raw value files.
    MotionAvailability start() override;
    // Reads each open sensor whose interval has passed and delivers the sample, stamped with the time of
    // reading. A sensor whose files cannot be read this time delivers nothing.
    void poll(IDeviceSampleSink& sink) override;
    void stop() override;

private:
    struct Channel {
        const char* type;  // the sysfs channel type: "accel", "anglvel", "magn"
        double unit;       // from the kernel's unit to the device source's
        int fds[3] = {-1, -1, -1};
        double offset[3] = {0, 0, 0};
        double scale[3] = {1, 1, 1};
        Matrix3x3 mount;
        double lastSampleTime = 0.0;
        bool sampled = false;

        bool isOpen() const { return fds[0] >= 0; }
    };

    bool openChannel(Channel& channel, const std::string& device);
    void closeChannel(Channel& channel);
    bool readSample(Channel& channel, MotionSample& sample);

    std::string root;
    double sampleInterval;
    Channel accelerometer;
    Channel gyroscope;
    Channel magnetometer;
};

// Reads "a, b, c; d, e, f; g, h, i" (rows), as the kernel writes a mount matrix. False on anything else.
bool parseMountMatrix(const std::string& text, Matrix3x3& matrix);

}  // namespace altivue
