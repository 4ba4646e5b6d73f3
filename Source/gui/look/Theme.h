#pragma once

#include <juce_graphics/juce_graphics.h>

/** Typefaces, fonts and palette of the panel. Every drawing takes its fonts and colours
    from here (or from literal colours next to the drawing code). */
namespace lumbrel::Theme
{
// The embedded typefaces, created once from the resource bytes and shared.
juce::Typeface::Ptr monoTf();
juce::Typeface::Ptr monoBoldTf(); // IBM Plex Mono SemiBold, not a synthesised bold
juce::Typeface::Ptr antonTf();
juce::Typeface::Ptr cinzelTf();

/** A font of the given typeface, height in pixels and extra letter spacing
    (a fraction of the height). */
juce::Font font (juce::Typeface::Ptr typeface, float height, float kerning);

juce::Font mono (float height, bool bold = false);
juce::Font anton (float height);
juce::Font title();

inline const juce::Colour bleuNuit { 0xFF0D1730 };
inline const juce::Colour bleuMarine { 0xFF14213D };
inline const juce::Colour bleuArdoise { 0xFF1D2C4E };
inline const juce::Colour ferNoirci { 0xFF0B1226 };
inline const juce::Colour acierSombre { 0xFF2A3656 };
inline const juce::Colour acier { 0xFF6F7B99 };
inline const juce::Colour acierClair { 0xFFB4BDD0 };
inline const juce::Colour laiton { 0xFFF0B548 };
inline const juce::Colour cuivre { 0xFFC9702F };
inline const juce::Colour rouilleOrange { 0xFFE8553D };
inline const juce::Colour rouilleBrun { 0xFF9C2F1F };
inline const juce::Colour creme { 0xFFF4EFE4 };
inline const juce::Colour cremeDoux { 0xFFD3CDBD };
inline const juce::Colour or1 { 0xFFF6E3B0 };
inline const juce::Colour or2 { 0xFFC9A15A };
inline const juce::Colour or3 { 0xFF8F6A2E };
} // namespace lumbrel::Theme
