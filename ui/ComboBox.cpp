/*
 * Implements Irrlicht's combo box interface with a large arrow button and a list box that exists
 * just while it is open. The items and the selected index live in this class; openList copies the
 * items into a new list box, and closeList destroys it. The button, the list and the focus changes
 * report back as GUI events to OnEvent, which opens or closes the list and updates the selection.
 * A choice by the user is announced with EGET_COMBO_BOX_CHANGED, while changes made through the
 * methods are silent. A non-null listBox means that the list is open, and much of the event
 * handling depends on that.
 */
#include "ui/ComboBox.h"

#include <algorithm>

#include "ui/Button.h"

using namespace irr;

namespace altivue {

ComboBox::ComboBox(gui::IGUIEnvironment* environment, gui::IGUIElement* parent, s32 id, const core::recti& rectangle)
    : gui::IGUIComboBox(environment, parent, id, rectangle) {
    // A square drop-down button at the right end, as high as the box allows: easy to hit with a finger.
    const s32 side = std::max(1, rectangle.getHeight() - 4);
    // For a box of 200 by 40 the side is 36 and the button spans 162 to 198 across and 2 to 38
    // down, leaving 2 pixels at the edges.
    const core::recti arrowRect(rectangle.getWidth() - side - 2, 2, rectangle.getWidth() - 2, 2 + side);
    arrowButton = addButton(environment, arrowRect, this, -1);
    arrowButton->setSubElement(true);
    arrowButton->setTabStop(false);
    // Both vertical edges follow the right side of the box, so the button keeps its width when the
    // box is resized, while its height stretches with the box.
    arrowButton->setAlignment(gui::EGUIA_LOWERRIGHT, gui::EGUIA_LOWERRIGHT, gui::EGUIA_UPPERLEFT,
                              gui::EGUIA_LOWERRIGHT);
    // Lets the box and the list below it draw outside the parent's rectangle.
    setNotClipped(true);
    setTabStop(true);
    // A negative order asks Irrlicht to assign the next free one.
    setTabOrder(-1);
}

const wchar_t* ComboBox::getItem(u32 idx) const {
    return idx < items.size() ? items[idx].text.c_str() : nullptr;
}

// An index out of range gives 0, which cannot be told apart from an item whose data is 0.
u32 ComboBox::getItemData(u32 idx) const {
    return idx < items.size() ? items[idx].data : 0;
}

// With duplicate data the first item wins; -1 means that none matches.
s32 ComboBox::getIndexForItemData(u32 data) const {
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].data == data) return static_cast<s32>(i);
    return -1;
}

u32 ComboBox::addItem(const wchar_t* text, u32 data) {
    items.push_back({core::stringw(text ? text : L""), data});
    // With nothing selected, adding an item selects the first one, so a newly filled box shows a
    // text at once. No event is sent.
    if (selected == -1) setSelected(0);
    return static_cast<u32>(items.size() - 1);
}

void ComboBox::removeItem(u32 idx) {
    if (idx >= items.size()) return;
    items.erase(items.begin() + idx);
    // Keeps the index in range: removing the last of three items while it is selected moves the
    // selection from 2 to 1, and removing the only item gives -1.
    if (selected >= static_cast<s32>(items.size())) selected = static_cast<s32>(items.size()) - 1;
}

void ComboBox::clear() {
    items.clear();
    setSelected(-1);
}

// Accepts -1 for no selection. Any other index out of range is ignored and the old selection
// stays.
void ComboBox::setSelected(s32 idx) {
    if (idx < -1 || idx >= static_cast<s32>(items.size())) return;
    selected = idx;
}

void ComboBox::setTextAlignment(gui::EGUI_ALIGNMENT horizontal, gui::EGUI_ALIGNMENT vertical) {
    horizontalAlignment = horizontal;
    verticalAlignment = vertical;
}

void ComboBox::setMaxSelectionRows(u32 max) {
    maxSelectionRows = max;
    if (listBox) {  // reopen at the new height
        closeList();
        openList();
    }
}

// Zero or less returns to the height derived from the font. An open list keeps its rows until it
// is opened again.
void ComboBox::setItemHeight(s32 height) {
    itemHeight = height > 0 ? height : 0;
}

s32 ComboBox::getRowHeight() const {
    if (itemHeight > 0) return itemHeight;
    gui::IGUISkin* skin = Environment->getSkin();
    gui::IGUIFont* font = skin ? skin->getFont() : nullptr;
    // Leaves 4 pixels beyond the height of the font, and a usable minimum of 4 when there is no
    // font.
    return font ? static_cast<s32>(font->getDimension(L"A").Height) + 4 : 4;
}

void ComboBox::openList() {
    if (listBox) return;
    const s32 rowHeight = getRowHeight();
    // An empty box still opens with one blank row. Ten items with a limit of 5 and rows of 24
    // pixels give a list 120 high, and the remaining items are reached by scrolling.
    const s32 rows =
        std::max<s32>(1, std::min<s32>(static_cast<s32>(items.size()), static_cast<s32>(maxSelectionRows)));
    const s32 height = rows * rowHeight;
    const s32 width = AbsoluteRect.getWidth();
    // Below the box; above it when the list would leave the screen.
    const s32 bottomLimit = Environment->getRootGUIElement()->getAbsolutePosition().LowerRightCorner.Y;
    // The rectangle is relative to the box, as the list is its child. For a box from 400 to 440 on
    // a screen 480 high, a list of 120 would end at 560, so it opens upwards from 280. If it fits
    // neither way, it stays below.
    core::recti listRect(0, AbsoluteRect.getHeight(), width, AbsoluteRect.getHeight() + height);
    if (AbsoluteRect.LowerRightCorner.Y + height > bottomLimit && AbsoluteRect.UpperLeftCorner.Y - height >= 0)
        listRect = core::recti(0, -height, width, 0);

    listBox = Environment->addListBox(listRect, this, -1, true);
    listBox->setSubElement(true);
    listBox->setNotClipped(true);
    listBox->setItemHeight(rowHeight);
    // The list holds copies, so items added or removed later appear at the next opening.
    for (const Item& item : items) listBox->addItem(item.text.c_str());
    listBox->setSelected(selected);
    if (Parent) Parent->bringToFront(this);  // later siblings must not paint over the list
    // Comes after listBox is set: the focus loss this causes arrives in OnEvent, which must
    // recognise the list as a child and leave it open.
    Environment->setFocus(listBox);
}

void ComboBox::closeList(bool refocus) {
    if (!listBox) return;
    gui::IGUIListBox* closing = listBox;
    // Cleared before the list is removed, because moving the focus can send events back into
    // OnEvent; with listBox null they cannot close the list a second time.
    listBox = nullptr;
    // The list may be inside its own event handler right now: keep it alive until that returns.
    closing->grab();
    closing->remove();
    if (refocus) Environment->setFocus(this);
    closing->drop();
}

bool ComboBox::OnEvent(const SEvent& event) {
    if (!isEnabled()) return IGUIElement::OnEvent(event);

    switch (event.EventType) {
        case EET_KEY_INPUT_EVENT:
            if (listBox && event.KeyInput.PressedDown && event.KeyInput.Key == KEY_ESCAPE) {
                closeList();
                return true;
            }
            // Arrow keys step through the items only while the list is closed. The step stops at
            // both ends, and with nothing selected either key leads to the first item. The key is
            // consumed even when nothing changes.
            if (!listBox && event.KeyInput.PressedDown &&
                (event.KeyInput.Key == KEY_DOWN || event.KeyInput.Key == KEY_UP)) {
                const s32 step = event.KeyInput.Key == KEY_DOWN ? 1 : -1;
                const s32 next = core::clamp(selected + step, 0, static_cast<s32>(items.size()) - 1);
                if (!items.empty() && next != selected) {
                    // The new index is stored before the event goes out, so a handler that asks
                    // for the selection gets the new one.
                    selected = next;
                    sendGuiEvent(this, gui::EGET_COMBO_BOX_CHANGED);
                }
                return true;
            }
            break;
        case EET_GUI_EVENT:
            switch (event.GUIEvent.EventType) {
                case gui::EGET_BUTTON_CLICKED:
                    if (event.GUIEvent.Caller == arrowButton) {
                        if (listBox)
                            closeList();
                        else
                            openList();
                        return true;
                    }
                    break;
                case gui::EGET_LISTBOX_CHANGED:
                case gui::EGET_LISTBOX_SELECTED_AGAIN:
                    if (listBox && event.GUIEvent.Caller == listBox) {
                        // Read before closeList, which sets listBox to null. Picking the item that
                        // is already selected also closes the list and sends the change event.
                        const s32 chosen = listBox->getSelected();
                        selected = chosen >= 0 && chosen < static_cast<s32>(items.size()) ? chosen : -1;
                        closeList();
                        sendGuiEvent(this, gui::EGET_COMBO_BOX_CHANGED);
                        return true;
                    }
                    break;
                case gui::EGET_ELEMENT_FOCUS_LOST:
                    if (listBox && (event.GUIEvent.Caller == listBox || event.GUIEvent.Caller == this)) {
                        // For a lost focus, Element is the one about to receive it. Moves between
                        // the box, its button and its list keep the list open.
                        gui::IGUIElement* next = event.GUIEvent.Element;
                        const bool staysInside = next && (next == this || isMyChild(next));
                        if (!staysInside) closeList(false);  // the focus is on its way elsewhere
                    }
                    break;
                default:
                    break;
            }
            break;
        case EET_MOUSE_INPUT_EVENT: {
            const core::position2di mouse(event.MouseInput.X, event.MouseInput.Y);
            if (event.MouseInput.Event == EMIE_LMOUSE_PRESSED_DOWN) {
                // With the list open, this moves the focus from the list to the box, which counts
                // as staying inside, so the list remains until the button is released.
                Environment->setFocus(this);
                return true;
            }
            if (event.MouseInput.Event == EMIE_LMOUSE_LEFT_UP) {
                // A release over the list goes to the list first. Its handler may select an item
                // and close the list through this same method, so listBox must be checked again
                // afterwards.
                if (listBox && listBox->isPointInside(mouse) && listBox->OnEvent(event)) return true;
                if (listBox)
                    closeList();
                else if (AbsoluteClippingRect.isPointInside(mouse))
                    openList();
                return true;
            }
            // Turning the wheel down selects the next item. The event is consumed at the ends too,
            // so that a scrolling parent does not start to move there.
            if (event.MouseInput.Event == EMIE_MOUSE_WHEEL && !listBox && !items.empty()) {
                const s32 next = core::clamp(selected + (event.MouseInput.Wheel < 0 ? 1 : -1), 0,
                                             static_cast<s32>(items.size()) - 1);
                if (next != selected) {
                    selected = next;
                    sendGuiEvent(this, gui::EGET_COMBO_BOX_CHANGED);
                }
                return true;
            }
            break;
        }
        default:
            break;
    }
    return IGUIElement::OnEvent(event);
}

void ComboBox::draw() {
    if (!IsVisible) return;
    gui::IGUISkin* skin = Environment->getSkin();
    if (skin) {
        // An open list holds the focus itself, yet the box should still look focused.
        const bool focused = Environment->hasFocus(this) || (listBox && Environment->hasFocus(listBox));
        const gui::EGUI_DEFAULT_COLOR pane = !isEnabled() ? gui::EGDC_GRAY_EDITABLE
                                             : focused    ? gui::EGDC_FOCUSED_EDITABLE
                                                          : gui::EGDC_EDITABLE;
        skin->draw3DSunkenPane(this, skin->getColor(pane), true, true, AbsoluteRect, &AbsoluteClippingRect);

        gui::IGUIFont* font = skin->getFont();
        if (font && selected >= 0 && selected < static_cast<s32>(items.size())) {
            core::recti textRect = AbsoluteRect;
            textRect.UpperLeftCorner.X += skin->getSize(gui::EGDS_TEXT_DISTANCE_X) + 4;
            textRect.LowerRightCorner.X = arrowButton->getAbsolutePosition().UpperLeftCorner.X - 2;
            // Taken before the alignment moves textRect. A right-aligned text wider than the field
            // starts left of it and is cut at the field's edge.
            core::recti clip = textRect;
            clip.clipAgainst(AbsoluteClippingRect);
            const bool centreX = horizontalAlignment == gui::EGUIA_CENTER;
            const bool centreY = verticalAlignment == gui::EGUIA_CENTER;
            const core::dimension2du size = font->getDimension(items[selected].text.c_str());
            // The font draws from the upper left corner, so right or bottom alignment moves that
            // corner back by the size of the text. Centring is left to the font.
            if (horizontalAlignment == gui::EGUIA_LOWERRIGHT)
                textRect.UpperLeftCorner.X = textRect.LowerRightCorner.X - static_cast<s32>(size.Width);
            if (verticalAlignment == gui::EGUIA_LOWERRIGHT)
                textRect.UpperLeftCorner.Y = textRect.LowerRightCorner.Y - static_cast<s32>(size.Height);
            font->draw(items[selected].text, textRect,
                       skin->getColor(isEnabled() ? gui::EGDC_BUTTON_TEXT : gui::EGDC_GRAY_TEXT), centreX, centreY,
                       &clip);
        }
    }
    // Draws the children, including the arrow button, so the triangle must come afterwards or the
    // button would cover it.
    IGUIElement::draw();
    drawArrow(skin);
}

// A filled triangle pointing down on the drop-down button, large enough to read at arm's length.
void ComboBox::drawArrow(gui::IGUISkin* skin) {
    if (!skin || !arrowButton->isVisible()) return;
    const core::recti button = arrowButton->getAbsolutePosition();
    // A button 36 wide gives half = 7.92: the triangle is about 16 pixels wide and, at 1.1 times
    // half, nearly 9 high.
    const f32 half = button.getWidth() * 0.22f;
    const core::position2di centre = button.getCenter();
    const video::SColor color = skin->getColor(isEnabled() ? gui::EGDC_BUTTON_TEXT : gui::EGDC_GRAY_TEXT);
    const f32 top = centre.Y - half * 0.5f, bottom = centre.Y + half * 0.6f;
    const video::S3DVertex corners[3] = {video::S3DVertex(centre.X - half, top, 0, 0, 0, 1, color, 0, 0),
                                         video::S3DVertex(centre.X + half, top, 0, 0, 0, 1, color, 0, 0),
                                         video::S3DVertex(static_cast<f32>(centre.X), bottom, 0, 0, 0, 1, color, 0, 0)};
    const u16 indices[3] = {0, 1, 2};
    video::IVideoDriver* driver = Environment->getVideoDriver();
    // Untextured: the 2D triangles take the texture of the current material.
    video::SMaterial material;
    // Without lighting the vertex colours appear unchanged, and without culling the order of the
    // corners does not matter.
    material.Lighting = false;
    material.BackfaceCulling = false;
    driver->setMaterial(material);
    // The count of 1 is in triangles, not indices, and the 16 bit index type must match the u16
    // array.
    driver->draw2DVertexPrimitiveList(corners, 3, indices, 1, video::EVT_STANDARD, scene::EPT_TRIANGLES,
                                      video::EIT_16BIT);
}

// Falls back to the GUI root when parent is null. The returned pointer carries no reference of its
// own, so the caller must not drop it, and it is valid as long as the parent holds the box.
ComboBox* addComboBox(gui::IGUIEnvironment* environment, const core::recti& rectangle, gui::IGUIElement* parent,
                      s32 id) {
    ComboBox* box = new ComboBox(environment, parent ? parent : environment->getRootGUIElement(), id, rectangle);
    box->drop();  // the parent holds it now
    return box;
}

// The cast tells this class from other combo boxes; for those, and for null, it returns false and
// changes nothing.
bool setComboBoxItemHeight(gui::IGUIComboBox* comboBox, s32 height) {
    ComboBox* ours = dynamic_cast<ComboBox*>(comboBox);
    if (!ours) return false;
    ours->setItemHeight(height);
    return true;
}

void setComboRowHeight(gui::IGUIComboBox* comboBox, s32 height) {
    setComboBoxItemHeight(comboBox, height);
}

}  // namespace altivue
