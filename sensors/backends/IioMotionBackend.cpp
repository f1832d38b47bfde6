/*
 * Turns the text of sysfs files into scaled motion samples. start() lists the device folders and
 * gives each channel the first one that openChannel() accepts, keeping its file descriptors,
 * scale, offset and mount matrix. After that poll() rereads just the raw files through
 * readSample() and passes each result to the sink callback for its sensor. The channels are shared
 * without a lock, so start(), poll() and stop() must not overlap.
 */
#include "sensors/backends/IioMotionBackend.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "core/Clock.h"

namespace altivue {
namespace {

const char* const kDevicePrefix = "iio:device";
const char* const kAxes[3] = {"x", "y", "z"};
constexpr double kMicroteslaPerGauss = 100.0;

// One number at the start of text (after white space), in any locale.
bool parseNumber(const char* begin, const char* end, double& value, const char** next = nullptr) {
    while (begin < end && std::isspace(static_cast<unsigned char>(*begin))) ++begin;
    // std::from_chars rejects a leading plus sign, so it is skipped here.
    if (begin < end && *begin == '+') ++begin;
    const auto result = std::from_chars(begin, end, value);
    if (result.ec != std::errc()) return false;
    if (next) *next = result.ptr;
    return true;
}

bool readFile(const std::string& path, std::string& text) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[256];
    // A single read of at most 256 bytes: longer content is cut off, and an empty file succeeds
    // with empty text.
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (n < 0) return false;
    text.assign(buffer, static_cast<std::size_t>(n));
    return true;
}

bool readNumberFile(const std::string& path, double& value) {
    std::string text;
    return readFile(path, text) && parseNumber(text.data(), text.data() + text.size(), value);
}

// Reads the first of the named attributes that holds a number.
bool readAttribute(const std::string& device, std::initializer_list<std::string> names, double& value) {
    // The order of the names is the order of preference; a file that is missing or holds no number
    // falls through to the next.
    for (const std::string& name : names) {
        if (readNumberFile(device + "/" + name, value)) return true;
    }
    return false;
}

// The device folders under root, in the order of their numbers.
std::vector<std::string> listDevices(const std::string& root) {
    std::vector<std::pair<long, std::string>> found;
    if (DIR* dir = ::opendir(root.c_str())) {
        const std::size_t prefixLength = std::char_traits<char>::length(kDevicePrefix);
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.compare(0, prefixLength, kDevicePrefix) != 0) continue;
            // The number is the sort key, because by text iio:device10 would come before
            // iio:device2 and change which device is found first.
            found.emplace_back(std::strtol(name.c_str() + prefixLength, nullptr, 10), root + "/" + name);
        }
        ::closedir(dir);
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> devices;
    for (auto& entry : found) devices.push_back(std::move(entry.second));
    return devices;
}

}  // namespace

bool parseMountMatrix(const std::string& text, Matrix3x3& matrix) {
    const char* p = text.data();
    const char* const end = p + text.size();
    // Filled separately and copied out at the end, so a text that fails halfway leaves the
    // caller's matrix untouched.
    Matrix3x3 result;
    for (int i = 0; i < 9; ++i) {
        if (!parseNumber(p, end, result.m[i], &p)) return false;
        while (p < end && std::isspace(static_cast<unsigned char>(*p))) ++p;
        // The ninth number has no separator after it; just white space, such as the final newline,
        // may follow.
        if (i == 8) break;
        // Commas between the numbers of a row, semicolons between rows.
        if (p >= end || *p != (i % 3 == 2 ? ';' : ',')) return false;
        ++p;
    }
    if (p != end) return false;
    matrix = result;
    return true;
}

IioMotionBackend::IioMotionBackend(std::string root, double sampleInterval)
    : root(std::move(root)), sampleInterval(sampleInterval) {
    // The kernel's accelerometer reads +9.81 m/s^2 upwards at rest; the device source counts g towards gravity.
    accelerometer.type = "accel";
    accelerometer.unit = -1.0 / kGravity;
    gyroscope.type = "anglvel";
    gyroscope.unit = 1.0;
    magnetometer.type = "magn";
    // The kernel gives the field in gauss, so 0.5 becomes 50 microtesla.
    magnetometer.unit = kMicroteslaPerGauss;
}

IioMotionBackend::~IioMotionBackend() {
    stop();
}

MotionAvailability IioMotionBackend::start() {
    // Closes the descriptors of an earlier start, which would leak when openChannel() overwrites
    // them.
    stop();
    const std::vector<std::string> devices = listDevices(root);
    // Each sensor searches on its own, so the three may come from different devices.
    for (Channel* channel : {&accelerometer, &gyroscope, &magnetometer}) {
        for (const std::string& device : devices) {
            if (openChannel(*channel, device)) break;
        }
    }
    return MotionAvailability{accelerometer.isOpen(), gyroscope.isOpen(), magnetometer.isOpen(), true};
}

bool IioMotionBackend::openChannel(Channel& channel, const std::string& device) {
    const std::string prefix = std::string("in_") + channel.type + "_";
    for (int axis = 0; axis < 3; ++axis) {
        const std::string path = device + "/" + prefix + kAxes[axis] + "_raw";
        channel.fds[axis] = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (channel.fds[axis] < 0) {
            // Closes the axes opened so far and resets all to -1. isOpen() looks at the first axis
            // alone, so a device with x but no y would otherwise pass as open.
            closeChannel(channel);
            return false;
        }
        const std::string perAxis = prefix + kAxes[axis];
        // The axis's own scale wins over the one shared by the type. The fallback is assigned
        // explicitly because the channel may still hold values from an earlier start. Scale and
        // offset are read here only, so a later change in sysfs takes effect at the next start.
        if (!readAttribute(device, {perAxis + "_scale", prefix + "scale"}, channel.scale[axis])) {
            channel.scale[axis] = 1.0;
        }
        if (!readAttribute(device, {perAxis + "_offset", prefix + "offset"}, channel.offset[axis])) {
            channel.offset[axis] = 0.0;
        }
    }
    // Identity stands when no file holds a valid matrix, since parseMountMatrix() writes nothing
    // on failure. The type's own matrix is tried before the device-wide ones.
    channel.mount.identity();
    for (const std::string& name :
         {prefix + "mount_matrix", std::string("in_mount_matrix"), std::string("mount_matrix")}) {
        std::string text;
        if (readFile(device + "/" + name, text) && parseMountMatrix(text, channel.mount)) break;
    }
    // Makes the first poll read at once, whatever time an earlier start left in lastSampleTime.
    channel.sampled = false;
    return true;
}

void IioMotionBackend::closeChannel(Channel& channel) {
    for (int& fd : channel.fds) {
        if (fd >= 0) ::close(fd);
        // The reset to -1 makes closing repeatable, which start(), stop() and the destructor rely
        // on.
        fd = -1;
    }
}

void IioMotionBackend::stop() {
    closeChannel(accelerometer);
    closeChannel(gyroscope);
    closeChannel(magnetometer);
}

bool IioMotionBackend::readSample(Channel& channel, MotionSample& sample) {
    Vector3d value;
    double* components[3] = {&value.X, &value.Y, &value.Z};
    for (int axis = 0; axis < 3; ++axis) {
        // A sysfs attribute produces a fresh reading for every read from its start.
        char buffer[64];
        const ssize_t n = ::pread(channel.fds[axis], buffer, sizeof buffer, 0);
        double raw = 0.0;
        // One unreadable axis drops the whole reading before the sample is touched, so x, y and z
        // are never mixed with old values.
        if (n <= 0 || !parseNumber(buffer, buffer + n, raw)) return false;
        *components[axis] = (raw + channel.offset[axis]) * channel.scale[axis];
    }
    // The mount matrix mixes axes, so it needs all three values already scaled. The
    // accelerometer's negative unit then flips every axis: kGravity upwards becomes -1.
    value = Matrix3x3::transform(channel.mount, value) * channel.unit;
    sample.x = value.X;
    sample.y = value.Y;
    sample.z = value.Z;
    return true;
}

void IioMotionBackend::poll(IDeviceSampleSink& sink) {
    // One time for the whole pass, so samples of different sensors read in it share a stamp.
    const double now = getSeconds();
    // The gyroscope first, as the platform's motion manager starts it first.
    for (Channel* channel : {&gyroscope, &accelerometer, &magnetometer}) {
        if (!channel->isOpen()) continue;
        // With an interval of 0.002 s and a last reading at 10.000, a poll at 10.001 skips the
        // sensor and one at 10.003 reads it. Missed intervals are not made up.
        if (channel->sampled && now - channel->lastSampleTime < sampleInterval) continue;
        MotionSample sample;
        sample.time = now;
        // A failed read leaves the channel open and its last time unchanged, so the next poll
        // tries again without waiting for the interval.
        if (!readSample(*channel, sample)) continue;
        channel->sampled = true;
        channel->lastSampleTime = now;
        if (channel == &gyroscope) {
            sink.onRotationRate(sample);
        } else if (channel == &accelerometer) {
            sink.onAcceleration(sample);
        } else {
            sink.onMagneticField(sample);
        }
    }
}

}  // namespace altivue
