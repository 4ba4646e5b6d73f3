#pragma once

#include <juce_graphics/juce_graphics.h>

namespace lumbrel
{
/** Draws an opaque RGB image as g.drawImageTransformed (image, transform) draws it, to the
    byte. Where JUCE 7's software renderer would copy it at a whole-pixel offset, the rows
    are copied here in one pass each, the format's bytes laid out at once, instead of
    pixel by pixel: the analyser's screen reaches the window that way on every tick. */
void blitOpaqueImage (juce::Graphics& g, const juce::Image& image, const juce::AffineTransform& transform);
} // namespace lumbrel
