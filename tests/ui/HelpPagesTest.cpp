// Every help page shipped in the bundle parses whole, and its links and figures resolve to shipped files.

#include <algorithm>
#include <cctype>
#include <set>

#include "tests/ui/HyperTextTestSupport.h"

using namespace altivue;
using namespace altivue::test;

namespace {

// Checks the .hti files of one folder in two ways. The first test gathers the page names, parses
// each page, walks its element tree with collectTargets and compares the links with the gathered
// names. The other tests skip the parser and search the raw bytes for words, units and encoding.
// They share nothing but the folder, which each test reads afresh; a run from another working
// folder fails, since directory_iterator throws when the folder does not exist.
const std::string kHelpFolder = "media/doc";  // relative to the bundle, the tests' working folder

// Walks the tree depth first and appends what it meets in document order, duplicates included. A
// null element matches no cast, so a link without a child ends the recursion quietly. A new
// element kind that holds children needs its own branch here, or the links and figures below it go
// unchecked. The figure pointers belong to the document and are valid only while it lives.
void collectTargets(const IDocElement* element, std::vector<std::string>& links,
                    std::vector<const FigureElement*>& figures) {
    if (auto* link = dynamic_cast<const LinkElement*>(element)) {
        links.push_back(link->getTarget());
        collectTargets(link->getChild(), links, figures);
    } else if (auto* head = dynamic_cast<const HeadElement*>(element)) {
        collectTargets(head->getChild(), links, figures);
    } else if (auto* style = dynamic_cast<const StyleElement*>(element)) {
        collectTargets(style->getChild(), links, figures);
    } else if (auto* divide = dynamic_cast<const DivideElement*>(element)) {
        for (const auto& child : divide->getChildren()) collectTargets(child.get(), links, figures);
    } else if (auto* figure = dynamic_cast<const FigureElement*>(element)) {
        figures.push_back(figure);
    }
}

class HelpPages : public NullDeviceTest {};

TEST_F(HelpPages, EveryPageParsesAndItsLinksAndFiguresResolve) {
    std::set<std::string> pages;
    for (const auto& entry : std::filesystem::directory_iterator(kHelpFolder)) {
        // The iterator does not descend into subfolders and the comparison is case-sensitive, so
        // only names such as "index.hti" directly in the folder get in.
        if (entry.path().extension() == ".hti") pages.insert(entry.path().filename().string());
    }
    // The pages the program opens by name.
    for (const char* page : {"index.hti", "PanelSetup.hti", "SensorSetup.hti", "Forwarding.hti", "UpdateManager.hti",
                             "SensorFusion.hti", "Calibration.hti", "Accuracy.hti"}) {
        EXPECT_EQ(pages.count(page), 1u) << page;
    }

    std::set<std::string> linked;
    for (const std::string& page : pages) {
        HyperTextDocument document(device, page, kHelpFolder);
        ASSERT_NE(document.getRoot(), nullptr) << page;
        // A parser that stops early can still return a root, so the unused length is what shows
        // that the rest of a page was dropped.
        EXPECT_EQ(document.getUnusedLength(), 0u) << page << ": markup after the page's element";
        std::vector<std::string> links;
        std::vector<const FigureElement*> figures;
        collectTargets(document.getRoot(), links, figures);
        for (const std::string& target : links) {
            // The two checks differ: this one judges the spelling of the target, the next one
            // whether such a page is there.
            EXPECT_TRUE(HyperTextDocument::isAllowedTarget(target)) << page << " -> " << target;
            EXPECT_EQ(pages.count(target), 1u) << page << " -> " << target;
            // The orphan check needs the targets of all pages, so it can run only after this loop
            // has ended.
            linked.insert(target);
        }
        for (const FigureElement* figure : figures) {
            EXPECT_NE(figure->getTexture(), nullptr) << page << " figure " << figure->getFileName();
        }
    }
    // No page is an orphan: some page links to it.
    for (const std::string& page : pages) {
        if (page != "index.hti") {
            EXPECT_EQ(linked.count(page), 1u) << page << " is linked from no page";
        }
    }
}

// The pages name the keys this system has (Escape, not a phone's back key) and spell the words the display shows.
TEST_F(HelpPages, TextsNameEscapeAndSpellTheDisplaysWords) {
    bool escape = false;
    for (const auto& entry : std::filesystem::directory_iterator(kHelpFolder)) {
        if (entry.path().extension() != ".hti") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // This search has to come before the transform, which turns "Escape" into "escape". The
        // flag gathers over the pages: one page with the word is enough.
        escape = escape || text.find("Escape") != std::string::npos;
        // The parameter is unsigned char because tolower is undefined for negative values, which
        // Latin-1 bytes above 127 would be as plain char.
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
        for (const char* wrong : {"back key", "threshhold", "sensordataquality"})
            EXPECT_EQ(text.find(wrong), std::string::npos) << entry.path() << ": " << wrong;
    }
    EXPECT_TRUE(escape);
}

// A page that gives a value in feet, knots or nautical miles also says what metric units show there, unless
// its form is labelled in fixed units whatever the display's.
TEST_F(HelpPages, ImperialUnitsComeWithTheirMetricCounterpart) {
    const std::set<std::string> fixedUnits = {"Map2DOptions.hti"};
    for (const auto& entry : std::filesystem::directory_iterator(kHelpFolder)) {
        if (entry.path().extension() != ".hti" || fixedUnits.count(entry.path().filename().string())) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
        // Every occurrence is checked by itself: "metric" must lie whole within the 70 characters
        // that start at the unit, so it may begin at most 64 characters after it.
        for (const char* unit : {"in knots", "in feet", "in nm", "in nautical miles"})
            for (std::size_t at = text.find(unit); at != std::string::npos; at = text.find(unit, at + 1))
                EXPECT_NE(text.substr(at, 70).find("metric"), std::string::npos)
                    << entry.path() << ": " << text.substr(at, 70);
    }
}

// A text element takes one byte as one character, so a degree sign stored in UTF-8 as two bytes
// would show as two characters.
TEST_F(HelpPages, TextsAreLatinOne) {
    for (const auto& entry : std::filesystem::directory_iterator(kHelpFolder)) {
        if (entry.path().extension() != ".hti") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(findUtf8Sequence(text), std::string_view::npos) << entry.path();
    }
}

}  // namespace
