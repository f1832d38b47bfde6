#pragma once
// Many small textures packed into one, mip levels included, so that quads of different images can go out in
// one draw call. Each image keeps its own mip levels (read back from its texture) at the same place in every
// level of the atlas, and its edge texels are copied outward into the gap around it, so that filtered
// sampling near an image's edge does not reach a neighbour.

#include <irrlicht.h>

#include <cstddef>
#include <memory>
#include <unordered_map>
#include <vector>

namespace altivue {

class TextureAtlas {
public:
    // Texels between an image and the next, and the alignment of every image's corner: both halve with each
    // mip level, so that levels 0 to 4 keep at least one texel of copied edge on either side.
    static constexpr irr::u32 kGap = 32;
    // Widest and tallest image taken into the atlas; larger ones keep their own texture.
    static constexpr irr::u32 kMaxImageSide = 256;

    // Packs the textures that can be read and have mip levels exactly when the driver makes them (others,
    // repeats and nulls are left out). Null when none is left, or the atlas texture cannot be made.
    static std::unique_ptr<TextureAtlas> create(irr::video::IVideoDriver* driver,
                                                const std::vector<irr::video::ITexture*>& textures);
    ~TextureAtlas();
    TextureAtlas(const TextureAtlas&) = delete;
    TextureAtlas& operator=(const TextureAtlas&) = delete;

    // The texture coordinates in the atlas of the image of `texture`; null when the atlas does not hold it.
    const irr::core::rectf* find(irr::video::ITexture* texture) const {
        const auto found = entries_.find(texture);
        return found == entries_.end() ? nullptr : &found->second;
    }
    irr::video::ITexture* getTexture() const { return texture_; }
    std::size_t getEntryCount() const { return entries_.size(); }

private:
    TextureAtlas() = default;

    irr::video::IVideoDriver* driver_ = nullptr;
    irr::video::ITexture* texture_ = nullptr;
    // The packed textures, held so that their addresses stay theirs while the atlas lives.
    std::unordered_map<irr::video::ITexture*, irr::core::rectf> entries_;
};

}  // namespace altivue
