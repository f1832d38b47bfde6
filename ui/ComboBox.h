#pragma once
// The program's combo box. It behaves like the engine's combo box and adds the row height of its
// drop-down list: a height above 0 replaces the default (the font's height of "A" plus 4 pixels), and the
// list is that many pixels high per row. Every place that makes a combo box calls addComboBox below
// instead of IGUIEnvironment::addComboBox.

#include <irrlicht.h>

#include <vector>

namespace altivue {

class ComboBox : public irr::gui::IGUIComboBox {
public:
    ComboBox(irr::gui::IGUIEnvironment* environment, irr::gui::IGUIElement* parent, irr::s32 id,
             const irr::core::recti& rectangle);

    irr::u32 getItemCount() const override { return static_cast<irr::u32>(items.size()); }
    const wchar_t* getItem(irr::u32 idx) const override;
    irr::u32 getItemData(irr::u32 idx) const override;
    irr::s32 getIndexForItemData(irr::u32 data) const override;
    irr::u32 addItem(const wchar_t* text, irr::u32 data = 0) override;
    void removeItem(irr::u32 idx) override;
    void clear() override;
    irr::s32 getSelected() const override { return selected; }
    void setSelected(irr::s32 idx) override;
    void setTextAlignment(irr::gui::EGUI_ALIGNMENT horizontal, irr::gui::EGUI_ALIGNMENT vertical) override;
    void setMaxSelectionRows(irr::u32 max) override;
    irr::u32 getMaxSelectionRows() const override { return maxSelectionRows; }

    // Row height of the drop-down list in pixels; 0 or less restores the default.
    void setItemHeight(irr::s32 height);
    irr::s32 getItemHeight() const { return itemHeight; }
    // The row height the drop-down list gets: the set height, else the font's height of "A" plus 4.
    irr::s32 getRowHeight() const;
    // The open drop-down list, null while closed.
    irr::gui::IGUIListBox* getListBox() const { return listBox; }
    void openList();
    // Closes the list; with `refocus` the box takes the focus back from it.
    void closeList(bool refocus = true);

    bool OnEvent(const irr::SEvent& event) override;
    void draw() override;

private:
    struct Item {
        irr::core::stringw text;
        irr::u32 data;
    };
    void drawArrow(irr::gui::IGUISkin* skin);

    irr::gui::IGUIButton* arrowButton = nullptr;
    irr::gui::IGUIListBox* listBox = nullptr;
    std::vector<Item> items;
    irr::s32 selected = -1;
    irr::gui::EGUI_ALIGNMENT horizontalAlignment = irr::gui::EGUIA_UPPERLEFT;
    irr::gui::EGUI_ALIGNMENT verticalAlignment = irr::gui::EGUIA_CENTER;
    irr::u32 maxSelectionRows = 5;
    irr::s32 itemHeight = 0;
};

// Makes one of the program's combo boxes, with the arguments of IGUIEnvironment::addComboBox; a null parent
// is the GUI root. The parent owns the box, as with the engine's call.
ComboBox* addComboBox(irr::gui::IGUIEnvironment* environment, const irr::core::recti& rectangle,
                      irr::gui::IGUIElement* parent = nullptr, irr::s32 id = -1);

// Sets the drop-down row height of a combo box made by addComboBox; false for any other combo box.
bool setComboBoxItemHeight(irr::gui::IGUIComboBox* comboBox, irr::s32 height);
// Sets the row height of the program's combo box; other combo boxes are left as they are.
void setComboRowHeight(irr::gui::IGUIComboBox* comboBox, irr::s32 height);

}  // namespace altivue
