/*
 * Turns markup into an element tree and shows it as a scrollable page with links and history. A
 * page goes from loadFile through preprocess to parse, which feeds the characters to fresh copies
 * of the prototype parsers until one delivers the root. Mouse events only record the pointer,
 * press and drag and move the scroll position; draw then advances the press state, opens a waiting
 * link, lays the root out and draws it. The heights that draw measures are the ones the next drag
 * or wheel step is scaled by.
 */
#include "ui/HyperTextDocument.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ui/FontSet.h"
#include "ui/HyperTextParsers.h"

namespace altivue {

namespace {

// A drag longer than this part of the view height is no click any more.
constexpr double kClickDragFraction = 0.05;
// One step of the mouse wheel scrolls this part of the view.
constexpr double kWheelStepFraction = 0.125;

}  // namespace

HyperTextDocument::HyperTextDocument(irr::IrrlichtDevice* device, const std::string& page,
                                     const std::optional<std::string>& basePath)
    : device(device) {
    reset();
    loadFile(page, basePath, true);
}

HyperTextDocument::HyperTextDocument(irr::IrrlichtDevice* device, const char* buffer, irr::s32 length,
                                     const std::optional<std::string>& basePath)
    : device(device) {
    reset();
    setBasePath(basePath);
    parse(buffer, length);
}

HyperTextDocument::~HyperTextDocument() = default;

void HyperTextDocument::reset() {
    pressState = kPressIdle;
    dragState = kDragNone;
    pressed = false;
    pressSeen = false;
    linkPending = false;
    fontOffset = 0;
    scrollPosition = 0;
    root.reset();
    // The heights are divisors in scrollTo and its callers, so they start at 1 for events that
    // come before the first draw.
    contentHeight = 1;
    viewHeight = 1;
    basePath = "./";
    prototypes.clear();
    prototypes.push_back(std::make_unique<TextParser>(this));
    prototypes.push_back(std::make_unique<HeadParser>(this));
    prototypes.push_back(std::make_unique<LinkParser>(this));
    prototypes.push_back(std::make_unique<DivideParser>(this));
    prototypes.push_back(std::make_unique<FigureParser>(this));
    prototypes.push_back(std::make_unique<StyleParser>(this));
}

void HyperTextDocument::setBasePath(const std::optional<std::string>& newBasePath) {
    if (!newBasePath) return;
    basePath = *newBasePath;
    // "pages" becomes "pages/", while an empty path stays empty: a slash added to it would point
    // at the root of the file system.
    if (!basePath.empty() && basePath.back() != '/') basePath += '/';
}

bool HyperTextDocument::isAllowedTarget(const std::string& target) {
    if (target.empty() || target.front() == '/' || target.back() == '/') return false;
    if (target.find_first_of(":\\") != std::string::npos) return false;
    size_t start = 0;
    while (start <= target.size()) {
        size_t end = target.find('/', start);
        if (end == std::string::npos) end = target.size();
        // Whole path parts are compared, so "a/../b" is refused but "..a/b" is not.
        if (target.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

void HyperTextDocument::loadFile(const std::string& page, const std::optional<std::string>& newBasePath,
                                 bool withHistory) {
    if (withHistory && page == currentPage) return;
    setBasePath(newBasePath);
    linkPending = false;
    if (!isAllowedTarget(page)) return;

    // The opened file is owned here and must be dropped on every way out.
    irr::io::IReadFile* file = device->getFileSystem()->createAndOpenFile((basePath + page).c_str());
    if (!file) return;
    // A folder opens too but reports an endless size; such a file is treated as one that does not open.
    const long size = file->getSize();
    if (size < 0 || size > kMaxPageBytes) {
        file->drop();
        return;
    }
    std::string buffer(static_cast<size_t>(size), '\0');
    const irr::s32 read = size > 0 ? file->read(buffer.data(), static_cast<irr::u32>(size)) : 0;
    file->drop();
    if (read != size) return;

    // History changes only after the page has been read in full, so a failed load adds no entry.
    // Steps through the history pass false, because stepThroughHistory has already moved the
    // pages.
    if (withHistory) {
        forwardHistory.clear();
        if (!currentPage.empty()) backHistory.push_back(currentPage);
        currentPage = page;
    }
    scrollPosition = 0;
    dragState = kDragNone;
    parse(buffer.data(), read);
}

std::string HyperTextDocument::preprocess(const char* buffer, size_t length) {
    std::string out;
    out.reserve(length);
    bool lineStart = true;
    bool comment = false;
    bool quoted = false;
    for (size_t i = 0; i < length; ++i) {
        const char c = buffer[i];
        // The flag is saved before it is updated for the next character. A comment's own line
        // break also sets it, so comment lines may follow one another. Comments are tested before
        // quotes, so a line starting with "#" goes even inside quoted text.
        const bool atLineStart = lineStart;
        lineStart = c == '\n';
        if (comment) {
            comment = c != '\n';
            continue;
        }
        if (atLineStart && c == '#') {
            comment = true;
            continue;
        }
        // An escaped quote stays in the output together with its backslash. For example, \T "a b"
        // \n becomes \Ta b\n: only the space between the quotes survives.
        if (c == '"' && (i == 0 || buffer[i - 1] != '\\')) {
            quoted = !quoted;
            continue;
        }
        if (!quoted && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) continue;
        out += c;
    }
    return out;
}

void HyperTextDocument::parse(const char* buffer, irr::s32 length) {
    root.reset();
    scrollPosition = 0;
    const std::string text = (buffer && length > 0) ? preprocess(buffer, static_cast<size_t>(length)) : std::string();
    // This counts the whole text as unused until a root completes. If the root completes on index
    // 7 of 10 characters, 2 remain unused.
    unusedLength = text.size();
    // Parsers keep state while they are fed, so each parse works on clones and leaves the
    // prototypes fresh.
    ParserList parsers = cloneParsers();
    for (size_t i = 0; i < text.size() && !parsers.empty(); ++i) {
        root = feedParsers(parsers, text[i]);
        if (root) {
            unusedLength = text.size() - i - 1;
            break;
        }
    }
}

HyperTextDocument::ParserList HyperTextDocument::cloneParsers() const {
    ParserList list;
    list.reserve(prototypes.size());
    for (const auto& prototype : prototypes) list.push_back(prototype->clone());
    return list;
}

std::unique_ptr<IDocElement> HyperTextDocument::feedParsers(ParserList& parsers, char c) {
    // A rejected parser never recovers, so it leaves the list; an empty list tells its owner that no
    // element can complete any more.
    for (auto it = parsers.begin(); it != parsers.end();) {
        const int status = (*it)->feed(c);
        if (status == kParseComplete) return (*it)->takeElement();
        it = status == kParseRejected ? parsers.erase(it) : it + 1;
    }
    return nullptr;
}

void HyperTextDocument::back() {
    stepThroughHistory(backHistory, forwardHistory);
}

void HyperTextDocument::forward() {
    stepThroughHistory(forwardHistory, backHistory);
}

void HyperTextDocument::stepThroughHistory(std::vector<std::string>& from, std::vector<std::string>& to) {
    if (from.empty()) return;
    // The name is copied because pop_back destroys the original. With a and b in the back history
    // and c current, back() leaves a there, makes b current and puts c on the forward history.
    const std::string page = from.back();
    from.pop_back();
    to.push_back(currentPage);
    currentPage = page;
    loadFile(page, std::nullopt, false);
}

// Loading replaces the root, so it waits for the next draw; an element that calls this while being
// drawn would otherwise be destroyed during its own call.
void HyperTextDocument::followLink(const std::string& target) {
    linkPending = true;
    pendingLink = target;
    pressState = kPressIdle;
}

void HyperTextDocument::onMouseEvent(const irr::SEvent::SMouseInput& event) {
    pressed = event.isLeftPressed();
    pointerKnown = true;
    pointer.set(event.X, event.Y);
    switch (event.Event) {
        case irr::EMIE_LMOUSE_PRESSED_DOWN:
            pressSeen = true;
            dragState = kDragging;
            dragStart.set(event.X, event.Y);
            dragStartScroll = scrollPosition;
            break;
        case irr::EMIE_LMOUSE_LEFT_UP:
            dragState = kDragNone;
            break;
        case irr::EMIE_MOUSE_MOVED: {
            if (dragState == kDragNone) break;
            const double d = static_cast<double>(dragStart.Y) - event.Y;
            // The scroll is worked out from the start of the drag, not from the last move, so
            // rounding does not add up. Dragging up by 100 pixels in a content of 1000 adds 0.1.
            scrollTo(dragStartScroll + d / contentHeight);
            // In a view 400 pixels high, a move of 21 pixels ends the click. Moving back does not
            // restore it; only a release or a new press changes the state.
            if (std::fabs(d) > kClickDragFraction * viewHeight) dragState = kDraggedBeyondClick;
            break;
        }

        default:
            break;
    }
}

void HyperTextDocument::scrollTo(double scroll) {
    // A content of 1000 in a view of 400 scrolls to 0.6 at most. Content shorter than the view
    // gives a negative end, so the test against 0 has to come last.
    const double end = (contentHeight - viewHeight) / contentHeight;
    if (scroll > end) scroll = end;
    if (scroll < 0) scroll = 0;
    scrollPosition = static_cast<irr::f32>(scroll);
}

void HyperTextDocument::scrollByWheel(irr::f32 steps) {
    // One step in a view of 400 over a content of 1000 moves the position by 0.05.
    scrollTo(scrollPosition - steps * kWheelStepFraction * viewHeight / contentHeight);
}

void HyperTextDocument::draw(const TextStyle& style, const irr::core::recti& innerArea) {
    // Next press state by the current one (rows) and whether the pointer is down (columns).
    static const irr::s32 kNextPressState[4][2] = {
        {kPressIdle, kPressJustPressed},
        {kPressJustReleased, kPressHeld},
        {kPressJustReleased, kPressHeld},
        {kPressIdle, kPressJustPressed},
    };
    const irr::s32 current = (pressState >= kPressIdle && pressState <= kPressJustReleased) ? pressState : kPressIdle;
    // A press and its release between two frames still make one frame of JustPressed and then JustReleased.
    pressState = kNextPressState[current][pressed || pressSeen ? 1 : 0];
    pressSeen = false;
    // Staying idle during a long drag means that its release finds no press to finish, so no
    // JustReleased follows.
    if (dragState == kDraggedBeyondClick) pressState = kPressIdle;

    // This runs before the layout so that the new page is drawn in this frame, and before the root
    // test because parsing may leave no root.
    if (linkPending) loadFile(pendingLink, std::nullopt, true);
    if (!root) return;

    TextStyle rootStyle = style;
    if (rootStyle.fontSet) {
        const irr::s32 base = std::max<irr::s32>(rootStyle.fontSet->getCurrentIndex(), 0);
        const irr::s32 count = rootStyle.fontSet->getSizeCount();
        // The stored offset is cut back along with the index, so steps past either end do not pile
        // up. With five sizes, base 2 and offset 4, the index 6 becomes 4 and the offset 2; one
        // step down then shows at once.
        irr::s32 index = addClamped(base, fontOffset);
        if (index < 0) {
            fontOffset = -base;
            index = 0;
        }
        if (index >= count) {
            fontOffset = count - 1 - base;
            index = count - 1;
        }
        rootStyle.fontIndex = index;
    }

    const irr::s32 height = root->layout(rootStyle, innerArea.getWidth()).getHeight();
    // The content moves up by the scrolled part: a height of 800 at position 0.25 in an area
    // starting at 50 puts the top at -150.
    const irr::s32 top = truncateToS32(innerArea.UpperLeftCorner.Y - static_cast<double>(height) * scrollPosition);
    const irr::core::recti position(innerArea.UpperLeftCorner.X, top, innerArea.LowerRightCorner.X,
                                    truncateToS32(static_cast<double>(top) + height));
    irr::gui::ICursorControl* cursorControl = device->getCursorControl();
    // Without a mouse event or a cursor control, the smallest coordinates stand for a pointer that
    // is nowhere near the content.
    const irr::core::vector2di cursor = pointerKnown    ? pointer
                                        : cursorControl ? cursorControl->getPosition()
                                                        : irr::core::vector2di(std::numeric_limits<irr::s32>::min());
    root->draw(position, innerArea, pressState, cursor);

    contentHeight = height != 0 ? height : 1;
    viewHeight = innerArea.getHeight() != 0 ? innerArea.getHeight() : 1;
}

}  // namespace altivue
