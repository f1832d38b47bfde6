/*
 * Turns key, mouse and focus events into a pressed state and a click that is reported to the
 * parent element. OnEvent changes the state through setPressed and sends the click through
 * sendGuiEvent; draw later reads that state to pick the pane, image, sprite and caption position.
 * The font, sprite bank and textures are reference counted: a setter grabs what it stores and
 * drops what it replaces, and the destructor drops what is left. addButton hands a new button over
 * to its parent.
 */
#include "ui/Button.h"

#include "ui/Skin.h"

using namespace irr;

namespace altivue {

Button::Button(gui::IGUIEnvironment* environment, gui::IGUIElement* parent, s32 id, const core::recti& rectangle)
    : gui::IGUIButton(environment, parent, id, rectangle) {
    setTabStop(true);
    // A negative order makes the engine number the button itself, after the elements already in
    // its tab group.
    setTabOrder(-1);
}

// image and pressedImage may be the same texture, but each slot took its own reference in
// setTexture, so both are dropped.
Button::~Button() {
    if (overrideFont) overrideFont->drop();
    if (spriteBank) spriteBank->drop();
    if (image) image->drop();
    if (pressedImage) pressedImage->drop();
}

void Button::setOverrideFont(gui::IGUIFont* font) {
    // Without this return, setting the current font again could drop its last reference before the
    // grab below.
    if (font == overrideFont) return;
    if (overrideFont) overrideFont->drop();
    overrideFont = font;
    if (overrideFont) overrideFont->grab();
}

// The font is returned without an extra reference, so callers must not drop it. It can be null, in
// which case draw leaves the caption out.
gui::IGUIFont* Button::getActiveFont() const {
    if (overrideFont) return overrideFont;
    gui::IGUISkin* skin = Environment->getSkin();
    return skin ? skin->getFont(gui::EGDF_BUTTON) : nullptr;
}

void Button::setTexture(video::ITexture*& slot, video::ITexture* texture) {
    // The grab comes before the drop because both may be the same texture, whose last reference
    // the drop could otherwise release.
    if (texture) texture->grab();
    if (slot) slot->drop();
    slot = texture;
}

void Button::setImage(video::ITexture* texture) {
    setTexture(image, texture);
    imageRect = core::recti();
    if (image) imageRect = core::recti(core::position2di(0, 0), image->getOriginalSize());
    // Only an empty pressed slot is filled, so a pressed image chosen earlier stays. draw compares
    // the two pointers to notice the shared texture.
    if (!pressedImage) setPressedImage(image);
}

void Button::setImage(video::ITexture* texture, const core::recti& pos) {
    // This call resets imageRect to the whole texture, so pos has to be stored after it.
    setImage(texture);
    imageRect = pos;
}

void Button::setPressedImage(video::ITexture* texture) {
    setTexture(pressedImage, texture);
    pressedImageRect = core::recti();
    if (pressedImage) pressedImageRect = core::recti(core::position2di(0, 0), pressedImage->getOriginalSize());
}

void Button::setPressedImage(video::ITexture* texture, const core::recti& pos) {
    setPressedImage(texture);
    pressedImageRect = pos;
}

void Button::setSpriteBank(gui::IGUISpriteBank* bank) {
    if (bank) bank->grab();
    if (spriteBank) spriteBank->drop();
    spriteBank = bank;
}

void Button::setSprite(gui::EGUI_BUTTON_STATE state, s32 index, video::SColor color, bool loop) {
    // The state indexes sprites, so a value outside the array is ignored. A negative sprite index
    // is accepted and means that drawSprite draws nothing for that state.
    if (state < 0 || state >= gui::EGBS_COUNT) return;
    sprites[state].index = index;
    sprites[state].color = color;
    sprites[state].loop = loop;
}

void Button::setPressed(bool value) {
    if (pressed == value) return;
    pressed = value;
    clickTime = 0;
}

// Calls the parent's OnEvent directly, bypassing the caller's own handler, and discards the
// result. An element without a parent reports nothing.
void sendGuiEvent(gui::IGUIElement* caller, gui::EGUI_EVENT_TYPE type) {
    gui::IGUIElement* parent = caller->getParent();
    if (!parent) return;
    SEvent event;
    event.EventType = EET_GUI_EVENT;
    event.GUIEvent.Caller = caller;
    event.GUIEvent.Element = nullptr;
    event.GUIEvent.EventType = type;
    parent->OnEvent(event);
}

// A plain button goes down on the press and clicks on the release. A push button keeps its state
// between clicks: the keyboard toggles it on key down, the mouse only on release. Events that no
// branch returns for go on to the parent.
bool Button::OnEvent(const SEvent& event) {
    if (!isEnabled()) return IGUIElement::OnEvent(event);

    switch (event.EventType) {
        case EET_KEY_INPUT_EVENT: {
            const bool activationKey = event.KeyInput.Key == KEY_RETURN || event.KeyInput.Key == KEY_SPACE;
            if (event.KeyInput.PressedDown && activationKey) {
                setPressed(pushButton ? !pressed : true);
                return true;
            }
            // Escape cancels a held press: the later release of Return or Space finds pressed
            // false and sends no click.
            if (pressed && !pushButton && event.KeyInput.PressedDown && event.KeyInput.Key == KEY_ESCAPE) {
                setPressed(false);
                return true;
            }
            // A push button was already toggled on key down, so it reports the click even when
            // pressed is now false.
            if (!event.KeyInput.PressedDown && activationKey && (pressed || pushButton)) {
                if (!pushButton) setPressed(false);
                sendGuiEvent(this, gui::EGET_BUTTON_CLICKED);
                return true;
            }
            break;
        }
        case EET_GUI_EVENT:
            // Once focus is gone, the key release that would end the press may reach another
            // element, so a plain button is let up here.
            if (event.GUIEvent.Caller == this && event.GUIEvent.EventType == gui::EGET_ELEMENT_FOCUS_LOST &&
                !pushButton)
                setPressed(false);
            break;
        case EET_MOUSE_INPUT_EVENT: {
            const core::position2di mouse(event.MouseInput.X, event.MouseInput.Y);
            if (event.MouseInput.Event == EMIE_LMOUSE_PRESSED_DOWN) {
                // A press outside a focused button gives the focus up and returns false, leaving
                // the event unconsumed.
                if (Environment->hasFocus(this) && !AbsoluteClippingRect.isPointInside(mouse)) {
                    Environment->removeFocus(this);
                    return false;
                }
                if (!pushButton) setPressed(true);
                Environment->setFocus(this);
                return true;
            }
            if (event.MouseInput.Event == EMIE_LMOUSE_LEFT_UP) {
                const bool wasPressed = pressed;
                if (!AbsoluteClippingRect.isPointInside(mouse)) {
                    // Released outside: the press is cancelled.
                    if (!pushButton) setPressed(false);
                    return true;
                }
                setPressed(pushButton ? !pressed : false);
                // The state is updated before the click is sent, so a handler that calls isPressed
                // sees the new value. A plain button clicks only if it was still down; a push
                // button has just been toggled, so the comparison holds.
                if ((!pushButton && wasPressed) || (pushButton && wasPressed != pressed))
                    sendGuiEvent(this, gui::EGET_BUTTON_CLICKED);
                return true;
            }
            break;
        }
        default:
            break;
    }
    return Parent ? Parent->OnEvent(event) : false;
}

void Button::drawImage(video::ITexture* texture, const core::recti& source, const core::vector2di& offset) {
    video::IVideoDriver* driver = Environment->getVideoDriver();
    if (scaleImage) {
        driver->draw2DImage(texture, AbsoluteRect + offset, source, &AbsoluteClippingRect, nullptr, useAlpha);
        return;
    }
    // Unscaled images keep their size and are centred. A button from (10,10) to (110,50) has its
    // centre at (60,30), so a 32 x 32 source is drawn at (44,14) before the offset.
    const core::position2di position = AbsoluteRect.getCenter() - source.getSize() / 2 + offset;
    driver->draw2DImage(texture, position, source, &AbsoluteClippingRect, video::SColor(255, 255, 255, 255), useAlpha);
}

void Button::drawSprite(gui::EGUI_BUTTON_STATE state, u32 startTime, const core::vector2di& center) {
    const Sprite& sprite = sprites[state];
    if (!spriteBank || sprite.index < 0) return;
    spriteBank->draw2DSprite(static_cast<u32>(sprite.index), center, &AbsoluteClippingRect, sprite.color, startTime,
                             startTime, sprite.loop, true);
}

void Button::draw() {
    if (!IsVisible) return;
    gui::IGUISkin* skin = Environment->getSkin();
    if (skin) {
        if (drawBorder) {
            if (pressed)
                skin->draw3DButtonPanePressed(this, AbsoluteRect, &AbsoluteClippingRect);
            else
                skin->draw3DButtonPaneStandard(this, AbsoluteRect, &AbsoluteClippingRect);
        }
        const core::vector2di pressedImageOffset =
            pressed ? core::vector2di(skin->getSize(gui::EGDS_BUTTON_PRESSED_IMAGE_OFFSET_X),
                                      skin->getSize(gui::EGDS_BUTTON_PRESSED_IMAGE_OFFSET_Y))
                    : core::vector2di(0, 0);
        // The skin's offset applies only when the normal texture doubles as the pressed one, since
        // the shift then has to show the press. A separate pressed image stays centred.
        if (pressed && pressedImage)
            drawImage(pressedImage, pressedImageRect,
                      pressedImage == image ? pressedImageOffset : core::vector2di(0, 0));
        else if (image)
            drawImage(image, imageRect, core::vector2di(0, 0));

        drawSprite(pressed ? gui::EGBS_BUTTON_DOWN : gui::EGBS_BUTTON_UP, clickTime, AbsoluteRect.getCenter());

        gui::IGUIFont* font = getActiveFont();
        if (font && Text.size()) {
            // A copy is shifted, so the pressed offset never accumulates in the button's own
            // rectangle.
            core::recti textRect = AbsoluteRect;
            if (pressed)
                textRect += core::vector2di(skin->getSize(gui::EGDS_BUTTON_PRESSED_TEXT_OFFSET_X),
                                            skin->getSize(gui::EGDS_BUTTON_PRESSED_TEXT_OFFSET_Y));
            font->draw(Text.c_str(), textRect, getTextColor(skin, this), true, true, &AbsoluteClippingRect);
        }
    }
    IGUIElement::draw();
}

// The new button starts with one reference, attaching it to the parent adds a second, and the drop
// leaves the parent's. The returned pointer is therefore borrowed: a caller that wants to outlast
// the parent's hold must grab it.
gui::IGUIButton* addButton(gui::IGUIEnvironment* environment, const core::recti& rectangle, gui::IGUIElement* parent,
                           s32 id, const wchar_t* text, const wchar_t* tooltiptext) {
    Button* button = new Button(environment, parent ? parent : environment->getRootGUIElement(), id, rectangle);
    if (text) button->setText(text);
    if (tooltiptext) button->setToolTipText(tooltiptext);
    button->drop();  // the parent holds it now
    return button;
}

}  // namespace altivue
