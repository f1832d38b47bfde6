/*
 * Turns a layout text into engine GUI elements and runs the check-box rules between them. The
 * DialogLayout constructor reads one section at a time, scales its rectangle to the area, creates
 * the element and stores a wrapper for it by name; a second pass then lets each wrapper look up
 * the others. From then on GUI events passed to onEvent reach every wrapper, and a check box that
 * recognises its own change updates its dependent elements and unchecks its partners. The wrappers
 * share the name table and point at each other without owning, so they live and die together with
 * the layout.
 */
#include "ui/DialogLayout.h"

#include "core/IniFile.h"
#include "core/Text.h"
#include "ui/Button.h"
#include "ui/ComboBox.h"
#include "ui/EditKind.h"

#include <cmath>
#include <locale>
#include <sstream>

namespace altivue {

using namespace irr;
using namespace irr::gui;

namespace {

// The classic locale keeps '.' as the decimal point whatever the program's global locale is. Text
// that is empty or no number gives 0.
float readFloat(const std::string& text) {
    std::istringstream stream(text);
    stream.imbue(std::locale::classic());
    float value = 0.0f;
    if (!(stream >> value)) value = 0.0f;
    return value;
}

// Left, top, right, bottom: ',' and ';' end a number, blanks are skipped, a fifth number overwrites bottom.
void parseRect(const std::string& text, float out[4]) {
    for (int i = 0; i < 4; ++i) out[i] = 0.0f;
    int index = 0;
    std::string number;
    // The index stops at 3, which is why further numbers land in bottom. An empty piece stores 0,
    // so a separator after the fourth number would set bottom to 0.
    auto store = [&] {
        out[index] = readFloat(number);
        if (index < 3) ++index;
        number.clear();
    };
    for (char c : text) {
        if (c == ',' || c == ';')
            store();
        else if (c != ' ' && c != '\t')
            number += c;
    }
    // The last number has no separator behind it and is stored here.
    store();
}

// Serves both axes: first is the word for the near edge, "Left" or "Top". Any value other than
// that word or "Center", an empty one included, means the far edge.
EGUI_ALIGNMENT alignment(const std::string& value, const char* first) {
    if (value == first) return EGUIA_UPPERLEFT;
    if (value == "Center") return EGUIA_CENTER;
    return EGUIA_LOWERRIGHT;
}

// The result becomes the element id of the edit box, so the kind of input can be read back from
// the element. Unknown names count as plain string input.
s32 editTypeId(const std::string& editType) {
    if (editType == "INT_EDIT") return INT_EDIT;
    if (editType == "DOUBLE_EDIT") return DOUBLE_EDIT;
    if (editType == "NO_EDIT") return NO_EDIT;
    if (editType == "MULTILINE_STRING_EDIT") return MULTILINE_STRING_EDIT;
    if (editType == "DESTINATION_EDIT") return DESTINATION_EDIT;
    return STRING_EDIT;
}

// Shrinks r around its centre to the aspect ratio aspect (width / height). The +0.5 inside the new size
// and the strict comparison belong to the layout rule.
core::recti keepAspect(const core::recti& r, double aspect) {
    const double w = r.getWidth();
    const double h = r.getHeight();
    const double cx = r.UpperLeftCorner.X + w * 0.5;
    const double cy = r.UpperLeftCorner.Y + h * 0.5;
    double newWidth = w;
    double newHeight = h;
    // Too wide for the aspect means the width shrinks, otherwise the height does. For a rectangle
    // from (0,0) to (200,100) and aspect 1, 200 exceeds 100.5, the new width is 100.5, and the
    // result runs from (50,0) to (150,100).
    if (w / aspect > h + 0.5)
        newWidth = aspect * h + 0.5;
    else
        newHeight = w / aspect + 0.5;
    // A degenerate designed rectangle gives no usable ratio: the element keeps its place.
    const double limit = 1e9;
    // The comparisons are negated so that NaN, which fails every comparison, is caught along with
    // infinity; converting either to s32 would be undefined.
    if (!(std::fabs(newWidth) < limit) || !(std::fabs(newHeight) < limit)) return r;
    return core::recti(static_cast<s32>(cx - newWidth * 0.5 + 0.5), static_cast<s32>(cy - newHeight * 0.5 + 0.5),
                       static_cast<s32>(cx + newWidth * 0.5 + 0.5), static_cast<s32>(cy + newHeight * 0.5 + 0.5));
}

}  // namespace

ExtendedGUIElement::ExtendedGUIElement(IGUIElement* element, s32 visibilityDomain, const std::string& defaultValue)
    : element(element), visibilityDomain(visibilityDomain), defaultValue(defaultValue) {
    // Held so that removing the element stays safe even when its parent went first.
    element->grab();
}

// remove() detaches the element from its parent, which gives up the parent's reference. It has to
// come before drop(), because drop() may free the element.
ExtendedGUIElement::~ExtendedGUIElement() {
    element->remove();
    element->drop();
}

void ExtendedEditBox::applyDefault() {
    element->setText(toWide(defaultValue).c_str());
}

ExtendedCheckBox::ExtendedCheckBox(IGUICheckBox* checkBox, s32 visibilityDomain, const std::string& defaultValue,
                                   s32 hides, s32 switches, std::vector<std::string> exclusiveIds)
    : ExtendedGUIElement(checkBox, visibilityDomain, defaultValue),
      hides(hides),
      switches(switches),
      exclusiveIds(std::move(exclusiveIds)) {}

// The lists hold borrowed pointers, so clearing them deletes no wrapper. Nothing may be called
// through them here: while the layout is torn down, some of the wrappers may already be gone.
ExtendedCheckBox::~ExtendedCheckBox() {
    hideList.clear();
    switchList.clear();
    partners.clear();
}

void ExtendedCheckBox::applyDefault() {
    checkBox()->setChecked(toInt(defaultValue) != 0);
}

// Runs once per check box, in name order, after the defaults are set. If A and B name each other
// and both start checked, A comes first and unchecks B; B then finds itself unchecked and sets its
// own domains accordingly.
void ExtendedCheckBox::resolve(const Table& table) {
    const bool checked = checkBox()->isChecked();
    for (const std::string& name : exclusiveIds) {
        auto it = table.find(name);
        if (it == table.end()) continue;
        ExtendedGUIElement* partner = it->second.get();
        if (partner->element->getType() == EGUIET_CHECK_BOX) {
            auto* other = static_cast<IGUICheckBox*>(partner->element);
            other->setChecked(other->isChecked() && !checked);
        }
        // A partner that is no check box is listed too. It ignores the uncheck message, but it
        // still makes this box one that cannot be unchecked by a click.
        partners.push_back(partner);
    }
    for (const auto& entry : table) {
        ExtendedGUIElement* wrapper = entry.second.get();
        if (wrapper->visibilityDomain == hides) {
            wrapper->element->setVisible(checked);
            hideList.push_back(wrapper);
        }
        if (wrapper->visibilityDomain == switches) {
            wrapper->element->setEnabled(checked);
            switchList.push_back(wrapper);
        }
    }
}

// Every wrapper sees every event, so the caller has to be compared. The engine has already toggled
// the box when the event arrives.
void ExtendedCheckBox::onGuiEvent(const SEvent::SGUIEvent& event) {
    if (event.EventType != EGET_CHECKBOX_CHANGED || event.Caller != element) return;
    // A member of an exclusive group cannot be unchecked by touching it.
    if (!partners.empty()) checkBox()->setChecked(true);
    applyRules(checkBox()->isChecked());
    for (ExtendedGUIElement* partner : partners) partner->onUserEvent(kUncheckCode);
}

// The message is not passed on to this box's own partners, so two boxes that name each other do
// not send it back and forth.
void ExtendedCheckBox::onUserEvent(s32 code) {
    if (code != kUncheckCode) return;
    checkBox()->setChecked(false);
    applyRules(false);
}

void ExtendedCheckBox::applyRules(bool checked) {
    for (ExtendedGUIElement* wrapper : hideList) wrapper->element->setVisible(checked);
    for (ExtendedGUIElement* wrapper : switchList) wrapper->element->setEnabled(checked);
}

DialogLayout::DialogLayout(IGUIEnvironment* environment, IniFile& layout, const core::recti& area, IGUIElement* parent,
                           s32 keepAspectFlags)
    : environment_(environment), area_(area), parent_(parent), keepAspect_(keepAspectFlags) {
    const s32 count = toInt(layout.getValue("", "EleCount"));
    const double ratio = toDouble(layout.getValue("", "Ratio"));
    const f32 areaWidth = static_cast<f32>(area_.getWidth());
    const f32 areaHeight = static_cast<f32>(area_.getHeight());
    const f32 areaLeft = static_cast<f32>(area_.UpperLeftCorner.X);
    const f32 areaTop = static_cast<f32>(area_.UpperLeftCorner.Y);

    // Sections are numbered from E0 to E<count-1>; a section beyond EleCount is not read.
    for (s32 i = 0; i < count; ++i) {
        const std::string section = "E" + intToString(i);
        const std::string type = layout.getValue(section, "Type");
        const s32 domain = toInt(layout.getValue(section, "VisibilityDomain"));
        const std::string hAlign = layout.getValue(section, "HAlign");
        const std::string vAlign = layout.getValue(section, "VAlign");
        const std::wstring text = toWide(layout.getValue(section, "Text"));
        const std::string name = layout.getValue(section, "Id");
        const std::string defaultValue = layout.getValue(section, "Default");
        float f[4];
        parseRect(layout.getValue(section, "Rect"), f);

        // Fractions scale with the area and are then offset by its corner: with the area's left at
        // 100 and a width of 400, a left of 0.25 becomes pixel 200.
        core::recti rect(static_cast<s32>(areaLeft + areaWidth * f[0]), static_cast<s32>(areaTop + areaHeight * f[1]),
                         static_cast<s32>(areaLeft + areaWidth * f[2]), static_cast<s32>(areaTop + areaHeight * f[3]));
        if (keepAspect_ & 1) {
            // Ratio is the whole dialog's width over height, so it converts fractions into a
            // shape. With Ratio 1.5, an element 0.5 wide and 0.25 high was designed 3 times as
            // wide as high.
            const double designed = ratio * (static_cast<double>(f[2]) - f[0]) / (static_cast<double>(f[3]) - f[1]);
            rect = keepAspect(rect, designed);
        }

        std::unique_ptr<ExtendedGUIElement> wrapper;
        if (type == "Button") {
            wrapper = std::make_unique<ExtendedGUIElement>(
                addButton(environment_, rect, parent_, -1, text.c_str(), nullptr), domain, defaultValue);
        } else if (type == "Text") {
            IGUIStaticText* element = environment_->addStaticText(text.c_str(), rect, false, true, parent_, -1, false);
            element->setTextAlignment(alignment(hAlign, "Left"), alignment(vAlign, "Top"));
            wrapper = std::make_unique<ExtendedGUIElement>(element, domain, defaultValue);
        } else if (type == "ListBox") {
            wrapper = std::make_unique<ExtendedGUIElement>(environment_->addListBox(rect, parent_, -1, true), domain,
                                                           defaultValue);
        } else if (type == "ComboBox") {
            wrapper = std::make_unique<ExtendedGUIElement>(addComboBox(environment_, rect, parent_, -1), domain,
                                                           defaultValue);
        } else if (type == "CheckBox") {
            IGUICheckBox* element = environment_->addCheckBox(false, rect, parent_, -1, text.c_str());
            wrapper = std::make_unique<ExtendedCheckBox>(element, domain, defaultValue,
                                                         toInt(layout.getValue(section, "Hides")),
                                                         toInt(layout.getValue(section, "Switches")),
                                                         split(layout.getValue(section, "ExclusiveCounterParts"), ','));
            wrapper->applyDefault();
        } else if (type == "EditBox") {
            const s32 id = editTypeId(layout.getValue(section, "EditType"));
            IGUIEditBox* element = environment_->addEditBox(L"", rect, true, parent_, id);
            wrapper = std::make_unique<ExtendedEditBox>(element, domain, defaultValue);
            wrapper->applyDefault();
            element->setTextAlignment(alignment(hAlign, "Left"), alignment(vAlign, "Top"));
        }
        // An unknown type leaves the wrapper null and the section is skipped. A repeated name
        // replaces the earlier wrapper, whose destructor takes its element out of the GUI.
        if (wrapper) elements_[name] = std::move(wrapper);
    }
    // Needs the full table, since a rule may refer to an element from a later section.
    for (auto& entry : elements_) entry.second->resolve(elements_);
}

DialogLayout::~DialogLayout() {
    for (auto& entry : elements_) entry.second.reset();
    elements_.clear();
}

// The pointer is borrowed; the wrapper's reference keeps it valid until the layout is destroyed.
IGUIElement* DialogLayout::getElement(const std::string& name) const {
    auto it = elements_.find(name);
    return it == elements_.end() ? nullptr : it->second->element;
}

void DialogLayout::onEvent(const SEvent::SGUIEvent& event) {
    for (auto& entry : elements_) entry.second->onGuiEvent(event);
}

IGUIWindow* createDialogWindow(IGUIEnvironment* environment, IniFile& layout, const core::recti& area, bool modal,
                               IGUIElement* parent, s32 id) {
    const double ratio = toDouble(layout.getValue("", "Ratio"));
    const double w = area.getWidth();
    const double h = area.getHeight();
    const double cx = area.UpperLeftCorner.X + w * 0.5;
    const double cy = area.UpperLeftCorner.Y + h * 0.5;
    double halfWidth = (h * ratio) * 0.5;
    double halfHeight = h * 0.5;
    // Starts from the full height and switches to the full width when that would not fit. An 800
    // by 600 area gives 600 by 600 for Ratio 1, and 800 by 400 for Ratio 2.
    if (w / ratio < h + 0.5) {
        halfWidth = w * 0.5;
        halfHeight = (w / ratio) * 0.5;
    }
    const core::recti rect(static_cast<s32>(cx - halfWidth + 0.5), static_cast<s32>(cy - halfHeight + 0.5),
                           static_cast<s32>(cx + halfWidth + 0.5), static_cast<s32>(cy + halfHeight + 0.5));
    IGUIWindow* window = environment->addWindow(rect, modal, L"", parent, id);
    window->getCloseButton()->setVisible(false);
    window->setDrawTitlebar(false);
    return window;
}

}  // namespace altivue
