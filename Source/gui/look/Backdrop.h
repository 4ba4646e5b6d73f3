#pragma once

#include <juce_graphics/juce_graphics.h>

/** The static panel artwork behind the controls: ground, header, screen bezel and well,
    the three control plates and the engraved captions. */
namespace lumbrel::Backdrop
{
/** Draws the whole artwork in base coordinates (1000 x 640). Fixed seeds make it look the
    same on every render, so the caller can render it once and keep the image. */
void paintArtwork (juce::Graphics& g);
} // namespace lumbrel::Backdrop
