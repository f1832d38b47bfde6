/*
 * Decides pass by pass whether a loop draws, and computes a digest that shows whether the GUI has
 * changed. digestGui starts from the focused element and walks the element tree through
 * mixElement, while mixDigest folds in the bytes. The shouldDraw that takes a digest compares it
 * with the one from the pass before and hands the result to the other shouldDraw, which weighs it
 * against the stored times. Asking twice in one pass with the same digest reports the change only
 * the first time.
 */
#include "ui/FramePacer.h"

#include "core/Clock.h"

#include <algorithm>
#include <cstring>

namespace altivue {

namespace {

std::uint64_t mixElement(std::uint64_t digest, irr::gui::IGUIElement* element) {
    using namespace irr::gui;
    // A hidden element leaves out its whole subtree, so changes below it cause no drawing.
    if (!element->isVisible()) return digest;
    const EGUI_ELEMENT_TYPE type = element->getType();
    const irr::core::recti rect = element->getAbsolutePosition();
    // This hashes the address, so an element replaced by an equal one at another address still
    // counts as a change.
    digest = mixDigestValue(digest, element);
    digest = mixDigestValue(digest, static_cast<std::int32_t>(type));
    digest = mixDigestValue(digest, rect);
    digest = mixDigestValue(digest, element->isEnabled());
    if (const wchar_t* text = element->getText()) {
        std::size_t length = 0;
        while (text[length]) ++length;
        digest = mixDigest(digest, text, length * sizeof(wchar_t));
    }
    switch (type) {
        case EGUIET_CHECK_BOX:
            digest = mixDigestValue(digest, static_cast<IGUICheckBox*>(element)->isChecked());
            break;
        case EGUIET_SCROLL_BAR:
            digest = mixDigestValue(digest, static_cast<IGUIScrollBar*>(element)->getPos());
            break;
        case EGUIET_LIST_BOX: {
            auto* list = static_cast<IGUIListBox*>(element);
            digest = mixDigestValue(digest, list->getSelected());
            digest = mixDigestValue(digest, list->getItemCount());
            break;
        }
        case EGUIET_COMBO_BOX: {
            auto* combo = static_cast<IGUIComboBox*>(element);
            digest = mixDigestValue(digest, combo->getSelected());
            digest = mixDigestValue(digest, combo->getItemCount());
            break;
        }
        case EGUIET_TAB_CONTROL:
            digest = mixDigestValue(digest, static_cast<IGUITabControl*>(element)->getActiveTab());
            break;
        case EGUIET_BUTTON:
            digest = mixDigestValue(digest, static_cast<IGUIButton*>(element)->isPressed());
            break;
        default:
            break;
    }
    for (IGUIElement* child : element->getChildren()) digest = mixElement(digest, child);
    return digest;
}

}  // namespace

std::uint64_t mixDigest(std::uint64_t digest, const void* data, std::size_t length) {
    // Eight bytes a step: the GUI's digest is taken every pass.
    constexpr std::uint64_t kPrime = 0x100000001b3ull;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::size_t i = 0;
    // Whole words go first, then the rest byte by byte: 20 bytes make two words and four single
    // steps. memcpy is used because the data need not be aligned for a 64-bit read.
    for (; i + sizeof(std::uint64_t) <= length; i += sizeof(std::uint64_t)) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes + i, sizeof word);
        digest = (digest ^ word) * kPrime;
        // Multiplying carries differences only towards the higher bits; the shift brings them back
        // to the low ones.
        digest ^= digest >> 29;
    }
    for (; i < length; ++i) digest = (digest ^ bytes[i]) * kPrime;
    return digest;
}

std::uint64_t digestGui(irr::gui::IGUIEnvironment* gui) {
    if (!gui) return kDigestStart;
    std::uint64_t digest = mixDigestValue(kDigestStart, gui->getFocus());
    return mixElement(digest, gui->getRootGUIElement());
}

bool FramePacer::shouldDraw(bool input, bool dataChanged) {
    const std::int64_t now = getMilliseconds();
    // A clock that went back ends the hold it set.
    if (now < lastFrameMs_) holdUntilMs_ = now;
    if (!started_ || input) holdUntilMs_ = std::max(holdUntilMs_, now + kHoldMs);
    if (dataChanged) {
        // A change at 1000 ms that follows one at 950 is a feed and holds until 1100; after one at
        // 800 it holds until 1050. The comparison with lastDataMs_ keeps a clock that went back
        // from looking like a feed.
        const bool feed = lastDataMs_ >= 0 && now >= lastDataMs_ && now - lastDataMs_ <= kFeedHoldMs;
        holdUntilMs_ = std::max(holdUntilMs_, now + (feed ? kFeedHoldMs : kDataHoldMs));
        lastDataMs_ = now;
    }
    // The last term draws at once after the clock went back, which also moves lastFrameMs_ to the
    // new time. Without it the difference would stay negative and the idle frames would stop until
    // the clock caught up.
    const bool draw =
        !started_ || dataChanged || now < holdUntilMs_ || now - lastFrameMs_ >= kIdleFrameMs || now < lastFrameMs_;
    started_ = true;
    if (draw) lastFrameMs_ = now;
    return draw;
}

bool FramePacer::shouldDraw(bool events, std::uint64_t shown, irr::gui::IGUIEnvironment* gui) {
    const bool dataChanged = shown != shown_;
    shown_ = shown;
    const irr::gui::IGUIElement* focus = gui ? gui->getFocus() : nullptr;
    const bool typing = focus && focus->getType() == irr::gui::EGUIET_EDIT_BOX;
    return shouldDraw(events || typing, dataChanged);
}

}  // namespace altivue
