#pragma once
// Shared fixtures of the hypertext tests: a null-driver device, a font with fixed glyph sizes that records
// what it draws, a font set made of such fonts, a markup tree printer and a temporary folder.

#include <gtest/gtest.h>
#include <irrlicht.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "ui/DivideElement.h"
#include "ui/FigureElement.h"
#include "ui/FontSet.h"
#include "ui/HeadElement.h"
#include "ui/HyperTextDocument.h"
#include "ui/LinkElement.h"
#include "ui/StyleElement.h"
#include "ui/TextElement.h"

namespace altivue::test {

struct FontDraw {
    std::wstring text;
    irr::core::recti position;
    irr::video::SColor color;
    bool centred;
    int fontHeight;
};

// Every character is charWidth wide; every line (also an empty one) is height high. Multi-line texts measure
// as the engine's bitmap fonts do: the widest line by the sum of the line heights.
class FixedFont : public irr::gui::IGUIFont {
public:
    FixedFont(int charWidth, int height, std::vector<FontDraw>* log) : charWidth(charWidth), height(height), log(log) {}

    void draw(const irr::core::stringw& text, const irr::core::rect<irr::s32>& position, irr::video::SColor color,
              bool hcenter = false, bool /*vcenter*/ = false, const irr::core::rect<irr::s32>* /*clip*/ = 0) override {
        if (log) log->push_back({text.c_str(), position, color, hcenter, static_cast<int>(height)});
    }
    irr::core::dimension2du getDimension(const wchar_t* text) const override {
        irr::u32 width = 0, lineWidth = 0, lines = 1;
        for (const wchar_t* p = text; *p; ++p) {
            if (*p == L'\n') {
                ++lines;
                lineWidth = 0;
            } else {
                lineWidth += charWidth;
                width = std::max(width, lineWidth);
            }
        }
        return irr::core::dimension2du(width, lines * height);
    }
    irr::s32 getCharacterFromPos(const wchar_t*, irr::s32) const override { return -1; }
    void setKerningWidth(irr::s32) override {}
    void setKerningHeight(irr::s32) override {}
    irr::s32 getKerningWidth(const wchar_t* = 0, const wchar_t* = 0) const override { return 0; }
    irr::s32 getKerningHeight() const override { return 0; }
    void setInvisibleCharacters(const wchar_t*) override {}

private:
    irr::u32 charWidth;
    irr::u32 height;
    std::vector<FontDraw>* log;
};

// A device on the null driver (no display) with a given screen size.
class NullDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        irr::SIrrlichtCreationParameters params;
        params.DriverType = irr::video::EDT_NULL;
        params.WindowSize = irr::core::dimension2du(640, 480);
        device = irr::createDeviceEx(params);
        ASSERT_NE(device, nullptr);
        device->getLogger()->setLogLevel(irr::ELL_NONE);
        environment = device->getGUIEnvironment();
    }
    void TearDown() override {
        fontSets.clear();
        if (device) device->drop();
    }

    // A font set whose size i has charWidths[i] wide characters and heights[i] high lines.
    FontSet* makeFontSet(const std::vector<int>& charWidths, const std::vector<int>& heights) {
        auto set = std::make_unique<FontSet>(environment, 0);
        for (size_t i = 0; i < charWidths.size(); ++i) {
            const std::string path = "fixedfont/" + std::to_string(fontSets.size()) + "/" + std::to_string(i);
            FixedFont* font = new FixedFont(charWidths[i], heights[i], &draws);
            environment->addFont(path.c_str(), font);
            font->drop();
            set->addSize(path, charWidths[i], heights[i]);
        }
        fontSets.push_back(std::move(set));
        return fontSets.back().get();
    }

    irr::IrrlichtDevice* device = nullptr;
    irr::gui::IGUIEnvironment* environment = nullptr;
    std::vector<FontDraw> draws;
    std::vector<std::unique_ptr<FontSet>> fontSets;
};

// A compact form of an element tree: T"text", H(...), L<target>(...), R(...,...), C(...), F<file|s|v>,
// S<step|r,g,b|c>(...).
inline std::string describe(const IDocElement* element) {
    if (!element) return "-";
    std::ostringstream out;
    if (auto* text = dynamic_cast<const TextElement*>(element)) {
        out << "T\"" << text->getText() << "\"";
    } else if (auto* head = dynamic_cast<const HeadElement*>(element)) {
        out << "H(" << describe(head->getChild()) << ")";
    } else if (auto* link = dynamic_cast<const LinkElement*>(element)) {
        out << "L<" << link->getTarget() << ">(" << describe(link->getChild()) << ")";
    } else if (auto* divide = dynamic_cast<const DivideElement*>(element)) {
        out << (divide->isRows() ? "R(" : "C(");
        for (size_t i = 0; i < divide->getChildren().size(); ++i) {
            out << (i ? "," : "") << describe(divide->getChildren()[i].get());
        }
        out << ")";
    } else if (auto* figure = dynamic_cast<const FigureElement*>(element)) {
        out << "F<" << figure->getFileName() << "|" << figure->getSides() << "|" << figure->getTopBottom() << ">";
    } else if (auto* style = dynamic_cast<const StyleElement*>(element)) {
        const irr::video::SColor c = style->getColor();
        out << "S<" << style->getSizeStep() << "|" << c.getRed() << "," << c.getGreen() << "," << c.getBlue() << "|"
            << style->isCentred() << ">(" << describe(style->getChild()) << ")";
    } else {
        out << "?";
    }
    return out.str();
}

// Where a two-byte UTF-8 sequence of a Latin-1 letter starts in the text (what an umlaut becomes when a
// Latin-1 text is saved as UTF-8), or npos.
inline size_t findUtf8Sequence(std::string_view text) {
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const auto next = static_cast<unsigned char>(text[i + 1]);
        if ((lead == 0xC2 || lead == 0xC3) && next >= 0x80 && next <= 0xBF) return i;
    }
    return std::string_view::npos;
}

// A fresh folder under the system's temporary folder, removed with the object.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "altivue-hti-XXXXXX").string();
        path = mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    // Writes a file below the folder (sub-folders made as needed) and returns its full path.
    std::string write(const std::string& name, const std::string& content) const {
        const std::filesystem::path file = std::filesystem::path(path) / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
        return file.string();
    }
    std::string path;
};

}  // namespace altivue::test
