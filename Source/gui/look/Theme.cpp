#include "Theme.h"

#include <BinaryData.h>

namespace lumbrel
{
namespace Theme
{
namespace
{
juce::Typeface::Ptr load (const char* data, int size)
{
    return juce::Typeface::createSystemTypefaceFor (data, static_cast<size_t> (size));
}

// The four faces, parsed once and shared. Held by a singleton that JUCE deletes at its
// shutdown, so no typeface (nor its glyph cache) outlives the framework.
struct EmbeddedTypefaces : juce::DeletedAtShutdown
{
    ~EmbeddedTypefaces() override { clearSingletonInstance(); }

    const juce::Typeface::Ptr mono = load (BinaryData::IBMPlexMonoRegular_ttf, BinaryData::IBMPlexMonoRegular_ttfSize);
    const juce::Typeface::Ptr monoBold = load (BinaryData::IBMPlexMonoSemiBold_ttf, BinaryData::IBMPlexMonoSemiBold_ttfSize);
    const juce::Typeface::Ptr anton = load (BinaryData::AntonRegular_ttf, BinaryData::AntonRegular_ttfSize);
    const juce::Typeface::Ptr cinzel = load (BinaryData::CinzelDecorativeBold_ttf, BinaryData::CinzelDecorativeBold_ttfSize);

    JUCE_DECLARE_SINGLETON (EmbeddedTypefaces, false)
};

JUCE_IMPLEMENT_SINGLETON (EmbeddedTypefaces)
} // namespace

juce::Typeface::Ptr monoTf() { return EmbeddedTypefaces::getInstance()->mono; }
juce::Typeface::Ptr monoBoldTf() { return EmbeddedTypefaces::getInstance()->monoBold; }
juce::Typeface::Ptr antonTf() { return EmbeddedTypefaces::getInstance()->anton; }
juce::Typeface::Ptr cinzelTf() { return EmbeddedTypefaces::getInstance()->cinzel; }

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
juce::Font anton (float height) { return font (antonTf(), height, 0.06f); }
juce::Font title() { return font (cinzelTf(), 34.0f, 0.1f); }
} // namespace Theme
} // namespace lumbrel
