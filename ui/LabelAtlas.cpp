#include "ui/LabelAtlas.h"

#include <algorithm>
#include <cstdint>

#include "ui/Renderer2D.h"

using namespace irr;

namespace altivue {

namespace {

// Pixels between the pieces in the atlas.
constexpr s32 kGap = 2;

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

// Columns are laid out in rows at least this wide.
constexpr u32 kColumnRowWidth = 1024;
// The frame's pieces in layout order (corners, then edges left, top, right, bottom, then the centre) that
// make its left, middle and right columns, top to bottom.
constexpr int kColumnPieces[3][3] = {{0, 4, 2}, {5, 8, 7}, {1, 6, 3}};

// The texel of a piece drawn into `width` x `height` pixels that lands on pixel (x, y) of that rectangle,
// as the renderer samples it with nearest filtering: at the pixel's centre less the engine's 2D shift, that
// is at (8 x + 1) / 8 of a pixel, counted exactly.
video::SColor pieceTexel(video::IImage* piece, s32 x, s32 y, s32 width, s32 height) {
    const core::dimension2du d = piece->getDimension();
    static_assert(kEngine2DShift == 0.375f, "the sample lies an eighth of a pixel into it");
    const auto texel = [](s32 at, s32 span, u32 size) {
        const std::int64_t t = (8 * std::int64_t{at} + 1) * size / (8 * std::int64_t{span});
        return static_cast<u32>(std::min<std::int64_t>(size - 1, t));
    };
    return piece->getPixel(texel(x, width, d.Width), texel(y, height, d.Height));
}

// The smallest rectangle within `cell` (clipped to the image) that holds every texel of the image that is
// not fully transparent; empty when there is none.
core::recti inkOf(video::IImage* image, const core::recti& cell) {
    const core::dimension2du d = image->getDimension();
    const s32 x1 = std::max(0, cell.UpperLeftCorner.X), y1 = std::max(0, cell.UpperLeftCorner.Y);
    const s32 x2 = std::min(static_cast<s32>(d.Width), cell.LowerRightCorner.X);
    const s32 y2 = std::min(static_cast<s32>(d.Height), cell.LowerRightCorner.Y);
    core::recti ink(x2, y2, x1, y1);
    for (s32 y = y1; y < y2; ++y)
        for (s32 x = x1; x < x2; ++x)
            if (image->getPixel(static_cast<u32>(x), static_cast<u32>(y)).getAlpha() > 0) {
                ink.UpperLeftCorner.X = std::min(ink.UpperLeftCorner.X, x);
                ink.UpperLeftCorner.Y = std::min(ink.UpperLeftCorner.Y, y);
                ink.LowerRightCorner.X = std::max(ink.LowerRightCorner.X, x + 1);
                ink.LowerRightCorner.Y = std::max(ink.LowerRightCorner.Y, y + 1);
            }
    return ink.isValid() ? ink : core::recti(x1, y1, x1, y1);
}

}  // namespace

std::unique_ptr<LabelAtlas> LabelAtlas::create(video::IVideoDriver* driver, gui::IGUIFont* font, const SkinFrame* frame,
                                               bool frameColumns) {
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
    u32 height = pageSize.Height + kGap + rowHeight;

    // The frame heights of labels of one to two lines, each with its columns, in rows below the pieces. The
    // middle column is as wide as the pieces it is made of, so that it is stretched as they would be.
    struct Planned {
        s32 height, corner, x, y;
    };
    std::vector<Planned> planned;
    const s32 middleWidth = static_cast<s32>(pieces[8]->getDimension().Width);
    const bool sameMiddle = pieces[5]->getDimension().Width == pieces[8]->getDimension().Width &&
                            pieces[7]->getDimension().Width == pieces[8]->getDimension().Width;
    const s32 lineHeight = static_cast<s32>(font->getDimension(L"0").Height);
    const s32 rowLimit = static_cast<s32>(std::max(width, kColumnRowWidth));
    s32 nextX = 0, nextY = static_cast<s32>(height) + kGap;
    for (s32 h = lineHeight; frameColumns && sameMiddle && h <= 2 * lineHeight; ++h) {
        const s32 corner = frame->getCornerSize(core::recti(0, 0, h, h));
        if (corner < 1 || h < 2 * corner) continue;
        const s32 setWidth = 2 * corner + middleWidth + 3 * kGap;
        if (nextX > 0 && nextX + setWidth > rowLimit) {
            nextX = 0;
            nextY += 2 * lineHeight + kGap;
        }
        planned.push_back({h, corner, nextX, nextY});
        nextX += setWidth;
        width = std::max(width, static_cast<u32>(nextX));
    }
    if (!planned.empty()) height = static_cast<u32>(planned.back().y + 2 * lineHeight);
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
        for (const Planned& p : planned) {
            const s32 widths[3] = {p.corner, middleWidth, p.corner};
            const s32 rows[3] = {p.corner, p.height - 2 * p.corner, p.corner};
            Columns columns;
            columns.height = p.height;
            columns.corner = p.corner;
            core::rectf* sources[3] = {&columns.left, &columns.middle, &columns.right};
            s32 cx = p.x;
            for (int c = 0; c < 3; ++c) {
                s32 top = 0;
                for (int r = 0; r < 3; ++r) {
                    video::IImage* piece = pieces[kColumnPieces[c][r]];
                    for (s32 row = 0; row < rows[r]; ++row)
                        for (s32 column = 0; column < widths[c]; ++column)
                            image->setPixel(static_cast<u32>(cx + column), static_cast<u32>(p.y + top + row),
                                            pieceTexel(piece, column, row, widths[c], rows[r]));
                    top += rows[r];
                }
                *sources[c] =
                    core::rectf(cx / atlas->size_.Width, p.y / atlas->size_.Height,
                                (cx + widths[c]) / atlas->size_.Width, (p.y + p.height) / atlas->size_.Height);
                cx += widths[c] + kGap;
            }
            atlas->columns_.push_back(columns);
        }
        // No mipmaps: minified pieces would sample their neighbours on smaller levels.
        const bool mipmaps = driver->getTextureCreationFlag(video::ETCF_CREATE_MIP_MAPS);
        driver->setTextureCreationFlag(video::ETCF_CREATE_MIP_MAPS, false);
        const std::string name = "labelAtlas" + std::to_string(reinterpret_cast<std::uintptr_t>(atlas.get()));
        atlas->texture_ = driver->addTexture(name.c_str(), image);
        driver->setTextureCreationFlag(video::ETCF_CREATE_MIP_MAPS, mipmaps);
        image->drop();
    }
    for (video::IImage* piece : pieces) piece->drop();
    atlas->pageImage_ = pageImage;
    if (!atlas->texture_) return nullptr;
    atlas->page_ = page;
    page->grab();
    atlas->frame_ = frame;
    return atlas;
}

LabelAtlas::~LabelAtlas() {
    if (pageImage_) pageImage_->drop();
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
        const core::recti& cell = bank->getPositions()[bank->getSprites()[spriteNo].Frames[0].rectNumber];
        const core::recti r = inkOf(pageImage_, cell);
        g.x = r.UpperLeftCorner.X - cell.UpperLeftCorner.X;
        g.y = r.UpperLeftCorner.Y - cell.UpperLeftCorner.Y;
        g.width = r.getWidth();
        g.height = r.getHeight();
        g.source = core::rectf(r.UpperLeftCorner.X / size_.Width, r.UpperLeftCorner.Y / size_.Height,
                               r.LowerRightCorner.X / size_.Width, r.LowerRightCorner.Y / size_.Height);
        g.drawn = g.width > 0 && g.height > 0;
    }
    return glyphs_.emplace(c, g).first->second;
}

bool LabelAtlas::layout(gui::IGUIFont* font, const std::wstring& text, const core::recti& box, video::SColor color,
                        const core::recti* frameBox, video::SColor frameColor, std::vector<Quad>& quads) {
    if (text.find_first_of(L"\r\n") != std::wstring::npos) return false;
    if (const Columns* columns = frameBox ? columnsFor(*frameBox) : nullptr) {
        const s32 x1 = frameBox->UpperLeftCorner.X, y1 = frameBox->UpperLeftCorner.Y;
        const s32 x2 = frameBox->LowerRightCorner.X, y2 = frameBox->LowerRightCorner.Y, m = columns->corner;
        quads.push_back({shifted(core::recti(x1, y1, x1 + m, y2)), columns->left, frameColor});
        quads.push_back({shifted(core::recti(x1 + m, y1, x2 - m, y2)), columns->middle, frameColor});
        quads.push_back({shifted(core::recti(x2 - m, y1, x2, y2)), columns->right, frameColor});
    } else if (frameBox) {
        core::recti targets[SkinFrame::kPieceCount];
        frame_->layout(*frameBox, targets);
        for (int i = 0; i < SkinFrame::kPieceCount; ++i) quads.push_back({shifted(targets[i]), pieces_[i], frameColor});
    }
    core::vector2di offset = box.UpperLeftCorner;
    for (wchar_t c : text) {
        const Glyph& g = glyph(font, c);
        offset.X += g.before;
        if (g.drawn)
            quads.push_back(
                {shifted(core::recti(offset + core::vector2di(g.x, g.y), core::dimension2di(g.width, g.height))),
                 g.source, color});
        offset.X += g.advance;
    }
    return true;
}

const LabelAtlas::Columns* LabelAtlas::columnsFor(const core::recti& frameBox) const {
    const s32 height = frameBox.getHeight();
    // A frame narrower than twice its corners has no middle column.
    for (const Columns& columns : columns_)
        if (columns.height == height)
            return frameBox.getWidth() > 2 * columns.corner && frame_->getCornerSize(frameBox) == columns.corner
                       ? &columns
                       : nullptr;
    return nullptr;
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
            entry.atlas = LabelAtlas::create(driver_, font, frame, frameColumns_);
            return entry.atlas.get();
        }
    }
    entries_.push_back({font, frame, LabelAtlas::create(driver_, font, frame, frameColumns_)});
    return entries_.back().atlas.get();
}

}  // namespace altivue
