#pragma once
// A hypertext document: the element tree parsed from the markup, and what a page browser keeps besides it
// (current page, back and forward histories, base path, scrolling, font size steps and link presses).
//
// The markup: every element begins with a backslash and a kind letter and ends with a backslash and "n":
//   \T text \n                      \H element \n                  \L target \ element \n
//   \R element [\ element ...] \n   \C like rows, side by side     \F file \ sides \ topBottom \n
//   \S sizeStep \ red \ green \ blue \ centred \ element \n
// Before parsing, comment lines (first character "#") go, unescaped double quotes toggle quoting and are
// dropped, and white space outside quotes is dropped.

#include <irrlicht.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/IDocElement.h"
#include "ui/ISubParser.h"

namespace altivue {

enum DragState : irr::s32 {
    kDragNone = 0,
    kDragging = 1,
    kDraggedBeyondClick = 2,  // moved too far for a click: no link opens
};

class HyperTextDocument {
public:
    using ParserList = std::vector<std::unique_ptr<ISubParser>>;

    // Opens a page file (relative to the base path, "./" when none is given).
    HyperTextDocument(irr::IrrlichtDevice* device, const std::string& page, const std::optional<std::string>& basePath);
    // Parses a text held in memory; the base path applies to its links and figures.
    HyperTextDocument(irr::IrrlichtDevice* device, const char* buffer, irr::s32 length,
                      const std::optional<std::string>& basePath);
    ~HyperTextDocument();
    HyperTextDocument(const HyperTextDocument&) = delete;
    HyperTextDocument& operator=(const HyperTextDocument&) = delete;

    // Opens and parses a page. A page that cannot be opened, or whose name may not be opened (see
    // isAllowedTarget), leaves the document as it was except for a new base path and a cleared pending link.
    void loadFile(const std::string& page, const std::optional<std::string>& newBasePath, bool withHistory);
    // Replaces the root by the element parsed from the buffer; the current page and histories stay.
    void parse(const char* buffer, irr::s32 length);
    void back();
    void forward();
    // Remembers a released link; its page opens at the start of the next draw.
    void followLink(const std::string& target);

    ParserList cloneParsers() const;
    // Gives one character to the parsers in order and returns the element of the first one that completes
    // on it (parsers behind it do not see the character), or null.
    static std::unique_ptr<IDocElement> feedParsers(ParserList& parsers, char c);

    // Dragging and pressing; mouse events only (touches arrive as mouse events).
    void onMouseEvent(const irr::SEvent::SMouseInput& event);
    // Advances the press state, opens a pending link, lays the root out and draws it into the inner area.
    void draw(const TextStyle& style, const irr::core::recti& innerArea);

    // Whether a link or figure target names something below the base path: a relative name without "..",
    // colons or backslashes. Targets come from data files too, so nothing else is ever opened.
    static bool isAllowedTarget(const std::string& target);
    // Drops comment lines, unescaped quotes and white space outside quotes.
    static std::string preprocess(const char* buffer, size_t length);

    irr::IrrlichtDevice* getDevice() const { return device; }
    IDocElement* getRoot() const { return root.get(); }
    const std::string& getBasePath() const { return basePath; }
    const std::string& getCurrentPage() const { return currentPage; }
    const std::vector<std::string>& getBackHistory() const { return backHistory; }
    const std::vector<std::string>& getForwardHistory() const { return forwardHistory; }
    irr::s32 getFontOffset() const { return fontOffset; }
    void setFontOffset(irr::s32 offset) { fontOffset = offset; }
    irr::f32 getScrollPosition() const { return scrollPosition; }
    // Scrolls by the mouse wheel's steps (positive: towards the top), an eighth of the view per step.
    void scrollByWheel(irr::f32 steps);
    bool isLinkPending() const { return linkPending; }
    const std::string& getPendingLink() const { return pendingLink; }
    // Preprocessed characters of the last parse that are not part of the root element (never shown): all
    // of them when no root completed.
    size_t getUnusedLength() const { return unusedLength; }

    // Largest page file read; anything larger (or a folder, which reports an endless size) is not opened.
    static constexpr long kMaxPageBytes = 8L * 1024 * 1024;

private:
    void reset();
    // Sets the scroll position, held between the top and the last view of the content.
    void scrollTo(double scroll);
    void setBasePath(const std::optional<std::string>& newBasePath);
    // Takes the last page of one history, leaving the current page on the other.
    void stepThroughHistory(std::vector<std::string>& from, std::vector<std::string>& to);

    std::unique_ptr<IDocElement> root;
    ParserList prototypes;  // one of each kind, never fed
    irr::IrrlichtDevice* device = nullptr;
    irr::s32 fontOffset = 0;
    irr::f32 scrollPosition = 0;  // part of the content height above the view
    bool linkPending = false;
    std::string pendingLink;
    bool pressed = false;
    // A press came since the last draw: a click shorter than one frame still counts as one.
    bool pressSeen = false;
    // Where the pointer was at the last mouse event; the cursor's position before the first.
    bool pointerKnown = false;
    irr::core::vector2di pointer;
    irr::s32 pressState = kPressIdle;
    std::vector<std::string> backHistory;  // most recent last
    std::vector<std::string> forwardHistory;
    std::string currentPage;
    irr::s32 dragState = kDragNone;
    irr::core::vector2di dragStart;
    irr::f32 dragStartScroll = 0;
    irr::f64 contentHeight = 1;
    irr::f64 viewHeight = 1;
    std::string basePath;
    size_t unusedLength = 0;
};

}  // namespace altivue
