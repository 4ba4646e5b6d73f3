#include "OpaqueImageBlit.h"

#include <cstdint>
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
 #include <immintrin.h>
#endif
#include <cstring>
#include <type_traits>

namespace lumbrel
{
#if JUCE_MAJOR_VERSION == 7
namespace
{
using SoftwareRenderer = juce::LowLevelGraphicsSoftwareRenderer;
using RendererState = juce::RenderingHelpers::SoftwareRendererSavedState;

// The renderer's current state (its clip, transform, opacity and target), which JUCE 7
// keeps out of reach of its callers: seen in 7.0.5.
struct StateOf : SoftwareRenderer
{
    static RendererState& in (SoftwareRenderer& renderer) { return *(renderer.*(&StateOf::stack)); }
};

// An RGB pixel's bytes lie as an ARGB pixel's first three do (blue, green, red, then alpha
// at the top of a little-endian word): true where JUCE lays them out so, as on Linux.
constexpr bool rgbBytesAreArgbBytes = JUCE_LITTLE_ENDIAN && juce::PixelRGB::indexB == 0 && juce::PixelRGB::indexG == 1
                                      && juce::PixelRGB::indexR == 2 && juce::PixelARGB::indexB == 0
                                      && juce::PixelARGB::indexG == 1 && juce::PixelARGB::indexR == 2
                                      && juce::PixelARGB::indexA == 3;

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
// Four pixels at a time by one byte shuffle, on processors that have it (SSSE3, nearly every
// x86 of the last fifteen years); the build itself may assume only SSE2. Each load takes
// sixteen bytes for twelve, so the pixels within the last six are left to the caller.
// Returns how many pixels it laid.
__attribute__ ((target ("ssse3"))) int rgbToArgbInFours (uint8_t* out, const uint8_t* in, int width) noexcept
{
    const __m128i order = _mm_setr_epi8 (0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i opaque = _mm_set1_epi32 (static_cast<int> (0xff000000u));
    int i = 0;
    for (; i + 6 <= width; i += 4)
    {
        const __m128i bytes = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (in + 3 * i));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + 4 * i), _mm_or_si128 (_mm_shuffle_epi8 (bytes, order), opaque));
    }
    return i;
}
const bool shufflesBytes = __builtin_cpu_supports ("ssse3");
#else
int rgbToArgbInFours (uint8_t*, const uint8_t*, int) noexcept { return 0; }
const bool shufflesBytes = false;
#endif

// A row of RGB pixels laid as they are, opaque, as the renderer's copyRow does (a blend of an
// RGB pixel sets it), with the formats known at compile time, where the renderer steps
// through the row by strides it reads at run time.
template <typename DestPixel>
void copyRow (DestPixel* to, const juce::PixelRGB* from, int width) noexcept
{
    if constexpr (std::is_same_v<DestPixel, juce::PixelRGB>)
        std::memcpy (to, from, static_cast<size_t> (width) * sizeof (juce::PixelRGB));
    else if constexpr (rgbBytesAreArgbBytes)
    {
        // Each pixel's three bytes and the next one's first as one word, whose top byte the
        // opaque alpha replaces; the last pixel reads no further than its own.
        const auto* bytes = reinterpret_cast<const uint8_t*> (from);
        auto* out = reinterpret_cast<uint8_t*> (to);
        for (int i = shufflesBytes ? rgbToArgbInFours (out, bytes, width) : 0; i < width - 1; ++i)
        {
            uint32_t word;
            std::memcpy (&word, bytes + 3 * i, 4);
            word |= 0xff000000u;
            std::memcpy (out + 4 * i, &word, 4);
        }
        to[width - 1].set (from[width - 1]);
    }
    else
        for (int i = 0; i < width; ++i)
            to[i].set (from[i]);
}

// What the renderer's ImageFill (EdgeTableFillers, untransformed, not tiled) does to each
// pixel, with the same blends, and copyRow above for a run at full opacity.
template <typename DestPixel>
struct RgbImageFill
{
    const juce::Image::BitmapData& dest;
    const juce::Image::BitmapData& src;
    int extraAlpha, xOffset, yOffset;
    DestPixel* destLine = nullptr;
    const juce::PixelRGB* srcLine = nullptr;

    void setEdgeTableYPos (int y) noexcept
    {
        destLine = reinterpret_cast<DestPixel*> (dest.getLinePointer (y));
        srcLine = reinterpret_cast<const juce::PixelRGB*> (src.getLinePointer (y - yOffset));
    }
    void handleEdgeTablePixel (int x, int alphaLevel) const noexcept
    {
        destLine[x].blend (srcLine[x - xOffset], static_cast<juce::uint32> ((alphaLevel * extraAlpha) >> 8));
    }
    void handleEdgeTablePixelFull (int x) const noexcept { destLine[x].blend (srcLine[x - xOffset], static_cast<juce::uint32> (extraAlpha)); }
    void handleEdgeTableLine (int x, int width, int alphaLevel) const noexcept
    {
        alphaLevel = (alphaLevel * extraAlpha) >> 8;
        DestPixel* const to = destLine + x;
        const juce::PixelRGB* const from = srcLine + (x - xOffset);
        if (alphaLevel < 0xfe)
            for (int i = 0; i < width; ++i)
                to[i].blend (from[i], static_cast<juce::uint32> (alphaLevel));
        else
            copyRow (to, from, width);
    }
    void handleEdgeTableLineFull (int x, int width) const noexcept { handleEdgeTableLine (x, width, 255); }
};

// The renderer's own route for an image at a whole-pixel offset (SavedStateBase::renderImage
// in 7.0.5), taken step for step up to the fill: false where it would take another.
bool blitAtWholePixels (juce::Graphics& g, const juce::Image& image, const juce::AffineTransform& transform)
{
    auto* renderer = dynamic_cast<SoftwareRenderer*> (&g.getInternalContext());
    if (renderer == nullptr || image.getFormat() != juce::Image::RGB || ! image.isValid() || g.isClipEmpty())
        return false;
    auto& state = StateOf::in (*renderer);
    if (state.clip == nullptr || state.fillType.colour.isTransparent())
        return true; // the renderer draws nothing

    const auto t = state.transform.getTransformWith (transform);
    if (! RendererState::isOnlyTranslationAllowingError (t, 0.002f))
        return false;
    auto tx = (int) (t.getTranslationX() * 256.0f), ty = (int) (t.getTranslationY() * 256.0f);
    if (! (state.interpolationQuality == juce::Graphics::lowResamplingQuality || ((tx | ty) & 224) == 0))
        return false;
    tx = (tx + 128) >> 8;
    ty = (ty + 128) >> 8;

    const auto area = juce::Rectangle<int> (tx, ty, image.getWidth(), image.getHeight()).getIntersection (state.getMaximumBounds());
    if (area.isEmpty())
        return true;
    const int alpha = state.fillType.colour.getAlpha();
    const juce::Image::BitmapData destData (state.image, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData srcData (image, juce::Image::BitmapData::readOnly);
    const bool argb = destData.pixelFormat == juce::Image::ARGB && destData.pixelStride == 4;
    const bool rgb = destData.pixelFormat == juce::Image::RGB && destData.pixelStride == 3;
    if (srcData.pixelStride != 3 || ! (argb || rgb))
        return false;
    const auto* rectangles = dynamic_cast<const RendererState::RectangleListRegionType*> (state.clip.get());
    const auto* edges = dynamic_cast<const RendererState::EdgeTableRegionType*> (state.clip.get());
    auto fillWith = [&] (auto destPixel) {
        using DestPixel = decltype (destPixel);
        // Opaque, through a clip of whole pixels, every pixel is the image's: a blend at full
        // opacity (ImageFill's extra alpha, one more than the colour's) lays it as it is,
        // wherever the renderer's edge table would begin or end a run. So the clip's
        // rectangles are copied row by row, without an edge table of them.
        if (rectangles != nullptr && alpha == 255)
        {
            for (auto r : rectangles->clip)
                for (r = r.getIntersection (area); ! r.isEmpty(); r.removeFromTop (1))
                    copyRow (reinterpret_cast<DestPixel*> (destData.getPixelPointer (r.getX(), r.getY())),
                             reinterpret_cast<const juce::PixelRGB*> (srcData.getPixelPointer (r.getX() - tx, r.getY() - ty)),
                             r.getWidth());
            return;
        }
        RgbImageFill<DestPixel> fill { destData, srcData, alpha + 1, tx, ty }; // as ImageFill scales it
        // A clip's edge table that lies within the image is what the renderer's cut of it to
        // the image leaves: each pixel with the same coverage, which is all a fill reads.
        if (edges != nullptr && area.contains (edges->edgeTable.getMaximumBounds()))
        {
            edges->edgeTable.iterate (fill);
            return;
        }
        const auto clipped = state.clip->applyClipTo (*new RendererState::EdgeTableRegionType (area));
        if (clipped == nullptr)
            return;
        if (auto* region = dynamic_cast<RendererState::EdgeTableRegionType*> (clipped.get()))
            region->edgeTable.iterate (fill);
        else
            clipped->renderImageUntransformed (state, image, alpha, tx, ty, false);
    };
    if (argb)
        fillWith (juce::PixelARGB {});
    else
        fillWith (juce::PixelRGB {});
    return true;
}
} // namespace
#endif

void blitOpaqueImage (juce::Graphics& g, const juce::Image& image, const juce::AffineTransform& transform)
{
#if JUCE_MAJOR_VERSION == 7
    if (blitAtWholePixels (g, image, transform))
        return;
#endif
    g.drawImageTransformed (image, transform);
}
} // namespace lumbrel
