#include "ui/TextureAtlas.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/Logger.h"

using namespace irr;

namespace altivue {

namespace {

constexpr u32 kAtlasWidth = 1024;

// Mip levels whose images keep their place and edges in the atlas: the corners stay aligned down to the level
// where the gap is one texel.
constexpr u32 kExactLevels = 6;  // levels 0 to 5: kGap is 32 = 2^5

u32 alignUp(u32 value, u32 step) {
    return (value + step - 1) / step * step;
}

u32 nextPowerOfTwo(u32 value) {
    u32 p = 1;
    while (p < value) p <<= 1;
    return p;
}

core::dimension2du levelSize(const core::dimension2du& size, u32 level) {
    return core::dimension2du(std::max(1u, size.Width >> level), std::max(1u, size.Height >> level));
}

// One mip level as ARGB texels, row by row from the top.
struct Level {
    core::dimension2du size;
    std::vector<u32> texels;
    u32& at(u32 x, u32 y) { return texels[static_cast<std::size_t>(y) * size.Width + x]; }
    u32 at(u32 x, u32 y) const { return texels[static_cast<std::size_t>(y) * size.Width + x]; }
};

// The texture's mip level as ARGB texels; false when the driver cannot read it back.
bool readLevel(video::IVideoDriver* driver, video::ITexture* texture, u32 level, Level& out) {
    out.size = levelSize(texture->getSize(), level);
    out.texels.assign(static_cast<std::size_t>(out.size.Width) * out.size.Height, 0);
    void* data = texture->lock(video::ETLM_READ_ONLY, level);
    if (!data) return false;
    // Level 0 comes in the texture's own format and pitch, the smaller levels as packed ARGB.
    const video::ECOLOR_FORMAT format = level == 0 ? texture->getColorFormat() : video::ECF_A8R8G8B8;
    video::IImage* image = driver->createImageFromData(format, out.size, data, true, false);
    const u32 bytes = video::IImage::getBitsPerPixelFromFormat(format) / 8;
    const bool fits = image && (level > 0 || texture->getPitch() == out.size.Width * bytes);
    if (fits)
        for (u32 y = 0; y < out.size.Height; ++y)
            for (u32 x = 0; x < out.size.Width; ++x) out.at(x, y) = image->getPixel(x, y).color;
    if (image) image->drop();
    texture->unlock();
    return fits;
}

// Texel means of 2 x 2 blocks (edge texels repeated for odd sizes).
Level halve(const Level& from) {
    Level to;
    to.size = levelSize(from.size, 1);
    to.texels.resize(static_cast<std::size_t>(to.size.Width) * to.size.Height);
    for (u32 y = 0; y < to.size.Height; ++y)
        for (u32 x = 0; x < to.size.Width; ++x) {
            const u32 x0 = std::min(2 * x, from.size.Width - 1), x1 = std::min(2 * x + 1, from.size.Width - 1);
            const u32 y0 = std::min(2 * y, from.size.Height - 1), y1 = std::min(2 * y + 1, from.size.Height - 1);
            const u32 samples[4] = {from.at(x0, y0), from.at(x1, y0), from.at(x0, y1), from.at(x1, y1)};
            u32 result = 0;
            for (u32 shift = 0; shift < 32; shift += 8) {
                u32 sum = 0;
                for (u32 s : samples) sum += (s >> shift) & 0xff;
                result |= ((sum + 2) / 4) << shift;
            }
            to.at(x, y) = result;
        }
    return to;
}

struct Placed {
    video::ITexture* texture = nullptr;
    core::dimension2du size;
    u32 x = 0, y = 0;
    std::vector<Level> levels;  // levels 0 to kExactLevels - 1 as far as the image has them
};

// Writes the image at (x, y) of the level and repeats its edge texels `pad` texels outward.
void blit(Level& target, const Level& image, u32 x, u32 y, u32 pad) {
    const s64 left = static_cast<s64>(x) - pad, top = static_cast<s64>(y) - pad;
    const s64 right = static_cast<s64>(x) + image.size.Width + pad,
              bottom = static_cast<s64>(y) + image.size.Height + pad;
    for (s64 ty = std::max<s64>(top, 0); ty < std::min<s64>(bottom, target.size.Height); ++ty)
        for (s64 tx = std::max<s64>(left, 0); tx < std::min<s64>(right, target.size.Width); ++tx) {
            const s64 sx = std::clamp<s64>(tx - x, 0, image.size.Width - 1);
            const s64 sy = std::clamp<s64>(ty - y, 0, image.size.Height - 1);
            target.at(static_cast<u32>(tx), static_cast<u32>(ty)) =
                image.at(static_cast<u32>(sx), static_cast<u32>(sy));
        }
}

}  // namespace

std::unique_ptr<TextureAtlas> TextureAtlas::create(video::IVideoDriver* driver,
                                                   const std::vector<video::ITexture*>& textures) {
    if (!driver) return nullptr;
    const bool mipmaps = driver->getTextureCreationFlag(video::ETCF_CREATE_MIP_MAPS);
    std::vector<Placed> placed;
    for (video::ITexture* texture : textures) {
        if (!texture || texture->isRenderTarget() || texture->hasMipMaps() != mipmaps) continue;
        if (std::any_of(placed.begin(), placed.end(), [&](const Placed& p) { return p.texture == texture; })) continue;
        const core::dimension2du size = texture->getSize();
        if (size.Width == 0 || size.Height == 0 || size.Width > kMaxImageSide || size.Height > kMaxImageSide) continue;
        Placed p;
        p.texture = texture;
        p.size = size;
        bool read = true;
        for (u32 level = 0; level < (mipmaps ? kExactLevels : 1) && read; ++level) {
            if (level > 0 && size.Width >> level == 0 && size.Height >> level == 0) break;
            p.levels.emplace_back();
            read = readLevel(driver, texture, level, p.levels.back());
        }
        if (read) placed.push_back(std::move(p));
    }
    if (placed.empty()) return nullptr;

    // Rows of images, tallest first, each corner on the grid of kGap with a gap of kGap around every image.
    std::stable_sort(placed.begin(), placed.end(),
                     [](const Placed& a, const Placed& b) { return a.size.Height > b.size.Height; });
    u32 x = kGap, y = kGap, rowHeight = 0;
    for (Placed& p : placed) {
        if (x + p.size.Width + kGap > kAtlasWidth) {
            x = kGap;
            y += rowHeight;
            rowHeight = 0;
        }
        p.x = x;
        p.y = y;
        x = alignUp(x + p.size.Width + kGap, kGap);
        rowHeight = std::max(rowHeight, alignUp(p.size.Height + kGap, kGap));
    }
    const core::dimension2du atlasSize(kAtlasWidth, nextPowerOfTwo(y + rowHeight));

    // Level 0 and, with mip levels, every smaller one down to 1 x 1: the images' own levels where their
    // corners stay on the level's texel grid, the mean of the level above below that.
    std::vector<Level> levels;
    for (u32 level = 0;; ++level) {
        Level l;
        l.size = levelSize(atlasSize, level);
        if (level < kExactLevels) {
            l.texels.assign(static_cast<std::size_t>(l.size.Width) * l.size.Height, 0);
            for (const Placed& p : placed)
                if (level < p.levels.size()) blit(l, p.levels[level], p.x >> level, p.y >> level, (kGap / 2) >> level);
        } else {
            l = halve(levels.back());
        }
        levels.push_back(std::move(l));
        if (!mipmaps || (levels.back().size.Width == 1 && levels.back().size.Height == 1)) break;
    }

    std::unique_ptr<TextureAtlas> atlas(new TextureAtlas());
    atlas->driver_ = driver;
    video::IImage* image =
        driver->createImageFromData(video::ECF_A8R8G8B8, atlasSize, levels[0].texels.data(), false, false);
    std::vector<u32> smaller;
    for (std::size_t i = 1; i < levels.size(); ++i)
        smaller.insert(smaller.end(), levels[i].texels.begin(), levels[i].texels.end());
    if (image) {
        const std::string name = "textureAtlas" + std::to_string(reinterpret_cast<std::uintptr_t>(atlas.get()));
        atlas->texture_ = driver->addTexture(name.c_str(), image, smaller.empty() ? nullptr : smaller.data());
        image->drop();
    }
    if (!atlas->texture_ || atlas->texture_->getSize() != atlasSize || atlas->texture_->hasMipMaps() != mipmaps) {
        logMessage("The texture atlas could not be made\n", 3, 0);
        if (atlas->texture_) driver->removeTexture(atlas->texture_);
        atlas->texture_ = nullptr;
        return nullptr;
    }
    const f32 w = static_cast<f32>(atlasSize.Width), h = static_cast<f32>(atlasSize.Height);
    for (const Placed& p : placed) {
        p.texture->grab();
        atlas->entries_.emplace(p.texture,
                                core::rectf(p.x / w, p.y / h, (p.x + p.size.Width) / w, (p.y + p.size.Height) / h));
    }
    return atlas;
}

TextureAtlas::~TextureAtlas() {
    for (auto& entry : entries_) entry.first->drop();
    if (texture_) driver_->removeTexture(texture_);
}

}  // namespace altivue
