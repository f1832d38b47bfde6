/*
 * Stands in for the device side of a procedure: a test fills the element table, the procedure
 * reaches the fake screen through the context's screen pointer, and the test then reads back what
 * was recorded.
 */
#pragma once
// A procedure context without a device: a screen that answers element look-ups from a table and records its
// timed messages, and an optional sensor manager.

#include <map>
#include <string>
#include <vector>

#include "procedures/ProcedureContext.h"
#include "tests/support/NullScreen.h"
#include "ui/IScreen.h"

namespace altivue::test {

class FakeScreen : public NullScreen {
public:
    struct Element {
        std::string name;
        std::string type;
        double longitude, latitude;
    };
    std::map<std::int32_t, Element> elements;
    // Texts showing now, by the caller's key: a second message under one key replaces the first.
    std::map<const void*, std::string> messages;

    void setMessage(const void* key, const std::string& text, irr::s32 level, irr::s32 durationMs) override {
        messages[key] = text;
        levels.push_back(level);
        durations.push_back(durationMs);
    }
    void clearMessage(const void* key) override { messages.erase(key); }
    bool describeChartElement(std::int32_t index, bool withType, std::string& displayName, double& longitude,
                              double& latitude) const override {
        const auto it = elements.find(index);
        // An unknown index leaves the output arguments untouched.
        if (it == elements.end()) return false;
        // Name "KLO" with type "VOR" gives "KLO (VOR)", or just "KLO" without the type.
        displayName = it->second.name + (withType ? " (" + it->second.type + ")" : "");
        longitude = it->second.longitude;
        latitude = it->second.latitude;
        return true;
    }

    // Grows in step with durations, one entry per setMessage call; clearMessage removes neither,
    // so both keep the full history.
    std::vector<irr::s32> levels;
    std::vector<irr::s32> durations;
};

class FakeProcedureContext : public ProcedureContext {
public:
    // Points into this object, so the pointer is valid only while the context lives.
    FakeProcedureContext() { screen = &fakeScreen; }
    std::string getFullPath(const std::string& relativePath) const override { return relativePath; }
    void waitWhileInactive() override {}
    void fatalFileMissing(const std::string&) override {}
    void showInMaps(double, double) override {}
    void showMessageScreen(const wchar_t*) override {}

    FakeScreen fakeScreen;
};

}  // namespace altivue::test
