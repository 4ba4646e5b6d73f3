#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace lumbrel
{
/** Prints a value with a point as the decimal separator whatever the host's locale, C or C++
    (juce::String's own number printing follows the C++ global locale): `decimals` fixed
    decimals, or for 0 the general form with six significant digits at most ("60", "137.5"). */
juce::String formatValue (double value, int decimals);

/** Reads a parameter value as the plug-in prints it or as a user types it: a number, then
    optionally its unit, with or without a space ("-3 dB", "-3", "70 %", "70%", "12.5 ms").
    For "Hz" a "k" before the unit, or alone, means thousands ("6.00 kHz", "6k", "6000 Hz");
    for "ms" a bare "s" means seconds ("0.2 s"). Units match in any case. The number is read
    the same whatever the machine's locale (a point is the decimal separator).

    Returns nothing for anything else: an empty text, a second number or sign ("1-2",
    "1.2.3", "--3"), a unit that is not the parameter's, or a value that is not finite. */
std::optional<double> parseValueText (const juce::String& text, const juce::String& unit);

/** Reads a number as a saved state or a preset file holds it ("6.0", "-3.5", "1e-05", spaces
    around it allowed), the same whatever the machine's locale, C or C++. Returns nothing for
    anything else: an empty text, words, a unit, "nan", "inf" or a value too large to be finite.
    A value too small for a double reads as 0, as JUCE's own reader takes it. */
std::optional<double> parseNumber (const juce::String& text);
} // namespace lumbrel
