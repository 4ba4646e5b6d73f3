#include "KnobArt.h"

#include "Shapes.h"
#include "Theme.h"

#include <cmath>

namespace lumbrel::KnobArt
{
juce::Rectangle<float> selectorLabelArea (juce::Rectangle<float> bounds, int index, int count, float start, float end)
{
    // The names stand on a circle round the nut, which sits a little low in the bounds.
    const auto rs = juce::jmin (bounds.getWidth(), bounds.getHeight()) / 2.0f;
    const auto c = bounds.getCentre().translated (0.0f, 0.1f * bounds.getHeight());
    const auto a = start + static_cast<float> (index) * (end - start) / static_cast<float> (juce::jmax (1, count - 1));
    return juce::Rectangle<float> (80.0f, 16.0f).withCentre (c.getPointOnCircumference (0.82f * rs, a));
}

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
    drawKnobShadow (g, c, kr);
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
    drawKnobShadow (g, c, kr);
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
        g.drawText (names[i], selectorLabelArea (bounds, i, n, start, end), juce::Justification::centred);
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
} // namespace

void drawKnob (juce::Graphics& g, const juce::Slider& slider, juce::Rectangle<int> area, float sliderPos,
               float rotaryStartAngle, float rotaryEndAngle)
{
    // Hover and drag state are deliberately ignored: a knob looks the same under the pointer.
    const auto style = slider.getProperties()["style"].toString();
    const auto bounds = area.toFloat();
    const auto angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);

    if (style == "selector")
    {
        drawSelectorKnob (g, slider, bounds, sliderPos, rotaryStartAngle, rotaryEndAngle, angle);
        return;
    }

    const KnobGeometry knob { bounds.getCentre(), (float) juce::jmin (area.getWidth(), area.getHeight()) / 2.0f,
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

void drawKnobShadow (juce::Graphics& g, juce::Point<float> centre, float radius)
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

void drawScrew (juce::Graphics& g, juce::Point<float> centre, float radius, float slotAngle)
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
} // namespace lumbrel::KnobArt
