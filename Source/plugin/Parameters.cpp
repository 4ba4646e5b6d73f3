/*
 * Turns the rows of the parameter table into JUCE parameters and hands their current values to the
 * engine. createParameterLayout gives each row a float, bool or choice parameter, using the range
 * and text functions defined before it. Once a state has been built from that layout,
 * ParameterHandles looks up each row's atomic value a single time, and writeInto passes the plain
 * values through the rows' write functions. Handles and rows are paired by table index, and the
 * handles point into the state, so it must outlive them.
 */
#include "Parameters.h"

#include "ValueText.h"

#include <cmath>

namespace lumbrel
{
// Both ends must be above zero, for the ratio and its logarithm. From 20 to 20000, half the travel
// gives 20 * sqrt(1000), about 632. The last function only clamps, so there are no steps.
juce::NormalisableRange<float> logarithmicRange (float start, float end)
{
    return {
        start, end,
        [] (float s, float e, float p) { return s * std::pow (e / s, p); },
        [] (float s, float e, float f) { return juce::jlimit (0.0f, 1.0f, std::log (f / s) / std::log (e / s)); },
        [] (float s, float e, float f) { return f < s ? s : juce::jmin (f, e); }
    };
}

// 40 gives "40 Hz", 1500 "1.50 kHz" and 12000 "12.0 kHz".
juce::String hzToText (float value, int /*maximumLength*/)
{
    if (value >= 1000.0f)
        return formatValue (value / 1000.0f, value < 10000.0f ? 2 : 1) + " kHz";

    return juce::String (static_cast<long long> (std::nearbyint (value))) + " Hz";
}

// With one decimal the threshold is 0.05, so -0.04 is zeroed before formatting.
juce::String valueToText (float value, int decimals, const juce::String& label)
{
    // A value that would print as "-0.0" prints as "0.0".
    if (std::abs (value) < 0.5 * std::pow (10.0, -decimals))
        value = 0.0f;

    auto text = formatValue (value, decimals);
    return label.isEmpty() ? text : text + " " + label;
}

juce::NormalisableRange<float> rangeOf (const ParameterRow& row)
{
    if (row.logarithmic)
        return logarithmicRange (row.minimum, row.maximum);
    // A skew below 1 gives low values more of the travel: Attack's midpoint is 0.5 + 99.5 * 0.5^(1
    // / 0.268), about 8 ms.
    return { row.minimum, row.maximum, row.step, row.skew };
}

juce::RangedAudioParameter* bypassParameterOf (const juce::AudioProcessorValueTreeState& state)
{
    return state.getParameter (ParamID::bypass);
}

juce::RangedAudioParameter* latencyParameterOf (const juce::AudioProcessorValueTreeState& state)
{
    return state.getParameter (ParamID::latency);
}

namespace
{
constexpr const ParameterRow* latencyRow = findParameter (ParamID::latency);
// Without a latency row this subtraction from null is no constant expression, so the build stops.
constexpr auto latencyIndex = static_cast<size_t> (latencyRow - parameterTable);
} // namespace

LatencyMode latencyModeOf (float plainValue) noexcept
{
    // The fraction is dropped and the index clamped to the items: 7 gives the last, a negative
    // value or NaN the first.
    return choiceAs<LatencyMode> (plainValue, latencyRow->items.count);
}

namespace
{
const std::atomic<float>* handle (const juce::AudioProcessorValueTreeState& state, const char* id)
{
    auto* value = state.getRawParameterValue (id);
    // Failing here, at construction, keeps a null pointer from reaching the noexcept reads below.
    if (value == nullptr)
        throw std::logic_error (std::string ("no parameter ") + id);
    return value;
}
} // namespace

ParameterHandles::ParameterHandles (const juce::AudioProcessorValueTreeState& state)
{
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = handle (state, parameterTable[i].id);
}

void ParameterHandles::writeInto (EngineSettings& settings) const noexcept
{
    // Each load is atomic but the set is not: a change of several parameters may be seen partly
    // applied. Values are in plain units, so a Mix of 70 reaches the engine as 0.7.
    for (size_t i = 0; i < values.size(); ++i)
        parameterTable[i].write (settings, values[i]->load (std::memory_order_relaxed));
}

LatencyMode ParameterHandles::latencyMode() const noexcept
{
    return latencyModeOf (values[latencyIndex]->load (std::memory_order_relaxed));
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
                         float defaultValue, const juce::String& unitLabel, std::function<juce::String (float, int)> toText,
                         bool isAutomatable)
        : juce::AudioParameterFloat (juce::ParameterID { id, 1 }, displayName, valueRange, defaultValue,
                                     juce::AudioParameterFloatAttributes()
                                         .withLabel (unitLabel)
                                         .withStringFromValueFunction (std::move (toText))
                                         .withAutomatable (isAutomatable)),
          unit (unitLabel)
    {
    }

private:
    float getValueForText (const juce::String& text) const override
    {
        // The result is normalised: "-3 dB" on a range of -24 to 24 returns 21 / 48 = 0.4375.
        if (const auto typed = parseValueText (text, unit))
            return convertTo0to1 (static_cast<float> (*typed));
        return convertTo0to1 (get());
    }

    const juce::String unit;
};
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // Table order becomes the processor's parameter order, by which ParameterPorts numbers its
    // ports.
    for (const auto& row : parameterTable)
    {
        const juce::ParameterID id { row.id, 1 };
        switch (row.kind)
        {
            case ParameterKind::number:
            {
                const juce::String unit (row.unit);
                // Naming std::function gives both branches one type; the lambda copies the unit
                // because it outlives this iteration.
                auto toText = row.decimals == frequencyDecimals
                                  ? std::function<juce::String (float, int)> (hzToText)
                                  : [decimals = row.decimals, unit] (float v, int) { return valueToText (v, decimals, unit); };
                layout.add (std::make_unique<TypedFloatParameter> (row.id, row.name, rangeOf (row), row.defaultValue, unit,
                                                                   std::move (toText), row.automatable));
                break;
            }
            case ParameterKind::toggle:
                layout.add (std::make_unique<juce::AudioParameterBool> (
                    id, row.name, row.defaultValue > 0.5f, juce::AudioParameterBoolAttributes().withAutomatable (row.automatable)));
                break;
            case ParameterKind::choice:
            {
                juce::StringArray items;
                // Stops at count, as the unused slots of names are null.
                for (int i = 0; i < row.items.count; ++i)
                    items.add (row.items.names[static_cast<size_t> (i)]);
                layout.add (std::make_unique<juce::AudioParameterChoice> (
                    id, row.name, items, static_cast<int> (row.defaultValue),
                    juce::AudioParameterChoiceAttributes().withAutomatable (row.automatable)));
                break;
            }
        }
    }
    return layout;
}
} // namespace lumbrel
