#include "ui/LabelAtlas.h"

#include <algorithm>
#include <cstdint>

#include "ui/Renderer2D.h"

using namespace irr;

namespace altivue {

namespace {

// Pixels between the pieces in the atlas.
constexpr s32 kGap = 2;
// The engine's 2D drawing moves everything by this much, which decides the texels that minified pieces show
// (where a sample falls exactly between two texels, either may be taken).
constexpr f32 kEngine2DShift = 0.375f;

core::rectf shifted(const core::recti& r) {
    return core::rectf(r.UpperLeftCorner.X + kEngine2DShift, r.UpperLeftCorner.Y + kEngine2DShift,
                       r.LowerRightCorner.X + kEngine2DShift, r.LowerRightCorner.Y + kEngine2DShift);
}

gui::IGUIFontBitmap* asBitmapFont(gui::IGUIFont* font) {
    return font && font->getType() == gui::EGFT_BITMAP ? static_cast<gui::IGUIFontBitmap*>(font) : nullptr;
}

// The page every glyph of the font lies on; null for a font of several pages.
video::ITexture* onlyPage(gui::IGUIFontBitmap* font) {
    gui::IGUISpriteBank* bank = font->getSpriteBank();
    if (!bank || bank->getTextureCount() != 1) return nullptr;
    for (u32 i = 0; i < bank->getSprites().size(); ++i) {
        const gui::SGUISprite& sprite = bank->getSprites()[i];
        for (u32 k = 0; k < sprite.Frames.size(); ++k)
            if (sprite.Frames[k].textureNumber != 0 || sprite.Frames[k].rectNumber >= bank->getPositions().size())
                return nullptr;
    }
    return bank->getTexture(0);
}

}  // namespace

std::unique_ptr<LabelAtlas> LabelAtlas::create(video::IVideoDriver* driver, gui::IGUIFont* font,
                                               const SkinFrame* frame) {
    gui::IGUIFontBitmap* bitmap = asBitmapFont(font);
    video::ITexture* page = bitmap ? onlyPage(bitmap) : nullptr;
    if (!driver || !page || !frame) return nullptr;
    video::IImage* pageImage = driver->createImageFromFile(page->getName());
    if (!pageImage) return nullptr;
    video::IImage* pieces[SkinFrame::kPieceCount] = {};
    if (!frame->createPieceImages(pieces)) {
        pageImage->drop();
        return nullptr;
    }

    // The page at the top left, the pieces in a row below it.
    const core::dimension2du pageSize = pageImage->getDimension();
    u32 width = pageSize.Width, rowWidth = 0, rowHeight = 0;
    for (video::IImage* piece : pieces) {
        rowWidth += piece->getDimension().Width + kGap;
        rowHeight = std::max(rowHeight, piece->getDimension().Height);
    }
    width = std::max(width, rowWidth);
    const u32 height = pageSize.Height + kGap + rowHeight;
    video::IImage* image = driver->createImage(video::ECF_A8R8G8B8, core::dimension2du(width, height));
    std::unique_ptr<LabelAtlas> atlas(new LabelAtlas());
    static std::uint64_t lastId = 0;
    atlas->id_ = ++lastId;
    atlas->driver_ = driver;
    atlas->size_ = core::dimension2df(static_cast<f32>(width), static_cast<f32>(height));
    if (image) {
        image->fill(video::SColor(0));
        pageImage->copyTo(image, core::position2di(0, 0));
        s32 x = 0;
        const s32 y = static_cast<s32>(pageSize.Height) + kGap;
        for (int i = 0; i < SkinFrame::kPieceCount; ++i) {
            const core::dimension2du d = pieces[i]->getDimension();
            pieces[i]->copyTo(image, core::position2di(x, y));
            atlas->pieces_[i] = core::rectf(x / atlas->size_.Width, y / atlas->size_.Height,
                                            (x + static_cast<s32>(d.Width)) / atlas->size_.Width,
                                            (y + static_cast<s32>(d.Height)) / atlas->size_.Height);
            x += static_cast<s32>(d.Width) + kGap;
        }
        // No mipmaps: minified pieces would sample their neighbours on smaller levels.
        const bool mipmaps = driver->getTextureCreationFlag(video::ETCF_CREATE_MIP_MAPS);
        driver->setTextureCreationFlag(video::ETCF_CREATE_MIP_MAPS, false);
        const std::string name = "labelAtlas" + std::to_string(reinterpret_cast<std::uintptr_t>(atlas.get()));
        atlas->texture_ = driver->addTexture(name.c_str(), image);
        driver->setTextureCreationFlag(video::ETCF_CREATE_MIP_MAPS, mipmaps);
        image->drop();
    }
    pageImage->drop();
    for (video::IImage* piece : pieces) piece->drop();
    if (!atlas->texture_) return nullptr;
    atlas->page_ = page;
    page->grab();
    atlas->frame_ = frame;
    return atlas;
}

LabelAtlas::~LabelAtlas() {
    if (texture_) driver_->removeTexture(texture_);
    if (page_) page_->drop();
}

bool LabelAtlas::matches(gui::IGUIFont* font, const SkinFrame* frame) const {
    gui::IGUIFontBitmap* bitmap = asBitmapFont(font);
    gui::IGUISpriteBank* bank = bitmap ? bitmap->getSpriteBank() : nullptr;
    return frame == frame_ && bank && bank->getTextureCount() == 1 && bank->getTexture(0) == page_;
}

const LabelAtlas::Glyph& LabelAtlas::glyph(gui::IGUIFont* font, wchar_t c) {
    const auto found = glyphs_.find(c);
    if (found != glyphs_.end()) return found->second;
    // The font's own spacing: before a glyph its underhang, after it its width, overhang and the global
    // kerning. The kerning width of (c after c) less that of c alone is the underhang; a one-letter text is
    // as wide as all four together.
    auto* bitmap = static_cast<gui::IGUIFontBitmap*>(font);
    Glyph g;
    const wchar_t text[2] = {c, 0};
    g.before = bitmap->getKerningWidth(&c, &c) - bitmap->getKerningWidth(&c, nullptr);
    g.advance = static_cast<s32>(font->getDimension(text).Width) - g.before;
    gui::IGUISpriteBank* bank = bitmap->getSpriteBank();
    const u32 spriteNo = bitmap->getSpriteNoFromChar(&c);
    if (c != L' ' && spriteNo < bank->getSprites().size() && !bank->getSprites()[spriteNo].Frames.empty()) {
        const core::recti& r = bank->getPositions()[bank->getSprites()[spriteNo].Frames[0].rectNumber];
        g.width = r.getWidth();
        g.height = r.getHeight();
        g.source = core::rectf(r.UpperLeftCorner.X / size_.Width, r.UpperLeftCorner.Y / size_.Height,
                               r.LowerRightCorner.X / size_.Width, r.LowerRightCorner.Y / size_.Height);
        g.drawn = true;
    }
    return glyphs_.emplace(c, g).first->second;
}

bool LabelAtlas::layout(gui::IGUIFont* font, const std::wstring& text, const core::recti& box, video::SColor color,
                        const core::recti* frameBox, video::SColor frameColor, std::vector<Quad>& quads) {
    if (text.find_first_of(L"\r\n") != std::wstring::npos) return false;
    if (frameBox) {
        core::recti targets[SkinFrame::kPieceCount];
        frame_->layout(*frameBox, targets);
        for (int i = 0; i < SkinFrame::kPieceCount; ++i) quads.push_back({shifted(targets[i]), pieces_[i], frameColor});
    }
    core::vector2di offset = box.UpperLeftCorner;
    for (wchar_t c : text) {
        const Glyph& g = glyph(font, c);
        offset.X += g.before;
        if (g.drawn)
            quads.push_back({shifted(core::recti(offset, core::dimension2di(g.width, g.height))), g.source, color});
        offset.X += g.advance;
    }
    return true;
}

bool LabelAtlas::draw(Renderer2D* renderer, gui::IGUIFont* font, const std::wstring& text, const core::recti& box,
                      video::SColor color, const core::recti* frameBox, video::SColor frameColor) {
    quads_.clear();
    if (!layout(font, text, box, color, frameBox, frameColor, quads_)) return false;
    for (const Quad& q : quads_) renderer->drawRect(texture_, q.destination, q.source, q.color);
    return true;
}

LabelAtlas* LabelAtlasCache::find(std::uint64_t id) const {
    for (const Entry& entry : entries_)
        if (entry.atlas && entry.atlas->getId() == id) return entry.atlas.get();
    return nullptr;
}

LabelAtlas* LabelAtlasCache::get(gui::IGUIFont* font, const SkinFrame* frame) {
    for (Entry& entry : entries_) {
        if (entry.frame != frame) continue;
        if (entry.atlas && entry.atlas->matches(font, frame)) return entry.atlas.get();
        if (entry.font == font) {
            // A font at the address of one seen before: made anew when it is another font.
            if (!entry.atlas) return nullptr;
            entry.atlas = LabelAtlas::create(driver_, font, frame);
            return entry.atlas.get();
        }
    }
    entries_.push_back({font, frame, LabelAtlas::create(driver_, font, frame)});
    return entries_.back().atlas.get();
}

}  // namespace altivue
