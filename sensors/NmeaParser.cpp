#include "sensors/NmeaParser.h"

#include "core/Clock.h"
#include "core/Geo.h"
#include "core/Text.h"

#include <cstdlib>

namespace altivue {

namespace {

// A sentence is at most 82 characters; a stream that runs far past that without a "$" or a line end is
// not NMEA (a wrong baud rate, a binary protocol) and is dropped rather than collected without end.
constexpr std::size_t kMaxSentenceLength = 1024;

// The leading integer of part of a field, 0 when there is none (atoi's reading).
int integerAt(const std::string& s, std::size_t begin, std::size_t count = std::string::npos) {
    return begin < s.size() ? toInt(s.substr(begin, count)) : 0;
}

// Degrees and minutes as the receiver writes them (ddmm.mmmm, dddmm.mmmm). False when the decimal point
// stands too far left to leave two digits of minutes; a field without one is read as whole minutes.
bool toDegrees(const std::string& field, bool negative, double& out) {
    std::size_t point = field.find('.');
    if (point == std::string::npos) point = field.size();
    if (point < 2) return false;
    const double degrees = integerAt(field, 0, point - 2);
    const double minutes = toDouble(field.substr(point - 2));
    out = degrees + minutes / 60.0;
    if (negative) out = -out;
    return true;
}

// The talkers of satellite receivers: GPS, any combination, GLONASS, Galileo, BeiDou (two spellings), QZSS,
// NavIC. A receiver sends the same sentences under the talker of the constellations it used.
bool isGnssTalker(const std::string& id) {
    static const char* const kTalkers[] = {"GP", "GN", "GL", "GA", "GB", "BD", "GQ", "GI"};
    if (id.size() != 5) return false;
    for (const char* t : kTalkers) {
        if (id.compare(0, 2, t) == 0) return true;
    }
    return false;
}

// A whole field as a decimal number ([+-]digits[.digits]); false for anything else ("nan", "1e30", "12a").
bool decimalField(const std::string& field, double& out) {
    std::size_t i = field.empty() || (field[0] != '-' && field[0] != '+') ? 0 : 1;
    bool digits = false, point = false;
    for (; i < field.size(); ++i) {
        const char c = field[i];
        if (c >= '0' && c <= '9') {
            digits = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    if (!digits) return false;
    out = toDouble(field);
    return true;
}

}  // namespace

NmeaParser::NmeaParser(int talkerMode, int staleMs) : staleMs(staleMs), talkerMode(talkerMode) {}

void NmeaParser::startSentence(int nextPhase) {
    checksum = 0;
    phase = nextPhase;
    fields.assign(1, std::string());
    collected = 0;
}

bool NmeaParser::feed(char c) {
    if (c == '$') {
        const bool accepted = finishSentence();
        startSentence(1);
        return accepted;
    }
    if (phase == 0) return false;
    if (++collected > kMaxSentenceLength) {
        fields.clear();
        phase = 0;
        return false;
    }
    if (c == '*') {
        phase = 3;
        checksumText.clear();
        return false;
    }
    if (c == '\n') {
        // The line end completes the sentence as a "$" would; a sentence taken over here is reported.
        const bool accepted = finishSentence();
        startSentence(2);
        return accepted;
    }
    if (phase == 3) {
        checksumText += c;
        return false;
    }
    checksum ^= static_cast<unsigned char>(c);
    if (c == ',')
        fields.emplace_back();
    else
        fields.back() += c;
    return false;
}

bool NmeaParser::finishSentence() {
    if (fields.empty()) return false;
    const unsigned long sent = std::strtoul(checksumText.c_str(), nullptr, 16);
    if (sent != static_cast<unsigned long>(checksum)) return false;

    const auto now = getMilliseconds32();
    const GPS_Data before = record;
    // Until a first sentence is accepted the record has nothing to keep, so everything counts as stale.
    const bool stale = !acceptedOnce || getTimeDiff(now, lastAcceptTime) >= static_cast<std::uint32_t>(staleMs);
    const std::string& id = fields[0];
    const std::string type = isGnssTalker(id) ? id.substr(2) : std::string();
    const std::size_t n = fields.size();
    const bool extended = talkerMode >= 2;
    // A numeric field that is not a number voids the sentence.
    bool malformed = false;
    const auto number = [&](std::size_t i) {
        double value = 0.0;
        if (!decimalField(fields[i], value)) malformed = true;
        return value;
    };

    if (type == "GGA" && n == 15) {
        parseTime(1);
        const int q = toInt(fields[6]);
        if (!stale && q < 1) return false;
        record.quality = q;
        if (q != 0 && !fields[2].empty() && !fields[4].empty()) parsePosition(2, 4);
        const double satellites = fields[7].empty() ? 0.0 : number(7);
        if (!(satellites > -1e6 && satellites < 1e6)) return false;
        record.satellites = static_cast<std::int32_t>(satellites);
        record.hdop = fields[8].empty() ? -1.0 : number(8);
        if (!fields[9].empty() && fields[10] == "M") {
            // A fix's altitude counts even at exactly 0 m; without a fix the stored one stays. A fix in two
            // dimensions (the last GSA's mode) reports a held or assumed altitude, which is not measured.
            if (record.quality != 0) {
                record.altitude = number(9);
                record.hasAltitude = record.fixType != 2;
            }
        } else {
            record.hasAltitude = false;
        }
    } else if (type == "GSA" && (n == 18 || (extended && n == 19))) {
        const int m = toInt(fields[2]);
        if (!stale && m < 2) return false;
        record.fixType = m;
        if (m >= 2) record.hasPosition = true;
        if (m >= 3) record.hasAltitude = true;
        if (m == 2) record.hasAltitude = false;
        if (!fields[15].empty() && !fields[16].empty() && !fields[17].empty()) {
            record.pdop = number(15);
            record.hdop = number(16);
            record.vdop = number(17);
            record.hasDilutionOfPrecision = true;
        } else {
            record.hasDilutionOfPrecision = false;
        }
    } else if (type == "RMC" && (n == 12 || n == 13 || (extended && n == 14))) {
        const bool valid = fields[2] == "A";
        if (!stale && !valid) return false;
        parseTime(1);
        record.status = valid ? 1 : 0;
        if (valid && !fields[3].empty() && !fields[5].empty()) parsePosition(3, 5);
        record.hasSpeed = !fields[7].empty() && record.status == 1;
        if (record.hasSpeed) record.groundSpeed = number(7);
        record.hasGroundTrack = !fields[8].empty() && record.status == 1;
        if (record.hasGroundTrack) record.groundTrack = number(8);
        const std::string& date = fields[9];
        record.hasDate = date.size() >= 6;
        if (record.hasDate) {
            record.day = integerAt(date, 0, 2);
            record.month = integerAt(date, 2, 2);
            record.year = integerAt(date, 4);
        }
        record.hasMagneticVariation = false;
    } else {
        return false;
    }
    if (malformed || !record.isPlausible()) {
        // A field out of range (a latitude beyond the pole, an absurd speed) voids the whole sentence.
        record = before;
        ++badSentences;
        return false;
    }
    record.wrapAngles();
    lastAcceptTime = now;
    acceptedOnce = true;
    return true;
}

void NmeaParser::parseTime(std::size_t i) {
    const std::string& f = fields[i];
    if (f.size() < 6) {
        record.hasTime = false;
        return;
    }
    record.hasTime = true;
    record.hour = integerAt(f, 0, 2);
    record.minute = integerAt(f, 2, 2);
    record.second = integerAt(f, 4, 2);
    int millisecond = 0;
    const std::size_t point = f.find('.');
    if (point != std::string::npos) {
        int digits = 0;
        for (std::size_t k = point + 1; k < f.size() && digits < 3 && f[k] >= '0' && f[k] <= '9'; ++k, ++digits)
            millisecond = millisecond * 10 + (f[k] - '0');
        for (; digits > 0 && digits < 3; ++digits) millisecond *= 10;
    }
    record.millisecond = millisecond;
    record.timeStamp = millisecond + record.second * 1000 + record.minute * 60000 + record.hour * 3600000;
}

void NmeaParser::parsePosition(std::size_t a, std::size_t b) {
    if (a + 1 >= fields.size() || b + 1 >= fields.size()) return;
    const std::string& ha = fields[a + 1];
    const std::string& hb = fields[b + 1];
    if (fields[a].size() < 4 || (ha != "N" && ha != "S") || fields[b].size() < 4 || (hb != "E" && hb != "W")) {
        record.hasPosition = false;
        return;
    }
    double latitude = 0.0, longitude = 0.0;
    if (!toDegrees(fields[a], ha == "S", latitude)) return;
    record.latitude = latitude;
    if (!toDegrees(fields[b], hb == "W", longitude)) return;
    record.longitude = longitude;
    // Both taken: a position on the equator or the prime meridian is a position too.
    record.hasPosition = true;
}

}  // namespace altivue
