#include "app/DefaultConfig.h"

namespace altivue {

// Each text is what IniFile::toString writes for its store, without the final empty line.

const char kDefaultCalibrationIni[] =
    "AccLenBias = 0.0\n"
    "GyroBias.X = 0.0\n"
    "GyroBias.Y = 0.0\n"
    "GyroBias.Z = 0.0\n"
    "rateCalibEpochTime = 0\n"
    "restCalibEpochTime = 0\n";

const char kDefaultExtSensorConfigIni[] =
    "RS232BaudRate = 4800\n"
    "RS232Device = /dev/ttyUSB0\n"
    "btAddress = \n"
    "btDevice = \n"
    "mode = 0\n";

const char kDefaultHotspotIni[] =
    "Key = pre-shared key of your hotspot\n"
    "SSID = ssid of your hotspot\n";

const char kDefaultAircraftsIni[] =
    "aircraftCount = 1\n"
    "currentAircraft = 0\n"
    "\n"
    "[A0]\n"
    "ListCount = 0\n"
    "Name = Default\n"
    "Vbe = 55\n"
    "Vbg = 60\n"
    "Vfe = 100\n"
    "Vne = 200\n"
    "Vno = 120\n"
    "Vs = 55\n"
    "Vso = 45\n"
    "Vsse = -1\n"
    "inverseGlideRatio = 9.35\n";

// Seven pages: 0 a 3D and a 2D map side by side; 1 a 2D map under a row of ten single-value segments;
// 2 a full-screen 3D map; 3 the six classic instruments beside a column of segments; 4 a 3D map with
// G-meter, glide information and side view beside a 2D map; 5 the checklist; 6 the element details.
// Warning lamp and battery sit in the top-left corner of pages 0 to 4. S1 is the sensor fusion sensor.
const char kDefaultConfigIni[] =
    "D0 = 1\n"
    "D1 = 1\n"
    "D10 = 1\n"
    "D11 = 0\n"
    "D12 = 1\n"
    "D13 = 0\n"
    "D14 = 1\n"
    "D15 = 1\n"
    "D16 = 1\n"
    "D17 = 1\n"
    "D2 = 1\n"
    "D3 = 1\n"
    "D4 = 1\n"
    "D5 = 1\n"
    "D6 = 1\n"
    "D7 = 1\n"
    "D8 = 1\n"
    "D9 = 0\n"
    "ForwarderCount = 0\n"
    "PanelCount = 57\n"
    "SensorCount = 2\n"
    "blacklist = AMA, PROTECT, FIR, O, DO, OTHER, UIR, E, G, CTA\n"
    "drawFPS = 0\n"
    "font = BPG_ArialBold\n"
    "fontOffset = 0\n"
    "inputColor.A = 255\n"
    "inputColor.B = 200\n"
    "inputColor.G = 200\n"
    "inputColor.R = 200\n"
    "showPopups = 0\n"
    "terrainDetailLevel = LOW\n"
    "units = ft|nm|knots\n"
    "useColoredButtons = 0\n"
    "\n"
#include "app/DefaultConfigPanelsP0toP19.inc"
#include "app/DefaultConfigPanelsP2toP39.inc"
#include "app/DefaultConfigPanelsP4toP9.inc"
    "[S1]\n"
    "AccSigma = 0.33\n"
    "AngularSigma = 1.5\n"
    "FactoryIndex = 0\n"
    "FactoryName = Official SensorFusion\n"
    "FallbackSpeed = 120\n"
    "MagSigma = 0.33\n"
    "MaxAcc = 1\n"
    "RollContribution = 0.25\n"
    "UseGPSFilter = 1\n"
    "autoCalibFactor = 0.4\n"
    "autoCalibRecoveryTime = 36000\n"
    "gpsK = 1\n"
    "lmodeSelected = 0\n"
    "restAccThreshhold = 1\n"
    "restGyrThreshhold = 2.5\n"
    "slerpPerSecond = 0.7\n"
    "timeout = 2000\n";

}  // namespace altivue
