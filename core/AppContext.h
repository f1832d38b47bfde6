#pragma once
// The one central object of the program: owns the managers, the drawing helper, the input objects and the
// chart element factory and renderer tables. Every constructor in the program receives a pointer to it and
// reads the members it needs directly.

#include <memory>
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

    // Watches the making and deleting of the members (tests check their order): when set, it is called with
    // the member's name right after the member was created, and right after it was deleted and its pointer
    // cleared. Chart element factories and renderers are named by their class.
    using MemberObserver = void (*)(const AppContext& context, const char* member, bool created);
    static void setMemberObserver(MemberObserver observer);

    // Members in declaration order. The destructor resets the owned ones in a fixed order of its own.
    irr::IrrlichtDevice* device = nullptr;  // not owned
    Skin* skin = nullptr;                   // not owned: created and installed by the data location
    std::unique_ptr<ScreenManager> screenManager;
    std::unique_ptr<SensorManager> sensorManager;
    std::unique_ptr<Renderer2D> renderer2D;
    std::unique_ptr<EventReceiver> eventReceiver;
    std::unique_ptr<ProcedureManager> procedureManager;
    std::unique_ptr<InputSystem> inputSystem;
    std::unique_ptr<Logger> logger;
    std::unique_ptr<AircraftManager> aircraftManager;
    std::unique_ptr<WifiHotspot> wifiHotspot;
    std::unique_ptr<MaterialManager> materialManager;
    std::unique_ptr<UpdateManager> updateManager;
    std::unique_ptr<PointerHolder> pointerHolder;
    std::unique_ptr<DataLocation> dataLocation;
    bool quit = false;
    // Owned; index = chart element type. Deleted per index, factory before renderer.
    IChartElementFactory* chartElementFactories[kChartElementTypeCount] = {};
    IChartElementRenderer* chartElementRenderers[kChartElementTypeCount] = {};
};

}  // namespace altivue
