/*
 * Turns parameter values into text and back without consulting the locale, through std::to_chars
 * and std::from_chars. Parsing runs in stages: trim, sign check, number, then whatever text is
 * left is matched against the unit.
 */
#include "ValueText.h"

#include <charconv>
#include <cmath>
#include <string>

namespace lumbrel
{
juce::String formatValue (double value, int decimals)
{
    char text[64];
    const auto result = decimals > 0 ? std::to_chars (text, text + sizeof (text), value, std::chars_format::fixed, decimals)
                                     : std::to_chars (text, text + sizeof (text), value, std::chars_format::general, 6);
    // to_chars writes no terminating zero, so the length has to come from result.ptr.
    return juce::String (text, static_cast<size_t> (result.ptr - text));
}

std::optional<double> parseValueText (const juce::String& text, const juce::String& unit)
{
    const auto s = text.trim().toStdString();
    const char* first = s.data();
    const char* const last = s.data() + s.size();

    // std::from_chars takes a minus but not a plus, and never consults the locale.
    if (first != last && *first == '+')
        ++first;
    // A minus counts only as the very first character, so "-3" passes but "+-3" is refused here.
    if (first == last || *first == '+' || (*first == '-' && first != s.data()))
        return std::nullopt;

    double value = 0.0;
    auto read = std::from_chars (first, last, value);
    if (read.ec == std::errc::result_out_of_range)
    {
        // Out of a double's range either way: read wider, so that "1e-400" is the 0 it rounds
        // to while "1e400" stays infinite.
        long double wide = 0.0;
        read = std::from_chars (first, last, wide);
        value = static_cast<double> (wide);
    }
    // from_chars accepts "nan" and "inf" as numbers, hence the finite check.
    if (read.ec != std::errc() || ! std::isfinite (value))
        return std::nullopt;
    const char* const end = read.ptr;

    auto rest = juce::String (std::string (end, last)).trim();

    if (unit == "Hz" && rest.startsWithIgnoreCase ("k"))
    {
        // "6.00 kHz" becomes 6000 with "Hz" left for the unit check below; "6k" leaves nothing and
        // returns at once.
        value *= 1000.0;
        rest = rest.substring (1).trimStart();
        if (rest.isEmpty())
            return value;
    }

    if (rest.isEmpty() || (unit.isNotEmpty() && rest.equalsIgnoreCase (unit)))
        return value;

    if (unit == "ms" && rest.equalsIgnoreCase ("s"))
        return value * 1000.0;

    return std::nullopt;
}

std::optional<double> parseNumber (const juce::String& text)
{
    // With no unit to match, any text after the number makes the parse fail.
    return parseValueText (text, {});
}
} // namespace lumbrel
