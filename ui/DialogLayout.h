#pragma once
// Dialogs described by a layout text in the ini syntax: root keys EleCount and Ratio, one section E<i>
// per element with its type, name, rectangle in fractions of the dialog area, text, alignment, initial
// value and, for check boxes, rules that show, hide, enable or disable other elements and make check
// boxes mutually exclusive. The layout texts are constants in the dialogs that use them.

#include <irrlicht.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace altivue {

class IniFile;

// Stands for one engine element of a layout. Holds a reference to the element; deleting the wrapper
// removes the element from the GUI.
class ExtendedGUIElement {
public:
    using Table = std::map<std::string, std::unique_ptr<ExtendedGUIElement>>;

    ExtendedGUIElement(irr::gui::IGUIElement* element, irr::s32 visibilityDomain, const std::string& defaultValue);
    virtual ~ExtendedGUIElement();
    ExtendedGUIElement(const ExtendedGUIElement&) = delete;
    ExtendedGUIElement& operator=(const ExtendedGUIElement&) = delete;

    // Sets the element's state from the layout's Default value.
    virtual void applyDefault() {}
    virtual void onGuiEvent(const irr::SEvent::SGUIEvent& event) { (void)event; }
    // Binds to other elements once the whole layout is built.
    virtual void resolve(const Table& table) { (void)table; }
    // A message from another wrapper.
    virtual void onUserEvent(irr::s32 code) { (void)code; }

    irr::gui::IGUIElement* element;
    irr::s32 visibilityDomain;
    std::string defaultValue;
};

class ExtendedEditBox : public ExtendedGUIElement {
public:
    using ExtendedGUIElement::ExtendedGUIElement;
    void applyDefault() override;
};

class ExtendedCheckBox : public ExtendedGUIElement {
public:
    // Sent to the other members of an exclusive group when one of them is checked.
    static constexpr irr::s32 kUncheckCode = 666;

    ExtendedCheckBox(irr::gui::IGUICheckBox* checkBox, irr::s32 visibilityDomain, const std::string& defaultValue,
                     irr::s32 hides, irr::s32 switches, std::vector<std::string> exclusiveIds);
    ~ExtendedCheckBox() override;

    void applyDefault() override;
    void onGuiEvent(const irr::SEvent::SGUIEvent& event) override;
    void resolve(const Table& table) override;
    void onUserEvent(irr::s32 code) override;

    irr::s32 hides;     // domain visible exactly while checked; -1 for none
    irr::s32 switches;  // domain enabled exactly while checked; -1 for none
    std::vector<std::string> exclusiveIds;
    std::vector<ExtendedGUIElement*> hideList;  // not owned
    std::vector<ExtendedGUIElement*> switchList;
    std::vector<ExtendedGUIElement*> partners;

private:
    irr::gui::IGUICheckBox* checkBox() const { return static_cast<irr::gui::IGUICheckBox*>(element); }
    void applyRules(bool checked);
};

class DialogLayout {
public:
    // Builds every element of the layout as a child of parent, placed in area (parent coordinates).
    // With bit 0 of keepAspect set, each element keeps the aspect ratio it was designed with.
    DialogLayout(irr::gui::IGUIEnvironment* environment, IniFile& layout, const irr::core::recti& area,
                 irr::gui::IGUIElement* parent, irr::s32 keepAspect);
    // Removes every element of the layout from the GUI.
    ~DialogLayout();
    DialogLayout(const DialogLayout&) = delete;
    DialogLayout& operator=(const DialogLayout&) = delete;

    // The engine element of that name, or null.
    irr::gui::IGUIElement* getElement(const std::string& name) const;
    // Carries out the check-box rules; the dialog's loop passes the GUI part of every GUI event.
    void onEvent(const irr::SEvent::SGUIEvent& event);

private:
    irr::gui::IGUIEnvironment* environment_;  // not owned
    irr::core::recti area_;
    irr::gui::IGUIElement* parent_;  // not owned
    irr::s32 keepAspect_;
    ExtendedGUIElement::Table elements_;  // by name, byte-wise order
};

// The window for a layout: the largest rectangle of the layout's Ratio centred in area, without title
// bar or close button.
irr::gui::IGUIWindow* createDialogWindow(irr::gui::IGUIEnvironment* environment, IniFile& layout,
                                         const irr::core::recti& area, bool modal, irr::gui::IGUIElement* parent,
                                         irr::s32 id);

}  // namespace altivue
