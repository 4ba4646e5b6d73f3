#include "KeyCapArt.h"

#include "Shapes.h"
#include "Theme.h"

namespace lumbrel::KeyCapArt
{
namespace
{
// Key travel: how far the cap sits below the top of the button, resting or pushed in.
float capTop (bool pressed)
{
    return pressed ? 5.5f : 3.75f;
}

// The lamp colour the editor gave the button (ARGB in the low 32 bits), amber by default.
juce::Colour ledColour (const juce::Button& button)
{
    const auto& properties = button.getProperties();

    if (! properties.contains ("led"))
        return Theme::laiton;

    return juce::Colour ((juce::uint32) (juce::int64) properties["led"]);
}

// A small glass lamp in a black socket; lit, it glows and its lens is hot in the middle.
void drawLed (juce::Graphics& g, float ledY, juce::Colour led, bool on)
{
    const juce::Point<float> centre (18.0f, ledY);

    g.setColour (juce::Colour (0xCC000000));
    g.fillEllipse (circleBounds (centre, 5.7f));

    if (on)
    {
        g.setGradientFill (juce::ColourGradient (led.withAlpha ((juce::uint8) 0x73), centre,
                                                 led.withAlpha ((juce::uint8) 0), centre.translated (18.0f, 0.0f), true));
        g.fillRect (juce::Rectangle<float> (0.0f, ledY - 18.0f, 36.0f, 36.0f));
    }

    const auto inner = on ? led.brighter (1.2f) : led.darker (2.2f);
    const auto outer = on ? led : led.darker (3.5f);
    g.setGradientFill (juce::ColourGradient (inner, 17.0f, ledY - 1.0f, outer, 22.5f, ledY + 4.5f, true));
    g.fillEllipse (circleBounds (centre, 4.5f));

    g.setColour (juce::Colour (on ? 0xCCFFFFFF : 0x40FFFFFF));
    g.fillEllipse (15.525f, ledY - 2.7f, 2.7f, 2.025f);
}

// A vertical gradient over [y1, y2]; nothing to fill when the span is empty.
bool setVerticalGradient (juce::Graphics& g, juce::Colour top, float y1, juce::Colour bottom, float y2)
{
    if (y2 <= y1)
        return false;

    g.setGradientFill (juce::ColourGradient (top, 0.0f, y1, bottom, 0.0f, y2, false));
    return true;
}
} // namespace

void drawKey (juce::Graphics& g, const juce::Button& button, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto w = (float) button.getWidth();
    const auto h = (float) button.getHeight();
    const auto on = button.getToggleState();
    // A latched key stays down; so does any key while it is being pushed.
    const auto pressed = on || shouldDrawButtonAsDown;
    const auto d = capTop (pressed);

    // The engraved slot the key sits in: dark upper lip, lit lower lip.
    const juce::Rectangle<float> slot (1.0f, 1.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 2.0f));
    g.setColour (Theme::ferNoirci);
    g.fillRoundedRectangle (slot, 7.0f);
    if (setVerticalGradient (g, juce::Colour (0xB2000000), 1.0f, juce::Colour (0x1FFFFFFF), h - 1.0f))
        g.drawRoundedRectangle (slot, 7.0f, 1.2f);

    const juce::Rectangle<float> cap (5.0f, d, juce::jmax (0.0f, w - 10.0f), juce::jmax (0.0f, h - 10.0f));
    auto top = Theme::bleuArdoise;
    auto bottom = juce::Colour (0xFF121B33);

    if (! pressed)
    {
        // A raised key shows its side below the cap and throws a shadow into the slot.
        g.setColour (juce::Colour (0xFF070C1A));
        g.fillRoundedRectangle (cap.translated (0.0f, 3.0f), 5.0f);
        juce::DropShadow (juce::Colour (0x99000000), 6, { 0, 3 })
            .drawForRectangle (g, { 5, juce::roundToInt (d), juce::roundToInt (cap.getWidth()), juce::roundToInt (cap.getHeight()) });
        top = juce::Colour (shouldDrawButtonAsHighlighted ? 0xFF4B5A7E : 0xFF3E4B6C);
        bottom = Theme::bleuArdoise;
    }

    if (setVerticalGradient (g, top, d, bottom, d + cap.getHeight()))
        g.fillRoundedRectangle (cap, 5.0f);

    // Brushed grain, seeded by the button's name so it never shimmers between repaints.
    juce::Random grain ((juce::int64) button.getName().hashCode() + 7);
    for (auto y = d + 2.0f; y < d + h - 12.0f; y += 1.0f)
    {
        const auto r = grain.nextFloat();
        if (w - 8.0f > 8.0f)
        {
            g.setColour (juce::Colours::white.withAlpha (0.035f * r));
            g.fillRect (juce::Rectangle<float> (8.0f, (float) (int) y, w - 16.0f, 1.0f));
        }
    }

    // Light catches the front edge of a raised key, hardly at all once it is pushed in.
    if (w - 9.0f > 9.0f)
    {
        g.setColour (juce::Colour (pressed ? 0x0FFFFFFF : 0x38FFFFFF));
        g.drawLine (9.0f, d + 0.8f, w - 9.0f, d + 0.8f, 1.0f);
    }

    if (! cap.isEmpty())
    {
        g.setColour (juce::Colour (0xCC000000));
        g.drawRoundedRectangle (cap, 5.0f, 1.0f);
    }

    if (! button.getProperties().contains ("glyph"))
        drawLed (g, d + cap.getHeight() / 2.0f, ledColour (button), on);
}

void drawLegend (juce::Graphics& g, const juce::TextButton& button, bool shouldDrawButtonAsDown)
{
    const auto on = button.getToggleState();
    const auto d = capTop (on || shouldDrawButtonAsDown);

    if (const auto glyph = button.getProperties()["glyph"].toString(); glyph.isNotEmpty())
    {
        // Engraved into the cap like the captions: a dark lip below, then the ink.
        const juce::Rectangle<float> cap (5.0f, d, juce::jmax (0.0f, (float) button.getWidth() - 10.0f),
                                          juce::jmax (0.0f, (float) button.getHeight() - 10.0f));
        const auto shape = glyphPath (glyph, cap.withSizeKeepingCentre (juce::jmin (cap.getWidth(), cap.getHeight()) * 0.7f,
                                                                        juce::jmin (cap.getWidth(), cap.getHeight()) * 0.7f));
        const juce::PathStrokeType stroke (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
        g.setColour (juce::Colour (0x99000000));
        g.strokePath (shape, stroke, juce::AffineTransform::translation (0.0f, 1.0f));
        g.setColour (button.isEnabled() ? Theme::laiton : Theme::acier.withAlpha ((juce::uint8) 0x8C));
        g.strokePath (shape, stroke);
        return;
    }

    // The caption sits on the cap, right of the lamp, and moves down with it.
    const auto tw = juce::jmax (0.0f, (float) button.getWidth() - 10.0f);
    const auto ledSpace = juce::jmin (tw, 22.0f);
    const juce::Rectangle<float> area (5.0f + ledSpace, d, tw - ledSpace, juce::jmax (0.0f, (float) button.getHeight() - 10.0f));
    const auto text = button.getButtonText();

    // A key of slots ("A|B") names them all, the one its text names lit, the others dim.
    if (const auto slots = juce::StringArray::fromTokens (button.getProperties()["slots"].toString(), "|", ""); slots.size() > 1)
    {
        const auto each = area.getWidth() / static_cast<float> (slots.size());
        for (int i = 0; i < slots.size(); ++i)
        {
            const auto slot = area.withX (area.getX() + static_cast<float> (i) * each).withWidth (each);
            const bool active = slots[i] == text;
            g.setFont (Theme::mono (active ? 13.0f : 11.0f, active));
            g.setColour (juce::Colour (0x99000000));
            g.drawText (slots[i], slot.translated (0.0f, 1.0f), juce::Justification::centred, false);
            g.setColour (active ? Theme::creme : Theme::acier.withAlpha ((juce::uint8) 0xB0));
            g.drawText (slots[i], slot, juce::Justification::centred, false);
        }
        return;
    }

    g.setFont (Theme::mono (12.0f, true));
    g.setColour (juce::Colour (0x99000000));
    g.drawText (text, area.translated (0.0f, 1.0f), juce::Justification::centred, true);
    g.setColour (on ? Theme::creme : Theme::cremeDoux.withAlpha ((juce::uint8) 0xD9));
    g.drawText (text, area, juce::Justification::centred, true);
}

juce::Path glyphPath (const juce::String& glyph, juce::Rectangle<float> r)
{
    juce::Path p;
    const auto x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();

    if (glyph == "copy")
    {
        p.addRoundedRectangle (x, y, 0.62f * w, 0.62f * h, 1.5f);
        p.addRoundedRectangle (x + 0.38f * w, y + 0.38f * h, 0.62f * w, 0.62f * h, 1.5f);
        return p;
    }

    // A hook: from the lower right up and over to the left, ending in an arrow head that
    // points back; redo is its mirror image.
    p.startNewSubPath (x + 0.9f * w, y + 0.95f * h);
    p.cubicTo (x + 1.0f * w, y + 0.35f * h, x + 0.6f * w, y + 0.2f * h, x + 0.12f * w, y + 0.3f * h);
    p.startNewSubPath (x + 0.38f * w, y + 0.02f * h);
    p.lineTo (x + 0.1f * w, y + 0.3f * h);
    p.lineTo (x + 0.4f * w, y + 0.56f * h);

    if (glyph == "redo")
        p.applyTransform (juce::AffineTransform::scale (-1.0f, 1.0f, r.getCentreX(), r.getCentreY()));
    return p;
}
} // namespace lumbrel::KeyCapArt
