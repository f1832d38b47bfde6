// The data update window on the null driver, driven by posted events from inside its own loop, and its
// drawing under Xvfb with the OpenGL driver.

#include "update/UpdateManager.h"

#include <gtest/gtest.h>

#include <atomic>

#include <sys/stat.h>

#include <functional>

#include "FakePeers.h"
#include "SessionSupport.h"
#include "app/AppContext.h"
#include "app/ScreenManager.h"
#include "core/IniFile.h"
#include "platform/Platform.h"
#include "tests/support/DrawingSupport.h"
#include "tests/support/ScriptedDevice.h"
#include "ui/CHyperTextElement.h"
#include "ui/HyperTextDocument.h"
#include "ui/Skin.h"

namespace altivue {
namespace {

using namespace test;
using testing_files::readFile;
using testing_files::writeFile;

// Builds the event that Irrlicht itself would send for a gui element and hands it to the device.
// The braces zero the event first, so members not set here hold no chance values.
void postGui(irr::IrrlichtDevice* device, irr::gui::EGUI_EVENT_TYPE type, irr::gui::IGUIElement* caller) {
    irr::SEvent event{};
    event.EventType = irr::EET_GUI_EVENT;
    event.GUIEvent.EventType = type;
    event.GUIEvent.Caller = caller;
    event.GUIEvent.Element = nullptr;
    device->postEventFromUser(event);
}

// No mouse position or hit test is involved: a hidden or covered button would be reported as
// clicked just the same. Scripts that care about visibility have to check it themselves.
void click(irr::IrrlichtDevice* device, irr::gui::IGUIElement* button) {
    postGui(device, irr::gui::EGET_BUTTON_CLICKED, button);
}

// An application on the given driver whose update manager reads the data server's port and the
// account from data/data.ini, and the installed packages from data/Packages/.
struct UpdateApp {
    // The application comes with an update manager of its own before these files are written. So
    // the constructor stores port, account and descriptions and then replaces the manager, which
    // reads them when it is made. An empty account writes no SubId key, which is the state of a
    // first start.
    UpdateApp(int serverPort, const std::string& account,
              const std::vector<std::pair<std::string, std::string>>& descriptions = {},
              irr::video::E_DRIVER_TYPE driver = irr::video::EDT_NULL)
        : app(driver, 1024, 768, 4000) {
        // There is no context when the driver could not be opened, for example OpenGL without a
        // display; the drawing tests look for that and skip.
        if (!app.context) return;
        const std::string home = app.folders.home();
        IniFile data(home + "data/data.ini");
        data.setValue("", "UpdatePort", std::to_string(serverPort));
        if (!account.empty()) data.setValue("", "SubId", account);
        data.save(home + "data/data.ini");
        createPath(home + "data/Packages/");
        for (const auto& [name, text] : descriptions) writeFile(home + "data/Packages/" + name + ".ini", text);
        // The old manager is destroyed before the new one is built; the assignment alone would
        // build the second while the first still lives.
        app.context->updateManager.reset();
        app.context->updateManager = std::make_unique<UpdateManager>(app.context.get());
    }
    UpdateManager& manager() { return *app.context->updateManager; }
    // Writes files of installed packages (paths as the program resolves them) and starts the update anew.
    void restartWithFiles(const std::vector<std::string>& files) {
        // getFullPath() gives the place where the program will look, and the folder part up to the
        // last slash is created first. Replacing the manager below makes earlier references from
        // manager() dangle, so tests take theirs after this call.
        for (const std::string& file : files) {
            const std::string path = app.context->getFullPath(file);
            createPath(path.substr(0, path.rfind('/') + 1));
            writeFile(path, "x");
        }
        app.context->updateManager.reset();
        app.context->updateManager = std::make_unique<UpdateManager>(app.context.get());
    }
    ScriptedDevice& script() { return *app.script; }
    std::string home() const { return app.folders.home(); }

    ScriptedApp app;
};

// An empty result means that no such element was found, so scripts can wait on it: not empty means
// the box is up.
std::wstring shownBoxText(irr::IrrlichtDevice* device, const wchar_t* text) {
    irr::gui::IGUIElement* found = findByText(device->getGUIEnvironment()->getRootGUIElement(), text, true);
    return found ? std::wstring(found->getText()) : std::wstring();
}

FakeDataServer::Script offer(const std::vector<FakePackage>& packages) {
    return [packages](int fd, LoopbackServer& s, const ReceivedRequest&) {
        LoopbackServer::sendAll(fd, frame(catalogue(packages)));
        waitForClose(fd, s);
    };
}

TEST(UpdateWindow, ViewsAreBuiltHiddenWithTheirStyles) {
    UpdateApp app(1, "");
    UpdateManager& m = app.manager();
    EXPECT_FALSE(m.getMainWindow()->isVisible());
    EXPECT_FALSE(m.getMoveWindow()->isVisible());
    EXPECT_FALSE(m.getAccountWindow()->isVisible());
    EXPECT_FALSE(m.getElement("moveData")->isVisible());
    EXPECT_GE(m.getCheckSprite(), 0);
    EXPECT_GE(m.getEmptySprite(), 0);
    EXPECT_NE(m.getCheckSprite(), m.getEmptySprite());
    Skin* skin = app.app.context->skin;
    // The element's id carries the index of its skin style, hence the comparison of getID() with
    // getStyleIndex().
    EXPECT_EQ(m.getElement("Download")->getID(), skin->getStyleIndex("greenNormal"));
    EXPECT_EQ(m.getElement("Remove")->getID(), skin->getStyleIndex("redNormal"));
    EXPECT_EQ(std::wstring(m.getElement("subId")->getText()), L"Device Account Id: ");
    EXPECT_EQ(std::wstring(m.getElement("newFreeText")->getText()), L"0.00KB free of 0.00KB");
}

// Scripts run inside m.run(): step() waits for its condition, then() carries out an action once
// the steps before it are done. run() returns when the window closes, so this script has to end by
// closing it. Opening without an account leads to the account window first, and the check follows
// from its continue button.
TEST(UpdateWindow, FirstOpeningAsksForTheAccountThenChecksAndMarksRows) {
    FakeDataServer server(offer({{"Images_I", 1, 0, 2000000}, {"Data_D", 1, 0, 12345678}}));
    UpdateApp app(server.port(), "");
    UpdateManager& m = app.manager();
    ScriptedDevice& s = app.script();
    std::vector<irr::s32> iconsAfterClicks;
    s.step([&] { return m.getAccountWindow()->isVisible(); });
    s.then([&] {
        EXPECT_EQ(server.connections(), 0);  // no account, no check
        EXPECT_FALSE(m.getElement("Download")->isVisible());
        m.getElement("accountEdit")->setText(L"source:127.0.0.1/pilot");
        click(&s, m.getElement("continue"));
    });
    s.step([&] { return m.getAvailableList()->getItemCount() == 2; });
    s.then([&] {
        EXPECT_FALSE(m.getAccountWindow()->isVisible());
        EXPECT_EQ(std::wstring(m.getAvailableList()->getListItem(0)), L"Data_D ~12.35MB");
        EXPECT_EQ(m.getAvailableList()->getIcon(0), m.getCheckSprite());
        EXPECT_EQ(m.getAvailableList()->getIcon(1), m.getEmptySprite());
        // In Irrlicht setSelected() changes the row without sending an event, so the one a real
        // click would cause is posted by hand.
        m.getAvailableList()->setSelected(1);
        postGui(&s, irr::gui::EGET_LISTBOX_CHANGED, m.getAvailableList());
    });
    s.then([&] {
        iconsAfterClicks.push_back(m.getAvailableList()->getIcon(1));
        // A click on the row that is already selected arrives as a different event. It has to
        // toggle the mark as well, or a second click could not take the tick away.
        postGui(&s, irr::gui::EGET_LISTBOX_SELECTED_AGAIN, m.getAvailableList());
    });
    s.then([&] {
        iconsAfterClicks.push_back(m.getAvailableList()->getIcon(1));
        EXPECT_TRUE(m.getElement("Download")->isVisible());
        click(&s, m.getElement("Close"));
    });
    m.run();
    // The expectations inside the steps prove nothing if the script stalls; this shows that they
    // were reached.
    EXPECT_TRUE(s.isScriptDone());
    EXPECT_FALSE(m.getMainWindow()->isVisible());
    EXPECT_EQ(iconsAfterClicks, (std::vector<irr::s32>{m.getCheckSprite(), m.getEmptySprite()}));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].account, "pilot");
    const std::string dataIni = app.home() + "data/data.ini";
    EXPECT_EQ(IniFile(dataIni).getValue("", "SubId"), "source:127.0.0.1/pilot");
    struct stat info {};
    ASSERT_EQ(::stat(dataIni.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(std::wstring(m.getElement("subId")->getText()), L"Device Account Id: source:127.0.0.1/pilot");
}

// A refused id leaves the account window open for another try. Cancel closes that window alone;
// the update window still needs its own Close before run() returns.
TEST(UpdateWindow, EmptyAccountIdIsRefused) {
    UpdateApp app(1, "");
    UpdateManager& m = app.manager();
    ScriptedDevice& s = app.script();
    s.step([&] { return m.getAccountWindow()->isVisible(); });
    s.then([&] { click(&s, m.getElement("continue")); });
    s.step([&] { return !shownBoxText(&s, L"Error: No account id/name given.").empty(); });
    s.then([&] {
        EXPECT_TRUE(m.getAccountWindow()->isVisible());
        click(&s, m.getElement("cancel"));
    });
    s.then([&] {
        EXPECT_FALSE(m.getAccountWindow()->isVisible());
        click(&s, m.getElement("Close"));
    });
    m.run();
    EXPECT_TRUE(s.isScriptDone());
    EXPECT_TRUE(m.getSession().getAccountId().empty());
}

TEST(UpdateWindow, ChangeEditsTheAccountIdInItsOwnWindow) {
    FakeDataServer server(offer({{"Data_D"}}));
    UpdateApp app(server.port(), "source:127.0.0.1/old");
    UpdateManager& m = app.manager();
    ScriptedDevice& s = app.script();
    s.step([&] { return m.getAvailableList()->getItemCount() == 1; });
    s.then([&] {
        EXPECT_EQ(m.getAccountIdWindow(), nullptr);  // made on first use
        click(&s, m.getElement("Change"));
    });
    s.step([&] { return m.getAccountIdWindow() && m.getAccountIdWindow()->isVisible(); });
    s.then([&] {
        // Parts of this window are found by id: -3 yields the text field, and a click on 1001
        // takes its text over and hides the window. ASSERT_NE leaves just this step when it fails,
        // so a null pointer is not used.
        irr::gui::IGUIElement* edit = m.getAccountIdWindow()->getElementFromId(-3, true);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(std::wstring(edit->getText()), L"source:127.0.0.1/old");
        edit->setText(L"source:127.0.0.1/new");
        click(&s, m.getAccountIdWindow()->getElementFromId(1001, true));
    });
    s.then([&] {
        EXPECT_FALSE(m.getAccountIdWindow()->isVisible());
        click(&s, m.getElement("Close"));
    });
    m.run();
    EXPECT_TRUE(s.isScriptDone());
    EXPECT_EQ(m.getSession().getAccountId(), "source:127.0.0.1/new");
    EXPECT_EQ(IniFile(app.home() + "data/data.ini").getValue("", "SubId"), "source:127.0.0.1/new");
    EXPECT_EQ(std::wstring(m.getElement("subId")->getText()), L"Device Account Id: source:127.0.0.1/new");
}

TEST(UpdateWindow, HelpShowsTheUpdatePageAndReturns) {
    UpdateApp app(1, "");
    UpdateManager& m = app.manager();
    ScriptedDevice& s = app.script();
    ScreenManager& screen = *app.app.context->screenManager;
    bool helpShown = false;
    s.step([&] { return m.getAccountWindow()->isVisible(); });
    s.then([&] {
        click(&s, m.getElement("cancel"));
        click(&s, m.getElement("Help"));
    });
    s.step([&] { return screen.isHelpWindowVisible(); });
    s.then([&] {
        helpShown = screen.getHelpView()->getDocument().getCurrentPage() == "UpdateManager.hti" &&
                    screen.getHelpView()->getDocument().getRoot() != nullptr;
        click(&s, screen.getHelpOkButton());
    });
    s.step([&] { return !screen.isHelpWindowVisible(); });
    s.then([&] { click(&s, m.getElement("Close")); });
    m.run();
    EXPECT_TRUE(s.isScriptDone());
    EXPECT_TRUE(helpShown);
}

TEST(UpdateWindow, RemoveListsThePackageFilesForTheNextStart) {
    FakeDataServer server(offer({{"Images_I"}}));
    UpdateApp app(server.port(), "source:127.0.0.1/pilot",
                  {{"Terrain_T", "Type = TERRAIN\nName = T\nVendor = V\nFileNames = 1$2\nDownloaded = 1\n"}});
    // The constructor wrote the description; now the index and the two files it names are added,
    // and the manager is made again to see them. "1$2" is a list of two names with $ between them.
    app.restartWithFiles({"Terrain/T.ti", "Terrain/1", "Terrain/2"});
    UpdateManager& m = app.manager();
    ScriptedDevice& s = app.script();
    ASSERT_EQ(names(m.getSession().getInstalled()), (std::vector<std::string>{"Terrain_T"}));
    s.step([&] { return m.getAvailableList()->getItemCount() == 1; });  // the check that opening starts
    s.then([&] {
        EXPECT_EQ(std::wstring(m.getInstalledList()->getListItem(0)), L"Terrain_T");
        m.getInstalledList()->setSelected(0);
        click(&s, m.getElement("Remove"));
    });
    s.step([&] { return !shownBoxText(&s, L"Do you really want to delete Terrain_T ?").empty(); });
    s.then([&] { s.click(findByText(s.getGUIEnvironment()->getRootGUIElement(), L"Yes", true)); });
    s.step([&] { return !shownBoxText(&s, L"Data will be deleted on next start.").empty(); });
    s.then([&] {
        EXPECT_EQ(m.getInstalledList()->getItemCount(), 0u);
        click(&s, m.getElement("Close"));
    });
    m.run();
    EXPECT_TRUE(s.isScriptDone());
    EXPECT_TRUE(m.getSession().getInstalled().empty());
    const std::string terrain = app.app.context->getFullPath("Terrain/");
    // One path per line: the package's description, its .ti index, then the files 1 and 2. The
    // removal is also noted in the terrain folder's dirty.ini.
    EXPECT_EQ(readFile(app.home() + "data/remList.txt"),
              app.home() + "data/Packages/Terrain_T.ini\n" + terrain + "T.ti\n" + terrain + "1\n" + terrain + "2\n");
    EXPECT_EQ(IniFile(terrain + "dirty.ini").getValue("", "dirty"), "1");
}

// The first application is gone with its block before the second is made. Messages are looked up
// by the poster's address, here the manager's: there is none with a package installed, and without
// one a message outlasts the window.
TEST(UpdateWindow, ShowIfNoDataOpensOnlyWithoutInstalledPackages) {
    {
        UpdateApp app(1, "", {{"Data_D", "Downloaded = 1\n"}});
        app.manager().showIfNoData();  // returns at once: nothing scripted would close the window
        EXPECT_FALSE(app.manager().getMainWindow()->isVisible());
        EXPECT_EQ(app.app.context->screenManager->getMessage(&app.manager()), nullptr);
    }
    UpdateApp app(1, "");
    UpdateManager& m = app.manager();
    bool shown = false;
    app.script().step([&] { return m.getAccountWindow()->isVisible(); });
    app.script().then([&] {
        shown = m.getMainWindow()->isVisible();
        click(&app.script(), m.getElement("Close"));
    });
    m.showIfNoData();
    EXPECT_TRUE(shown);
    const TimedMessage* message = app.app.context->screenManager->getMessage(&m);
    ASSERT_NE(message, nullptr);
}

// The notice must hold through the start of the download and go with the first package that is
// installed. The mirror answers any path with the same four bytes, which match the announced
// length of 4.
TEST(UpdateWindow, NoDataNoticeEndsWithTheFirstInstall) {
    LoopbackServer mirror(mirrorReplying(
        [](const std::string&) { return std::string("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\ntile"); }));
    const std::string description =
        "Type = TERRAIN\nName = T\nVendor = V\nFileNames = 1\nCheckSums = 0\nMirror = 127.0.0.1\nMirrorPrefix = /\n";
    UpdateApp app(1, "source:127.0.0.1/pilot", {{"Terrain_T", description}});
    // The ini file is read back and extended, so the port and account written before stay in it.
    // The manager was made without this key, which is why restartWithFiles() follows, here with no
    // files to write.
    IniFile data(app.home() + "data/data.ini");
    data.setValue("", "HttpPort", std::to_string(mirror.port()));
    data.save(app.home() + "data/data.ini");
    app.restartWithFiles({});
    UpdateManager& m = app.manager();
    ScriptedDevice& s = app.script();
    s.step([&] {
        return !shownBoxText(
                    &s, L"The download of 1 update was interrupted before it finished.\nDo you wish to resume it now?")
                    .empty();
    });
    s.then([&] { s.click(findByText(s.getGUIEnvironment()->getRootGUIElement(), L"Yes", true)); });
    m.showIfNoData();  // returns once the downloads start
    ASSERT_NE(app.app.context->screenManager->getMessage(&m), nullptr);
    // The window's loop is over, so the test calls update() itself to finish the download. The
    // bound of 2000 rounds at 10 ms or more allows at least 20 seconds before the check below
    // fails.
    for (int frame = 0; frame < 2000 && m.getSession().getState() == UpdateSession::kDownloading; ++frame) {
        m.update();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(names(m.getSession().getInstalled()), std::vector<std::string>{"Terrain_T"});
    EXPECT_EQ(app.app.context->screenManager->getMessage(&m), nullptr);
}

// A description without a Downloaded key is an unfinished download. Answering Yes closes the
// window by itself, so the script has no click on Close.
TEST(UpdateWindow, PendingDownloadsAreOfferedWhenTheWindowOpens) {
    const std::string description =
        "Type = TERRAIN\nName = T\nVendor = V\nFileNames = 1\nCheckSums = 0\nMirror = 127.0.0.1\nMirrorPrefix = /\n";
    UpdateApp app(1, "source:127.0.0.1/pilot", {{"Terrain_T", description}});
    UpdateManager& m = app.manager();
    ScriptedDevice& s = app.script();
    s.step([&] {
        return !shownBoxText(
                    &s, L"The download of 1 update was interrupted before it finished.\nDo you wish to resume it now?")
                    .empty();
    });
    s.then([&] { s.click(findByText(s.getGUIEnvironment()->getRootGUIElement(), L"Yes", true)); });
    m.run();  // returns once the downloads start
    EXPECT_TRUE(s.isScriptDone());
    EXPECT_EQ(m.getSession().getState(), UpdateSession::kDownloading);
    EXPECT_FALSE(m.getMainWindow()->isVisible());
    EXPECT_NE(m.getSession().getProgressText().find("Connecting to server"), std::string::npos);
}

// Reopened, the window shows neither the rows nor the result box of its last check before the new check answers.
TEST(UpdateWindow, ReopeningChecksAgainWithoutTheLastResult) {
    // Atomic, because the server's script raises the counter while the test reads it. The first
    // check gets an empty catalogue, which leaves a message box behind, and later ones get a
    // single package, which makes a row.
    std::atomic<int> checks{0};
    FakeDataServer server([&checks](int fd, LoopbackServer& s, const ReceivedRequest&) {
        const std::vector<FakePackage> none, one = {{"Data_D", 1, 0, 1000}};
        LoopbackServer::sendAll(fd, frame(catalogue(checks++ == 0 ? none : one)));
        waitForClose(fd, s);
    });
    UpdateApp app(server.port(), "source:127.0.0.1/pilot");
    UpdateManager& m = app.manager();
    ScriptedDevice& s = app.script();
    s.step([&] { return !shownBoxText(&s, L"No new updates available.").empty(); });
    s.then([&] { click(&s, m.getElement("Close")); });
    m.run();
    ASSERT_TRUE(s.isScriptDone());
    bool staleShown = false;
    // The condition is evaluated again and again until the row arrives, so it also watches for the
    // old box in the meantime; a single look at the end would miss one that was shown briefly.
    s.step([&] {
        staleShown = staleShown || !shownBoxText(&s, L"No new updates available.").empty();
        return m.getAvailableList()->getItemCount() == 1;
    });
    s.then([&] { click(&s, m.getElement("Close")); });
    m.run();
    EXPECT_TRUE(s.isScriptDone());
    EXPECT_FALSE(staleShown);
    EXPECT_EQ(checks.load(), 2);
}

// Draws the GUI, the progress text and then `over` into a render target and reads it back.
Pixels renderScreen(irr::IrrlichtDevice* device, UpdateManager& manager, const std::function<void()>& over = {}) {
    // The scene goes into a texture of 1024 by 768 on a grey ground, so the result does not depend
    // on what the real window shows.
    irr::video::IVideoDriver* driver = device->getVideoDriver();
    Pixels pixels;
    irr::video::ITexture* target =
        driver->addRenderTargetTexture(irr::core::dimension2du(1024, 768), "update-target", irr::video::ECF_A8R8G8B8);
    // Without a target the pixels come back unfilled, which the tests notice by asserting a width
    // of 1024 on their first picture.
    if (!target) return pixels;
    driver->beginScene(true, true, irr::video::SColor(0xFF000000));
    driver->setRenderTarget(target, true, true, irr::video::SColor(0xFF808080));
    device->getGUIEnvironment()->drawAll();
    manager.drawProgress();
    if (over) over();
    // The screen becomes the target again before the scene ends, and the texture is read after
    // that, when the drawing into it is finished.
    driver->setRenderTarget(nullptr, false, false);
    driver->endScene();
    pixels.width = 1024;
    pixels.height = 768;
    pixels.argb.resize(1024u * 768u);
    const auto* data = static_cast<const std::uint32_t*>(target->lock(irr::video::ETLM_READ_ONLY));
    // The pitch is in bytes per row and may exceed 1024 * 4, so source rows are stepped by it and
    // packed to 1024 pixels in the result. `data` may be used until unlock().
    const irr::u32 pitch = target->getPitch() / 4;
    for (irr::u32 y = 0; y < 768; ++y)
        for (irr::u32 x = 0; x < 1024; ++x) pixels.argb[y * 1024u + x] = data[y * pitch + x];
    target->unlock();
    driver->removeTexture(target);
    return pixels;
}

// Without a window manager the window never becomes active.
struct AlwaysActive {
    // Holds the setting for the life of the object. Tests declare it first so that it is destroyed
    // last, after the application that relies on it.
    AlwaysActive() {
        keepGlDriverLoaded();
        setAlwaysActive(true);
    }
    ~AlwaysActive() { setAlwaysActive(false); }
};

TEST(UpdateWindowDrawing, MarksAndProgressAreDrawn) {
    AlwaysActive alwaysActive;
    FakeDataServer server(offer({{"Data_D", 1, 0, 1000}, {"Images_I", 1, 0, 1000}}));
    const std::string description =
        "Type = TERRAIN\nName = T\nVendor = V\nFileNames = 1\nCheckSums = 0\nMirror = 127.0.0.1\nMirrorPrefix = /\n";
    UpdateApp app(server.port(), "source:127.0.0.1/pilot", {}, irr::video::EDT_OPENGL);
    if (!app.app.context) GTEST_SKIP() << "no OpenGL device (no display): drawing not checked";
    UpdateManager& m = app.manager();
    ScriptedDevice& s = app.script();
    Pixels list;
    s.step([&] { return m.getAvailableList()->getItemCount() == 2; });
    s.then([&] {
        list = renderScreen(&s, m);
        click(&s, m.getElement("Close"));
    });
    m.run();
    ASSERT_EQ(list.width, 1024u);
    // The rows' icons sit at the left of the list: the tick (green) only in the first row.
    const irr::core::recti area = m.getAvailableList()->getAbsolutePosition();
    // The grey ground has red 128 and fails the limit of 80, so cleared pixels do not count as
    // green.
    const auto green = [](irr::video::SColor c) { return c.getGreen() > 120 && c.getRed() < 80 && c.getBlue() < 90; };
    // Rows are taken as 48 pixels high, with the icon in the first 60 from the left; the second
    // area is the same one moved down by 48.
    const irr::core::recti row0(area.UpperLeftCorner.X, area.UpperLeftCorner.Y, area.UpperLeftCorner.X + 60,
                                area.UpperLeftCorner.Y + 48);
    const irr::core::recti row1 = row0 + irr::core::vector2di(0, 48);
    EXPECT_GT(list.count(row0, green), 20);
    EXPECT_EQ(list.count(row1, green), 0);

    // The progress box in the bottom band once a download phase runs.
    writeFile(app.home() + "data/Packages/Terrain_T.ini", description);
    // The description was written after the window had closed, so a new scan is needed to queue
    // it. The download then starts with no scripted answer to a question.
    m.getSession().scanInstalledPackages();
    m.getSession().askToDownload(false);
    const Pixels progress = renderScreen(&s, m);
    const auto boxColour = [](irr::video::SColor c) {
        return c.getBlue() > 200 && c.getRed() > 110 && c.getRed() < 140;
    };
    // The area is 424 by 40, or 16960 pixels; more than 100 in the box's colour show that it is
    // there without fixing its exact size.
    EXPECT_GT(progress.count(irr::core::recti(300, 680, 724, 720), boxColour), 100);
}

// The screen's message box over the window: it leaves the captions above the lists readable, and sits where it
// covers no button either.
TEST(UpdateWindowDrawing, MessageBoxLeavesTheCaptionsUncovered) {
    AlwaysActive alwaysActive;
    FakeDataServer server(offer({{"Data_D", 1, 0, 1000}, {"Images_I", 1, 0, 1000}}));
    UpdateApp app(server.port(), "source:127.0.0.1/pilot", {}, irr::video::EDT_OPENGL);
    if (!app.app.context) GTEST_SKIP() << "no OpenGL device (no display): drawing not checked";
    UpdateManager& m = app.manager();
    ScriptedDevice& s = app.script();
    ScreenManager& screen = *app.app.context->screenManager;
    Pixels plain, boxed;
    irr::core::recti box;
    s.step([&] { return m.getAvailableList()->getItemCount() == 2; });
    // Three posters at once: a box taller than the free band between the captions and the lists.
    const int keys[3] = {};
    s.then([&] {
        // Both pictures show the same window, one before the messages and one with the overlay on
        // top, so a difference comes from the box. The addresses of the three `keys` elements tell
        // the posters apart; their values play no part.
        plain = renderScreen(&s, m);
        screen.setMessage(&keys[0], "No data installed.\nUse an account to download chart/terrain data.", 1, -1);
        screen.setMessage(&keys[1], "Warning: Bad gps / Low pose accuracy.", 1, -1);
        screen.setMessage(&keys[2], "THRESHOLD POSITION UNKNOWN\nApproach guidance without threshold", 3, -1);
        boxed = renderScreen(&s, m, [&] { screen.drawOverlay(); });
        box = screen.getMessageBoxRect();
        // Taken by reference: a copy would have an address of its own, and the message would not
        // be found under it.
        for (const int& key : keys) screen.clearMessage(&key);
        click(&s, m.getElement("Close"));
    });
    m.run();
    ASSERT_EQ(boxed.width, 1024u);
    // A precondition: the box must be too tall for the gap between caption and list. One that fits
    // there would leave the captions free without having to move anywhere else.
    ASSERT_GT(box.getHeight(), m.getAvailableList()->getAbsolutePosition().UpperLeftCorner.Y -
                                   m.getElement("AvailUpdatesText")->getAbsolutePosition().LowerRightCorner.Y);
    const auto changed = [&](const irr::core::recti& r) {
        std::int64_t n = 0;
        for (irr::s32 y = r.UpperLeftCorner.Y; y < r.LowerRightCorner.Y; ++y)
            for (irr::s32 x = r.UpperLeftCorner.X; x < r.LowerRightCorner.X; ++x)
                n += !near(plain.at(x, y), boxed.at(x, y));
        return n;
    };
    // Without this, a box that is not drawn at all would pass the zero counts below.
    EXPECT_GT(changed(irr::core::recti(0, 0, 1024, 768)), 5000) << "the box is drawn";
    for (const char* id : {"AvailUpdatesText", "InstalledText", "Check", "Download", "Remove", "Close", "Help"}) {
        const irr::core::recti r = m.getElement(id)->getAbsoluteClippingRect();
        EXPECT_EQ(changed(r), 0) << id << " covered by the box at " << box.UpperLeftCorner.X << ","
                                 << box.UpperLeftCorner.Y << ".." << box.LowerRightCorner.X << ","
                                 << box.LowerRightCorner.Y;
    }
}

// Whole coordinates hit a pixel exactly and those between blend linearly: 0.5 lies midway between
// (0, 0, 0) and (200, 100, 50), which gives 100, 50 and 25.
TEST(UpdateWindow, IconSamplingKeepsPixelsAndBlendsBetweenThem) {
    UpdateApp app(1, "");
    irr::video::IVideoDriver* driver = app.app.device->getVideoDriver();
    irr::video::IImage* image = driver->createImage(irr::video::ECF_A8R8G8B8, irr::core::dimension2du(2, 1));
    image->setPixel(0, 0, irr::video::SColor(255, 0, 0, 0));
    image->setPixel(1, 0, irr::video::SColor(255, 200, 100, 50));
    EXPECT_EQ(sampleImage(image, 0, 0).color, irr::video::SColor(255, 0, 0, 0).color);
    EXPECT_EQ(sampleImage(image, 1, 0).color, irr::video::SColor(255, 200, 100, 50).color);
    const irr::video::SColor half = sampleImage(image, 0.5, 0);
    EXPECT_EQ(half.getRed(), 100u);
    EXPECT_EQ(half.getGreen(), 50u);
    EXPECT_EQ(half.getBlue(), 25u);
    // createImage() hands over a reference that the caller has to give back.
    image->drop();
    EXPECT_EQ(loadIconTexture(driver, "/nonexistent.png", 48, 48), nullptr);
}

}  // namespace
}  // namespace altivue
