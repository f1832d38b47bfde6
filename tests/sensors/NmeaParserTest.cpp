/*
 * Feeds NmeaParser character by character, with sentences built here and with a recorded flight,
 * and checks which ones it accepts and what its GPS_Data record holds afterwards. feed returns
 * true when a character completes a sentence that is taken over, so feedAll turns a text into a
 * count of acceptances. The record builds up over GGA, GSA and RMC sentences, so many checks
 * depend on what was fed before. The fixture puts a manual clock in force, which lets the tests on
 * waiting for stale data run without real delays.
 */
#include "sensors/NmeaParser.h"

#include "core/Clock.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

using namespace altivue;

namespace {

// A sentence without a fix is held back until this many milliseconds have passed since the last
// acceptance.
constexpr int kStaleMs = 2000;

// "$" body "*" checksum CR LF, with the checksum in the letter case asked for.
std::string sentence(const std::string& body, bool lowerCase = false) {
    unsigned x = 0;
    // The checksum covers what lies between "$" and "*", without either. Going through unsigned
    // char keeps x within one byte, so it prints as two digits.
    for (unsigned char c : body) x ^= c;
    char sum[4];
    std::snprintf(sum, sizeof sum, lowerCase ? "%02x" : "%02X", x);
    return "$" + body + "*" + sum + "\r\n";
}

// The parser keeps a half-fed sentence between calls, so the counts of several pieces of one text
// add up to the count of the whole.
int feedAll(NmeaParser& p, const std::string& text) {
    int accepted = 0;
    for (char c : text) accepted += p.feed(c) ? 1 : 0;
    return accepted;
}

// Puts the record into one string, so that two states can be compared at once and a mismatch can
// be read. A field left out here goes unnoticed in those comparisons.
std::string describe(const GPS_Data& g) {
    std::ostringstream o;
    // The default of six digits would hide small changes: 48.1173 and 48.11731 would print alike.
    o.precision(12);
    o << g.hour << ':' << g.minute << ':' << g.second << '.' << g.millisecond << " ts" << g.timeStamp << " pos "
      << g.latitude << ',' << g.longitude << " q" << g.quality << " sat" << g.satellites << " alt" << g.altitude
      << " fix" << g.fixType << " dop" << g.pdop << '/' << g.hdop << '/' << g.vdop << " st" << g.status << " date"
      << g.day << '.' << g.month << '.' << g.year << " v" << g.groundSpeed << " trk" << g.groundTrack << " flags"
      << int(g.hasTime) << int(g.hasPosition) << int(g.hasAltitude) << int(g.hasDilutionOfPrecision) << int(g.hasDate)
      << int(g.hasSpeed) << int(g.hasGroundTrack) << int(g.hasMagneticVariation);
    return o.str();
}

const std::string kGga = "GPGGA,123519,4807.038,N,01131.000,W,1,08,0.9,545.4,M,46.9,M,,";
const std::string kRmc = "GPRMC,123519,A,4807.038,N,01131.000,W,022.4,084.4,230394,003.1,W";
// Twelve satellite slots, seven of them empty, stand between the fix mode 3 and the PDOP, HDOP and
// VDOP.
const std::string kGsa = "GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1";

class NmeaParserTest : public ::testing::Test {
protected:
    ManualClock clock{100000};
    // Declared after the clock it is given and before the parser, so the manual clock is in force
    // when the parser is built and outlives the scope.
    ScopedManualClock scope{clock};
    NmeaParser parser{0, kStaleMs};
};

}  // namespace

TEST_F(NmeaParserTest, TakesOverGgaGsaAndRmc) {
    EXPECT_EQ(feedAll(parser, sentence(kGga)), 1);
    GPS_Data g = parser.getGPS();
    EXPECT_EQ(g.quality, 1);
    EXPECT_EQ(g.satellites, 8);
    EXPECT_DOUBLE_EQ(g.hdop, 0.9);
    EXPECT_DOUBLE_EQ(g.altitude, 545.4);
    EXPECT_NEAR(g.latitude, 48.1173, 1e-9);
    EXPECT_NEAR(g.longitude, -11.5166666667, 1e-9);
    EXPECT_TRUE(g.hasPosition && g.hasAltitude && g.hasTime);
    // Milliseconds since midnight: 12:35:19 is 45319 s, so 45319000.
    EXPECT_EQ(g.timeStamp, ((12 * 60 + 35) * 60 + 19) * 1000);

    EXPECT_EQ(feedAll(parser, sentence(kGsa)), 1);
    g = parser.getGPS();
    EXPECT_EQ(g.fixType, 3);
    EXPECT_DOUBLE_EQ(g.pdop, 2.5);
    // The GSA value replaces the 0.9 that the GGA brought.
    EXPECT_DOUBLE_EQ(g.hdop, 1.3);
    EXPECT_DOUBLE_EQ(g.vdop, 2.1);
    EXPECT_TRUE(g.hasDilutionOfPrecision && g.hasPosition && g.hasAltitude);

    EXPECT_EQ(feedAll(parser, sentence(kRmc)), 1);
    g = parser.getGPS();
    EXPECT_EQ(g.status, 1);
    EXPECT_DOUBLE_EQ(g.groundSpeed, 22.4);
    EXPECT_DOUBLE_EQ(g.groundTrack, 84.4);
    EXPECT_EQ(g.day, 23);
    EXPECT_EQ(g.month, 3);
    // The year stays as the two digits sent.
    EXPECT_EQ(g.year, 94);
    EXPECT_TRUE(g.hasSpeed && g.hasGroundTrack && g.hasDate);
    // The flag stays false although the sentence carries 003.1,W.
    EXPECT_FALSE(g.hasMagneticVariation);
}

TEST_F(NmeaParserTest, ChecksumDecidesAndLetterCaseDoesNot) {
    struct Case {
        std::string text;
        int accepted;
    };
    std::string wrong = sentence(kGga);
    // The text ends in two digits, CR and LF, so the last digit is third from the end. Flipping
    // one bit is certain to change it.
    wrong[wrong.size() - 3] ^= 1;  // last checksum digit
    std::string lfOnly = sentence(kGga);
    // Takes out the CR and leaves the LF, which is enough to end a sentence.
    lfOnly.erase(lfOnly.size() - 2, 1);
    const Case cases[] = {
        {sentence(kGga), 1},
        {sentence("GPGSA,A,3,,,,,,,,,,,,,1.8,1.0,1.0", false), 1},  // checksum 3B
        {sentence("GPGSA,A,3,,,,,,,,,,,,,1.8,1.0,1.0", true), 1},   // checksum 3b
        {wrong, 0},
        {lfOnly, 1},
        {"$" + kGga + "\r\n", 0},                                        // no checksum at all
        {sentence(kGga).substr(0, sentence(kGga).size() - 2) + "$", 1},  // finished by the next "$"
        {"noise before $" + kGga.substr(0, 10) + sentence(kRmc), 1},     // cut-off sentence then a whole one
    };
    for (const Case& c : cases) {
        // A new parser for each case, because the one finished by "$" leaves another sentence
        // open.
        NmeaParser p(0, kStaleMs);
        EXPECT_EQ(feedAll(p, c.text), c.accepted) << c.text;
    }
}

TEST_F(NmeaParserTest, ChunkedInputGivesTheSameRecords) {
    const std::string stream = sentence(kGga) + "$PFLAU,11,1,2,1,0,,0,,,*7C\r\n" + sentence(kGsa) + sentence(kRmc);
    feedAll(parser, stream);
    const std::string whole = describe(parser.getGPS());
    for (std::size_t chunk : {1u, 3u, 7u, 64u}) {
        NmeaParser p(0, kStaleMs);
        int accepted = 0;
        // The sizes split the sentences at different places, within numbers and checksums too.
        for (std::size_t i = 0; i < stream.size(); i += chunk) accepted += feedAll(p, stream.substr(i, chunk));
        // Three of the four sentences count; the PFLAU one has a valid form but brings no GPS
        // data.
        EXPECT_EQ(accepted, 3) << chunk;
        EXPECT_EQ(describe(p.getGPS()), whole) << chunk;
    }
}

TEST_F(NmeaParserTest, SentencesWithoutFixWaitUntilStale) {
    ASSERT_EQ(feedAll(parser, sentence(kGga)), 1);
    ASSERT_EQ(feedAll(parser, sentence(kRmc)), 1);
    const std::string ggaNoFix = "GPGGA,123520,,,,,0,00,,,M,,M,,";
    const std::string rmcVoid = "GPRMC,123520,V,,,,,,,230394,,";
    const std::string gsaNoFix = "GPGSA,A,1,,,,,,,,,,,,,,,";
    const std::string before = describe(parser.getGPS());
    // One millisecond short: the last acceptance was at 100000 and the clock now shows 101999.
    clock.advance(kStaleMs - 1);
    EXPECT_EQ(feedAll(parser, sentence(ggaNoFix)), 0);
    EXPECT_EQ(feedAll(parser, sentence(rmcVoid)), 0);
    EXPECT_EQ(feedAll(parser, sentence(gsaNoFix)), 0);
    // A return of 0 does not mean an untouched record. The refused GGA moved the time on to second
    // 20, while quality, status and speed stayed.
    GPS_Data g = parser.getGPS();
    EXPECT_EQ(g.hour, 12);
    EXPECT_EQ(g.second, 20);  // a GGA of the right shape always brings its time
    EXPECT_EQ(g.quality, 1);
    EXPECT_EQ(g.status, 1);
    EXPECT_TRUE(g.hasSpeed);

    // Once stale, each is taken over; every acceptance starts a new wait.
    clock.advance(1);
    EXPECT_EQ(feedAll(parser, sentence(ggaNoFix)), 1);
    // All three kinds share one wait, and the GGA accepted just now, at 102000, started it again.
    // The RMC gets in at 104000 and the GSA at 106000.
    EXPECT_EQ(feedAll(parser, sentence(rmcVoid)), 0);
    clock.advance(kStaleMs);
    EXPECT_EQ(feedAll(parser, sentence(rmcVoid)), 1);
    clock.advance(kStaleMs);
    EXPECT_EQ(feedAll(parser, sentence(gsaNoFix)), 1);
    g = parser.getGPS();
    EXPECT_EQ(g.quality, 0);
    EXPECT_EQ(g.status, 0);
    EXPECT_EQ(g.fixType, 1);
    EXPECT_FALSE(g.hasSpeed || g.hasGroundTrack || g.hasAltitude || g.hasDilutionOfPrecision);
    EXPECT_DOUBLE_EQ(g.latitude, 48.1173);  // the last known position stays
    EXPECT_NE(before, describe(g));
}

TEST_F(NmeaParserTest, FirstSentenceWithoutFixIsTakenOver) {
    // Nothing accepted yet: even a fresh program clock counts as stale.
    clock.set(0);
    // If the parser took 0 for the time of its last acceptance, this sentence would look 0 ms old
    // and be held back.
    EXPECT_EQ(feedAll(parser, sentence("GPRMC,000001,V,,,,,,,010100,,")), 1);
    EXPECT_EQ(parser.getGPS().status, 0);
    EXPECT_EQ(parser.getGPS().year, 0);
}

// The digits after the point are a decimal fraction of a second: ".5" is 500 ms and ".12" is 120
// ms, not 5 and 12. Digits past the third do not show.
TEST_F(NmeaParserTest, TimeFractions) {
    struct Case {
        const char* time;
        bool has;
        int hour, minute, second, millisecond;
    };
    const Case cases[] = {
        {"123519", true, 12, 35, 19, 0},      {"123519.5", true, 12, 35, 19, 500},
        {"123519.12", true, 12, 35, 19, 120}, {"123519.123456", true, 12, 35, 19, 123},
        {"000000.", true, 0, 0, 0, 0},        {"235959.999", true, 23, 59, 59, 999},
        {"12351", false, 12, 35, 19, 0},
    };
    for (const Case& c : cases) {
        NmeaParser p(0, kStaleMs);
        // Sets 12:35:19 first, so the case "12351", which is too short, has an older time to keep
        // while hasTime turns false.
        feedAll(p, sentence(std::string("GPRMC,123519,A,4807.038,N,01131.000,W,022.4,084.4,230394,003.1,W")));
        feedAll(p, sentence(std::string("GPGGA,") + c.time + ",4807.038,N,01131.000,W,1,08,0.9,545.4,M,46.9,M,,"));
        const GPS_Data g = p.getGPS();
        EXPECT_EQ(bool(g.hasTime), c.has) << c.time;
        EXPECT_EQ(g.hour, c.hour) << c.time;
        EXPECT_EQ(g.minute, c.minute) << c.time;
        EXPECT_EQ(g.second, c.second) << c.time;
        EXPECT_EQ(g.millisecond, c.millisecond) << c.time;
        // 23:59:59.999 gives 86399999, the highest value of a day.
        EXPECT_EQ(g.timeStamp, c.millisecond + 1000 * (c.second + 60 * (c.minute + 60 * c.hour))) << c.time;
    }
}

// A position is taken as a whole: a bad latitude drops the good longitude too. The -1.0 pairs are
// what a new parser holds before its first position.
TEST_F(NmeaParserTest, PositionsIncludingZero) {
    struct Case {
        const char* fields;
        bool has;
        double latitude, longitude;
    };
    const Case cases[] = {
        {"4807.038,N,01131.000,W", true, 48.1173, -11.516666666667},
        {"4807.038,S,01131.000,E", true, -48.1173, 11.516666666667},
        {"0000.000,N,00000.000,E", true, 0.0, 0.0},  // equator and prime meridian
        {"5130.000,N,00000.000,W", true, 51.5, 0.0},
        {"4807,N,01131,E", true, 48.116666666667, 11.516666666667},  // no decimal point: whole minutes
        {"4807.038,X,01131.000,E", false, -1.0, -1.0},               // hemisphere unknown
        {"480,N,01131.000,E", false, -1.0, -1.0},                    // too short
        {"4.807038,N,01131.000,E", false, -1.0, -1.0},               // point too far left: not taken
    };
    for (const Case& c : cases) {
        NmeaParser p(0, kStaleMs);
        // The altitude of 0.0 is sent in each case and must arrive even where the position is not
        // taken.
        feedAll(p, sentence(std::string("GPGGA,123519,") + c.fields + ",1,08,0.9,0.0,M,46.9,M,,"));
        const GPS_Data g = p.getGPS();
        EXPECT_EQ(bool(g.hasPosition), c.has) << c.fields;
        EXPECT_NEAR(g.latitude, c.latitude, 1e-9) << c.fields;
        EXPECT_NEAR(g.longitude, c.longitude, 1e-9) << c.fields;
        EXPECT_DOUBLE_EQ(g.altitude, 0.0) << c.fields;  // sea level is an altitude
        EXPECT_TRUE(g.hasAltitude) << c.fields;
    }
}

// Counting the sentence name, a GGA needs exactly 15 fields and an RMC 12 in this mode. The cases
// share one parser, and the checks after the loop rest on the last one, the only one accepted.
TEST_F(NmeaParserTest, MissingFieldsAndWrongShapes) {
    ASSERT_EQ(feedAll(parser, sentence(kGga)), 1);
    struct Case {
        std::string body;
        int accepted;
    };
    const Case cases[] = {
        {"GPGGA,123519,4807.038,N,01131.000,W,1,08,0.9,545.4,M,46.9,M,", 0},    // 14 fields
        {"GPGGA,123519,4807.038,N,01131.000,W,1,08,0.9,545.4,M,46.9,M,,,", 0},  // 16 fields
        {"GPRMC,123519,A,4807.038,N,01131.000,W,022.4,084.4,230394,003.1", 0},  // 11 fields
        {"GPGSA,A,3,,,,,,,,,,,,,2.5,1.3", 0},
        {"IIGGA,123519,4807.038,N,01131.000,W,1,08,0.9,545.4,M,46.9,M,,", 0},  // no satellite talker
        {"PGRMZ,4395,f,3", 0},
        {"", 0},
        {"GPGGA,123521,,,,,1,08,0.9,,,46.9,M,,", 1},  // fix without position or altitude fields
    };
    for (const Case& c : cases) EXPECT_EQ(feedAll(parser, sentence(c.body)), c.accepted) << c.body;
    // Missing fields act differently: without a position both the old value and its flag stay,
    // without an altitude the old 545.4 stays but its flag is cleared. So altitude must be read
    // together with hasAltitude.
    const GPS_Data g = parser.getGPS();
    EXPECT_EQ(g.second, 21);
    EXPECT_DOUBLE_EQ(g.latitude, 48.1173);  // kept from the first sentence
    EXPECT_TRUE(g.hasPosition);
    EXPECT_FALSE(g.hasAltitude);
    EXPECT_DOUBLE_EQ(g.altitude, 545.4);
}

// The longer forms have 14 fields instead of 12 for RMC and 19 instead of 18 for GSA. Mode 1
// refuses them and mode 2 takes them, while the GGA keeps its 15 fields and passes in each mode.
TEST_F(NmeaParserTest, TalkerModes) {
    const std::string gn = "GNGGA,123519,4807.038,N,01131.000,W,1,08,0.9,545.4,M,46.9,M,,";
    const std::string rmc14 = "GNRMC,123519,A,4807.038,N,01131.000,W,022.4,084.4,230394,003.1,W,A,V";
    const std::string gsa19 = "GNGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1,1";
    struct Case {
        int mode;
        std::string body;
        int accepted;
    };
    const Case cases[] = {
        {0, kGga, 1},  {0, gn, 1},    {1, gn, 1},    {1, kGga, 1}, {1, rmc14, 0},
        {2, rmc14, 1}, {1, gsa19, 0}, {2, gsa19, 1}, {2, gn, 1},
    };
    for (const Case& c : cases) {
        NmeaParser p(c.mode, kStaleMs);
        EXPECT_EQ(feedAll(p, sentence(c.body)), c.accepted) << c.mode << ' ' << c.body;
    }
}

// A receiver that sends only combined-constellation (or single-constellation) sentences gives fixes; a track
// given unwrapped is taken wrapped.
TEST_F(NmeaParserTest, EverySatelliteTalkerGivesFixesAndTracksAreWrapped) {
    for (const char* talker : {"GN", "GL", "GA", "GB", "BD", "GQ", "GI"}) {
        NmeaParser p(0, kStaleMs);
        // Only the leading "GP" is replaced. The checksum covers the talker, so sentence must run
        // on the finished body.
        const std::string gga = std::string(talker) + kGga.substr(2);
        const std::string rmc = std::string(talker) + "RMC,123520,A,4807.038,N,01131.000,W,022.4,-10.0,230394,003.1,W";
        EXPECT_EQ(feedAll(p, sentence(gga) + sentence(rmc)), 2) << talker;
        const GPS_Data g = p.getGPS();
        EXPECT_TRUE(g.hasPosition) << talker;
        EXPECT_DOUBLE_EQ(g.latitude, 48.1173) << talker;
        // -10.0 + 360 = 350.
        EXPECT_DOUBLE_EQ(g.groundTrack, 350.0) << talker;
    }
}

TEST_F(NmeaParserTest, EndlessNoiseIsDroppedAndParsingResumes) {
    // The noise has no line end, so the "$" of the next sentence alone has to bring the parser
    // back.
    EXPECT_EQ(feedAll(parser, "$" + std::string(100000, 'a') + "*00" + std::string(100000, 'b')), 0);
    EXPECT_EQ(feedAll(parser, sentence(kGga)), 1);
}

TEST(NmeaParserRecording, RealFlarmFlight) {
    const std::string path = std::string(ALTIVUE_TESTDATA_DIR) + "/nmea/flarm-flight.nmea";
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << "no test data at " << path;
    NmeaParser parser(0, 2000);
    std::string line;
    int fixes = 0, lines = 0;
    // getline takes off the LF but would leave a CR, and the count of characters after "*" below
    // would then be 3 instead of 2. The recording must therefore use plain LF line ends.
    while (std::getline(in, line)) {
        ++lines;
        const std::string id = line.substr(0, 6);
        const bool fixSentence = id == "$GPGGA" || id == "$GPGSA" || id == "$GPRMC";
        // A few recorded lines carry stray characters after their two checksum digits.
        const bool garbled = line.size() - line.rfind('*') - 1 != 2;
        // The LF goes back on because it is what completes the sentence.
        const int accepted = feedAll(parser, line + "\n");
        // A line without "*" counts as garbled too: rfind gives npos, and the unsigned arithmetic
        // wraps round to the length of the line.
        EXPECT_EQ(accepted, fixSentence && !garbled ? 1 : 0) << lines << ": " << line;
        fixes += accepted;
        // A GSA carries no position, so the check waits for a GGA or RMC.
        if (accepted && id != "$GPGSA") {
            const GPS_Data g = parser.getGPS();
            EXPECT_NEAR(g.latitude, 48.96, 0.15) << line;
            EXPECT_NEAR(g.longitude, 7.1, 0.15) << line;
            EXPECT_TRUE(g.hasPosition);
        }
        if (lines == 5) {  // the first RMC: 48 deg 57.88170' N, 7 deg 05.83929' E at 13:47:49.60
            const GPS_Data g = parser.getGPS();
            EXPECT_NEAR(g.latitude, 48.0 + 57.88170 / 60.0, 1e-9);
            EXPECT_NEAR(g.longitude, 7.0 + 5.83929 / 60.0, 1e-9);
            EXPECT_EQ(g.timeStamp, ((13 * 60 + 47) * 60 + 49) * 1000 + 600);
            EXPECT_DOUBLE_EQ(g.groundSpeed, 35.9);
        }
    }
    // The checks in the loop would also pass on an empty or shortened file; this count makes sure
    // the flight was really read.
    EXPECT_GT(fixes, 1300);
    const GPS_Data g = parser.getGPS();
    EXPECT_EQ(g.quality, 2);
    EXPECT_EQ(g.fixType, 3);
    EXPECT_DOUBLE_EQ(g.altitude, 1012.3);  // the last GGA, after a descent from about 1450 m
    EXPECT_TRUE(g.hasAltitude && g.hasDate && g.hasDilutionOfPrecision && g.hasSpeed);
    EXPECT_EQ(g.day, 28);
    EXPECT_EQ(g.month, 12);
    EXPECT_EQ(g.year, 24);
}

// Sentences with a correct checksum but a value no receiver can measure are refused and counted; the record
// keeps the last good fix.
TEST_F(NmeaParserTest, ValuesOutOfRangeAreRefusedAndCounted) {
    // One bad value refuses the whole sentence, even its valid time: the record stays at second
    // 19, unlike with a sentence that merely lacks a fix. 9959.000 is 99.98 degrees and 18130.000
    // is 181.5 degrees.
    const struct {
        const char* what;
        std::string body;
    } cases[] = {
        {"latitude beyond the pole", "GPGGA,123520,9959.000,N,01131.000,W,1,08,0.9,545.4,M,46.9,M,,"},
        {"longitude beyond the date line", "GPGGA,123520,4807.038,N,18130.000,W,1,08,0.9,545.4,M,46.9,M,,"},
        {"altitude in orbit", "GPGGA,123520,4807.038,N,01131.000,W,1,08,0.9,400000.0,M,46.9,M,,"},
        {"speed of a rocket", "GPRMC,123520,A,4807.038,N,01131.000,W,99999.0,084.4,230394,003.1,W"},
        {"speed not a number", "GPRMC,123520,A,4807.038,N,01131.000,W,nan,084.4,230394,003.1,W"},
        {"track of no turn", "GPRMC,123520,A,4807.038,N,01131.000,W,022.4,1e30,230394,003.1,W"},
        {"negative HDOP", "GPGGA,123520,4807.038,N,01131.000,W,1,08,-5,545.4,M,46.9,M,,"},
        {"negative satellites", "GPGGA,123520,4807.038,N,01131.000,W,1,-3,0.9,545.4,M,46.9,M,,"},
        {"altitude not a number", "GPGGA,123520,4807.038,N,01131.000,W,1,08,0.9,inf,M,46.9,M,,"},
        {"hour 99", "GPGGA,997520,4807.038,N,01131.000,W,1,08,0.9,545.4,M,46.9,M,,"},
        {"minute 75", "GPRMC,127520,A,4807.038,N,01131.000,W,022.4,084.4,230394,003.1,W"},
        {"month 0", "GPRMC,123520,A,4807.038,N,01131.000,W,022.4,084.4,230094,003.1,W"},
    };
    // Both kinds are fed first, so the comparison covers speed, track and date as well as
    // position.
    ASSERT_EQ(feedAll(parser, sentence(kGga) + sentence(kRmc)), 2);
    const std::string good = describe(parser.getGPS());
    std::uint64_t refused = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(feedAll(parser, sentence(c.body)), 0);
        // Exactly one more for each case, starting from 0 after the two good sentences.
        EXPECT_EQ(parser.getBadSentenceCount(), ++refused);
        EXPECT_EQ(describe(parser.getGPS()), good);
    }
}

// A fix in two dimensions (GSA mode 2) has no measured altitude, even where its GGA carries a held or assumed
// one; back in three dimensions the GGA's altitude counts again.
TEST_F(NmeaParserTest, AFixInTwoDimensionsHasNoAltitude) {
    const struct {
        const char* gsaMode;
        bool hasAltitude;
    } cases[] = {{"2", false}, {"3", true}, {"2", false}};
    // The parser is shared on purpose, so the sequence 2, 3, 2 tests the change in both
    // directions.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gsaMode);
        feedAll(parser, sentence(std::string("GPGSA,A,") + c.gsaMode + ",04,05,,09,,,,,,,,,3.1,2.5,1.9"));
        // The flag follows the GSA at once. In the second round it turns true before a new GGA
        // arrives, on the altitude from the first round.
        EXPECT_EQ(parser.getGPS().hasAltitude, c.hasAltitude);
        feedAll(parser, sentence(kGga));
        const GPS_Data g = parser.getGPS();
        EXPECT_EQ(g.fixType, c.gsaMode[0] - '0');
        // The GGA carries 545.4 each time, so the difference comes from the remembered fix mode
        // alone.
        EXPECT_EQ(g.hasAltitude, c.hasAltitude) << describe(g);
        EXPECT_TRUE(g.hasPosition);
    }
}
