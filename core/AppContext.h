#pragma once
// The one central object of the program: owns the managers, the drawing helper, the input objects and the
// chart element factory and renderer tables. Every constructor in the program receives a pointer to it and
// reads the members it needs directly.

#include <string>

namespace irr {
class IrrlichtDevice;
}

namespace altivue {

class Skin;
class ScreenManager;
class SensorManager;
class Renderer2D;
class EventReceiver;
class ProcedureManager;
class InputSystem;
class Logger;
class AircraftManager;
class WifiHotspot;
class MaterialManager;
class UpdateManager;
class DataLocation;
class IChartElementFactory;
class IChartElementRenderer;

// Holds one pointer for the sensor fusion; nothing sets or reads it.
struct PointerHolder {
    void* pointer = nullptr;
};

constexpr int kChartElementTypeCount = 8;

class AppContext {
public:
    explicit AppContext(irr::IrrlichtDevice* device);
    ~AppContext();
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    std::string getFullPath(const std::string& relativePath) const;
    bool getQuitFlag() const { return quit; }
    void setQuitFlag(bool value) { quit = value; }
    IChartElementFactory** getChartElementFactories() { return chartElementFactories; }
    IChartElementRenderer** getChartElementRenderers() { return chartElementRenderers; }
    void onMemoryWarning();
    void waitWhileInactive();
    void fatalFileMissing(const std::string& path);
    void showInMaps(double longitude, double latitude);

    // Members in declaration order; pointers are owning unless said otherwise.
    irr::IrrlichtDevice* device = nullptr;  // not owned
    Skin* skin = nullptr;                   // not owned: created and installed by the data location
    ScreenManager* screenManager = nullptr;
    SensorManager* sensorManager = nullptr;
    Renderer2D* renderer2D = nullptr;
    EventReceiver* eventReceiver = nullptr;
    ProcedureManager* procedureManager = nullptr;
    InputSystem* inputSystem = nullptr;
    Logger* logger = nullptr;
    AircraftManager* aircraftManager = nullptr;
    WifiHotspot* wifiHotspot = nullptr;
    MaterialManager* materialManager = nullptr;
    UpdateManager* updateManager = nullptr;
    PointerHolder* pointerHolder = nullptr;
    DataLocation* dataLocation = nullptr;
    bool quit = false;
    IChartElementFactory* chartElementFactories[kChartElementTypeCount] = {};
    IChartElementRenderer* chartElementRenderers[kChartElementTypeCount] = {};
};

}  // namespace altivue
