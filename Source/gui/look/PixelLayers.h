#pragma once

#include <juce_graphics/juce_graphics.h>

namespace lumbrel
{
/** Pixel-for-pixel work between layer images of the same size, without the renderer: a
    drawn image costs the software renderer an edge table of its whole area for every clip,
    which for a small area of a large layer is most of the work. `area` is in pixels. */
namespace PixelLayers
{
/** Copies `area` of an RGB image into another of the same size. */
void copy (const juce::Image& from, juce::Image& to, juce::Rectangle<int> area);

/** Lays `area` of a premultiplied ARGB image over the same area of an RGB image. */
void blendOver (const juce::Image& from, juce::Image& to, juce::Rectangle<int> area);
} // namespace PixelLayers
} // namespace lumbrel
