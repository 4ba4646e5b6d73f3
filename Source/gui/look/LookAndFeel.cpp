#include "LookAndFeel.h"

#include "Theme.h"

#include <cmath>

namespace lumbrel
{
namespace
{
// Angles throughout: radians, 0 at twelve o'clock, clockwise (JUCE's rotary convention,
// which is also what Point::getPointOnCircumference uses).
struct KnobGeometry
{
    juce::Point<float> centre;
    float radius;
    float start, end; // the rotary range
    float angle;      // the current position
};

juce::Rectangle<float> circleBounds (juce::Point<float> centre, float radius)
{
    return { centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius };
}

// Round parts are lit from above: a plain top-to-bottom gradient across the circle.
void fillCircle (juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour top, juce::Colour bottom)
{
    g.setGradientFill (juce::ColourGradient (top, centre.x, centre.y - radius,
                                             bottom, centre.x, centre.y + radius, false));
    g.fillEllipse (circleBounds (centre, radius));
}

// The glossy spot of a cap, pushed towards the upper left where the light comes from.
void fillSpecular (juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour highlight)
{
    g.setGradientFill (juce::ColourGradient (highlight, centre.x - 0.35f * radius, centre.y - 0.45f * radius,
                                             highlight.withAlpha ((juce::uint8) 0),
                                             centre.x + 0.55f * radius, centre.y + 0.45f * radius, true));
    g.fillEllipse (circleBounds (centre, radius));
}

void radialLine (juce::Graphics& g, juce::Point<float> centre, float angle, float from, float to, float thickness)
{
    g.drawLine ({ centre.getPointOnCircumference (from, angle), centre.getPointOnCircumference (to, angle) },
                thickness);
}

// Printed scale around a knob: eleven major ticks, optionally with minor ticks between them.
void drawScale (juce::Graphics& g, const KnobGeometry& k, bool withMinorTicks)
{
    const auto range = k.end - k.start;

    g.setColour (Theme::cremeDoux.withAlpha ((juce::uint8) 0xBF));
    for (int i = 0; i <= 10; ++i)
        radialLine (g, k.centre, k.start + (float) i * range / 10.0f, 0.9f * k.radius, 0.99f * k.radius, 1.6f);

    if (! withMinorTicks)
        return;

    // Minor ticks are 45 % as long as the major ones and much fainter.
    g.setColour (Theme::cremeDoux.withAlpha ((juce::uint8) 0x59));
    for (int i = 0; i < 10; ++i)
        radialLine (g, k.centre, k.start + (float) i * range / 10.0f + range / 20.0f,
                    0.9f * k.radius, 0.9405f * k.radius, 1.0f);
}

void strokeArc (juce::Graphics& g, juce::Point<float> centre, float radius, float fromAngle, float toAngle,
                float thickness, juce::Colour colour)
{
    juce::Path arc;
    arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, fromAngle, toAngle, true);
    g.setColour (colour);
    g.strokePath (arc, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

// A dark recessed track with the lit part drawn as an LED: wide faint glow, body, hot core.
void ledArc (juce::Graphics& g, juce::Point<float> centre, float radius, float thickness,
             float valueFrom, float valueTo, float arcStart, float arcEnd, juce::Colour colour, bool enabled)
{
    strokeArc (g, centre, radius, arcStart, arcEnd, thickness + 2.0f, Theme::ferNoirci);
    strokeArc (g, centre, radius, arcStart, arcEnd, thickness, juce::Colour (0xFF141C33));

    if (std::abs (valueTo - valueFrom) < 0.001f)
        return;

    const auto lo = juce::jmin (valueFrom, valueTo);
    const auto hi = juce::jmax (valueFrom, valueTo);

    // A disabled control's lamp goes out to a dim grey of the same hue.
    const auto lamp = enabled ? colour : colour.withSaturation (0.1f).withAlpha ((juce::uint8) 0x66);

    strokeArc (g, centre, radius, lo, hi, 3.2f * thickness, lamp.withAlpha ((juce::uint8) 0x29));
    strokeArc (g, centre, radius, lo, hi, 1.8f * thickness, lamp.withAlpha ((juce::uint8) 0x4C));
    strokeArc (g, centre, radius, lo, hi, thickness, lamp);
    strokeArc (g, centre, radius, lo, hi, 0.35f * thickness, lamp.brighter (0.8f).withAlpha ((juce::uint8) 0xCC));
}

// Knurled steel skirt under a turned brass cap.
void drawBrassKnob (juce::Graphics& g, const KnobGeometry& k, float ledOrigin, juce::Colour led, bool enabled)
{
    const auto c = k.centre;
    const auto r = k.radius;
    const auto angle = k.angle;

    drawScale (g, k, true);
    ledArc (g, c, 0.82f * r, 0.045f * r, ledOrigin, angle, k.start, k.end, led, enabled);

    const auto kr = 0.7f * r;
    LumbrelLookAndFeel::drawKnobShadow (g, c, kr);
    fillCircle (g, c, kr, juce::Colour (0xFF9AA3BA), juce::Colour (0xFF1A2440));

    // The knurl turns with the knob; alternate ridges are in shadow or catch a side light.
    for (int i = 0; i < 60; ++i)
    {
        const auto a = (float) i * juce::MathConstants<float>::twoPi / 60.0f + angle;
        g.setColour (i % 2 != 0 ? juce::Colours::black.withAlpha (0.35f)
                                : juce::Colours::white.withAlpha ((std::cos (a + 0.8f) * 0.5f + 0.5f) * 0.25f + 0.1f));
        radialLine (g, c, a, 0.84f * kr, 0.995f * kr, 1.1f);
    }

    g.setColour (juce::Colour (0xB2000000));
    g.drawEllipse (circleBounds (c, kr), 1.2f);

    // Dish: dark at the top, light at the bottom, so the cap seems to sit in a hollow.
    fillCircle (g, c, 0.82f * kr, juce::Colour (0xFF2B3858), juce::Colour (0xFFC7CFDF));

    const auto c3 = 0.74f * kr;
    const auto cap = circleBounds (c, c3);
    g.setGradientFill (juce::ColourGradient (Theme::or1, c.x - 0.4f * c3, c.y - c3,
                                             Theme::or3, c.x + 0.4f * c3, c.y + c3, false));
    g.fillEllipse (cap);

    // Faint lathe rings, alternately light and dark.
    for (auto t = 0.12f * c3; t < c3; t += 1.6f)
    {
        g.setColour (((int) (7.0f * t)) % 2 != 0 ? juce::Colour (0x0BFFFFFF) : juce::Colour (0x0B3A2A12));
        g.drawEllipse (circleBounds (c, t), 0.8f);
    }

    // Two wedge reflections: a bright one upper left and its weaker twin half a turn away.
    juce::Path upper, lower;
    upper.addPieSegment (cap, -1.25f, -0.55f, 0.0f);
    lower.addPieSegment (cap, 1.8915929f, 2.5915928f, 0.0f);
    g.setColour (juce::Colour (0x33FFFFFF));
    g.fillPath (upper);
    g.setColour (juce::Colour (0x12FFFFFF));
    g.fillPath (lower);

    fillSpecular (g, c, c3, juce::Colour (0x59FFFFFF));

    g.setColour (juce::Colour (0xFF543E1B));
    g.drawEllipse (cap, 1.0f);

    // Engraved pointer: a lit lower edge under a dark groove.
    const auto p1 = c.getPointOnCircumference (0.22f * c3, angle);
    const auto p2 = c.getPointOnCircumference (0.93f * c3, angle);
    const juce::Point<float> down (0.0f, 1.0f);
    g.setColour (Theme::or1.withAlpha ((juce::uint8) 0x99));
    g.drawLine ({ p1 + down, p2 + down }, 0.05f * r);
    g.setColour (Theme::ferNoirci);
    g.drawLine ({ p1, p2 }, 0.05f * r);

    g.setColour (Theme::creme);
    g.fillEllipse (circleBounds (c.getPointOnCircumference (0.92f * kr, angle), 2.2f));
}

// Fluted black bakelite body with a gold inlaid pointer.
void drawBakeliteKnob (juce::Graphics& g, const KnobGeometry& k, float ledOrigin, juce::Colour led, bool enabled)
{
    const auto c = k.centre;
    const auto r = k.radius;
    const auto angle = k.angle;

    drawScale (g, k, false);
    ledArc (g, c, 0.8f * r, 0.055f * r, ledOrigin, angle, k.start, k.end, led, enabled);

    const auto kr = 0.66f * r;
    LumbrelLookAndFeel::drawKnobShadow (g, c, kr);
    fillCircle (g, c, kr, juce::Colour (0xFF3A4766), juce::Colour (0xFF070C1A));

    // Grip flutes, turning with the knob.
    g.setColour (juce::Colour (0x73000000));
    for (int i = 0; i < 24; ++i)
        radialLine (g, c, (float) i * juce::MathConstants<float>::twoPi / 24.0f + angle, 0.8f * kr, 0.99f * kr, 1.4f);

    g.setColour (juce::Colours::black);
    g.drawEllipse (circleBounds (c, kr), 1.0f);

    const auto cc = 0.78f * kr;
    fillCircle (g, c, cc, juce::Colour (0xFF2B3858), Theme::ferNoirci);
    fillSpecular (g, c, cc, juce::Colour (0x47FFFFFF));
    g.setColour (juce::Colour (0x1FFFFFFF));
    g.drawEllipse (circleBounds (c, cc), 0.8f);

    const auto p1 = c.getPointOnCircumference (0.15f * cc, angle);
    const auto p2 = c.getPointOnCircumference (0.97f * kr, angle);
    g.setColour (juce::Colour (0x99000000));
    g.drawLine ({ p1, p2 }, 0.085f * r);
    g.setGradientFill (juce::ColourGradient (Theme::or1, p1, Theme::or2, p2, false));
    g.drawLine ({ p1, p2 }, 0.05f * r);
}

// A stepped switch: named positions around a hex nut and a pointed knob. It has no lamp,
// so it looks the same whether enabled or not.
void drawSelectorKnob (juce::Graphics& g, const juce::Slider& slider, juce::Rectangle<float> bounds,
                       float sliderPos, float start, float end, float angle)
{
    juce::StringArray names;
    names.addTokens (slider.getProperties()["labels"].toString(), "|", "");

    const auto n = juce::jmax (2, names.size());
    const auto rs = juce::jmin (bounds.getWidth(), bounds.getHeight()) / 2.0f;
    // Sits a little low, leaving room for the names above.
    const auto c = bounds.getCentre().translated (0.0f, 0.1f * bounds.getHeight());
    const auto selected = juce::roundToInt (sliderPos * (float) (n - 1));
    const auto range = end - start;

    for (int i = 0; i < n; ++i)
    {
        const auto a = start + (float) i * range / (float) (n - 1);
        const auto isSelected = i == selected;
        const auto dot = c.getPointOnCircumference (0.56f * rs, a);

        if (isSelected)
        {
            g.setColour (Theme::laiton.withAlpha ((juce::uint8) 0x40));
            g.fillEllipse (circleBounds (dot, 6.0f));
        }

        g.setColour (isSelected ? Theme::laiton : Theme::acier);
        g.fillEllipse (circleBounds (dot, 2.5f));

        g.setFont (Theme::mono (11.5f, isSelected));
        g.setColour (isSelected ? Theme::laiton : Theme::acierClair.withAlpha ((juce::uint8) 0xCC));
        g.drawText (names[i],
                    juce::Rectangle<float> (80.0f, 16.0f).withCentre (c.getPointOnCircumference (0.82f * rs, a)),
                    juce::Justification::centred);
    }

    // Hex nut, flat top and bottom.
    const auto rp = 0.3f * rs;
    juce::Path nut;
    nut.addPolygon (c, 6, rp, juce::MathConstants<float>::pi / 6.0f);
    juce::DropShadow (juce::Colour (0xB2000000), 6, { 1, 3 }).drawForPath (g, nut);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFFC7CFDF), c.x, c.y - rp,
                                             Theme::acierSombre, c.x, c.y + rp, false));
    g.fillPath (nut);
    g.setColour (juce::Colour (0x99000000));
    g.strokePath (nut, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    // Pointer knob: a round head with a pointed nose, drawn upright and turned into place.
    const auto rk = 0.27f * rs;
    juce::Path knob;
    knob.addEllipse (-rk, -rk, 2.0f * rk, 2.0f * rk);
    knob.startNewSubPath (-0.8f * rk, -0.55f * rk);
    knob.quadraticTo (-0.45f * rk, -0.38f * rs, 0.0f, -0.52f * rs);
    knob.quadraticTo (0.45f * rk, -0.38f * rs, 0.8f * rk, -0.55f * rk);
    knob.closeSubPath();
    knob.applyTransform (juce::AffineTransform::rotation (angle).translated (c));

    juce::DropShadow (juce::Colour (0xA6000000), (int) (0.18f * rs),
                      { (int) (0.05f * rs), (int) (0.12f * rs) })
        .drawForPath (g, knob);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF3A4766), c.x, c.y - 0.6f * rs,
                                             juce::Colour (0xFF050914), c.x, c.y + 0.4f * rs, false));
    g.fillPath (knob);
    g.setColour (juce::Colour (0x26FFFFFF));
    g.strokePath (knob, juce::PathStrokeType (1.0f));

    // The light stays put while the knob turns.
    fillSpecular (g, c, rk, juce::Colour (0x40FFFFFF));

    // The pointer follows the continuous position; only the name and dot snap.
    g.setColour (Theme::creme);
    g.drawLine ({ c.getPointOnCircumference (0.2f * rk, angle), c.getPointOnCircumference (0.45f * rs, angle) }, 2.2f);
}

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

juce::Font tooltipFont()
{
    return Theme::mono (12.5f);
}

float singleLineWidth (const juce::Font& font, const juce::String& text)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::GlyphArrangement::getStringBounds (font, text).getWidth();
#else
    return font.getStringWidthFloat (text);
#endif
}

bool isSliderValueBox (const juce::Label& label)
{
    return dynamic_cast<const juce::Slider*> (label.getParentComponent()) != nullptr;
}
} // namespace

LumbrelLookAndFeel::LumbrelLookAndFeel()
{
    setColour (juce::ResizableWindow::backgroundColourId, Theme::brunNoyer);
    setColour (juce::Slider::textBoxTextColourId, Theme::laiton);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::Slider::textBoxHighlightColourId, Theme::laiton.withAlpha ((juce::uint8) 0x66));
    setColour (juce::Label::textColourId, Theme::cremeDoux);
    setColour (juce::TextEditor::textColourId, Theme::laiton);
    setColour (juce::TextEditor::backgroundColourId, Theme::ferNoirci);
    setColour (juce::TextEditor::highlightColourId, Theme::laiton.withAlpha ((juce::uint8) 0x59));
    setColour (juce::CaretComponent::caretColourId, Theme::laiton);
    setColour (juce::PopupMenu::backgroundColourId, Theme::brunNoyer);
    setColour (juce::PopupMenu::textColourId, Theme::creme);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, Theme::laiton);
    setColour (juce::PopupMenu::highlightedTextColourId, Theme::brunNoyer);
    setColour (juce::TooltipWindow::textColourId, Theme::creme);
    setColour (juce::ComboBox::textColourId, Theme::laiton);
    setColour (juce::ComboBox::arrowColourId, Theme::laiton);
    setColour (juce::AlertWindow::backgroundColourId, Theme::brunNoyer);
    setColour (juce::AlertWindow::textColourId, Theme::creme);
    setColour (juce::AlertWindow::outlineColourId, Theme::laiton.withAlpha ((juce::uint8) 0x8C));
    setColour (juce::TextEditor::outlineColourId, Theme::laiton.withAlpha ((juce::uint8) 0x59));
    setColour (juce::TextEditor::focusedOutlineColourId, Theme::laiton);

    // Any text drawn without an explicit font is set in the panel's monospace.
    setDefaultSansSerifTypeface (Theme::monoTf());
}

void LumbrelLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                               const juce::Colour& /*backgroundColour*/,
                                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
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
    auto top = Theme::brunCafe;
    auto bottom = juce::Colour (0xFF121B33);

    if (! pressed)
    {
        // A raised key shows its side below the cap and throws a shadow into the slot.
        g.setColour (juce::Colour (0xFF070C1A));
        g.fillRoundedRectangle (cap.translated (0.0f, 3.0f), 5.0f);
        juce::DropShadow (juce::Colour (0x99000000), 6, { 0, 3 })
            .drawForRectangle (g, { 5, juce::roundToInt (d), juce::roundToInt (cap.getWidth()), juce::roundToInt (cap.getHeight()) });
        top = juce::Colour (shouldDrawButtonAsHighlighted ? 0xFF4B5A7E : 0xFF3E4B6C);
        bottom = Theme::brunCafe;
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

void LumbrelLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                         bool /*shouldDrawButtonAsHighlighted*/, bool shouldDrawButtonAsDown)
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

    g.setFont (Theme::mono (12.0f, true));
    g.setColour (juce::Colour (0x99000000));
    g.drawText (text, area.translated (0.0f, 1.0f), juce::Justification::centred, true);
    g.setColour (on ? Theme::creme : Theme::cremeDoux.withAlpha ((juce::uint8) 0xD9));
    g.drawText (text, area, juce::Justification::centred, true);
}

juce::Font LumbrelLookAndFeel::getPopupMenuFont()
{
    return Theme::mono (14.0f);
}

void LumbrelLookAndFeel::drawCornerResizer (juce::Graphics& g, int w, int h, bool isMouseOver, bool isMouseDragging)
{
    const auto size = (float) juce::jmin (w, h);
    const auto right = (float) w, bottom = (float) h;
    const auto ink = Theme::laiton.withAlpha ((juce::uint8) (isMouseOver || isMouseDragging ? 0xB2 : 0x66));

    for (float k = 0.3f; k < 1.0f; k += 0.3f)
    {
        const auto reach = size * k;
        g.setColour (juce::Colour (0xB2000000));
        g.drawLine (right - reach, bottom - 1.0f, right - 1.0f, bottom - reach, 1.5f);
        g.setColour (ink);
        g.drawLine (right - reach + 1.0f, bottom - 1.0f, right - 1.0f, bottom - reach + 1.0f, 1.0f);
    }
}

juce::Path LumbrelLookAndFeel::glyphPath (const juce::String& glyph, juce::Rectangle<float> r)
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

namespace
{
// Dark glass sunk into the panel: a shadow under its top edge fading out over `shadowDepth`.
void fillRecessed (juce::Graphics& g, juce::Rectangle<float> area, float corner, float shadowDepth)
{
    g.setColour (Theme::ferNoirci);
    g.fillRoundedRectangle (area, corner);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xCC000000), 0.0f, area.getY(),
                                             juce::Colours::transparentBlack, 0.0f, area.getY() + shadowDepth, false));
    g.fillRoundedRectangle (area, corner);
}
} // namespace

void LumbrelLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown,
                                       int /*buttonX*/, int /*buttonY*/, int /*buttonW*/, int /*buttonH*/,
                                       juce::ComboBox&)
{
    const auto w = (float) width;
    const auto h = (float) height;
    const juce::Rectangle<float> box (1.0f, 1.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 2.0f));

    // A recessed well with an inset shadow under its top edge.
    fillRecessed (g, box, 5.0f, 7.0f);

    // The brass rim brightens while the box is held down.
    g.setColour (Theme::laiton.withAlpha ((juce::uint8) (isButtonDown ? 0xB2 : 0x59)));
    g.drawRoundedRectangle (box, 5.0f, 1.0f);

    juce::Path arrow;
    arrow.addTriangle (w - 19.5f, h / 2.0f - 2.5f, w - 10.5f, h / 2.0f - 2.5f, w - 15.0f, h / 2.0f + 3.0f);
    g.setColour (Theme::laiton);
    g.fillPath (arrow);
}

juce::Font LumbrelLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return Theme::mono (12.0f, true);
}

void LumbrelLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    if (! isSliderValueBox (label))
    {
        juce::LookAndFeel_V2::drawLabel (g, label);
        return;
    }

    const auto w = (float) label.getWidth();
    const auto h = (float) label.getHeight();
    const juce::Rectangle<float> lcd (8.0f, 0.5f, juce::jmax (0.0f, w - 16.0f), juce::jmax (0.0f, h - 1.0f));

    // A small recessed display: dark glass, shadowed under the top edge, a lit lower lip.
    fillRecessed (g, lcd, 3.0f, 5.0f);

    if (w - 10.0f > 10.0f)
    {
        g.setColour (juce::Colour (0x1AFFFFFF));
        g.drawLine (10.0f, h, w - 10.0f, h, 1.0f);
    }

    g.setColour (juce::Colours::black);
    g.drawRoundedRectangle (lcd, 3.0f, 1.0f);

    // While the value is typed in, the text editor shows it instead.
    if (label.isBeingEdited())
        return;

    // Amber digits with a faint bloom half a pixel wider on every side.
    const auto text = label.getText();
    g.setFont (getLabelFont (label));
    g.setColour (Theme::laiton.withAlpha ((juce::uint8) 0x40));
    g.drawText (text, juce::Rectangle<float> (7.5f, 0.5f, juce::jmax (0.0f, w - 15.0f), juce::jmax (0.0f, h)),
                juce::Justification::centred, true);
    g.setColour (Theme::laiton);
    g.drawText (text, lcd, juce::Justification::centred, true);
}

juce::Font LumbrelLookAndFeel::getLabelFont (juce::Label& label)
{
    return isSliderValueBox (label) ? Theme::mono (12.0f) : label.getFont();
}

void LumbrelLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                           float sliderPos, float rotaryStartAngle, float rotaryEndAngle,
                                           juce::Slider& slider)
{
    // Hover and drag state are deliberately ignored: a knob looks the same under the pointer.
    const auto style = slider.getProperties()["style"].toString();
    const auto bounds = juce::Rectangle<int> (x, y, width, height).toFloat();
    const auto angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);

    if (style == "selector")
    {
        drawSelectorKnob (g, slider, bounds, sliderPos, rotaryStartAngle, rotaryEndAngle, angle);
        return;
    }

    const KnobGeometry knob { bounds.getCentre(), (float) juce::jmin (width, height) / 2.0f,
                              rotaryStartAngle, rotaryEndAngle, angle };

    // A bipolar control lights its arc from the centre of the travel, others from the start.
    const auto bipolar = slider.getMinimum() < 0.0 && slider.getMaximum() > 0.0;
    const auto ledOrigin = bipolar ? (rotaryStartAngle + rotaryEndAngle) / 2.0f : rotaryStartAngle;
    const auto led = slider.findColour (juce::Slider::rotarySliderFillColourId);

    if (style == "bakelite")
        drawBakeliteKnob (g, knob, ledOrigin, led, slider.isEnabled());
    else
        drawBrassKnob (g, knob, ledOrigin, led, slider.isEnabled());
}

juce::Label* LumbrelLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* label = juce::LookAndFeel_V4::createSliderTextBox (slider);

    label->setJustificationType (juce::Justification::centred);
    label->setFont (Theme::mono (12.0f));
    label->setColour (juce::Label::textColourId, Theme::laiton);
    // The value box draws its own recessed display; the label itself stays invisible.
    label->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    label->setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    label->setColour (juce::Label::textWhenEditingColourId, Theme::laiton);
    label->setColour (juce::Label::outlineWhenEditingColourId, Theme::laiton);

    return label;
}

juce::Rectangle<int> LumbrelLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                           juce::Rectangle<int> parentArea)
{
    // At most 296 px of text per line, 12 px of margin either side; a longer text wraps,
    // one more 16 px line for every 296 px.
    const auto textWidth = (int) std::ceil (singleLineWidth (tooltipFont(), tipText));
    const auto width = juce::jmin (textWidth, 296) + 24;
    const auto height = 16 * (textWidth / 296) + 30;

    // Open towards the middle of the parent, away from the pointer.
    const auto x = screenPos.x > parentArea.getCentreX() ? screenPos.x - (width + 12) : screenPos.x + 18;
    const auto y = screenPos.y > parentArea.getCentreY() ? screenPos.y - (height + 6) : screenPos.y + 6;

    const auto w = juce::jmin (width, parentArea.getWidth());
    const auto h = juce::jmin (height, parentArea.getHeight());
    return { juce::jlimit (parentArea.getX(), parentArea.getRight() - w, x),
             juce::jlimit (parentArea.getY(), parentArea.getBottom() - h, y), w, h };
}

void LumbrelLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const auto w = (float) width;
    const auto h = (float) height;

    g.setColour (Theme::brunNuit.withAlpha ((juce::uint8) 0xF7));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 6.0f);
    g.setColour (Theme::laiton.withAlpha ((juce::uint8) 0x8C));
    g.drawRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f, 6.0f, 1.0f);

    // Wrapped rather than squeezed: the box was sized for the wrapped text.
    g.setColour (Theme::creme);
    g.setFont (tooltipFont());
    g.drawFittedText (text, { 12, 6, juce::jmax (0, width - 24), juce::jmax (0, height - 12) },
                      juce::Justification::centredLeft, 6, 1.0f);
}

void LumbrelLookAndFeel::drawKnobShadow (juce::Graphics& g, juce::Point<float> centre, float radius)
{
    juce::Path body;
    body.addEllipse (circleBounds (centre, radius));

    // A wide soft shadow cast down and to the right, then a tight dark one where the knob meets the panel.
    juce::DropShadow (juce::Colour (0x8C000000), (int) (0.55f * radius),
                      { (int) (0.1f * radius), (int) (0.22f * radius) })
        .drawForPath (g, body);
    juce::DropShadow (juce::Colour (0xCC000000), (int) (0.12f * radius),
                      { 0, (int) (0.05f * radius) + 1 })
        .drawForPath (g, body);
}

void LumbrelLookAndFeel::drawScrew (juce::Graphics& g, juce::Point<float> centre, float radius, float slotAngle)
{
    juce::Path head;
    head.addEllipse (circleBounds (centre, radius));
    juce::DropShadow (juce::Colour (0xB2000000), 3, { 0, 1 }).drawForPath (g, head);

    fillCircle (g, centre, radius, Theme::or1, Theme::or3);
    g.setColour (juce::Colour (0xFF59421C));
    g.strokePath (head, juce::PathStrokeType (0.8f));

    // Slot across 3/4 of the head, with a lit lower lip.
    const auto d = juce::Point<float> (std::cos (slotAngle), std::sin (slotAngle)) * (0.75f * radius);
    const juce::Point<float> down (0.0f, 0.8f);
    g.setColour (juce::Colour (0xFF3A2A12));
    g.drawLine ({ centre - d, centre + d }, 0.32f * radius);
    g.setColour (Theme::or1.withAlpha ((juce::uint8) 0x80));
    g.drawLine ({ centre - d + down, centre + d + down }, 0.6f);
}
} // namespace lumbrel
