#pragma once
// The built-in default texts of the configuration files, written into the data folder on the first
// start of a data version (and, for config.ini, when the user restores the default screen setup).
// Each text ends with the line end of its last key line.

namespace altivue {

extern const char kDefaultConfigIni[];           // data/config.ini
extern const char kDefaultCalibrationIni[];      // data/calibration.ini
extern const char kDefaultExtSensorConfigIni[];  // data/extSensorConfig.ini
extern const char kDefaultHotspotIni[];          // data/hotspot.ini
extern const char kDefaultAircraftsIni[];        // data/aircrafts.ini

}  // namespace altivue
