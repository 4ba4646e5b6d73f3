#pragma once

#include <juce_graphics/juce_graphics.h>

/** The static panel artwork behind the controls: ground, header, screen bezel and well,
    the three control plates and the engraved captions. */
namespace lumbrel::Backdrop
{
/** Draws the whole artwork in base coordinates (1000 x 640). Fixed seeds make it look the
    same on every render, so the caller can render it once and keep the image. */
void paintArtwork (juce::Graphics& g);

/** The maker engraved in the header: the build's company name in capitals. */
juce::String makerName();

/** The model line's version: "V", then the major and minor parts ("1.1.0" reads "V1.1").
    The panel shows the build's own version, so the artwork and every format's metadata
    always agree. */
juce::String versionLabel (const juce::String& version);
} // namespace lumbrel::Backdrop
