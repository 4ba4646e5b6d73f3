#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The key caps of the panel's buttons, in the button's own pixels. */
namespace lumbrel::KeyCapArt
{
/** A key cap in an engraved slot, with a lamp on the left whose colour is the button
    property "led" (ARGB, amber when absent); the lamp is lit and the key drawn pressed
    while the button is toggled on. A key with the property "glyph" has no lamp. */
void drawKey (juce::Graphics&, const juce::Button&, bool highlighted, bool down);

/** The key's caption right of the lamp, or its glyph, dimmed while disabled; both move
    down with the cap. */
void drawLegend (juce::Graphics&, const juce::TextButton&, bool down);

/** The curved arrow of undo ("undo") or redo ("redo"), or two sheets ("copy"), fitted to `area`. */
juce::Path glyphPath (const juce::String& glyph, juce::Rectangle<float> area);
} // namespace lumbrel::KeyCapArt
