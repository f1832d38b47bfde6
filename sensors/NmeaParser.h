#pragma once
// Turns the character stream of an NMEA 0183 satellite receiver into one satellite fix record. Takes over
// GGA (time, position, quality, satellites, HDOP, altitude), GSA (fix type, dilutions of precision) and
// RMC (time, status, position, speed, track, date) after checking the XOR checksum; ignores everything
// else. While fixes arrive, sentences without a fix are ignored so the record keeps the last good values;
// after staleMs without an accepted sentence they are taken over, so the record shows the lost fix.

#include "sensors/GPSData.h"

#include <cstdint>
#include <string>
#include <vector>

namespace altivue {

class NmeaParser {
public:
    // Sentences of every satellite talker (GP, GN, GL, GA, GB, BD, GQ, GI) are taken. talkerMode 0 and 1: the
    // classic field counts; 2 and above: also the longer GSA and RMC of newer receivers.
    NmeaParser(int talkerMode, int staleMs);

    // True when this character completed a GGA, GSA or RMC sentence that was taken over.
    bool feed(char c);
    GPS_Data getGPS() const { return record; }
    // Sentences with a correct checksum refused for a value out of range; the record kept its values.
    std::uint64_t getBadSentenceCount() const { return badSentences; }

private:
    bool finishSentence();
    void parseTime(std::size_t field);
    void parsePosition(std::size_t latitudeField, std::size_t longitudeField);
    void startSentence(int nextPhase);

    int checksum = 0;
    std::string checksumText;
    std::vector<std::string> fields;
    int phase = 0;  // 0 before the first "$", 1 in a sentence, 2 after a line end, 3 after "*"
    std::size_t collected = 0;
    GPS_Data record;
    int staleMs;
    std::uint32_t lastAcceptTime = 0;
    bool acceptedOnce = false;
    std::uint64_t badSentences = 0;
    int talkerMode;
};

}  // namespace altivue
