/*
 * Turns the font files embedded in the binary into typefaces and builds the interface's fonts from
 * them. A typeface is created on first use and then shared, while the helpers at the end fix its
 * letter spacing.
 */
#include "Theme.h"

#include <BinaryData.h>

namespace Theme
{
namespace
{
juce::Typeface::Ptr load (const char* data, int size)
{
    return juce::Typeface::createSystemTypefaceFor (data, static_cast<size_t> (size));
}
} // namespace

juce::Typeface::Ptr monoTf()
{
    // The static is initialised once, even with several threads calling, so later calls only copy
    // a reference-counted pointer.
    static const auto tf = load (BinaryData::IBMPlexMonoRegular_ttf, BinaryData::IBMPlexMonoRegular_ttfSize);
    return tf;
}

juce::Typeface::Ptr monoBoldTf()
{
    static const auto tf = load (BinaryData::IBMPlexMonoSemiBold_ttf, BinaryData::IBMPlexMonoSemiBold_ttfSize);
    return tf;
}

juce::Typeface::Ptr antonTf()
{
    static const auto tf = load (BinaryData::AntonRegular_ttf, BinaryData::AntonRegular_ttfSize);
    return tf;
}

juce::Typeface::Ptr cinzelTf()
{
    static const auto tf = load (BinaryData::CinzelDecorativeBold_ttf, BinaryData::CinzelDecorativeBold_ttfSize);
    return tf;
}

// kerning is a fraction of the height: 0.12 at height 10 adds 1.2 between characters.
juce::Font font (juce::Typeface::Ptr typeface, float height, float kerning)
{
   #if JUCE_MAJOR_VERSION >= 8
    return juce::Font (juce::FontOptions (typeface).withHeight (height).withKerningFactor (kerning));
   #else
    // JUCE 7 has no FontOptions: the same font from the typeface constructor.
    return juce::Font (typeface).withHeight (height).withExtraKerningFactor (kerning);
   #endif
}

juce::Font mono (float height, bool bold) { return font (bold ? monoBoldTf() : monoTf(), height, 0.12f); }
juce::Font anton (float height)           { return font (antonTf(), height, 0.06f); }
juce::Font title()                        { return font (cinzelTf(), 34.0f, 0.1f); }
} // namespace Theme
