// A sensor log file as the replay meets it in the logs folder: the index reader over the bytes, the index
// builder (which may append the index or keep it in memory), then the replay sensor moving through it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "sensors/LogFile.h"
#include "sensors/LogFileSensor.h"

using namespace altivue;

namespace {

// One file per process in a private folder (on the memory file system when there is one).
const std::string& scratchFile() {
    static const std::string path = [] {
        const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string folder = std::string(base) + "/altivue-fuzz-XXXXXX";
        if (!::mkdtemp(folder.data())) std::abort();
        return folder + "/log.dat";
    }();
    return path;
}

void writeScratch(const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(scratchFile().c_str(), "wb");
    if (!file) std::abort();
    if (size) std::fwrite(data, 1, size, file);
    std::fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The reader on the bytes as they are.
    std::FILE* memory = ::fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (memory) {
        LogFileIndex index;
        if (readLogFileIndex(memory, index) && index.hasIndex) {
            fuzz::require(index.times.size() == index.offsets.size(), "a time per offset");
            for (std::size_t i = 1; i < index.resets.size(); ++i)
                fuzz::require(index.resets[i - 1] < index.resets[i], "resets ascending");
        }
        std::fclose(memory);
    }

    // The builder, then the reader on what it left.
    writeScratch(data, size);
    LogFileIndex built;
    const LogIndexResult result = buildLogFileIndex(scratchFile(), &built);
    if (result == LogIndexResult::KeptInMemory || result == LogIndexResult::Built) {
        fuzz::require(built.hasIndex && built.times.size() == built.offsets.size(), "built index");
    }
    if (result != LogIndexResult::Built) {
        // Nothing but an unfinished recording is ever changed.
        std::FILE* file = std::fopen(scratchFile().c_str(), "rb");
        std::string after(size + 1, '\0');
        const std::size_t read = file ? std::fread(after.data(), 1, after.size(), file) : 0;
        if (file) std::fclose(file);
        fuzz::require(read == size && (size == 0 || std::memcmp(data, after.data(), size) == 0), "file left unchanged");
    }

    // The replay: from the unchanged bytes (its own indexing), then stepping through positions.
    writeScratch(data, size);
    SensorManager& manager = fuzz::recordManager();
    LogFileSensor sensor(scratchFile(), &manager, GOOD);
    const float positions[] = {0.0f, 0.5f, 1.0f, 0.25f, 0.999f, 0.0f};
    for (float position : positions) {
        sensor.setPosition(position);
        sensor.update();
        for (std::int32_t type = 0; type < kSensorDataTypeCount; ++type) {
            if (ISensorData* record = sensor.hasNewData(type) ? sensor.getData(type) : nullptr) {
                fuzz::showRecord(*record);
            }
        }
    }
    return 0;
}
