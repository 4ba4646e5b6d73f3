#include "Backdrop.h"

#include "gui/Layout.h"
#include "KnobArt.h"
#include "Theme.h"

#include <cmath>

namespace lumbrel
{
namespace
{
juce::Colour withAlphaByte (juce::Colour c, int alpha)
{
    return c.withAlpha ((juce::uint8) alpha);
}

// Letters cut into the metal: a dark lip above, a faint lit lip below, then the ink.
void drawEngraved (juce::Graphics& g, const juce::String& text, const juce::Font& font,
                   juce::Rectangle<float> box, juce::Colour colour)
{
    g.setFont (font);

    g.setColour (withAlphaByte (juce::Colours::black, 0xBF));
    g.drawText (text, box.translated (0.0f, -0.8f), juce::Justification::centred, true);

    g.setColour (withAlphaByte (juce::Colours::white, 0x1F));
    g.drawText (text, box.translated (0.0f, 0.9f), juce::Justification::centred, true);

    g.setColour (colour);
    g.drawText (text, box, juce::Justification::centred, true);
}

// One brushed-metal plate. The seed fixes its streaks, patina and screw slots, so every
// plate keeps its own face from render to render.
void brushedPlate (juce::Graphics& g, juce::Rectangle<float> area, int seed, bool screws)
{
    const auto x = area.getX();
    const auto y = area.getY();
    const auto w = area.getWidth();
    const auto h = area.getHeight();

    juce::DropShadow (juce::Colour (0xCC050A19), 14, { 0, 6 }).drawForRectangle (g, area.toNearestInt());

    {
        juce::Graphics::ScopedSaveState clipped (g);

        juce::Path outline;
        outline.addRoundedRectangle (area, 10.0f);
        g.reduceClipRegion (outline);

        // Lit from above.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF3B4764), x, y,
                                                 juce::Colour (0xFF1F2944), x, y + h, false));
        g.fillRect (area);

        // Brushing: one faint streak per row, starting in the left 30 % and running for
        // 40 % to 100 % of the width; the clip trims whatever runs past the edge.
        juce::Random rng (seed);

        for (int i = 0; y + (float) i < y + h; ++i)
        {
            const auto row = y + (float) i;
            const auto f = rng.nextFloat();
            const auto tone = f > 0.5f ? juce::Colours::white : juce::Colours::black;
            g.setColour (tone.withAlpha (0.015f + 0.05f * std::abs (f - 0.5f)));

            const auto start = x + 0.3f * w * rng.nextFloat();
            const auto end = start + (0.4f + 0.6f * rng.nextFloat()) * w;

            if (end > start)
                g.fillRect (juce::Rectangle<float> (start, (float) (int) row, end - start, 1.0f));
        }

        // A soft diagonal sheen from the upper middle.
        g.setGradientFill (juce::ColourGradient (withAlphaByte (juce::Colours::white, 0x12), x + 0.3f * w, y,
                                                 withAlphaByte (juce::Colours::white, 0x00), x + 0.75f * w, y + h,
                                                 false));
        g.fillRect (area);

        // Patina: rust and copper spots that gather along the edges.
        for (int i = 0; i < 260; ++i)
        {
            const auto onSide = rng.nextBool();
            float px, py;

            if (! onSide)
            {
                px = x + w * rng.nextFloat();
                py = rng.nextBool() ? y : y + h;
            }
            else
            {
                px = rng.nextBool() ? x : x + w;
                py = y + h * rng.nextFloat();
            }

            // Most spots hug the edge.
            const auto d = 14.0f * std::pow (rng.nextFloat(), 2.2f);

            if (! onSide)
                py += py < y + 0.5f * h ? d : -d;
            else
                px += px < x + 0.5f * w ? d : -d;

            const auto radius = 0.6f + 2.4f * rng.nextFloat();
            const auto colour = rng.nextFloat() < 0.6f ? Theme::rouilleBrun : Theme::cuivre;
            const auto alpha = 0.1f + 0.22f * rng.nextFloat();

            g.setColour (colour.withAlpha (alpha));
            g.fillEllipse (px - radius, py - radius, 2.0f * radius, 2.0f * radius);
        }
    }

    // Catch light on the top edge, a dark lip at the bottom.
    g.setColour (withAlphaByte (juce::Colours::white, 0x29));
    g.drawLine (x + 10.0f, y + 1.0f, x + w - 10.0f, y + 1.0f, 1.0f);
    g.setColour (withAlphaByte (juce::Colours::black, 0xB2));
    g.drawLine (x + 10.0f, y + h - 1.0f, x + w - 10.0f, y + h - 1.0f, 1.2f);

    g.setColour (withAlphaByte (Theme::laiton, 0x59));
    g.drawRoundedRectangle (x + 0.5f, y + 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 10.0f, 1.0f);

    if (screws)
    {
        // Each screw sits at its own angle, as if driven in by hand.
        juce::Random slots ((juce::int64) (31 * seed + 5));
        const juce::Point<float> corners[] = { { x + 11.0f, y + 11.0f },
                                               { x + w - 11.0f, y + 11.0f },
                                               { x + 11.0f, y + h - 11.0f },
                                               { x + w - 11.0f, y + h - 11.0f } };

        for (const auto& centre : corners)
            KnobArt::drawScrew (g, centre, 4.6f, juce::MathConstants<float>::pi * slots.nextFloat());
    }
}

// The engraved title of a plate, between two thin brass rules.
void plateTitle (juce::Graphics& g, juce::Rectangle<int> plate, const juce::String& text)
{
    const auto font = Theme::mono (11.0f, true);
    const auto box = juce::Rectangle<int> (plate.getX() + 24, plate.getY() + 8,
                                           plate.getWidth() - 48, 18)
                         .toFloat();

    drawEngraved (g, text, font, box, withAlphaByte (Theme::laiton, 0xD9));

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    const auto tw = std::ceil (glyphs.getBoundingBox (0, -1, true).getWidth());

    const auto c = box.getCentreX();
    const auto ruleY = (float) plate.getY() + 17.0f;

    g.setColour (withAlphaByte (Theme::laiton, 0x40));
    g.drawLine (box.getX(), ruleY, c - 0.5f * tw - 10.0f, ruleY, 1.0f);
    g.drawLine (c + 0.5f * tw + 10.0f, ruleY, box.getRight(), ruleY, 1.0f);
}

// Plain ground, a faint brass glow from above the header, and film grain.
void paintGround (juce::Graphics& g)
{
    const juce::Rectangle<float> all (0.0f, 0.0f, 1000.0f, 640.0f);

    g.setGradientFill (juce::ColourGradient (Theme::bleuMarine, 0.0f, 0.0f, Theme::bleuNuit, 0.0f, 448.0f, false));
    g.fillRect (all);

    g.setGradientFill (juce::ColourGradient (withAlphaByte (Theme::laiton, 0x1A), 500.0f, -60.0f,
                                             withAlphaByte (Theme::laiton, 0x00), 1100.0f, -60.0f, true));
    g.fillRect (all);

    juce::Random grain (42);

    for (int i = 0; i < 9000; ++i)
    {
        const auto tone = grain.nextBool() ? juce::Colours::white : juce::Colours::black;
        const auto alpha = 0.025f + 0.04f * grain.nextFloat();
        const auto gx = 1000.0f * grain.nextFloat();
        const auto gy = 640.0f * grain.nextFloat();

        g.setColour (tone.withAlpha (alpha));
        g.fillRect (juce::Rectangle<float> (gx, gy, 1.0f, 1.0f));
    }
}

// Header bar with the maker's logo and line, the gold title and the subtitle.
void paintHeader (juce::Graphics& g)
{
    juce::DropShadow (juce::Colour (0x80050A19), 18, { 0, 6 }).drawForRectangle (g, L::header);
    g.setColour (Theme::bleuMarine);
    g.fillRect (L::header);
    g.setColour (withAlphaByte (Theme::laiton, 0x73));
    g.fillRect (juce::Rectangle<float> (0.0f, 59.0f, 1000.0f, 1.0f));

    const juce::Rectangle<float> tile (20.0f, 15.0f, 30.0f, 30.0f);
    g.setColour (Theme::ferNoirci);
    g.fillRoundedRectangle (tile, 5.0f);
    g.setColour (Theme::laiton);
    g.drawRoundedRectangle (tile.reduced (0.75f), 5.0f, 1.5f);
    g.setFont (Theme::anton (14.0f));
    g.drawText ("TNK", tile, juce::Justification::centred);

    g.setColour (Theme::creme);
    g.setFont (Theme::anton (22.0f));
    g.drawText (Backdrop::makerName(), juce::Rectangle<float> (60.0f, 12.0f, 200.0f, 36.0f), juce::Justification::centredLeft);

    // The title sits 2 units above its own shadow and shades from light gold to dark. It
    // stands a little left of the middle, between the preset selector and the edit keys.
    g.setFont (Theme::title());
    g.setColour (withAlphaByte (juce::Colours::black, 0x99));
    g.drawText ("LUMBREL", juce::Rectangle<float> (282.0f, 8.0f, 400.0f, 48.0f), juce::Justification::centred);

    juce::ColourGradient gold (Theme::or1, 0.0f, 16.0f, Theme::or3, 0.0f, 48.0f, false);
    gold.addColour (0.55, Theme::or2);
    g.setGradientFill (gold);
    g.drawText ("LUMBREL", juce::Rectangle<float> (282.0f, 6.0f, 400.0f, 48.0f), juce::Justification::centred);
}

// The model line, engraved along the panel's foot: the header right of the title holds
// the edit keys.
void paintFoot (juce::Graphics& g)
{
    drawEngraved (g, "DYNAMIC RESONANCE SUPPRESSOR  " + Backdrop::versionLabel (JucePlugin_VersionString), Theme::mono (9.5f, false),
                  juce::Rectangle<float> (300.0f, 625.0f, 400.0f, 13.0f), withAlphaByte (Theme::cremeDoux, 0x99));
}

// Bezel and black well of the analyser screen; the spectrum view covers the inside.
void paintScreen (juce::Graphics& g)
{
    brushedPlate (g, L::screenBezel.toFloat(), 7, false);

    const auto well = L::screen.expanded (4).toFloat();
    g.setColour (juce::Colours::black);
    g.fillRoundedRectangle (well, 8.0f);

    // The lower rim catches a little light, the upper one stays in shadow.
    g.setGradientFill (juce::ColourGradient (juce::Colours::black, 0.0f, well.getY(),
                                             withAlphaByte (juce::Colours::white, 0x33), 0.0f, well.getBottom(),
                                             false));
    g.drawRoundedRectangle (well, 8.0f, 1.5f);
}

void paintPlates (juce::Graphics& g)
{
    brushedPlate (g, L::plateA.toFloat(), 11, true);
    brushedPlate (g, L::plateB.toFloat(), 13, true);
    brushedPlate (g, L::plateC.toFloat(), 17, true);

    plateTitle (g, L::plateA, "RESONANCE");
    plateTitle (g, L::plateB, "DYNAMICS - RANGE - LEVELS");
    plateTitle (g, L::plateC, "MODE");

    // Knob captions above the knobs; the big knobs get bigger letters.
    for (const auto& caption : L::captions)
    {
        const auto a = caption.area;
        const auto large = a.getWidth() >= 101;
        const auto font = large ? Theme::mono (12.5f, true) : Theme::mono (11.0f, true);
        const auto box = juce::Rectangle<int> (a.getX(), a.getY() - (large ? 20 : 16), a.getWidth(), 16);

        drawEngraved (g, caption.text, font, box.toFloat(), Theme::cremeDoux);
    }

    drawEngraved (g, "LATENCY", Theme::mono (11.0f, true), L::latencyCaption.toFloat(), Theme::cremeDoux);

    // Under the soft/hard key.
    drawEngraved (g, "CURVE", Theme::mono (11.0f, true),
                  juce::Rectangle<int> (L::modeButton.getX(), 530, L::modeButton.getWidth(), 14).toFloat(),
                  Theme::cremeDoux);

    // Separates the mode keys from the delta and sidechain keys.
    g.setColour (withAlphaByte (Theme::laiton, 0x2E));
    g.drawLine (752.0f, 548.0f, 964.0f, 548.0f, 1.0f);
}
} // namespace

namespace Backdrop
{
juce::String makerName()
{
    return juce::String (JucePlugin_Manufacturer).toUpperCase();
}

juce::String versionLabel (const juce::String& version)
{
    const auto parts = juce::StringArray::fromTokens (version, ".", "");
    return "V" + parts[0] + "." + (parts.size() > 1 ? parts[1] : juce::String ("0"));
}

void paintArtwork (juce::Graphics& g)
{
    paintGround (g);
    paintHeader (g);
    paintScreen (g);
    paintPlates (g);
    paintFoot (g);
}
} // namespace Backdrop
} // namespace lumbrel
