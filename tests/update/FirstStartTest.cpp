// The first start as the user meets it: the display is loaded, the data update window opens because no
// data is installed, the chosen package downloads and installs in the main loop, the user confirms the
// finished box and then answers the display presets question, all by clicks at the elements' places.

#include <gtest/gtest.h>

#include "FakePeers.h"
#include "SessionSupport.h"
#include "app/AppContext.h"
#include "app/Application.h"
#include "app/ScreenManager.h"
#include "instruments/Menu.h"
#include "tests/support/ScriptedDevice.h"
#include "update/UpdateManager.h"

namespace altivue {
namespace {

using namespace test;
using testing_files::readFile;
using testing_files::writeFile;

// The element with the text that is shown and on top where the user would click it.
irr::gui::IGUIElement* clickable(irr::gui::IGUIEnvironment* gui, const wchar_t* text) {
    irr::gui::IGUIElement* element = findByText(gui->getRootGUIElement(), text, true);
    if (!element) return nullptr;
    const irr::core::position2di centre = element->getAbsolutePosition().getCenter();
    irr::gui::IGUIElement* hit = gui->getRootGUIElement()->getElementFromPoint(centre);
    return hit == element ? element : nullptr;
}

TEST(FirstStart, DownloadEndsWithTheFinishedBoxThenThePresetsAndTheReload) {
    LoopbackServer mirror(mirrorReplying([](const std::string& path) {
        const std::string body = "new " + path;
        return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    }));
    FakeDataServer server(catalogueThen(
        {{"Data_D", 1, 0, 1000}},
        frame(infoFile("Data_D", describe("DATA", "D", "Elements.dat$Names.dat"))) + frame(infoFinished())));
    ScriptedApp app(irr::video::EDT_NULL, 1024, 768, 3000);
    ASSERT_TRUE(app.context);
    AppContext& context = *app.context;
    const std::string home = app.folders.home();
    IniFile data(home + "data/data.ini");
    data.setValue("", "UpdatePort", std::to_string(server.port()));
    data.setValue("", "HttpPort", std::to_string(mirror.port()));
    data.setValue("", "SubId", "source:127.0.0.1/pilot");
    data.save(home + "data/data.ini");
    context.updateManager.reset();
    context.updateManager = std::make_unique<UpdateManager>(&context);
    registerFactories(context);
    // The display of the default configuration; its sensors stay unloaded (their first-start question is
    // not this test's).
    IniFile configuration(context.getFullPath("data/config.ini"));
    context.screenManager->loadConfiguration(configuration, nullptr, true);
    ASSERT_TRUE(context.screenManager->getMenu());
    UpdateManager& m = *context.updateManager;
    ScriptedDevice& s = *app.script;
    irr::gui::IGUIEnvironment* gui = s.getGUIEnvironment();
    const std::string chartSet = context.getFullPath("ChartData/") + "V_D/";

    // The window: the catalogue arrives, Data_D is marked; Download+Install.
    s.step([&] { return m.getAvailableList()->getItemCount() == 1 && m.getElement("Download")->isVisible(); });
    s.step([&] {
        s.click(m.getElement("Download"));
        return true;
    });
    // The main loop: the finished box comes up over everything and its Ok is clicked.
    s.step([&] {
        irr::gui::IGUIElement* text = findByText(
            gui->getRootGUIElement(), L"All downloads are finished.\nPress \"Ok\" to load and use the new data.", true);
        irr::gui::IGUIElement* ok = text ? clickable(gui, L"Ok") : nullptr;
        if (ok) s.click(ok);
        return ok != nullptr;
    });
    // The reload rebuilds the display with the renamed chart data; then the presets question is answered.
    s.step([&] { return readFile(chartSet + "Elements.dat") == "new /pkg/Elements.dat"; });
    s.step([&] {
        Menu* menu = context.screenManager->getMenu();
        irr::gui::IGUIElement* preset =
            menu && menu->isPresetChoicePending() ? clickable(gui, menu->getPresetButton(0)->getText()) : nullptr;
        if (preset) s.click(preset);
        return preset != nullptr;
    });
    s.step([&] {
        Menu* menu = context.screenManager->getMenu();
        if (!menu || menu->isPresetChoicePending()) return false;
        context.setQuitFlag(true);
        return true;
    });

    m.showIfNoData();
    EXPECT_EQ(m.getSession().getState(), UpdateSession::kDownloading);
    m.askToDownload(true);
    runMainLoop(context);
    // The last step quits once the presets question was answered.
    EXPECT_TRUE(s.isScriptDone()) << s.pendingSteps() << " steps left";
    EXPECT_EQ(names(m.getSession().getInstalled()), std::vector<std::string>{"Data_D"});
    EXPECT_EQ(readFile(chartSet + "Names.dat"), "new /pkg/Names.dat");
    app.script->abandonSteps();
}

}  // namespace
}  // namespace altivue
