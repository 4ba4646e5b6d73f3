/*
 * Builds the plugin's parameter set and the conversions between values, slider travel and text.
 * createParameterLayout gives each parameter its range, default and printing function; the float
 * parameters print through hzToText or valueToText and read typed text back through
 * parseValueText. The band parameters come from two tables walked with one index, so the ID table
 * and the default curve must stay in step.
 */
#include "Parameters.h"

#include "ValueText.h"
#include "dsp/SensitivityCurve.h"

#include <cmath>

namespace lumbrel
{
// Equal travel multiplies the value by an equal factor: for 20 to 20000, half travel gives 20 *
// 1000^0.5, about 632. Start must be above zero and differ from end, or the logarithms fail. The
// inverse is clamped to 0..1, and the third function only clamps to the range, without steps.
juce::NormalisableRange<float> logarithmicRange (float start, float end)
{
    return {
        start, end,
        [] (float s, float e, float p) { return s * std::pow (e / s, p); },
        [] (float s, float e, float f) { return juce::jlimit (0.0f, 1.0f, std::log (f / s) / std::log (e / s)); },
        [] (float s, float e, float f) { return f < s ? s : juce::jmin (f, e); }
    };
}

juce::String hzToText (float value, int /*maximumLength*/)
{
    if (value >= 1000.0f)
        return formatValue (value / 1000.0f, value < 10000.0f ? 2 : 1) + " kHz";

    // In the default rounding mode halves go to the even number, so 40.5 prints as "40 Hz".
    return juce::String (static_cast<long long> (std::nearbyint (value))) + " Hz";
}

juce::String valueToText (float value, int decimals, const juce::String& label)
{
    // A value that would print as "-0.0" prints as "0.0".
    if (std::abs (value) < 0.5 * std::pow (10.0, -decimals))
        value = 0.0f;

    // With one decimal the limit above is 0.05, so -0.04 has become 0 by now while -0.06 still
    // prints as "-0.1".
    auto text = formatValue (value, decimals);
    return label.isEmpty() ? text : text + " " + label;
}

// createParameterLayout reads defaultSensitivityBands at the index of this table, so the table's
// length must equal the band count.
static_assert (std::size (sensitivityBandIds) == numSensitivityBands);

bool restoresDefaultWhenMissing (const char* id)
{
    // Wrapped in a String so that the comparisons go by text; comparing the raw pointers would
    // only match the same constant.
    const juce::String name (id);
    if (name == ParamID::latency)
        return true;
    // The shelves have a null width, which is ruled out before the comparison.
    for (const auto& band : sensitivityBandIds)
        if (name == band.freq || name == band.gain || (band.width != nullptr && name == band.width))
            return true;
    return false;
}

namespace
{
/** A float parameter that reads back what it prints ("6.00 kHz", "-3 dB", "70 %") and keeps
    its value when the text is not a number, where JUCE would read the leading digits only
    ("6.00 kHz" as 6 Hz) or take anything else as 0. The slider attachments read typed values
    through this too. */
class TypedFloatParameter final : public juce::AudioParameterFloat
{
public:
    TypedFloatParameter (const char* id, const juce::String& displayName, juce::NormalisableRange<float> valueRange,
                         float defaultValue, const juce::String& unitLabel, std::function<juce::String (float, int)> toText)
        : juce::AudioParameterFloat (juce::ParameterID { id, 1 }, displayName, valueRange, defaultValue,
                                     juce::AudioParameterFloatAttributes()
                                         .withLabel (unitLabel)
                                         .withStringFromValueFunction (std::move (toText))),
          unit (unitLabel)
    {
    }

private:
    float getValueForText (const juce::String& text) const override
    {
        // The result is normalised: "12" typed into a 0 to 24 range returns 0.5, and a number
        // outside the range is first brought to its nearest end.
        if (const auto typed = parseValueText (text, unit))
            return convertTo0to1 (static_cast<float> (*typed));
        // Returning the present value makes a failed entry change nothing.
        return convertTo0to1 (get());
    }

    const juce::String unit;
};
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    using Range = juce::NormalisableRange<float>;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    auto addFloat = [&layout] (const char* id, const juce::String& name, Range range, float defaultValue,
                               const juce::String& label, int decimals) {
        // The printing lambda copies decimals and label because it lives on in the parameter after
        // addFloat has returned.
        layout.add (std::make_unique<TypedFloatParameter> (
            id, name, range, defaultValue, label,
            [decimals, label] (float v, int) { return valueToText (v, decimals, label); }));
    };

    auto addFrequency = [&layout] (const char* id, const juce::String& name, float defaultValue) {
        layout.add (std::make_unique<TypedFloatParameter> (id, name, logarithmicRange (20.0f, 20000.0f), defaultValue, "Hz", hzToText));
    };

    // The default is the first item. The value is the item's index, so inserting or reordering
    // items changes what saved states and readSettings mean by it.
    auto addChoice = [&layout] (const char* id, const char* name, juce::StringArray items) {
        layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, name, items, 0));
    };

    auto addSwitch = [&layout] (const char* id, const char* name) {
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, name, false));
    };

    // Skews that put 8 ms (attack) and 60 ms (release) at the middle of the travel.
    addFloat (ParamID::depth, "Depth", Range (0.0f, 24.0f, 0.01f), 6.0f, "dB", 1);
    addFloat (ParamID::sharpness, "Sharpness", Range (0.0f, 10.0f, 0.01f), 4.0f, {}, 2);
    addFloat (ParamID::selectivity, "Selectivity", Range (0.0f, 10.0f, 0.01f), 3.5f, {}, 2);
    // The skew is ln 0.5 / ln ((middle - start) / (end - start)): here ln 0.5 / ln (7.5 / 99.5),
    // about 0.268. A changed range or middle needs a new skew.
    addFloat (ParamID::attack, "Attack", Range (0.5f, 100.0f, 0.01f, 0.26811564f), 5.0f, "ms", 1);
    addFloat (ParamID::release, "Release", Range (5.0f, 500.0f, 0.1f, 0.31546488f), 60.0f, "ms", 0);
    addChoice (ParamID::mode, "Mode", { "Soft", "Hard" });
    addSwitch (ParamID::delta, "Delta");
    addFloat (ParamID::mix, "Mix", Range (0.0f, 100.0f, 0.1f), 100.0f, "%", 0);
    addFloat (ParamID::input, "Input", Range (-24.0f, 24.0f, 0.01f), 0.0f, "dB", 1);
    addFloat (ParamID::output, "Output", Range (-24.0f, 24.0f, 0.01f), 0.0f, "dB", 1);
    addFrequency (ParamID::lowFreq, "Low Freq", 40.0f);
    addFrequency (ParamID::highFreq, "High Freq", 20000.0f);
    addFloat (ParamID::tilt, "Tilt", Range (-6.0f, 6.0f, 0.01f), 0.0f, "dB", 1);
    addSwitch (ParamID::sidechain, "Sidechain");
    addChoice (ParamID::stereo, "Stereo", { "Linked", "L / R", "Mid / Side" });
    addSwitch (ParamID::bypass, "Bypass");

    // Not automatable: hosts handle a latency that moves during playback badly, and a mode is
    // chosen for a session, not ridden.
    layout.add (std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID { ParamID::latency, 1 }, "Latency", juce::StringArray { "Live", "Low", "Standard", "High" }, 2,
        juce::AudioParameterChoiceAttributes().withAutomatable (false)));

    // The sensitivity curve, band by band; a width doubles or halves over equal travel, as Q does.
    for (size_t b = 0; b < std::size (sensitivityBandIds); ++b)
    {
        const auto& ids = sensitivityBandIds[b];
        const auto& band = defaultSensitivityBands[b];
        const auto name = "Band " + juce::String (static_cast<int> (b) + 1);
        // Frequency, gain, width is also the order in parameterOrder; the two lists must agree.
        addFrequency (ids.freq, name + " Frequency", band.hz);
        addFloat (ids.gain, name + " Gain", Range (-12.0f, 12.0f, 0.01f), band.gainDb, "dB", 1);
        if (ids.width != nullptr)
            layout.add (std::make_unique<TypedFloatParameter> (
                ids.width, name + " Width", logarithmicRange (0.1f, 4.0f), band.widthOctaves, "oct",
                [] (float v, int) { return valueToText (v, 2, "oct"); }));
    }

    return layout;
}
} // namespace lumbrel
