// Writes the seed corpus of every fuzz target with the program's own writers: fuzz_makeseeds DIR [DOCS]
// writes DIR/NAME/ for each target (DOCS: the folder of help pages, media/doc/, copied as hypertext seeds).
// The committed corpus in fuzz/corpus/ is its output.
#include <sys/stat.h>

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ChartFuzzSupport.h"
#include "FuzzSupport.h"
#include "app/DefaultConfig.h"
#include "charts/AirspaceElement.h"
#include "charts/BackgroundTiles.h"
#include "core/ByteStream.h"
#include "core/IniFile.h"
#include "maps/TerrainIndex.h"
#include "maps/TerrainTile.h"
#include "sensors/LogFileForwarder.h"
#include "sensors/SFPacket.h"
#include "sensors/SensorData.h"
#include "sensors/SensorPacket.h"
#include "sensors/TrafficData.h"
#include "tools/chartgen/ChartSetWriter.h"
#include "update/UpdateProtocol.h"

using namespace altivue;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The output folder. main sets it before it calls any seed function, and writeSeed and the scratch
// files of logSeeds and chartSeeds all hang below it.
std::string gOut;

// Writes one input as gOut/target/name, creating the folder on first use. An existing file of that
// name is replaced, so names must be unique within a target, and a rerun into the same folder
// overwrites its earlier seeds but leaves files of other names in place.
void writeSeed(const std::string& target, const std::string& name, const Bytes& bytes) {
    const std::string folder = gOut + "/" + target;
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
// The text goes out by its length and in binary mode, so zero bytes and \r\n inside it reach the
// file unchanged.
void writeSeed(const std::string& target, const std::string& name, const std::string& text) {
    writeSeed(target, name, Bytes(text.begin(), text.end()));
}

// Returns a copy of the bytes, so callers can keep them without depending on the buffer that
// serialize points to.
Bytes serialized(ISensorData& record) {
    std::int32_t length = 0;
    const std::uint8_t* bytes = record.serialize(length);
    return Bytes(bytes, bytes + length);
}

// One record of every type, with values where the default record has none worth reading.
std::vector<std::unique_ptr<ISensorData>> sampleRecords() {
    std::vector<std::unique_ptr<ISensorData>> records;
    // Created in type order, so a record's index equals its type id. The casts below,
    // SampleSensor::getData and radioSeeds all index the list by type and depend on this.
    for (std::int32_t type = 0; type < kSensorDataTypeCount; ++type) {
        records.emplace_back(fuzz::recordManager().createSensorData(type));
    }
    auto* gps = static_cast<GPS_Data*>(records[SensorDataType::GPS].get());
    gps->latitude = 49.3045;
    gps->longitude = -8.2;
    gps->hasPosition = 1;
    gps->hour = 12;
    gps->minute = 30;
    gps->second = 5;
    gps->hasTime = 1;
    auto* attitude = static_cast<Attitude_Data*>(records[SensorDataType::Attitude].get());
    attitude->resetKind = kResetToUnitMatrices;
    auto* traffic = static_cast<Traffic_Data*>(records[SensorDataType::Traffic].get());
    // Two targets that differ only in address. The map key and the target's own icaoAddress must
    // be set to the same value.
    for (std::uint32_t icao : {0x3c6444u, 0x400abcu}) {
        auto target = std::make_unique<TrafficTarget>();
        target->name = "D-EABC";
        target->icaoAddress = icao;
        target->latitude = 49.0;
        target->longitude = 8.0;
        target->altitude = 900;
        traffic->targets[icao] = std::move(target);
    }
    auto* raw = static_cast<Raw_Data*>(records[SensorDataType::Raw].get());
    raw->sourceText = "internal";
    // Copies the fix, so this has to come after the GPS record's fields are filled in above.
    raw->fix = *gps;
    return records;
}

// A seed is the record's type id in one byte, followed by the bytes the record serializes to.
void recordSeeds() {
    for (auto& record : sampleRecords()) {
        Bytes seed{static_cast<std::uint8_t>(record->getType())};
        const Bytes payload = serialized(*record);
        seed.insert(seed.end(), payload.begin(), payload.end());
        writeSeed("sensor_record", "type" + std::to_string(record->getType()), seed);
    }
}

// Builds a whole packet, header and payload. The buffer gets its full size first because
// writeSensorPacket receives only a raw pointer and cannot grow it.
Bytes packet(ISensorData& record, std::uint8_t sequence) {
    const Bytes payload = serialized(record);
    Bytes bytes(payload.size() + kSensorPacketHeaderSize);
    writeSensorPacket(bytes.data(), record.getType(), 2, sequence, payload.data(),
                      static_cast<std::int32_t>(payload.size()));
    return bytes;
}

// Writes each packet alone and then all of them joined in type order. The sequence number runs on
// from 0 across the packets, so the joined seed reads as one consecutive stream.
void packetSeeds() {
    Bytes all;
    std::uint8_t sequence = 0;
    for (auto& record : sampleRecords()) {
        const Bytes one = packet(*record, sequence++);
        writeSeed("sensor_packet", "type" + std::to_string(record->getType()), one);
        all.insert(all.end(), one.begin(), one.end());
    }
    writeSeed("sensor_packet", "all-types", all);
}

// A sensor that offers the sample records as new data, for the recorder.
class SampleSensor : public ISensor {
public:
    // The sensor owns its records and getData hands out plain pointers to them, so it must outlive
    // whatever reads from it.
    SampleSensor() : records_(sampleRecords()) {}
    std::string getName() const override { return "samples"; }
    bool update() override { return true; }
    // Never reports a record as already seen, so each forward call in logSeeds finds data although
    // the records do not change.
    bool hasNewData(std::int32_t) const override { return true; }
    ISensorData* getData(std::int32_t type) override { return records_[static_cast<std::size_t>(type)].get(); }
    bool supportsType(std::int32_t) const override { return true; }
    std::vector<std::int32_t> getTypes() const override {
        std::vector<std::int32_t> types;
        for (std::int32_t type = 0; type < kSensorDataTypeCount; ++type) types.push_back(type);
        return types;
    }
    SensorWarningLevel getWarningLevel(std::int32_t) const override { return GOOD; }

private:
    std::vector<std::unique_ptr<ISensorData>> records_;
};

// Reads in binary mode, so the text has exactly the file's bytes. A file that cannot be opened
// gives an empty string.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Records the sample sensor into a scratch file, then derives two damaged variants from the
// finished recording instead of recording again.
void logSeeds() {
    const std::string path = gOut + "/recording.tmp";
    {
        // The inner block ends the recorder's life before the file is read back. Locals go in
        // reverse order, so the recorder is destroyed while the routing and the sensor it uses
        // still exist.
        SampleSensor sensor;
        SensorRouting routing;
        for (std::int32_t type : {SensorDataType::GPS, SensorDataType::Attitude, SensorDataType::Heading,
                                  SensorDataType::Traffic, SensorDataType::Raw}) {
            routing[type] = &sensor;
        }
        LogFileForwarder recorder(path, routing);
        recorder.setInterval(0);
        // Three passes over the same five routed types, so the log holds repeated records of a
        // type and not just one each.
        for (int i = 0; i < 3; ++i) recorder.forward(&sensor);
    }
    const std::string finished = readAll(path);
    std::filesystem::remove(path);
    writeSeed("log_file", "finished", finished);
    // The same recording before its index was written, and torn in the middle of its last record.
    ByteReader header(finished.data(), finished.size());
    // The file header stores at this position where the index starts, which is also where the
    // records end. The value is read from the finished file, since it depends on the lengths of
    // the records written.
    header.skip(logfile::kIndexOffsetPosition);
    const std::uint32_t recordsEnd = header.u32();
    std::string unfinished = finished.substr(0, recordsEnd);
    // Zeroes the four bytes of the index offset. Merely cutting the index off would leave an
    // offset that points at the end of the file.
    unfinished.replace(logfile::kIndexOffsetPosition, 4, std::string(4, '\0'));
    writeSeed("log_file", "unfinished", unfinished);
    // Dropping seven bytes from the end of the records cuts into the last one, while the header
    // stays as in the unfinished seed.
    writeSeed("log_file", "torn", unfinished.substr(0, unfinished.size() - 7));
}

void iniSeeds() {
    IniFile config;
    // The defaults are parsed and written again, so the seed has the form that IniFile itself
    // writes, not the literal's layout.
    config.parseText(kDefaultConfigIni);
    writeSeed("ini", "config", config.toString());
    IniFile calibration;
    calibration.parseText(kDefaultCalibrationIni);
    writeSeed("ini", "calibration", calibration.toString());
    IniFile fonts;
    fonts.setValue("BPG_Arial", "TTF", "LiberationSans-Regular.ttf");
    fonts.setValue("BPG_Arial", "ORatio", "0.55");
    fonts.setValue("BPG_Arial", "BITMAPS", "2");
    fonts.setValue("BPG_Arial", "OH0", "12");
    fonts.setValue("BPG_Arial", "B0", "BPG_Arial_12.xml");
    fonts.setValue("BPG_Arial", "OH1", "16");
    fonts.setValue("BPG_Arial", "B1", "BPG_Arial_16.xml");
    writeSeed("ini", "fonts", fonts.toString());
    // Written by hand because IniFile's writer would not produce it: both comment signs, a key
    // before the first section, blanks around key and value, an unclosed section, an empty value,
    // an empty section name and a last line without a line end.
    writeSeed("ini", "syntax", "# comment\n; comment\nroot=1\n[a]\n k = v  \n[unclosed\nx=\n[]\nback = 2");
}

// An NMEA sentence with its checksum, as a receiver sends it.
std::string sentence(const std::string& body) {
    // The checksum is the exclusive or of the characters between $ and *, neither included. For
    // the body AB it is 0x41 ^ 0x42 = 0x03, which gives $AB*03 and the line end.
    std::uint8_t sum = 0;
    for (char c : body) sum ^= static_cast<std::uint8_t>(c);
    // The tail takes six bytes with its terminating zero: the star, two hex digits, \r, \n and the
    // zero.
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + body + tail;
}

void nmeaSeeds() {
    const std::string gp = sentence("GPGGA,123519.00,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,") +
                           sentence("GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1") +
                           sentence("GPRMC,123519.00,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W");
    const std::string gn = sentence("GNGGA,001043.00,4404.14036,N,12118.85961,W,1,12,0.98,1113.0,M,-21.3,M,,") +
                           sentence("GNGSA,A,3,10,12,25,32,,,,,,,,,1.80,0.98,1.51,1") +
                           sentence("GNRMC,001031.00,A,4404.13993,N,12118.86023,W,0.146,,100117,,,A,V");
    // The first byte picks the talker mode.
    writeSeed("nmea", "gp", "\x00" + gp);
    writeSeed("nmea", "gn", "\x01" + gn);
    // The same sentences as the gn seed; only the first byte differs, so the two inputs vary the
    // mode alone.
    writeSeed("nmea", "gn-long", "\x02" + gn);
    // A receiver without a fix: the position fields are empty, GGA reports quality 0 and RMC the
    // status V.
    writeSeed("nmea", "no-fix", "\x80" + sentence("GPGGA,,,,,,0,00,,,M,,M,,") + sentence("GPRMC,,V,,,,,,,,,,N"));
}

void hypertextSeeds(const std::string& docs) {
    // The doubled backslashes put the format's own commands, such as \n, into the text. Only the
    // single \n after the comment line is a real line end, and it is what ends the comment.
    writeSeed("hypertext", "elements",
              "# a comment line\n\\R\\H\\T\"Title\"\\n\\n\\T\"Some text, \\\"quoted\\\".\"\\n"
              "\\L\"index.hti\"\\T\"A link\"\\n\\n\\C\\T\"left\"\\n\\T\"right\"\\n\\n"
              "\\S2\\255\\0\\0\\1\\T\"big red centred\"\\n\\n\\F\"figure.png\"\\10\\5\\n\\n");
    // With an error code the iterator does not throw. A missing folder sets the error, the loop
    // body never runs, and just the elements seed is written.
    std::error_code error;
    for (std::filesystem::directory_iterator it(docs, error), end; !error && it != end; it.increment(error)) {
        if (it->path().extension() != ".hti") continue;
        writeSeed("hypertext", it->path().filename().string(), readAll(it->path()));
    }
}

void radioSeeds() {
    ByteWriter list;
    list.u8(2);  // channel list
    list.u8(2);  // two channels
    // The list is stored by column: both ids, then both types, then both values. The entries of
    // one channel are therefore found by their place in each group.
    for (std::uint64_t id : {101u, 102u}) list.u64(id);
    for (std::uint8_t type : {SensorDataType::Localizer, SensorDataType::Glideslope}) list.u8(type);
    for (std::uint64_t value : {10950000u, 33350000u}) list.u64(value);
    Bytes stream = makeSFPacket(list.data().data(), static_cast<std::uint32_t>(list.size()));
    auto records = sampleRecords();
    for (std::int32_t type : {SensorDataType::Localizer, SensorDataType::Glideslope, SensorDataType::GPS}) {
        ByteWriter data;
        data.u8(1);  // channel data
        // The channel's place in the list above: Glideslope is second and gives 1, Localizer is
        // first and gives 0. The GPS record also goes out with 0, the place listed as Localizer.
        data.u8(static_cast<std::uint8_t>(type == SensorDataType::Glideslope));
        data.u8(static_cast<std::uint8_t>(type));
        // Serializes twice, once for the pointer and once for the size. Both temporary vectors
        // live until the call returns, so the pointer stays valid while bytes runs; the two calls
        // must yield the same length.
        data.bytes(serialized(*records[static_cast<std::size_t>(type)]).data(),
                   serialized(*records[static_cast<std::size_t>(type)]).size());
        // Each record gets a frame of its own, appended after the framed list, so the stream has
        // four frames in a row.
        const Bytes framed = makeSFPacket(data.data().data(), static_cast<std::uint32_t>(data.size()));
        stream.insert(stream.end(), framed.begin(), framed.end());
    }
    // The first byte picks the datagram size.
    Bytes seed{63};
    seed.insert(seed.end(), stream.begin(), stream.end());
    writeSeed("radio_box", "list-and-data", seed);
    // Only the first byte changes; the stream behind it is the same as in the list-and-data seed.
    seed[0] = 0;
    writeSeed("radio_box", "byte-by-byte", seed);
}

// The simulator's record: eighteen big-endian doubles and six 32-bit integers, as the generic protocol sends it.
void simulatorSeeds() {
    ByteWriter record(Endian::Big);
    const double before[] = {0.05, 1.2, -0.1, 0, 0, 0, 0.3, -0.2, -9.81, 84.0, 95.0, 450.0, 49.3, 8.2, 1.5, 15.0};
    for (double value : before) record.f64(value);
    // The integers stand between the sixteenth and the seventeenth double, not at the end, so the
    // write order here is the record's layout. The whole is 18 * 8 + 6 * 4 = 168 bytes.
    for (std::int32_t value : {12, 30, 5, 14, 12, 2026}) record.s32(value);
    record.f64(1013.25);
    record.f64(98.0);
    writeSeed("flight_simulator", "cruise", record.data());
}

// Background index files: a downloaded and a generated set, and one with empty and foreign lines.
void bgIndexSeeds() {
    writeSeed("bg_index", "downloaded", formatBgIndex("Acme", 0, false, {431575, 12, 7}));
    writeSeed("bg_index", "generated", formatBgIndex("AcmeCommon", 2, true, {0}));
    // Not made by formatBgIndex: it mixes blank lines, lines that are no number and a negative
    // number with plain ones, and its last line has no line end.
    writeSeed("bg_index", "lines", "\nV\n\nx\nifr\n0\n\n12\nab\n-3\n13\nend");
}

}  // namespace

// The counterpart of readAll for binary data; a file that cannot be opened gives an empty vector.
Bytes readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Puts one selector byte in front of the data. What the byte means depends on the target that
// reads the seed.
Bytes tagged(std::uint8_t tag, const Bytes& bytes) {
    // Reserved first: gcc 12 at -O3 takes an insert after a one-byte list for a write past it (-Warray-bounds).
    Bytes out;
    out.reserve(1 + bytes.size());
    out.push_back(tag);
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

// The offset table's length in two bytes, the offset table, the element file: the form of the chart_set target.
Bytes setSeed(const Bytes& offsets, const Bytes& elements) {
    // The length goes low byte first, so a table of 300 bytes starts with 0x2c 0x01. Two bytes
    // hold at most 65535, which the offset table must not exceed.
    Bytes out;
    out.reserve(2 + offsets.size() + elements.size());
    out.push_back(static_cast<std::uint8_t>(offsets.size() & 0xff));
    out.push_back(static_cast<std::uint8_t>(offsets.size() >> 8));
    out.insert(out.end(), offsets.begin(), offsets.end());
    out.insert(out.end(), elements.begin(), elements.end());
    return out;
}

// Names.dat bytes whose root repeats a child character: the children merge into one node and their pass
// counts add up, near the int32 limit.
Bytes repeatedChildrenNames(std::int32_t passes) {
    ByteWriter out;
    // The root's child count. Each child is its character followed by its node, and a node is its
    // child count, its children, its pass count, an id count and that many ids. A node's own
    // numbers therefore come after its whole subtree.
    out.s32(3);
    for (const char c : {'A', 'A', 'B'}) {
        out.u8(static_cast<std::uint8_t>(c));
        out.s32(c == 'B' ? 0 : 1);  // the A children each hold a child B
        if (c != 'B') {
            out.u8('B');
            out.s32(0);
            out.s32(passes);
            out.s32(1);
            out.s32(7);
        }
        out.s32(passes);
        out.s32(1);
        // The character code serves as the id, so the two A nodes carry the same id 65 and B
        // carries 66. The inner B nodes both carry 7.
        out.s32(c);
    }
    // The root's own numbers close the file: its pass count and an empty id list.
    out.s32(passes);
    out.s32(0);
    return out.data();
}

// Generates two small chart sets in a scratch folder, takes their files as seeds for chart_data,
// chart_set and set_description, and derives damaged variants from the first set. The folder is
// removed at the end.
void chartSeeds() {
    const std::string folder = gOut + "/.chartset";
    std::filesystem::create_directories(folder);
    // Each element line belongs to the set line above it. Acme_Alps has four elements, and the
    // count of 4 in the tags below must follow if that changes. Acme_All covers special cases: an
    // airway across the 180 degree meridian and two waypoints at one position whose names differ
    // only in the last letter.
    const std::string list =
        "set|file=Acme_Alps.sci|Vendor=Acme|AreaName=Alps|ChartVersion=3|Location=Acme_Alps\n"
        "airport|lat=46.9|lon=7.5|ident=LSZB|name=Bern|rwy=14/32:1730:30\n"
        "waypoint|lat=47.1|lon=8.2|ident=ELMUR\n"
        "vor|lat=46.5|lon=7.9|ident=WIL|name=Willisau|mhz=116|khz=900\n"
        "airspace|class=C|name=Bern CTR|top=5000|bot=0|vertices=7.3:46.8;7.7:46.8;7.7:47.0;7.3:47.0\n"
        "set|file=Acme_All.sci|Vendor=Acme|AreaName=All|Location=Acme_All\n"
        "airport|lat=47.37|lon=8.55|ident=LSZH|name=Zurich|freq=TWR:118.1,ATIS:128.525|rwy=14/32:3300:60,16/"
        "34:3700:60\n"
        "ndb|lat=47.5|lon=8.7|ident=ZH|freq=367\n"
        "mark|lat=47.7|lon=8.9|name=Home|rem=a;          b\n"
        "obstruction|lat=47.8|lon=9.0|agl=300|msl=2100|rem=mast\n"
        "airway|startLon=179.5|startLat=10.2|endLon=-179.5|endLat=10.2|name=A1|mea=5000\n"
        "waypoint|lat=47.5|lon=8.0|ident=AAAAA\n"
        "waypoint|lat=47.5|lon=8.0|ident=AAAAB\n";
    std::string error;
    // Without the generated sets there is nothing to derive these seeds from, so the function ends
    // here and main goes on to the other targets.
    if (!chartgen::writeChartSets(list, folder, error)) {
        std::fprintf(stderr, "chart seeds: %s\n", error.c_str());
        return;
    }
    writeSeed("chart_data", "area_leaves", tagged(0, readWhole(folder + "/Acme_Alps/AreaLeafes.dat")));
    writeSeed("chart_data", "area_leaves_edges", tagged(0, readWhole(folder + "/Acme_All/AreaLeafes.dat")));
    // The Alps set's leaves read against its element count (4), whole and damaged.
    const Bytes alpsLeaves = readWhole(folder + "/Acme_Alps/AreaLeafes.dat");
    // The tag's lowest bit tells leaves (0) from names (1), and the bits above hold the element
    // count plus one, so that zero there can stand for no count. A count of 4 gives 10 for leaves
    // and 11 for names; a count of 2 gives 7 for names.
    const auto counted = [](const Bytes& bytes) { return tagged((4 + 1) << 1, bytes); };
    // Appends raw 32-bit values to the intact leaves file. They form records of a leaf number, an
    // element count and that many element indexes.
    const auto withRecords = [&alpsLeaves](std::initializer_list<std::int32_t> values) {
        ByteWriter out;
        for (std::int32_t value : values) out.s32(value);
        Bytes bytes = alpsLeaves;
        const Bytes tail = out.data();
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        return bytes;
    };
    writeSeed("chart_data", "area_leaves_counted", counted(alpsLeaves));
    writeSeed("chart_data", "area_leaves_end_record", counted(withRecords({431576, 0})));
    writeSeed("chart_data", "area_leaves_after_end_record", counted(withRecords({431576, 0, 7, 1, 0})));
    // One leaf with the two elements 3 and 4. In a set of four the indexes run from 0 to 3, so the
    // first is the last valid one and the second lies just beyond.
    writeSeed("chart_data", "area_leaves_index_beyond_set", counted(withRecords({18179, 2, 3, 4})));
    writeSeed("chart_data", "area_leaves_negative_index", counted(withRecords({18179, 1, -1})));
    // Cut after its first record, which files one element: the others lie in no leaf.
    const Bytes firstRecord(alpsLeaves.begin(),
                            alpsLeaves.begin() + 9 + 4 * static_cast<std::ptrdiff_t>(alpsLeaves[5]));
    // The cut is at 9 + 4 * count bytes: one leading byte, the leaf number, the count at offset 5
    // and four bytes per element. With one element that is 13. Only the count's low byte is read,
    // which is enough for a set this small.
    writeSeed("chart_data", "area_leaves_cut_at_record", counted(firstRecord));
    Bytes trailingNames = readWhole(folder + "/Acme_Alps/Names.dat");
    trailingNames.push_back(0);
    writeSeed("chart_data", "names_trailing_bytes", tagged(1, trailingNames));
    writeSeed("chart_data", "names", tagged(1, readWhole(folder + "/Acme_Alps/Names.dat")));
    writeSeed("chart_data", "names_shared_prefixes", tagged(1, readWhole(folder + "/Acme_All/Names.dat")));
    // The Alps set's names read against its element count (4), and against a count of 2 they exceed.
    writeSeed("chart_data", "names_counted", tagged(((4 + 1) << 1) | 1, readWhole(folder + "/Acme_Alps/Names.dat")));
    writeSeed("chart_data", "names_id_beyond_set",
              tagged(((2 + 1) << 1) | 1, readWhole(folder + "/Acme_Alps/Names.dat")));
    writeSeed("chart_data", "names_repeated_children", tagged(1, repeatedChildrenNames(1)));
    // The two A nodes merge, and 2147483632 + 2147483632 = 4294967264 is beyond the int32 maximum
    // of 2147483647. The negative seed below does the same past the minimum.
    writeSeed("chart_data", "names_repeated_children_large", tagged(1, repeatedChildrenNames(0x7ffffff0)));
    writeSeed("chart_data", "names_repeated_children_negative", tagged(1, repeatedChildrenNames(-0x7ffffff0)));
    for (const char* set : {"Acme_Alps", "Acme_All"})
        writeSeed("chart_set", set,
                  setSeed(readWhole(folder + "/" + set + "/ElementOffsets.dat"),
                          readWhole(folder + "/" + set + "/Elements.dat")));
    // Damaged offset tables: bytes after the table, a count beyond it, an offset beyond the element file.
    const Bytes offsets = readWhole(folder + "/Acme_Alps/ElementOffsets.dat");
    const Bytes elements = readWhole(folder + "/Acme_Alps/Elements.dat");
    Bytes longer = offsets;
    longer.insert(longer.end(), {0, 0, 0, 0});
    writeSeed("chart_set", "offsets_trailing_bytes", setSeed(longer, elements));
    Bytes overcounted = offsets;
    // The table's count starts at byte 4, low byte first, so this raises it by three while the
    // table keeps its length.
    overcounted[4] = static_cast<std::uint8_t>(overcounted[4] + 3);
    writeSeed("chart_set", "offsets_count_beyond_table", setSeed(overcounted, elements));
    Bytes hugeCount = offsets;
    // Fills the four count bytes with ff ff ff 7f, which read low byte first is 0x7fffffff, the
    // largest int32.
    for (std::size_t i = 4; i < 8; ++i) hugeCount[i] = i == 7 ? 0x7f : 0xff;
    writeSeed("chart_set", "offsets_count_huge", setSeed(hugeCount, elements));
    // The table of one set with the element file of the other: records that do not parse where it points.
    writeSeed("chart_set", "elements_of_another_set", setSeed(offsets, readWhole(folder + "/Acme_All/Elements.dat")));
    // The table still describes the whole element file, so its offsets into the second half now
    // point past the end.
    writeSeed("chart_set", "elements_cut",
              setSeed(offsets, Bytes(elements.begin(), elements.begin() + elements.size() / 2)));
    // Set descriptions: as written, cut inside the vendor, cut at a line end, with a section and line ends
    // of two bytes.
    const Bytes sciBytes = readWhole(folder + "/Acme_Alps.sci");
    const std::string sci(sciBytes.begin(), sciBytes.end());
    writeSeed("set_description", "written", sci);
    writeSeed("set_description", "cut_in_vendor", std::string("AreaName = Alps\nLocation = Acme_Alps\nVendor = Ac"));
    // Keeps the first line with its line end. The + 1 is what includes the \n.
    writeSeed("set_description", "cut_at_line_end", sci.substr(0, sci.find('\n') + 1));
    writeSeed("set_description", "section_crlf",
              std::string("Vendor = Acme\r\nLocation = Acme_Alps\r\n[Other]\r\nVendor = X\r\nAreaName = Alps"));
    std::filesystem::remove_all(folder);
}

void terrainSeeds() {
    std::vector<std::int16_t> heights(64 * 64);
    // Heights climb from 0 to 699 and start again, so point 700 is 0 once more. The tile has
    // varied values yet is the same in each run.
    for (std::size_t i = 0; i < heights.size(); ++i) heights[i] = static_cast<std::int16_t>(i % 700);
    const Bytes raw = heightsToBytes(heights);
    std::ostringstream tile;
    writeCompressed(tile, raw.data(), static_cast<std::int32_t>(raw.size()));
    const std::string compressed = tile.str();
    // The tag tells the two inputs of this target apart: 0 for a compressed tile, 1 for the text
    // of an index.
    writeSeed("terrain_tile", "tile", tagged(0, Bytes(compressed.begin(), compressed.end())));
    // Taking the first 40 bytes requires the compressed tile to be at least that long, which a
    // change to the heights must preserve.
    writeSeed("terrain_tile", "tile_cut", tagged(0, Bytes(compressed.begin(), compressed.begin() + 40)));
    const std::string index = "0\nAlps\n17\n42\n1234\nend";
    writeSeed("terrain_tile", "index", tagged(1, Bytes(index.begin(), index.end())));
}

void updateSeeds() {
    writeSeed("update_frame", "catalogue_request", tagged(7, buildCatalogueRequest("4711")));
    writeSeed("update_frame", "info_request", tagged(3, buildInfoFilesRequest("4711", {"Alps", "Terrain"})));
    // A catalogue reply: the type, an empty message and one package record.
    Bytes payload{kReplySubscriptionData, 0, 0};
    const std::string name = "Alps";
    // The name's length in two bytes, low byte first: 4 and 0 for Alps. The second byte is a fixed
    // 0, so the name must stay below 256 characters.
    payload.push_back(static_cast<std::uint8_t>(name.size()));
    payload.push_back(0);
    payload.insert(payload.end(), name.begin(), name.end());
    for (int i = 0; i < 13; ++i) payload.push_back(static_cast<std::uint8_t>(i));
    // Room for the header is left in front and the payload is copied behind it. The header goes in
    // last, with the length of the whole frame, header included.
    Bytes frame(kFrameHeaderSize + payload.size());
    std::copy(payload.begin(), payload.end(), frame.begin() + kFrameHeaderSize);
    writeFrameHeader(frame.data(), static_cast<std::uint32_t>(frame.size()));
    writeSeed("update_frame", "catalogue_reply", tagged(63, frame));

    // Package descriptions: digests that compare, entries that only bound the file list, lists that disagree.
    const std::string described =
        "Type = DATA\nName = Alps\nVendor = Acme\nVersion = 3\nFileNames = Elements.dat$Names.dat\n"
        "Mirror = mirror.example$m2.example\nMirrorPrefix = /data/$/d/\nSuffix = \n";
    // Two sums for two files, split by $ as the file names are. One is in lower case and the other
    // in upper case, so both spellings of hex digits occur.
    writeSeed("package_description", "md5_sums",
              described + "CheckSums = 0ccdafdc63f71912d8b68da98fd31992$ECD8CA6A3477A356E0EEA3D03D7368CF\n");
    writeSeed("package_description", "plain_sums", described + "CheckSums = 0$1\n");
    // Both sums just miss the form of a digest: the first has 31 digits instead of 32, the second
    // has 32 characters but ends in g. The line also ends in \r\n.
    writeSeed("package_description", "near_md5_sums",
              described + "CheckSums = 0ccdafdc63f71912d8b68da98fd3199$ecd8ca6a3477a356e0eea3d03d7368cg\r\n");
    // One sum for two file names, so the lists differ in length.
    writeSeed("package_description", "sums_short", described + "CheckSums = 0ccdafdc63f71912d8b68da98fd31992\n");

    // The first byte is not part of the reply. The declared length of 12 matches the body, as the
    // 9 does in the missing seed.
    writeSeed("http_head", "ok", std::string("\x05HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\nhello world!"));
    writeSeed("http_head", "close",
              std::string("\x09HTTP/1.0 200 OK\r\nConnection: close\r\nContent-length: 0\r\n\r\n"));
    writeSeed("http_head", "missing", std::string("\x20HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found"));
}

// One element of every type with its fields filled, as a record and as an ini form.
void chartElementSeeds() {
    for (std::uint8_t type = 0; type < kChartElementTypeCount; ++type) {
        std::unique_ptr<IChartElement> element = fuzz::makeChartElement(type);
        // Airports and airspaces are filled here so that their lists are not empty; the other
        // types are written as makeChartElement returns them.
        if (auto* airport = dynamic_cast<AirportElement*>(element.get())) {
            RunwayRecord runway;
            runway.direction = 87;
            runway.length = 3000;
            runway.name0 = "09L";
            runway.threshold1 = Vector2d(8.5, 47.5);
            runway.threshold1Present = true;
            runway.approach0.push_back({"ILS", 110, 300});
            // A filled runway next to a default one, so the record holds both a complete and an
            // empty entry.
            airport->runways = {runway, RunwayRecord()};
            addToFrequencyGroups(airport->frequencies, "TWR", {118, 275});
            airport->remark = "open;          closed";
        } else if (auto* airspace = dynamic_cast<AirspaceElement*>(element.get())) {
            airspace->vertices = {Vector2d(8, 47), Vector2d(9, 47), Vector2d(9, 48)};
            airspace->airspaceClass = "CTR";
        }
        IniFile form;
        element->writeIni(form);
        ByteWriter record;
        element->writeBinary(record);
        Bytes seed{type};
        // Leaves out the first four bytes that writeBinary produced; the one-byte type in front
        // takes their place in the seed. The record must be at least four bytes long for this
        // range to be valid.
        seed.insert(seed.end(), record.data().begin() + 4, record.data().end());
        writeSeed("chart_element", "type" + std::to_string(type), seed);
        // Built as a string of one character, so that type 0 also becomes a real byte in front of
        // the ini text.
        writeSeed("chart_element_ini", "type" + std::to_string(type),
                  std::string(1, static_cast<char>(type)) + form.toString());
    }
}

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DIR [DOCS]\n", argv[0]);
        return 2;
    }
    // Has to be set before the first seed function runs, as they build their paths from it. Among
    // themselves these functions share no other state, so their order is free.
    gOut = argv[1];
    std::filesystem::create_directories(gOut);
    iniSeeds();
    recordSeeds();
    packetSeeds();
    logSeeds();
    nmeaSeeds();
    // The default folder is relative to the working directory, so without DOCS the help pages are
    // found only when the program is run from the folder that contains media.
    hypertextSeeds(argc > 2 ? argv[2] : "media/doc");
    radioSeeds();
    simulatorSeeds();
    bgIndexSeeds();
    chartSeeds();
    terrainSeeds();
    updateSeeds();
    chartElementSeeds();
    return 0;
}
