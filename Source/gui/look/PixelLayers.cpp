/*
 * Copies or blends a rectangle between two images by direct pixel access, row by row. Both
 * functions first clip the rectangle to the two images and return if nothing is left, so callers
 * may pass areas that reach past an edge.
 */
#include "PixelLayers.h"

#include <cstring>

namespace lumbrel::PixelLayers
{
void copy (const juce::Image& from, juce::Image& to, juce::Rectangle<int> area)
{
    area = area.getIntersection (from.getBounds()).getIntersection (to.getBounds());
    if (area.isEmpty())
        return;
    jassert (from.getFormat() == to.getFormat());

    const juce::Image::BitmapData source (from, area.getX(), area.getY(), area.getWidth(), area.getHeight());
    // Write-only access is enough because every pixel of the clipped area is overwritten.
    juce::Image::BitmapData target (to, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                    juce::Image::BitmapData::writeOnly);
    // Only the area's own bytes are copied; each line pointer is fetched anew because rows may be
    // padded.
    const auto rowBytes = static_cast<size_t> (area.getWidth() * source.pixelStride);
    for (int y = 0; y < area.getHeight(); ++y)
        std::memcpy (target.getLinePointer (y), source.getLinePointer (y), rowBytes);
}

void blendOver (const juce::Image& from, juce::Image& to, juce::Rectangle<int> area)
{
    area = area.getIntersection (from.getBounds()).getIntersection (to.getBounds());
    if (area.isEmpty())
        return;
    jassert (from.getFormat() == juce::Image::ARGB && to.getFormat() == juce::Image::RGB);

    const juce::Image::BitmapData source (from, area.getX(), area.getY(), area.getWidth(), area.getHeight());
    // Blending mixes with the pixels already there, so the target must be readable too.
    juce::Image::BitmapData target (to, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                    juce::Image::BitmapData::readWrite);
    for (int y = 0; y < area.getHeight(); ++y)
    {
        const auto* over = reinterpret_cast<const juce::PixelARGB*> (source.getLinePointer (y));
        auto* under = target.getLinePointer (y);
        // The target advances by its own pixel stride, as RGB pixels may be wider than three
        // bytes.
        for (int x = 0; x < area.getWidth(); ++x, under += target.pixelStride)
            if (over[x].getAlpha() != 0)
                reinterpret_cast<juce::PixelRGB*> (under)->blend (over[x]);
    }
}
} // namespace lumbrel::PixelLayers
