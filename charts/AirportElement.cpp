/*
 * Holds one airport of a chart and carries it between its binary record, the names it is found by,
 * the details text and the merging of duplicates. Reader and writer share one fixed field order,
 * and the reader checks each count against the bytes left before it fills a list. Two things are
 * derived from the fields: the runway layout, rebuilt at once by afterRead(), and the name list,
 * only marked stale there and built when next asked for. Reading and merging both end in
 * afterRead(), because the layout points into the runway list. mergeDuplicate() checks only the
 * type, so isDuplicateOf() has to be asked beforehand.
 */
#include "charts/AirportElement.h"

#include "charts/RunwayLayout.h"
#include "core/Geo.h"
#include "core/IniFile.h"
#include "core/Text.h"
#include "core/Units.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace altivue {

namespace {

// The smallest bytes a runway, a frequency or a frequency pair takes in a record: counts beyond what the
// remaining bytes can hold mark the record damaged before anything is allocated.
constexpr std::size_t kMinRunwayBytes = 6 * 4 + 1 + 2 * 17 + 2 * 5 + 2 * 5 + 2 * 4 + 2 * 4 + 1;
// Twelve bytes are an empty name (4) and two 4-byte numbers. A group takes at least an empty name
// and its pair count, a pair exactly two numbers.
constexpr std::size_t kMinFrequencyBytes = 12;
constexpr std::size_t kMinGroupBytes = 8;
constexpr std::size_t kPairBytes = 8;

// Limits for isDuplicateOf() and sameRunway(); all are exclusive.
constexpr double kDuplicateMetres = 3000.0;
constexpr double kNamelessDuplicateMetres = 1500.0;
constexpr double kHeliportDuplicateMetres = 100.0;
constexpr double kSameRunwayDegrees = 6.0;

// A count of a record: negative counts as 0; one beyond what the remaining bytes can hold marks the record
// damaged and counts as 0.
std::int32_t readCount(ByteReader& in, std::size_t minBytes) {
    const std::int32_t count = in.s32();
    if (count <= 0) return 0;
    // Dividing the remaining bytes avoids the overflow that multiplying a damaged count could
    // bring. With 100 bytes left and 12 an entry, 8 entries pass and 9 are refused.
    if (static_cast<std::size_t>(count) > in.remaining() / minBytes) {
        // Skipping one byte more than is left makes the reader fail, so the callers' loops end at
        // their in.ok() test.
        in.skip(in.remaining() + 1);
        return 0;
    }
    return count;
}

std::vector<RadioFrequency> readFrequencies(ByteReader& in) {
    std::vector<RadioFrequency> list;
    const std::int32_t count = readCount(in, kMinFrequencyBytes);
    // The count was checked against the smallest entries only. Longer names can still use up the
    // bytes early, hence the test before each entry.
    for (std::int32_t i = 0; i < count && in.ok(); ++i) {
        RadioFrequency f;
        f.name = readText(in);
        f.mhz = in.s32();
        f.khz = in.s32();
        list.push_back(f);
    }
    return list;
}

void writeFrequencies(ByteWriter& out, const std::vector<RadioFrequency>& list) {
    out.s32(static_cast<std::int32_t>(list.size()));
    for (const RadioFrequency& f : list) {
        writeText(out, f.name);
        out.s32(f.mhz);
        out.s32(f.khz);
    }
}

// The order of the reads is the record format and must match writeRunway() field by field. Each
// optional value is stored even when absent, followed by its presence flag, so the fixed part
// always has the same length.
RunwayRecord readRunway(ByteReader& in) {
    RunwayRecord r;
    r.surface = in.s32();
    r.length = in.s32();
    r.width = in.s32();
    r.direction = in.s32();
    r.trafficPattern0 = in.s32();
    r.trafficPattern1 = in.s32();
    r.light = in.boolean();
    r.threshold0.X = in.f64();
    r.threshold0.Y = in.f64();
    r.threshold0Present = in.boolean();
    r.threshold1.X = in.f64();
    r.threshold1.Y = in.f64();
    r.threshold1Present = in.boolean();
    r.elevation0 = in.s32();
    r.elevation0Present = in.boolean();
    r.elevation1 = in.s32();
    r.elevation1Present = in.boolean();
    r.slope0 = in.f32();
    r.slope0Present = in.boolean();
    r.slope1 = in.f32();
    r.slope1Present = in.boolean();
    r.name0 = readText(in);
    r.name1 = readText(in);
    r.approach0 = readFrequencies(in);
    r.approach1 = readFrequencies(in);
    r.accuracy = in.u8();
    return r;
}

void writeRunway(ByteWriter& out, const RunwayRecord& r) {
    // The list is written in exactly this order, which readRunway() repeats.
    for (std::int32_t v : {r.surface, r.length, r.width, r.direction, r.trafficPattern0, r.trafficPattern1}) out.s32(v);
    out.boolean(r.light);
    out.f64(r.threshold0.X);
    out.f64(r.threshold0.Y);
    out.boolean(r.threshold0Present);
    out.f64(r.threshold1.X);
    out.f64(r.threshold1.Y);
    out.boolean(r.threshold1Present);
    out.s32(r.elevation0);
    out.boolean(r.elevation0Present);
    out.s32(r.elevation1);
    out.boolean(r.elevation1Present);
    out.f32(r.slope0);
    out.boolean(r.slope0Present);
    out.f32(r.slope1);
    out.boolean(r.slope1Present);
    writeText(out, r.name0);
    writeText(out, r.name1);
    writeFrequencies(out, r.approach0);
    writeFrequencies(out, r.approach1);
    out.u8(r.accuracy);
}

// ---- Names ----

bool isWordSeparator(char c) {
    // strchr also finds the terminating zero of its string, so a zero character has to be ruled
    // out first or it would count as a separator.
    return c != '\0' && std::strchr("\t #&'()*+,-./:;<=>[\\]_{|}~", c) != nullptr;
}

// Appends the words of the text: words ended by a separator when they have at least two characters,
// the last word (with at least one) when the text held a separator.
void appendWords(const std::string& text, std::vector<std::string>& names) {
    std::string word;
    bool separated = false;
    for (char c : text) {
        if (isWordSeparator(c)) {
            separated = true;
            // Short pieces and the empty ones between neighbouring separators are dropped: "St.
            // Gallen" gives "St", nothing between the full stop and the space, and then "Gallen"
            // from the end of the text.
            if (word.size() >= 2) names.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    // Without a separator the only word is the whole text, which buildNames() has already listed.
    if (separated && !word.empty()) names.push_back(word);
}

// ---- Details ----

std::string designator(const RunwayRecord& runway, bool end0) {
    return replaceAll(getRunwayEndName(runway, end0), "\"", "'");
}

// A height stored in feet, with its unit, in the display's units.
std::string heightWithUnit(std::int32_t feet, bool metric) {
    return metric ? intToString(feetToMetres(feet)) + " m" : intToString(feet) + " feet";
}

std::string dimension(std::int32_t feet, bool metric) {
    // Zero and negative sizes stand for a missing value.
    if (feet < 1) return "unknown";
    return intToString(metric ? feetToMetres(feet) : feet);
}

const char* surfaceWord(std::int32_t surface) {
    switch (surface) {
        case kSurfaceSolid:
            return "solid";
        case kSurfaceCracked:
            return "cracked";
        case kSurfaceGrass:
            return "grass";
        case kSurfaceUnknown:
            return "unknown surface";
        default:
            return "water";
    }
}

const char* patternSide(std::int32_t side) {
    return side == 0 ? "right" : side == 1 ? "left" : "";
}

// Tells whether two records describe one runway, either in the same sense or with the ends
// exchanged. opposite is written only when the answer is true, and tells mergeRunway() which end
// of q belongs to which end of r.
bool sameRunway(const RunwayRecord& r, const RunwayRecord& q, bool& opposite) {
    const bool nameless = r.name0.empty() && r.name1.empty();
    // Without names only the direction is left to compare, so the surfaces must agree too, unless
    // one of them is unknown.
    if (nameless && !(r.surface == q.surface || r.surface == kSurfaceUnknown || q.surface == kSurfaceUnknown))
        return false;
    const std::string name0 = toUpper(r.name0);
    const double difference = static_cast<double>(r.direction) - q.direction;
    // Wrapping keeps directions on both sides of north together: 359 and 1 differ by 358, which
    // wraps to -2 and is within the limit.
    if (std::fabs(wrap180(difference)) < kSameRunwayDegrees && name0 == toUpper(q.name0)) {
        opposite = false;
        return true;
    }
    // The same runway described from its other end: 90 with name0 "09" against 270 with name1 "09"
    // gives -180, less 180 is -360, which wraps to 0.
    if (std::fabs(wrap180(difference - 180.0)) < kSameRunwayDegrees && name0 == toUpper(q.name1)) {
        opposite = true;
        return true;
    }
    return false;
}

// Fills gaps in r from q and overwrites nothing known. Whenever a length or threshold is taken,
// q's accuracy comes with it. Width, names, elevations and approach frequencies stay those of r.
void mergeRunway(RunwayRecord& r, const RunwayRecord& q, bool opposite) {
    if (r.surface == kSurfaceUnknown) r.surface = q.surface;
    if (r.length < 0 && q.length > 0) {
        r.length = q.length;
        r.accuracy = q.accuracy;
    }
    // With the ends exchanged, q's threshold 1 lies at r's end 0, so flags and positions are both
    // crossed over.
    const bool q0 = opposite ? q.threshold1Present : q.threshold0Present;
    const bool q1 = opposite ? q.threshold0Present : q.threshold1Present;
    if (!r.threshold0Present && q0) {
        r.threshold0 = opposite ? q.threshold1 : q.threshold0;
        r.threshold0Present = true;
        r.accuracy = q.accuracy;
    }
    if (!r.threshold1Present && q1) {
        r.threshold1 = opposite ? q.threshold0 : q.threshold1;
        r.threshold1Present = true;
        r.accuracy = q.accuracy;
    }
    // Length and thresholds may now come from different records, so they are compared last, when
    // the accuracy taken above can still be replaced.
    checkRunwayLength(r);
}

}  // namespace

AirportElement::AirportElement() {
    reset();
}

// Defined here because deleting the layout through its unique_ptr needs the complete RunwayLayout
// type.
AirportElement::~AirportElement() = default;

void AirportElement::writeBinary(ByteWriter& out) {
    // The type goes first, but readBinary() starts at the position: whoever calls it has already
    // read the type to choose the class.
    out.s32(AIRPORT);
    writePosition(out);
    writeText(out, remark);
    out.s32(static_cast<std::int32_t>(runways.size()));
    for (const RunwayRecord& r : runways) writeRunway(out, r);
    out.s32(elevation);
    writeText(out, ident);
    writeText(out, name);
    writeText(out, fuel);
    out.s32(static_cast<std::int32_t>(frequencies.size()));
    for (const auto& group : frequencies) {
        writeText(out, group.first);
        out.s32(static_cast<std::int32_t>(group.second.size()));
        for (const FrequencyPair& pair : group.second) {
            out.s32(pair.first);
            out.s32(pair.second);
        }
    }
    for (bool flag : {closed, heliport, isPrivate, glider, towered, military}) out.boolean(flag);
    out.s32(patternAltitude);
    // Only the low eight bits are stored, and they come back as 0 to 255.
    out.u8(static_cast<std::uint8_t>(accuracy & 0xff));
}

void AirportElement::readBinary(ByteReader& in) {
    readPosition(in);
    remark = readText(in);
    runways.clear();
    const std::int32_t runwayCount = readCount(in, kMinRunwayBytes);
    // A runway takes at least 96 bytes, so with 200 left a count of 3 is refused. The test of
    // in.ok() covers runways with longer names or frequency lists.
    for (std::int32_t i = 0; i < runwayCount && in.ok(); ++i) runways.push_back(readRunway(in));
    elevation = in.s32();
    ident = readText(in);
    name = readText(in);
    fuel = readText(in);
    frequencies.clear();
    const std::int32_t groupCount = readCount(in, kMinGroupBytes);
    for (std::int32_t g = 0; g < groupCount && in.ok(); ++g) {
        const std::string group = readText(in);
        const std::int32_t pairs = readCount(in, kPairBytes);
        // No test of in.ok() is needed: a pair takes exactly kPairBytes, so a count that passed
        // readCount() has all its pairs in the remaining bytes.
        for (std::int32_t p = 0; p < pairs; ++p) {
            const std::int32_t mhz = in.s32();
            // Groups come into being only through their pairs, so a group stored without any
            // leaves nothing behind.
            addToFrequencyGroups(frequencies, group, {mhz, in.s32()});
        }
    }
    // The flags must be read in the order writeBinary() lists them.
    for (bool* flag : {&closed, &heliport, &isPrivate, &glider, &towered, &military}) *flag = in.boolean();
    patternAltitude = in.s32();
    accuracy = in.u8();
    afterRead();
}

// Sets the single values back and marks the names stale. The runway and frequency lists are not
// touched; readBinary() clears those itself.
void AirportElement::reset() {
    longitude = latitude = 0;
    remark.clear();
    elevation = kUnknownElevation;
    // The placeholders are ordinary text, so the tests for an empty ident or name do not apply to
    // them.
    ident = "0000";
    name = "unnamed";
    fuel.clear();
    closed = heliport = isPrivate = glider = towered = military = false;
    // Negative means not known; the details text shows a pattern altitude from 0 upwards.
    patternAltitude = -1;
    accuracy = 0;
    namesStale_ = true;
}

void AirportElement::afterRead() {
    rebuildRunwayLayout();
    namesStale_ = true;
}

void AirportElement::rebuildRunwayLayout() {
    // The new layout refers to the runways as they are stored now. Anything that replaces the list
    // or makes it grow can move them, so the layout has to be built again afterwards.
    layout_ = std::make_unique<RunwayLayout>(*this);
}

std::string AirportElement::getDisplayName(bool withType, bool) {
    // Without the type the ident is returned even when empty. With it, "LSZX" and "Field" give
    // "LSZX - Field - Airport", and an empty ident leaves "Field - Airport".
    if (!withType) return ident;
    const std::string suffix = heliport ? " - Heliport" : " - Airport";
    return ident.empty() ? name + suffix : ident + " - " + name + suffix;
}

// The full ident and name come first, then their single words: "E0" and "Field C0" give "E0",
// "Field C0", "Field" and "C0". Repeated entries are kept.
void AirportElement::buildNames() {
    names_.clear();
    if (!ident.empty()) names_.push_back(ident);
    if (!name.empty()) names_.push_back(name);
    appendWords(ident, names_);
    appendWords(name, names_);
    namesStale_ = false;
}

std::int32_t AirportElement::getNameCount() {
    if (namesStale_) buildNames();
    return static_cast<std::int32_t>(names_.size());
}

std::string AirportElement::getName(std::int32_t index) {
    if (namesStale_) buildNames();
    // An index outside the list gives an empty text. The negative test has to come before the cast
    // to an unsigned type.
    if (index < 0 || static_cast<std::size_t>(index) >= names_.size()) return std::string();
    return names_[static_cast<std::size_t>(index)];
}

// Collects the approach frequencies of all runways, labelled by runway end: a frequency named ILS
// at end 36 goes under "RWY 36 ILS". The airport's own frequency groups are left out.
FrequencyGroups AirportElement::getNavFrequencies() {
    FrequencyGroups groups;
    for (const RunwayRecord& r : runways) {
        const std::string d0 = getRunwayEndName(r, true);
        const std::string d1 = getRunwayEndName(r, false);
        for (const RadioFrequency& f : r.approach0)
            addToFrequencyGroups(groups, "RWY " + d0 + " " + f.name, {f.mhz, f.khz});
        for (const RadioFrequency& f : r.approach1)
            addToFrequencyGroups(groups, "RWY " + d1 + " " + f.name, {f.mhz, f.khz});
    }
    return groups;
}

std::string AirportElement::getDetailsText(bool metric) {
    std::string status;
    if (isPrivate) status += "private ";
    status += towered ? "towered " : "uncontrolled (or no known tower) ";
    if (military) status += "military ";
    if (closed) status += "closed ";
    status += heliport ? "heliport" : "airport";
    if (glider) status += " (special e.g. glider/ultralight activities)";

    // The raw strings here and at the end hold a backslash and a letter, part of the display
    // markup, whereas the "\n" before the lights is a real line break.
    std::string text = R"(\R)" + textEntry(status);
    const auto heading = [&text](const std::string& t) { text += "\\" + headingEntry(t); };
    const auto entry = [&text](const std::string& t) { text += "\\" + textEntry(t); };
    // From 3 upwards the accuracy needs no warning.
    if (accuracy <= 2)
        heading(std::string("Warning: ") +
                (accuracy == 0   ? "Unknown"
                 : accuracy == 1 ? "Low"
                                 : "Medium") +
                " accuracy.");
    std::string height = "-";
    if (elevation != kUnknownElevation) height = heightWithUnit(elevation, metric);
    heading("Elevation: " + height + " ");
    for (const RunwayRecord& r : runways) {
        const std::string d0 = designator(r, true);
        const std::string d1 = designator(r, false);
        heading("RWY: " + d0 + "-" + d1);
        entry(dimension(r.length, metric) + " x " + dimension(r.width, metric) + (metric ? " m (" : " feet (") +
              surfaceWord(r.surface) + ")" + (r.light ? "\nLights available" : "\nNo known lights available"));
        const bool sides = r.trafficPattern0 < 2 || r.trafficPattern1 < 2;
        // The pattern altitude belongs to the airport and is repeated under each runway: 1500 with
        // sides 0 and 1 gives "Traffic pattern: 1500 feet; RWY 09: right, RWY 27: left". If just
        // one side is known, the other stays blank.
        if (patternAltitude >= 0 || sides) {
            std::string pattern = "Traffic pattern: ";
            if (patternAltitude >= 0) pattern += heightWithUnit(patternAltitude, metric) + "; ";
            if (sides)
                pattern += "RWY " + d0 + ": " + patternSide(r.trafficPattern0) + ", RWY " + d1 + ": " +
                           patternSide(r.trafficPattern1);
            entry(pattern);
        }
    }
    if (!fuel.empty()) heading("Fuel: " + fuel);
    if (!remark.empty()) text += "\\" + remarkBlock(remark);
    return text + R"(\n)";
}

bool AirportElement::isDuplicateOf(IChartElement* other) {
    if (!other || other->getType() != AIRPORT) return false;
    const auto* o = static_cast<AirportElement*>(other);
    const double d = getDistance(longitude, latitude, o->longitude, o->latitude);
    // Two heliports are settled here, whatever their closed flags: they can stand close together,
    // so the limit is only 100 m and the ident must match.
    if (heliport && o->heliport) return d < kHeliportDuplicateMetres && ident == o->ident;
    if (closed != o->closed || heliport != o->heliport) return false;
    // Equal idents leave only the distance to decide. Two empty ones say little, so they must lie
    // within 1500 m instead of 3000 m.
    if (ident == o->ident) return d < (ident.empty() ? kNamelessDuplicateMetres : kDuplicateMetres);
    // The idents differ here, so if this one is empty the other is not; an equal, non-empty name
    // then has to make up for it.
    return d < kNamelessDuplicateMetres && ident.empty() && !name.empty() && name == o->name;
}

void AirportElement::mergeDuplicate(IChartElement* other) {
    if (!other || other->getType() != AIRPORT || other == this) return;
    const auto* o = static_cast<AirportElement*>(other);
    // The airport's accuracy goes with its elevation, so both are taken together or not at all.
    if (elevation == kUnknownElevation && o->elevation != kUnknownElevation) {
        elevation = o->elevation;
        accuracy = o->accuracy;
    }
    if (remark != o->remark) remark += " " + o->remark;
    if (name.empty()) name = o->name;
    if (fuel.empty()) fuel = o->fuel;
    if (frequencies.empty()) {
        frequencies = o->frequencies;
    } else {
        for (const auto& group : o->frequencies)
            for (const FrequencyPair& pair : group.second) {
                // A pair is looked for in all groups, not only the one of the same name: a
                // frequency already listed under "TWR" is not added again under "Tower". The
                // search is over before the list is changed.
                bool known = false;
                for (const auto& own : frequencies)
                    for (const FrequencyPair& p : own.second) known = known || p == pair;
                if (!known) addToFrequencyGroups(frequencies, group.first, pair);
            }
    }
    if (runways.empty()) {
        runways = o->runways;
    } else {
        // Every runway is compared with every one of the other airport, and matches fill each
        // other's gaps. A runway of the other that matches none is not taken over.
        for (RunwayRecord& r : runways)
            for (const RunwayRecord& q : o->runways) {
                bool opposite = false;
                if (sameRunway(r, q, opposite)) mergeRunway(r, q, opposite);
            }
    }
    // A property known to either record holds for the result. The closed flag and the pattern
    // altitude stay as they are.
    heliport = heliport || o->heliport;
    isPrivate = isPrivate || o->isPrivate;
    glider = glider || o->glider;
    towered = towered || o->towered;
    military = military || o->military;
    // The runway list may have been replaced, and the name taken: the layout points into the list.
    afterRead();
}

// Compares the stated length with the distance between the thresholds and sets the accuracy to 1
// when they disagree. Without both thresholds or a positive length there is nothing to compare,
// and a good match leaves the accuracy as it was.
void checkRunwayLength(RunwayRecord& runway) {
    if (!runway.threshold0Present || !runway.threshold1Present || runway.length <= 0) return;
    const double d = getDistance(runway.threshold0.X, runway.threshold0.Y, runway.threshold1.X, runway.threshold1.Y);
    const double l = runway.length * units::kMetresPerFoot;
    const double difference = std::fabs(d - l);
    // For 2625 feet, about 800 m, the difference must stay under 400 m; for 10000 feet, 3048 m,
    // the limit of 1000 m applies before the half. Written as a negation, the test also catches a
    // distance that is not a number.
    if (!(difference < l / 2 && difference < 1000.0)) runway.accuracy = 1;
}

}  // namespace altivue
