// Writes the SVG sources of the instrument textures (dials, cards, needles, masks and previews) into a
// folder; the build rasterizes them. Every mark is placed with the value-to-angle functions that the panels
// use (instruments/GaugeScales.h), so a needle drawn for a value points at that value's mark.
//
// Usage: gaugegen OUTPUT_FOLDER. Face textures are drawn in a 1000 x 1000 view box whose circle of radius
// 500 is the instrument face; the textures drawn over the whole centred square (masks, the attitude
// indicator's aircraft symbol, previews) have the face's radius of 500 x kFaceScale.

#include "instruments/GaugeScales.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace altivue::gauge;

constexpr double kPi = 3.14159265358979323846;
constexpr double kCentre = 500.0;
// inSquare scales face content by kFaceScale, so the face circle of radius 500 lands on this
// radius; whole-square drawings take their sizes from it to line up with the dials.
constexpr double kSquareFaceRadius = 500.0 * kFaceScale;

// Instrument colours: a black face with white markings.
const char* const kFaceColor = "#161616";
const char* const kMarkColor = "#ffffff";
const char* const kSkyTop = "#1f5fae";
const char* const kSkyBottom = "#4f9be6";
const char* const kGroundTop = "#8f5a26";
const char* const kGroundBottom = "#5a3512";
const char* const kSymbolColor = "#ffb000";
const char* const kFont = "font-family=\"Liberation Sans\" font-weight=\"bold\"";

// Fixed notation keeps exponents out of the SVG, and two decimals round a coordinate to a
// hundredth of a view box unit, far below one pixel of a 512-pixel texture.
std::string num(double value) {
    std::ostringstream out;
    out << std::fixed << std::setprecision(2) << value;
    return out.str();
}

struct Point {
    double x, y;
};

// The point at distance r from the centre in the direction of a needle turned by `rotation` degrees
// counter-clockwise from up.
Point needlePoint(double rotation, double r, double cx = kCentre, double cy = kCentre) {
    // Both terms are subtracted: y grows downwards in SVG, so up is a smaller y, and a
    // counter-clockwise turn from up goes to the left. Rotation 90 with r = 100 gives (400, 500),
    // straight left of the centre; rotation 0 gives (500, 400), straight above it.
    const double a = rotation * kPi / 180.0;
    return {cx - r * std::sin(a), cy - r * std::cos(a)};
}

// The point at a dial angle in degrees clockwise from the top.
Point dialPoint(double clockwise, double r) {
    // Dial angles and needle rotations run in opposite directions, so the sign flips here: dial
    // angle 90 becomes rotation -90, which lies to the right of the centre.
    return needlePoint(-clockwise, r);
}

// With the default butt cap a mark ends exactly at its two points; a round or square cap would
// lengthen it by half its width at both ends.
std::string line(Point a, Point b, double width, const char* color = kMarkColor, const char* cap = "butt") {
    return "<line x1=\"" + num(a.x) + "\" y1=\"" + num(a.y) + "\" x2=\"" + num(b.x) + "\" y2=\"" + num(b.y) +
           "\" stroke=\"" + color + "\" stroke-width=\"" + num(width) + "\" stroke-linecap=\"" + cap + "\"/>\n";
}

// A radial mark for a needle rotation from radius r1 to r2.
std::string radialMark(double rotation, double r1, double r2, double width, const char* color = kMarkColor) {
    return line(needlePoint(rotation, r1), needlePoint(rotation, r2), width, color);
}

// Content goes into the markup unescaped, so it must not hold characters such as & or <. The text
// stays upright wherever its point lies; a caller that wants it turned wraps it in a group, as
// compassCard does. At size 110 the shift dy is 39.60 units downwards.
std::string text(Point at, const std::string& content, double size, const char* color = kMarkColor,
                 const std::string& extra = "") {
    // dy centres the digits vertically on the point.
    return "<text x=\"" + num(at.x) + "\" y=\"" + num(at.y) + "\" dy=\"" + num(size * 0.36) + "\" font-size=\"" +
           num(size) + "\" " + kFont + " fill=\"" + color + "\" text-anchor=\"middle\" " + extra + ">" + content +
           "</text>\n";
}

// The extra string is pasted into the tag as it stands, so it must consist of complete attributes.
std::string circle(double cx, double cy, double r, const std::string& fill, const std::string& extra = "") {
    return "<circle cx=\"" + num(cx) + "\" cy=\"" + num(cy) + "\" r=\"" + num(r) + "\" fill=\"" + fill + "\" " + extra +
           "/>\n";
}

// A ring between two radii, as one even-odd path.
std::string ring(double inner, double outer, const std::string& fill) {
    // Each circle starts at its leftmost point and consists of two half arcs, 2r to the right and
    // 2r back. One full arc would not do, because SVG draws nothing for an arc whose end points
    // coincide.
    auto circlePath = [](double r) {
        return "M" + num(kCentre - r) + "," + num(kCentre) + " a" + num(r) + "," + num(r) + " 0 1,0 " + num(2 * r) +
               ",0 a" + num(r) + "," + num(r) + " 0 1,0 " + num(-2 * r) + ",0 Z ";
    };
    // Both circles run in the same direction, so the nonzero fill rule would fill the middle as
    // well; the even-odd rule is what leaves the hole.
    return "<path fill-rule=\"evenodd\" fill=\"" + fill + "\" d=\"" + circlePath(outer) + circlePath(inner) + "\"/>\n";
}

// Dial functions begin their body with this disc, because SVG paints in document order and a later
// disc would cover the marks.
std::string face() {
    return circle(kCentre, kCentre, 500, kFaceColor);
}

std::string svg(int width, int height, const std::string& comment, const std::string& body,
                const std::string& defs = "") {
    // The view box is 1000 units wide whatever the pixel size, and its height follows the aspect
    // ratio: 512 x 512 gives 1000, 128 x 32 gives 250 and 430 x 118 gives 274.42. The comment text
    // ends up inside an XML comment, so it must not contain two hyphens in a row.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- " + comment +
           " Written by tools/gaugegen.cpp. -->\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
           std::to_string(width) + "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 1000 " +
           num(1000.0 * height / width) + "\">\n" + (defs.empty() ? "" : "<defs>\n" + defs + "</defs>\n") + body +
           "</svg>\n";
}

// Face content scaled into the face of a whole square (for previews).
std::string inSquare(const std::string& faceBody) {
    const double s = kFaceScale;
    // The scaling applies first and the shift second, so x becomes 500 (1 - s) + s x. The centre
    // 500 stays at 500, and a point on the rim moves to 500 s from it, which is kSquareFaceRadius.
    return "<g transform=\"translate(" + num(kCentre * (1 - s)) + "," + num(kCentre * (1 - s)) + ") scale(" + num(s) +
           ")\">\n" + faceBody + "</g>\n";
}

// The gradient is laid out in view box units with the outer radius of the bezel ring as its own
// radius. Offset 0.93 therefore falls at 0.93 x 1.075, about 1.0 times the face radius, which puts
// the lightest grey on the edge of the face. Change the factor 1.075 here and in bezel together.
const std::string kBezelDefs =
    "<radialGradient id=\"bezel\" cx=\"500\" cy=\"500\" r=\"" + num(kSquareFaceRadius * 1.075) +
    "\" gradientUnits=\"userSpaceOnUse\">\n"
    "<stop offset=\"0.88\" stop-color=\"#050505\"/><stop offset=\"0.93\" stop-color=\"#3a3a3a\"/>"
    "<stop offset=\"0.97\" stop-color=\"#1c1c1c\"/><stop offset=\"1\" stop-color=\"#000000\"/>\n"
    "</radialGradient>\n";

// The bezel around the face, on the whole square.
std::string bezel() {
    // The ring starts 2.5 percent inside the face radius, so it overlaps the rim of the face and
    // leaves no gap there. Its fill refers to the gradient by id, so a texture that uses it must
    // carry kBezelDefs.
    return ring(kSquareFaceRadius * 0.975, kSquareFaceRadius * 1.075, "url(#bezel)");
}

// ---- Needles and hands (needle images point up) ----

std::string longNeedle() {
    // The pivot is the centre of the view box, about which rotated turns the drawing. The tip lies
    // at radius 440, between the inner ends of the altimeter's long marks (400) and of its short
    // ones (445), and the tail reaches 60 units behind the pivot. The two circles form the hub.
    return "<path d=\"M500,60 L514,130 L516,560 L484,560 L486,130 Z\" fill=\"#ffffff\" stroke=\"#000000\" "
           "stroke-width=\"3\"/>\n" +
           circle(kCentre, kCentre, 34, "#303030", "stroke=\"#000000\" stroke-width=\"4\"") +
           circle(kCentre, kCentre, 10, "#909090");
}

// The tip ends at radius 285, short of the altimeter's numerals, which are centred at radius 330.
// That and the greater width tell this hand from the long needle.
std::string thousandsHand() {
    return "<path d=\"M500,215 L532,290 L526,540 L474,540 L468,290 Z\" fill=\"#ffffff\" stroke=\"#000000\" "
           "stroke-width=\"4\"/>\n";
}

// A thin shaft carries a triangle near the rim that points inwards, from radius 460 to 390, so the
// hand can be told from the other two when they overlap.
std::string tenThousandsHand() {
    return "<path d=\"M496,70 L504,70 L505,500 L495,500 Z\" fill=\"#ffffff\"/>\n"
           "<path d=\"M500,110 L532,40 L468,40 Z\" fill=\"#ffffff\" stroke=\"#000000\" stroke-width=\"3\"/>\n";
}

// ---- Altimeter ----

std::string altimeterDial() {
    std::string body = face();
    // The loop stops at 980, which gives 50 marks; the ten at full hundreds are long and labelled
    // 0 to 9. For example, 300 gets a mark from radius 400 and the label 3, while 320 gets a short
    // one from 445.
    for (int v = 0; v < 1000; v += 20) {
        const double rotation = altimeterHandRotation(v, kAltimeterHundredsTurn);
        const bool major = v % 100 == 0;
        body += radialMark(rotation, major ? 400 : 445, 488, major ? 14 : 6);
        if (major) body += text(needlePoint(rotation, 330), std::to_string(v / 100), 110);
    }
    body += text({500, 300}, "ALT", 52, "#d0d0d0");
    body += text({500, 710}, "x100", 40, "#d0d0d0");
    return body;
}

// ---- Vertical speed indicator ----

std::string vsiDial(bool metric) {
    std::string body = face();
    // Rates in the unit of the dial and how they are marked: 2 labelled, 1 major, 0 minor.
    struct Mark {
        // The value is in the unit of the dial, so metres per second or feet per minute; it is
        // converted later, when the mark is placed.
        double value;
        int kind;
        std::string label;
    };
    std::vector<Mark> marks;
    if (metric) {
        // Counting in whole tenths keeps the steps of 0.5 exact and makes the test for full units
        // an integer test. 30 gives the value 3.0 with label 3; 25 gives 2.5 as a minor mark,
        // whose truncated label 2 is not drawn because of its kind.
        for (int tenth = 0; tenth <= 50; tenth += 5)
            marks.push_back({tenth / 10.0, tenth % 10 == 0 ? 2 : 0, std::to_string(tenth / 10)});
        for (int v : {6, 8}) marks.push_back({static_cast<double>(v), 1, ""});
        for (int v : {10, 15, 20}) marks.push_back({static_cast<double>(v), 2, std::to_string(v)});
    } else {
        // Labels count hundreds of feet per minute: 500 is labelled 5 and 1500 is labelled 15,
        // while 600 stays a minor mark without a printed label.
        for (int v = 0; v <= 2000; v += 100)
            marks.push_back({static_cast<double>(v), v % 500 == 0 ? 2 : 0, std::to_string(v / 100)});
        for (int v : {3000, 4000}) marks.push_back({static_cast<double>(v), 2, std::to_string(v / 100)});
        marks.push_back({6000.0, 1, ""});
    }
    for (const Mark& mark : marks) {
        for (int sign : {1, -1}) {
            // Zero has no downward twin, so it is drawn once.
            if (sign < 0 && mark.value == 0) continue;
            // vsiNeedleRotation is given feet per minute for both dials, so metric values are
            // converted first. One needle rotation then fits either face: a climb of 10 m/s, about
            // 1969 ft/min, points at the metric 10 and just short of the 20 on the other dial.
            const double rate = sign * (metric ? metresPerSecondToFeetPerMinute(mark.value) : mark.value);
            const double rotation = vsiNeedleRotation(rate);
            body += radialMark(rotation, mark.kind > 0 ? 405 : 445, 488, mark.kind > 0 ? 14 : 6);
            if (mark.kind == 2) body += text(needlePoint(rotation, 335), mark.label, 90);
        }
    }
    body += text({330, 390}, "UP", 48, "#d0d0d0");
    body += text({330, 630}, "DOWN", 48, "#d0d0d0");
    body += text({640, 400}, "VERTICAL SPEED", 32, "#d0d0d0");
    body += text({640, 610}, metric ? "M/S" : "100 FT/MIN", 32, "#d0d0d0");
    return body;
}

// ---- Turn coordinator ----

constexpr double kTubeY = 760;  // centre of the inclinometer, face units
// The tube spans x = 80 to 920. Its corner radius equals its half height, which makes the ends
// half circles.
constexpr double kTubeHalfLength = 420;
constexpr double kTubeHalfHeight = 44;
// Four units less than the tube's half height, so a narrow strip of glass shows above and below
// the ball.
constexpr double kBallRadius = 40;

std::string turnDial() {
    std::string body = face();
    const double standard = turnSymbolBank(kStandardRate);
    // Rotations 90 and -90 are the left and right horizontal, where the wing tips of turnPlane
    // point in level flight. The marks start at radius 370 and the wings end at 330, so they do
    // not touch.
    for (double rotation : {90.0, -90.0}) body += radialMark(rotation, 370, 480, 18);
    // Adding to 90 moves the left mark counter-clockwise, which is downwards on that side: the
    // left wing dips onto it in a standard-rate left turn. The next mark mirrors this on the
    // right. The letters sit 18 degrees further on and closer to the centre, clear of the marks.
    body += radialMark(90.0 + standard, 370, 480, 18);
    body += radialMark(-90.0 - standard, 370, 480, 18);
    body += text(needlePoint(90.0 + standard + 18, 250), "L", 80);
    body += text(needlePoint(-90.0 - standard - 18, 250), "R", 80);
    body += text({500, 130}, "TURN COORDINATOR", 34, "#d0d0d0");
    body += text({500, 650}, "2 MIN", 44, "#d0d0d0");
    // The inclinometer's glass tube with its two reference wires.
    body += "<rect x=\"" + num(kCentre - kTubeHalfLength) + "\" y=\"" + num(kTubeY - kTubeHalfHeight) + "\" width=\"" +
            num(2 * kTubeHalfLength) + "\" height=\"" + num(2 * kTubeHalfHeight) + "\" rx=\"" + num(kTubeHalfHeight) +
            "\" fill=\"url(#tube)\" stroke=\"#000000\" stroke-width=\"4\"/>\n";
    // The wires are centred 48 units from the middle and are 8 wide, so their inner edges lie at
    // 44 and leave 4 units on either side of a centred ball of radius 40.
    for (double dx : {-kBallRadius - 8, kBallRadius + 8})
        body += line({kCentre + dx, kTubeY - kTubeHalfHeight}, {kCentre + dx, kTubeY + kTubeHalfHeight}, 8, "#000000");
    return body;
}

// Without gradientUnits the coordinates are fractions of the filled shape's box, so the shading
// runs from the top to the bottom of the tube whatever its size.
const std::string kTubeDefs =
    "<linearGradient id=\"tube\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">\n"
    "<stop offset=\"0\" stop-color=\"#ffffff\"/><stop offset=\"0.5\" stop-color=\"#d8d8c8\"/>"
    "<stop offset=\"1\" stop-color=\"#9a9a8a\"/>\n</linearGradient>\n";

const std::string kBallDefs =
    "<radialGradient id=\"ball\" cx=\"0.35\" cy=\"0.35\" r=\"0.7\">\n"
    "<stop offset=\"0\" stop-color=\"#606060\"/><stop offset=\"1\" stop-color=\"#000000\"/>\n"
    "</radialGradient>\n";

// Drawn in the dial's own coordinates, so this image laid over turnDial without a shift puts the
// ball in the middle of the tube.
std::string turnBall() {
    return circle(kCentre, kTubeY, kBallRadius, "url(#ball)");
}

// The aircraft seen from behind, wings level.
std::string turnPlane() {
    return "<rect x=\"170\" y=\"488\" width=\"660\" height=\"26\" rx=\"10\" fill=\"#ffffff\" stroke=\"#000000\" "
           "stroke-width=\"4\"/>\n"
           "<rect x=\"490\" y=\"400\" width=\"20\" height=\"100\" fill=\"#ffffff\" stroke=\"#000000\" "
           "stroke-width=\"4\"/>\n" +
           circle(kCentre, kCentre, 46, "#ffffff", "stroke=\"#000000\" stroke-width=\"4\"") +
           circle(kCentre, kCentre, 14, "#303030");
}

// ---- Slip indicator (the strip image is square, its band at the top) ----

std::string slipStrip() {
    const double band = 1000.0 * 142.0 / kSlipUnits * kSlipBandFraction;  // the band's height
    // The image width stands for kSlipUnits, so this factor turns the result of slipMarkerUnits
    // into view box units.
    const double unit = 1000.0 / kSlipUnits;
    // The outline is inset by 4 units and its stroke of 6 extends 3 to each side, so it stays 1
    // unit inside the image edge. The corner radius is half the height of the rectangle, which
    // rounds the ends fully.
    std::string body = "<rect x=\"4\" y=\"4\" width=\"992\" height=\"" + num(band - 8) + "\" rx=\"" +
                       num(band / 2 - 4) + "\" fill=\"none\" stroke=\"#ffffff\" stroke-width=\"6\"/>\n";
    // The centre and the marks of the standard rate and of twice it, where the marker stands for them.
    body += line({500, 0}, {500, band}, 6);
    // Each rate is marked on both sides of the centre at the offset that slipMarkerUnits gives,
    // the function that also places the marker in the preview; changing that function moves marks
    // and marker together.
    for (double rate : {kStandardRate, 2 * kStandardRate}) {
        const double x = slipMarkerUnits(rate) * unit;
        for (double sign : {1.0, -1.0}) body += line({500 + sign * x, band * 0.2}, {500 + sign * x, band * 0.8}, 5);
    }
    return body;
}

// The radius of 480 plus half the stroke of 30 reaches 495, so the outline is not cut off at the
// edge of the view box.
std::string slipBall() {
    return "<ellipse cx=\"500\" cy=\"500\" rx=\"480\" ry=\"480\" fill=\"url(#whiteBall)\" stroke=\"#000000\" "
           "stroke-width=\"30\"/>\n";
}

const std::string kWhiteBallDefs =
    "<radialGradient id=\"whiteBall\" cx=\"0.35\" cy=\"0.35\" r=\"0.7\">\n"
    "<stop offset=\"0\" stop-color=\"#ffffff\"/><stop offset=\"1\" stop-color=\"#a0a0a0\"/>\n"
    "</radialGradient>\n";

// The slip preview repeats this outline in black, so a change of shape has to be made there too.
std::string slipMarker() {
    return "<path d=\"M500,40 L960,960 L40,960 Z\" fill=\"#ffffff\"/>\n";
}

// ---- Compass ----

std::string compassCard() {
    std::string body = face();
    static const char* const kCardinal[] = {"N", "E", "S", "W"};
    for (int h = 0; h < 360; h += 5) {
        const double rotation = -h;  // a heading's mark lies h degrees clockwise from north
        const bool ten = h % 10 == 0;
        body += radialMark(rotation, ten ? 420 : 450, 488, ten ? 9 : 5);
        if (h % 30 == 0) {
            // The index h / 90 runs from 0 to 3 over N, E, S and W. Other labels drop the last
            // digit: 30 becomes 3 and 330 becomes 33.
            const bool cardinal = h % 90 == 0;
            const std::string label = cardinal ? kCardinal[h / 90] : std::to_string(h / 10);
            // The label is drawn at the top of the card and then turned with its heading, so its
            // foot faces the centre and it reads upright when that heading is at the top. SVG
            // turns clockwise for positive angles, which is why h is used here and -h for the
            // marks. North alone is orange.
            body += "<g transform=\"rotate(" + std::to_string(h) + " 500 500)\">\n" +
                    text({500, 170}, label, cardinal ? 120 : 90, cardinal && h == 0 ? "#ff9a30" : kMarkColor) +
                    "</g>\n";
        }
    }
    return body;
}

// The fixed aircraft, the lubber line at the top and index marks every 45 degrees.
std::string compassPlane() {
    std::string body =
        "<path d=\"M500,330 C515,330 520,360 520,390 L520,460 L700,520 L700,555 L520,530 L515,620 L570,655 "
        "L570,680 L500,665 L430,680 L430,655 L485,620 L480,530 L300,555 L300,520 L480,460 L480,390 "
        "C480,360 485,330 500,330 Z\" fill=\"#ffffff\" stroke=\"#000000\" stroke-width=\"5\"/>\n";
    // Painted after the aircraft because it overlaps the nose: the triangle points down to y =
    // 395, while the nose begins at 330.
    body += "<path d=\"M500,395 L472,300 L528,300 Z\" fill=\"" + std::string(kSymbolColor) + "\"/>\n";
    // The loop starts at 45 since the top belongs to the lubber line. These marks lie between
    // radius 490 and 500, just outside the card's own, which end at 488.
    for (int a = 45; a < 360; a += 45) body += radialMark(-a, 490, 500, 14, kSymbolColor);
    return body;
}

// The bug at the rim, pointing at the top.
std::string compassBug() {
    // The block spans radius 440 to 498 below the top of the rim, and the notch in its inner edge
    // marks the exact heading. Rotating the image about its centre carries it round the card.
    return "<path d=\"M445,2 L555,2 L555,60 L500,30 L445,60 Z\" fill=\"#ffffff\" stroke=\"#000000\" "
           "stroke-width=\"3\"/>\n";
}

// ---- G-meter ----

std::string gMeterDial() {
    std::string body = face();
    // Whole tenths keep the half steps exact, and the remainder test also holds below zero: -50
    // leaves 0 and is labelled -5, while -45 leaves -5 and gets a short mark.
    for (int tenth = -50; tenth <= 50; tenth += 5) {
        const double g = tenth / 10.0;
        const bool whole = tenth % 10 == 0;
        const double rotation = gMeterNeedleRotation(g);
        body += radialMark(rotation, whole ? 405 : 445, 488, whole ? 14 : 6);
        if (whole) body += text(needlePoint(rotation, 335), std::to_string(tenth / 10), 84);
    }
    // Beyond 5 the positive side continues with long marks at 6, 8 and 10, of which 6 alone gets a
    // label.
    for (int g : {6, 8, 10}) body += radialMark(gMeterNeedleRotation(g), 405, 488, 14);
    body += text(needlePoint(gMeterNeedleRotation(6), 335), "6", 84);
    body += text({640, 470}, "G", 90, "#d0d0d0");
    body += text({640, 380}, "LOAD FACTOR", 34, "#d0d0d0");
    return body;
}

// ---- Attitude indicator ----

const std::string kAttitudeDefs =
    std::string("<linearGradient id=\"sky\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">\n<stop offset=\"0\" stop-color=\"") +
    kSkyTop + "\"/><stop offset=\"1\" stop-color=\"" + kSkyBottom +
    "\"/>\n</linearGradient>\n<linearGradient id=\"ground\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">\n<stop offset=\"0\" "
    "stop-color=\"" +
    kGroundTop + "\"/><stop offset=\"1\" stop-color=\"" + kGroundBottom + "\"/>\n</linearGradient>\n";

// Sky above, ground below, split at the centre.
std::string skyAndGround() {
    // The fills refer to gradients by id, so textures that use this drawing must carry
    // kAttitudeDefs. Each gradient spans its own rectangle, from the top edge to the horizon and
    // from there to the bottom.
    return "<rect x=\"0\" y=\"0\" width=\"1000\" height=\"500\" fill=\"url(#sky)\"/>\n"
           "<rect x=\"0\" y=\"500\" width=\"1000\" height=\"500\" fill=\"url(#ground)\"/>\n";
}

// The pitch image: horizon at its centre and the ladder, one image height per kPitchDegreesPerImageHeight.
std::string pitchImage() {
    std::string body = skyAndGround();
    body += line({0, 500}, {1000, 500}, 6);
    const double perDegree = 1000.0 / kPitchDegreesPerImageHeight;
    // Steps of 2.5 degrees up to 40, counted in tenths to stay whole. 25 gives a rung with half
    // length 28, 50 one of 60 and 100 one of 120 with labels; a multiple of 100 is also one of 50,
    // so ten has to be tested first.
    for (int tenths = 25; tenths <= 400; tenths += 25) {
        const double degrees = tenths / 10.0;
        const bool ten = tenths % 100 == 0;
        const bool five = tenths % 50 == 0;
        const double half = ten ? 120 : five ? 60 : 28;
        for (double sign : {1.0, -1.0}) {
            // Positive pitch lies above the horizon, hence the minus sign with y growing
            // downwards. The labels carry no sign, so both the rung above and the one below read
            // 10.
            const double y = 500 - sign * degrees * perDegree;
            body += line({500 - half, y}, {500 + half, y}, ten ? 6 : 4);
            if (ten) {
                const std::string label = std::to_string(tenths / 10);
                body += text({500 - half - 45, y}, label, 44);
                body += text({500 + half + 45, y}, label, 44);
            }
        }
    }
    return body;
}

// The bank ring over the pitch image: sky and ground halves with the bank marks on the sky half.
std::string bankRing() {
    // attitudeSymbol works out its inner radius from the same two factors, scaled to the whole
    // square. Change them in both places, or the bank pointer no longer meets the inner edge of
    // the ring.
    const double inner = 500.0 * kPitchImageScale * 0.95;
    std::string body =
        "<clipPath id=\"upper\"><rect x=\"0\" y=\"0\" width=\"1000\" height=\"500\"/></clipPath>\n"
        "<clipPath id=\"lower\"><rect x=\"0\" y=\"500\" width=\"1000\" height=\"500\"/></clipPath>\n";
    // The full ring is drawn twice, and each copy is clipped to one half of the image, which gives
    // the two colours a clean border at the horizon.
    body += "<g clip-path=\"url(#upper)\">" + ring(inner, 500, "#2f7fd0") + "</g>\n";
    body += "<g clip-path=\"url(#lower)\">" + ring(inner, 500, "#7a4a1e") + "</g>\n";
    // These two lines carry the horizon across the ring on both sides.
    body += line({500 - 500, 500}, {500 - inner, 500}, 6);
    body += line({500 + inner, 500}, {1000, 500}, 6);
    for (int bank : {10, 20, 30, 45, 60, 90}) {
        for (int sign : {1, -1}) {
            const double rotation = sign * bank;
            // 45 gets a triangle with its tip 8 units outside the inner edge and a base 7 degrees
            // wide further out. Of the others, 30, 60 and 90 get wide marks out to radius 490,
            // while 10 and 20 get narrower ones of 60 units.
            if (bank == 45)
                body += "<path d=\"M" + num(needlePoint(rotation, inner + 8).x) + "," +
                        num(needlePoint(rotation, inner + 8).y) + " L" +
                        num(needlePoint(rotation + 3.5, inner + 50).x) + "," +
                        num(needlePoint(rotation + 3.5, inner + 50).y) + " L" +
                        num(needlePoint(rotation - 3.5, inner + 50).x) + "," +
                        num(needlePoint(rotation - 3.5, inner + 50).y) + " Z\" fill=\"#ffffff\"/>\n";
            else
                body += radialMark(rotation, inner, bank % 30 == 0 ? 490 : inner + 60, bank % 30 == 0 ? 12 : 8);
        }
    }
    // The zero mark: a triangle pointing at the centre.
    body += "<path d=\"M500," + num(500 - inner - 6) + " L470," + num(500 - inner - 66) + " L530," +
            num(500 - inner - 66) + " Z\" fill=\"#ffffff\"/>\n";
    return body;
}

// The fixed aircraft symbol and the bank pointer, on the whole square.
std::string attitudeSymbol() {
    // Sizes derive from the radius of the face on the whole square, so this drawing must not pass
    // through inSquare; the attitude preview adds it outside that call.
    const double r = kSquareFaceRadius;
    const double inner = r * kPitchImageScale * 0.95;
    const std::string c = kSymbolColor;
    std::string body;
    // Wings as two L-shapes and a centre dot, outlined in black for contrast on sky and ground.
    body += "<path d=\"M" + num(500 - 0.62 * r) + ",494 L" + num(500 - 0.2 * r) + ",494 L" + num(500 - 0.2 * r) +
            ",540 L" + num(500 - 0.2 * r - 16) + ",540 L" + num(500 - 0.2 * r - 16) + ",510 L" + num(500 - 0.62 * r) +
            ",510 Z\" fill=\"" + c + "\" stroke=\"#000000\" stroke-width=\"3\"/>\n";
    // Mirror image of the left wing with the signs of the x offsets turned round; both have to
    // change together to keep the symbol symmetrical.
    body += "<path d=\"M" + num(500 + 0.62 * r) + ",494 L" + num(500 + 0.2 * r) + ",494 L" + num(500 + 0.2 * r) +
            ",540 L" + num(500 + 0.2 * r + 16) + ",540 L" + num(500 + 0.2 * r + 16) + ",510 L" + num(500 + 0.62 * r) +
            ",510 Z\" fill=\"" + c + "\" stroke=\"#000000\" stroke-width=\"3\"/>\n";
    body += circle(500, 502, 11, c, "stroke=\"#000000\" stroke-width=\"3\"");
    // The bank pointer just inside the ring, pointing up at the ring's marks.
    body += "<path d=\"M500," + num(500 - inner + 2) + " L478," + num(500 - inner + 42) + " L522," +
            num(500 - inner + 42) + " Z\" fill=\"" + c + "\" stroke=\"#000000\" stroke-width=\"3\"/>\n";
    return body;
}

// ---- Masks ----

std::string backMask() {
    // A filled square with a round hole, cut by the even-odd rule. The hole is half a percent
    // smaller than the face, so the mask overlaps the rim, and the bezel, which starts at 0.975 of
    // the radius, covers that seam.
    return "<path fill-rule=\"evenodd\" fill=\"#ffffff\" d=\"M0,0 H1000 V1000 H0 Z M" +
           num(kCentre - kSquareFaceRadius * 0.995) + ",500 a" + num(kSquareFaceRadius * 0.995) + "," +
           num(kSquareFaceRadius * 0.995) + " 0 1,0 " + num(2 * kSquareFaceRadius * 0.995) + ",0 a" +
           num(kSquareFaceRadius * 0.995) + "," + num(kSquareFaceRadius * 0.995) + " 0 1,0 " +
           num(-2 * kSquareFaceRadius * 0.995) + ",0 Z\"/>\n";
}

// ---- Speed indicator pieces drawn in code ----

std::string roundLine() {
    // The texture is 128 x 32, so its view box is 250 high and the bar from y = 100 to 150 lies in
    // the middle, with empty space above and below.
    return "<rect x=\"0\" y=\"100\" width=\"1000\" height=\"50\" rx=\"25\" fill=\"#ffffff\"/>\n";
}

// A preview of the speed indicator with the fallback scale of 40 to 200 knots.
std::string speedFace() {
    std::string body = face();
    const int low = 40, high = 200;
    auto arc = [&](int from, int to, double radius, double width, const char* color) {
        const double a = speedDialAngle(from, low, high, 1.0), b = speedDialAngle(to, low, high, 1.0);
        const Point p = dialPoint(a, radius), q = dialPoint(b, radius);
        // The last flag of the arc makes it run clockwise, the direction of the dial angles. The
        // flag before it must be 1 for spans over 180 degrees, since SVG would otherwise draw a
        // shorter arc about a different centre.
        return "<path d=\"M" + num(p.x) + "," + num(p.y) + " A" + num(radius) + "," + num(radius) + " 0 " +
               (b - a > 180 ? "1" : "0") + ",1 " + num(q.x) + "," + num(q.y) + "\" fill=\"none\" stroke=\"" + color +
               "\" stroke-width=\"" + num(width) + "\"/>\n";
    };
    // The order matters: white covers radius 441 to 499 and green, drawn over it, 470 to 500.
    // Where both apply, from 58 to 105, white stays visible as an inner band.
    body += arc(55, 105, 470, 58, "#ffffff");
    body += arc(58, 140, 485, 30, "#007d32");
    body += arc(140, 200, 485, 30, "#ffe11f");
    for (int s = low; s <= high; s += 5)
        body += line(dialPoint(speedDialAngle(s, low, high, 1.0), s % 10 == 0 ? 375 : 425),
                     dialPoint(speedDialAngle(s, low, high, 1.0), 475), 6);
    // Drawn after the scale marks, because it lies on top of the white mark for 200.
    body += line(dialPoint(speedDialAngle(200, low, high, 1.0), 375),
                 dialPoint(speedDialAngle(200, low, high, 1.0), 475), 10, "#c80028");
    for (int s = low; s <= high; s += 40)
        body += text(dialPoint(speedDialAngle(s, low, high, 1.0), 300), std::to_string(s), 70);
    return body;
}

std::string rotated(const std::string& body, double rotation) {
    // SVG rotates clockwise for positive angles; needle rotations are counter-clockwise.
    return "<g transform=\"rotate(" + num(-rotation) + " 500 500)\">\n" + body + "</g>\n";
}

// One SVG file to write. The body is a function that runs when the file is written, and defs must
// define each gradient id that its output refers to.
struct Texture {
    std::string name;
    int width;
    int height;
    std::string comment;
    std::function<std::string()> body;
    std::string defs;
};

}  // namespace

// Returns 2 for a wrong number of arguments and 1 at the first file that cannot be written,
// leaving the files before it in place. The output folder must already exist, since opening a
// stream creates no folders.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: gaugegen OUTPUT_FOLDER\n";
        return 2;
    }
    const std::string folder = argv[1];
    // Previews combine several drawings, so they get the whole set; a definition that nothing
    // refers to paints nothing. The ids must stay distinct across these strings.
    const std::string allDefs = kBezelDefs + kTubeDefs + kBallDefs + kAttitudeDefs + kWhiteBallDefs;
    // The bezel comes last so that it covers the rim of the scaled face.
    auto preview = [](const std::string& faceBody) { return inSquare(faceBody) + bezel(); };

    const std::vector<Texture> textures = {
        {"gauge_back_back", 512, 512, "Mask outside the round face, tinted with the page colour.", backMask, ""},
        {"gauge_back_alpha", 512, 512, "Bezel around the round face.", bezel, kBezelDefs},
        {"alt_bg", 512, 512, "Altimeter dial: 0 to 9 hundreds, marks every 20.", altimeterDial, ""},
        {"alt_100", 512, 512, "Long needle (hundreds of the altimeter, and the other gauges).", longNeedle, ""},
        {"alt_1000", 512, 512, "Altimeter hand for thousands.", thousandsHand, ""},
        {"alt_10000", 512, 512, "Altimeter hand for ten-thousands.", tenThousandsHand, ""},
        {"vsi_bg", 512, 512, "Vertical speed dial in 100 ft/min.", [] { return vsiDial(false); }, ""},
        {"vsi_bg_m", 512, 512, "Vertical speed dial in m/s.", [] { return vsiDial(true); }, ""},
        {"turn_bg", 512, 512, "Turn coordinator dial with standard-rate marks and the inclinometer.", turnDial,
         kTubeDefs},
        {"turn_plane", 512, 512, "Turn coordinator aircraft symbol.", turnPlane, ""},
        {"turn_ball", 512, 512, "Turn coordinator ball.", turnBall, kBallDefs},
        {"slip_bg", 512, 512, "Slip indicator band with the standard-rate marks.", slipStrip, ""},
        {"slip_top", 64, 64, "Slip indicator ball.", slipBall, kWhiteBallDefs},
        {"slip_bot", 64, 64, "Slip indicator turn-rate marker.", slipMarker, ""},
        {"comp_bg", 512, 512, "Compass card.", compassCard, ""},
        {"comp_plane", 512, 512, "Compass aircraft symbol and lubber line.", compassPlane, ""},
        {"comp_bug", 512, 512, "Compass heading bug.", compassBug, ""},
        {"acc", 512, 512, "G-meter dial.", gMeterDial, ""},
        {"altivuebg_back", 512, 512, "Attitude indicator background: sky and ground.", skyAndGround, kAttitudeDefs},
        {"altivue", 512, 512, "Attitude indicator pitch image.", pitchImage, kAttitudeDefs},
        {"altivue_back", 512, 512, "Attitude indicator bank ring.", bankRing, ""},
        {"altivue_top", 512, 512, "Attitude indicator aircraft symbol and bank pointer.", attitudeSymbol, ""},
        {"roundline", 128, 32, "A tick of the speed scale.", roundLine, ""},
        {"attitude_preview", 256, 256, "Attitude indicator preview.",
         [=] {
             // The shift of 120 is 500 x (1 - 0.76), which keeps the shrunken pitch image centred.
             // The full-size sky and ground show around it, and the bank ring is painted over its
             // edge.
             return inSquare(skyAndGround() + "<g transform=\"translate(120,120) scale(0.76)\">" + pitchImage() +
                             "</g>" + bankRing()) +
                    attitudeSymbol() + bezel();
         },
         allDefs},
        {"alt_preview", 256, 256, "Altimeter preview.",
         [=] {
             // Later hands lie on top: the long needle comes last, so its hub covers the shafts of
             // the other two. The second argument is the altitude of one full turn of each hand.
             return preview(altimeterDial() + rotated(tenThousandsHand(), altimeterHandRotation(1500, 100000)) +
                            rotated(thousandsHand(), altimeterHandRotation(1500, 10000)) +
                            rotated(longNeedle(), altimeterHandRotation(1500, 1000)));
         },
         allDefs},
        {"vsi_preview", 256, 256, "Vertical speed preview.",
         [=] { return preview(vsiDial(false) + rotated(longNeedle(), vsiNeedleRotation(500))); }, allDefs},
        {"turn_preview", 256, 256, "Turn coordinator preview.",
         [=] { return preview(turnDial() + turnBall() + rotated(turnPlane(), turnSymbolRotation(kStandardRate))); },
         allDefs},
        {"comp_preview", 256, 256, "Compass preview.",
         [=] { return preview(rotated(compassCard(), 30) + compassPlane() + rotated(compassBug(), 30)); }, allDefs},
        {"acc_preview", 256, 256, "G-meter preview.",
         [=] { return preview(gMeterDial() + rotated(longNeedle(), gMeterNeedleRotation(1.0))); }, allDefs},
        {"speed_preview", 256, 256, "Speed indicator preview.",
         [=] { return preview(speedFace() + rotated(longNeedle(), -speedDialAngle(100, 40, 200, 1.0))); }, allDefs},
        {"slip_preview", 430, 118, "Slip indicator preview.",
         [=] {
             // Same height as in slipStrip, needed here to centre the band: the view box is 274.42
             // high, so its middle is at about 137.2. The ball, scaled by 0.086 and shifted by
             // 457, has its centre at 457 + 43 = 500, and the marker adds the standard-rate offset
             // to the same shift.
             const double band = 1000.0 * 142.0 / kSlipUnits * kSlipBandFraction;
             return "<rect x=\"0\" y=\"0\" width=\"1000\" height=\"274.42\" fill=\"#808080\" fill-opacity=\"0.5\"/>\n"
                    "<g transform=\"translate(0," +
                    num(137.2 - band / 2) + ")\">" + slipStrip() + "</g>\n" +
                    "<g transform=\"translate(457,2) scale(0.086)\">" + slipBall() + "</g>\n" +
                    "<g transform=\"translate(" + num(457 + slipMarkerUnits(kStandardRate) * 1000.0 / kSlipUnits) +
                    ",186) scale(0.086)\"><path d=\"M500,40 L960,960 L40,960 Z\" fill=\"#000000\"/></g>\n";
         },
         kWhiteBallDefs},
    };
    for (const Texture& texture : textures) {
        const std::string path = folder + "/" + texture.name + ".svg";
        // Binary mode keeps the line ends as single newline characters on every platform.
        std::ofstream out(path, std::ios::binary);
        out << svg(texture.width, texture.height, texture.comment, texture.body(), texture.defs);
        // Tested after the write, which also catches a file that did not open, because output to
        // such a stream leaves it in the failed state.
        if (!out) {
            std::cerr << "gaugegen: cannot write " << path << "\n";
            return 1;
        }
    }
    return 0;
}
