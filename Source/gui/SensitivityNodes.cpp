/*
 * Draws the sensitivity curve with a node per band on the analyser's plot, and turns mouse, wheel
 * and typed input into parameter changes. The parameters are the only store of the bands' values:
 * `bands` reads them afresh for painting, hit tests and dragging, so no copy can go stale. A drag
 * runs through `grab`, `drag` and `release`, and in between `heldBand` names the band whose change
 * gestures are open. Nodes sit on the summed curve, so a node's height is not its gain, and
 * `gainPutting` solves for the gain that brings the curve to the mouse.
 */
#include "SensitivityNodes.h"
#include "gui/look/Theme.h"
#include "plugin/Parameters.h"
#include "plugin/ValueText.h"

#include <cmath>

namespace lumbrel
{
namespace
{
constexpr float nodeRadius = 5.0f, grabRadius = 9.0f; // view pixels
// A lit node's radius is 5 + 2 = 7 and half its 1.8 pixel ring adds 0.9, so an inset of 9 leaves
// 1.1 pixels free.
constexpr float nodeInset = nodeRadius + 4.0f;        // from the plot's sides: a lit node, its ring and a pixel
const juce::Colour curveColour (SensitivityNodes::colour);

// Converts from the host's 0 to 1 scale to the parameter's own unit. A null parameter, as for the
// width of a band that has none, yields `otherwise`.
float plainValue (const juce::RangedAudioParameter* p, float otherwise)
{
    return p != nullptr ? p->convertFrom0to1 (p->getValue()) : otherwise;
}

// Opens no gesture, so callers must have one open. JUCE fits the value to the parameter's range
// first, so callers may overshoot it.
void setPlain (juce::RangedAudioParameter& p, float value)
{
    p.setValueNotifyingHost (p.convertTo0to1 (value));
}
} // namespace

SensitivityNodes::SensitivityNodes (juce::AudioProcessorValueTreeState& state)
{
    for (size_t b = 0; b < params.size(); ++b)
    {
        // A null width ID marks a band without a width. Frequency and gain must exist for every
        // band, as most methods here use them without a test.
        const auto& ids = sensitivityBandIds[b];
        params[b] = { state.getParameter (ids.freq), state.getParameter (ids.gain),
                      ids.width != nullptr ? state.getParameter (ids.width) : nullptr };
    }
}

SensitivityBands SensitivityNodes::bands() const noexcept
{
    // Starting from the defaults gives a band without a width parameter its default width.
    auto bands = defaultSensitivityBands;
    for (size_t b = 0; b < bands.size(); ++b)
        bands[b] = { plainValue (params[b].freq, bands[b].hz), plainValue (params[b].gain, 0.0f),
                     plainValue (params[b].width, bands[b].widthOctaves) };
    return bands;
}

juce::Point<float> SensitivityNodes::nodePosition (int band, const AnalyserPlot& plot) const noexcept
{
    // On the curve drawn, where the band's frequency meets it, and wholly inside the plot.
    const auto& p = params[static_cast<size_t> (band)];
    const float hz = plainValue (p.freq, 1000.0f);
    const float x = plot.xForFrequency (hz), y = plot.yForSensitivity (sensitivityDb (bands(), std::log2 (hz)));
    // A plot narrower than both insets would hand `std::clamp` crossed limits, which is undefined,
    // so the node goes midway instead: 16 pixels wide gives limits 9 and 7, hence 8.
    const auto inside = [] (float v, float lo, float hi) { return lo < hi ? std::clamp (v, lo, hi) : 0.5f * (lo + hi); };
    return { inside (x, plot.left + nodeInset, plot.right() - nodeInset), inside (y, plot.top + nodeInset, plot.bottom() - nodeInset) };
}

float SensitivityNodes::gainPutting (int band, float hz, float curveDb) const noexcept
{
    // The curve is the bands' sum: the band's own share at its frequency is linear in its
    // gain, so the gain that puts the curve at `curveDb` there is found from two sums.
    auto trial = bands();
    // Refers into the local copy, so trying out gains leaves the parameters alone.
    auto& own = trial[static_cast<size_t> (band)];
    own.hz = hz;
    own.gainDb = 0.0f;
    const float others = sensitivityDb (trial, std::log2 (hz));
    own.gainDb = 1.0f;
    // What one decibel of own gain adds to the curve here. If the others give 2 dB and this is
    // 0.5, a curve at 5 dB needs (5 - 2) / 0.5 = 6 dB.
    const float perDb = sensitivityDb (trial, std::log2 (hz)) - others;
    // A band that barely moves the curve would make the division explode, so the wanted level
    // itself is then taken as the gain. Both ways stay within 12 dB either side of zero.
    return perDb > 0.05f ? std::clamp ((curveDb - others) / perDb, -12.0f, 12.0f) : std::clamp (curveDb, -12.0f, 12.0f);
}

int SensitivityNodes::bandAt (juce::Point<float> position, const AnalyserPlot& plot) const noexcept
{
    int nearest = -1;
    // Starting at the grab radius rejects nodes farther off, leaving -1. The strict comparison
    // gives a tie to the lower band.
    float nearestDistance = grabRadius;
    for (int b = 0; b < numSensitivityBands; ++b)
    {
        if (const float d = nodePosition (b, plot).getDistanceFrom (position); d < nearestDistance)
        {
            nearest = b;
            nearestDistance = d;
        }
    }
    return nearest;
}

void SensitivityNodes::grab (int band, juce::Point<float> mouse, const AnalyserPlot& plot)
{
    // Ends a hold still open, so its gestures are closed before others begin. It also means that
    // an invalid band simply lets go.
    release();
    if (band < 0 || band >= numSensitivityBands)
        return;

    // The node stays where it was under the mouse, however far from its centre it was taken.
    heldBand = band;
    // Taken 3 pixels right of its centre, the node has an offset of -3, and a mouse at 150 then
    // puts it at 147.
    grabOffset = nodePosition (band, plot) - mouse;
    grabY = mouse.y;
    const auto& p = params[static_cast<size_t> (band)];
    widthAtGrab = plainValue (p.width, 1.0f);
    // Width is included because one drag may switch between moving and widening while it lasts.
    p.forEach ([] (juce::RangedAudioParameter& param) { param.beginChangeGesture(); });
}

void SensitivityNodes::drag (juce::Point<float> mouse, bool widthOnly, const AnalyserPlot& plot)
{
    if (heldBand < 0 || plot.width <= 0.0f)
        return;

    const auto& p = params[static_cast<size_t> (heldBand)];
    // A band without width moves even when only width is asked for. Width is worked out from the
    // grab, not the last event, so errors do not add up: a width of 1 becomes 2 after 60 pixels
    // up, and 1 again on return.
    if (widthOnly && p.width != nullptr)
    {
        // Up widens: an octave more width for every 60 pixels.
        setPlain (*p.width, widthAtGrab * std::exp2 ((grabY - mouse.y) / 60.0f));
        return;
    }
    // The node stays under the mouse: on the curve, which the other bands lift or lower.
    const auto at = mouse + grabOffset;
    const float hz = plot.frequencyForX (at.x);
    setPlain (*p.freq, hz);
    // Frequency is set first and read back, because its range may have altered it; the gain is
    // then solved where the band really is.
    setPlain (*p.gain, gainPutting (heldBand, plainValue (p.freq, hz), plot.sensitivityForY (at.y)));
}

void SensitivityNodes::release()
{
    // Guarded by `heldBand`, so a second call does not end a gesture that is no longer open.
    if (heldBand >= 0)
        params[static_cast<size_t> (heldBand)].forEach ([] (juce::RangedAudioParameter& p) { p.endChangeGesture(); });
    heldBand = -1;
}

void SensitivityNodes::reset (int band)
{
    if (band < 0 || band >= numSensitivityBands)
        return;

    // Every gesture open before any value moves, so the history takes the reset as one step.
    const auto& p = params[static_cast<size_t> (band)];
    p.forEach ([] (juce::RangedAudioParameter& param) { param.beginChangeGesture(); });
    // JUCE gives the default on the 0 to 1 scale already, so it needs no conversion.
    p.forEach ([] (juce::RangedAudioParameter& param) { param.setValueNotifyingHost (param.getDefaultValue()); });
    p.forEach ([] (juce::RangedAudioParameter& param) { param.endChangeGesture(); });
}

bool SensitivityNodes::turnWidth (int band, float wheelDelta)
{
    auto* width = band >= 0 && band < numSensitivityBands ? params[static_cast<size_t> (band)].width : nullptr;
    // False tells the caller that the wheel changed nothing, either for want of a band or because
    // the band has no width.
    if (width == nullptr)
        return false;

    // Up narrows, as turning up a bell's Q does; a notch moves the width by about a tenth.
    width->beginChangeGesture();
    // A delta of 0.2 gives a factor of 2^-0.15, about 0.90, and -0.2 about 1.11. Being factors,
    // equal turns up and down cancel out, unless the range's end stops one.
    setPlain (*width, plainValue (width, 1.0f) * std::exp2 (-0.75f * wheelDelta));
    width->endChangeGesture();
    return true;
}

juce::String SensitivityNodes::values (int band) const
{
    if (band < 0 || band >= numSensitivityBands)
        return {};
    const auto& p = params[static_cast<size_t> (band)];
    auto text = p.freq->getCurrentValueAsText() + "  " + p.gain->getCurrentValueAsText();
    return p.width != nullptr ? text + "  " + p.width->getCurrentValueAsText() : text;
}

juce::String SensitivityNodes::typeableValues (int band) const
{
    if (band < 0 || band >= numSensitivityBands)
        return {};
    juce::StringArray texts;
    // The same `forEach` order and comma that `setTypedValues` expects, so this text can be edited
    // and handed back. A value's text must therefore hold no comma.
    params[static_cast<size_t> (band)].forEach ([&texts] (juce::RangedAudioParameter& p) { texts.add (p.getCurrentValueAsText()); });
    return texts.joinIntoString (", ");
}

// Returns an empty string when the text is accepted, otherwise the message to show. With `apply`
// false it only checks.
juce::String SensitivityNodes::setTypedValues (int band, const juce::String& text, bool apply)
{
    if (band < 0 || band >= numSensitivityBands)
        return "No such band.";
    const auto& p = params[static_cast<size_t> (band)];
    std::vector<juce::RangedAudioParameter*> targets;
    p.forEach ([&targets] (juce::RangedAudioParameter& param) { targets.push_back (&param); });

    const auto typed = juce::StringArray::fromTokens (text, ",", "");
    if (typed.size() != static_cast<int> (targets.size()))
        return "Type " + juce::String (targets.size() == 3 ? "frequency, gain and width" : "frequency and gain") + ", separated by commas.";

    // All values are collected before any is set, so a bad width leaves frequency and gain as they
    // were.
    std::vector<float> values;
    for (size_t i = 0; i < targets.size(); ++i)
    {
        auto& param = *targets[i];
        const auto value = parseValueText (typed[static_cast<int> (i)].trim(), param.getLabel());
        const auto range = param.getNormalisableRange();
        // The limits are compared in the parameter's own unit, while the message gets their texts
        // from the two ends of the 0 to 1 scale.
        if (! value || *value < range.start || *value > range.end)
            return param.getName (40) + ": from " + param.getText (0.0f, 40) + " to " + param.getText (1.0f, 40) + ".";
        values.push_back (static_cast<float> (*value));
    }

    if (apply)
    {
        // Every gesture open before any value moves, so the history takes it as one step.
        for (auto* param : targets)
            param->beginChangeGesture();
        for (size_t i = 0; i < targets.size(); ++i)
            setPlain (*targets[i], values[i]);
        for (auto* param : targets)
            param->endChangeGesture();
    }
    return {};
}

juce::String SensitivityNodes::describe (int band) const
{
    if (band < 0 || band >= numSensitivityBands)
        return {};

    // The values on a line of their own, each kept whole where the tip wraps; then what the
    // mouse does, on the next.
    const juce::String keepTogether (juce::CharPointer_UTF8 ("\xc2\xa0"));
    auto whole = [&keepTogether] (const juce::String& value) { return value.replace (" ", keepTogether); };
    const auto& p = params[static_cast<size_t> (band)];
    auto text = "Band " + juce::String (band + 1) + ": " + whole (p.freq->getCurrentValueAsText()) + ", "
                + whole (p.gain->getCurrentValueAsText());
    if (p.width != nullptr)
        return text + ", " + whole (p.width->getCurrentValueAsText())
               + "\nDrag to move it, the wheel or Alt-drag for its width, right-click to type its values, double-click to reset it.";
    return text + "\nDrag to move it, right-click to type its values, double-click to reset it.";
}

juce::Rectangle<float> SensitivityNodes::readoutArea (int band, const AnalyserPlot& plot) const
{
    constexpr float width = 176.0f, height = 18.0f, gap = nodeRadius + 8.0f;
    const auto node = nodePosition (band, plot);
    const bool boost = plainValue (params[static_cast<size_t> (band)].gain, 0.0f) >= 0.0f;
    // The box lies above a boost and below a cut, away from the bell. For a boost at y = 100 its
    // top is 100 - 13 - 18 = 69.
    const float above = node.y - gap - height, below = node.y + gap;
    float y = boost ? above : below;
    if (y < plot.top + 2.0f || y + height > plot.bottom() - 2.0f)
        y = boost ? below : above; // no room on the bell's far side: the other
    // `std::max` keeps the upper limit from falling below the lower one when the plot is narrower
    // than the box, which then starts at the left edge.
    const float x = std::clamp (node.x - 0.5f * width, plot.left + 2.0f, std::max (plot.left + 2.0f, plot.right() - width - 2.0f));
    // Clamped once more for a plot so low that neither side has room.
    return { x, std::clamp (y, plot.top + 2.0f, std::max (plot.top + 2.0f, plot.bottom() - height - 2.0f)), width, height };
}

void SensitivityNodes::paintReadout (juce::Graphics& g, const AnalyserPlot& plot, int band) const
{
    if (band < 0 || band >= numSensitivityBands || plot.width <= 0.0f)
        return;
    const auto area = readoutArea (band, plot);
    g.setColour (juce::Colour (0xE6080E1E));
    g.fillRoundedRectangle (area, 3.0f);
    g.setColour (curveColour.withAlpha (0.6f));
    g.drawRoundedRectangle (area.reduced (0.5f), 3.0f, 1.0f);
    g.setFont (Theme::mono (11.0f));
    g.setColour (curveColour);
    g.drawText (values (band), area, juce::Justification::centred, true);
}

void SensitivityNodes::paint (juce::Graphics& g, const AnalyserPlot& plot, int lit) const
{
    if (plot.width <= 0.0f || plot.height <= 0.0f)
        return;

    // The curve stays inside the plot, its stroke included, however far the bands add up.
    const auto now = bands();
    // Two pixels hold half of the widest stroke, which is 4.
    const float yTop = plot.top + 2.0f, yBottom = plot.bottom() - 2.0f;
    juce::Path curve;
    // The extra half pixel lets a point meant for the right edge through even if rounding puts it
    // slightly beyond.
    for (float x = plot.left; x <= plot.right() + 0.5f; x += 2.0f)
    {
        const float y = std::clamp (plot.yForSensitivity (sensitivityDb (now, std::log2 (plot.frequencyForX (x)))), yTop, yBottom);
        if (x == plot.left)
            curve.startNewSubPath (x, y);
        else
            curve.lineTo (x, y);
    }
    const auto stroke = [] (float width) {
        return juce::PathStrokeType (width, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    };
    // The wide faint stroke goes down first, so that the narrow bright one lies on top of its
    // glow.
    g.setColour (curveColour.withAlpha (0.25f));
    g.strokePath (curve, stroke (4.0f));
    g.setColour (curveColour.withAlpha (0.8f));
    g.strokePath (curve, stroke (1.3f));

    for (int b = 0; b < numSensitivityBands; ++b)
    {
        // The held band stays large even when the pointer has left it, as happens when a drag
        // meets the end of a range.
        const bool large = b == lit || b == heldBand;
        const float r = large ? nodeRadius + 2.0f : nodeRadius;
        const auto centre = nodePosition (b, plot);
        const auto disc = juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (centre);
        // The dark fill hides the curve behind the node, so the ring and the centre dot stand out.
        g.setColour (juce::Colour (0xE6080E1E));
        g.fillEllipse (disc);
        g.setColour (large ? curveColour : curveColour.withAlpha (0.85f));
        g.drawEllipse (disc, large ? 1.8f : 1.3f);
        g.fillEllipse (juce::Rectangle<float> (2.0f, 2.0f).withCentre (centre));
    }
}
} // namespace lumbrel
