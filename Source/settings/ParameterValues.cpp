#include "ParameterValues.h"
#include "plugin/Parameters.h"
#include "plugin/ValueText.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lumbrel
{
namespace
{
// A knob moved back by hand to within less than a pixel of drag still holds the stored value,
// so the preset it came from is shown again.
constexpr float travelTolerance = 0.003f;

bool isParameterId (const juce::String& id)
{
    return findParameter (id.toRawUTF8()) != nullptr;
}

/** Whether the parameter holds `value` (in its own unit) as near as a user can tell. */
bool holds (const juce::RangedAudioParameter& param, float value)
{
    // The value as the parameter would hold it: clamped to its range, snapped to its step.
    const float wanted = param.convertTo0to1 (value);
    float tolerance = travelTolerance;

    // Two values less than half a step apart are one setting; a choice or a switch, whose
    // step is far wider than the travel tolerance, matches only its own item. The smaller
    // step either side keeps a skewed range from reaching into its neighbour's.
    const auto& range = param.getNormalisableRange();
    if (range.interval > 0.0f)
    {
        const float plain = range.convertFrom0to1 (wanted);
        float step = 1.0f;
        for (const float neighbour : { plain - range.interval, plain + range.interval })
            if (neighbour >= range.start && neighbour <= range.end)
                step = std::min (step, std::abs (range.convertTo0to1 (neighbour) - wanted));
        tolerance = std::max (tolerance, 0.5f * step);
    }
    return std::abs (param.getValue() - wanted) <= tolerance;
}

// An ID as it may appear in a message of one line, whatever the file held.
juce::String oneLine (const juce::String& id)
{
    return id.replaceCharacters ("\r\n\t", "   ");
}
} // namespace

ParameterValues::ParameterValues (std::initializer_list<Entry> values)
{
    for (const auto& [id, value] : values)
        set (id, value);
}

ParameterValues ParameterValues::capture (const juce::AudioProcessorValueTreeState& state)
{
    ParameterValues values;
    for (const auto& row : parameterTable)
        if (auto* raw = state.getRawParameterValue (row.id))
            values.entries.emplace_back (row.id, raw->load());
    return values;
}

ParameterValues ParameterValues::soundOnly() const
{
    ParameterValues values;
    for (const auto& entry : entries)
        if (const auto* row = findParameter (entry.first.toRawUTF8()); row == nullptr || row->soundOnly)
            values.entries.push_back (entry);
    return values;
}

ParameterValues ParameterValues::withFlatCurveWhereMissing() const
{
    auto values = *this;
    for (const auto& row : parameterTable)
        if (row.curve.field != CurveSlot::none && ! values.get (row.id))
            values.entries.emplace_back (row.id, row.defaultValue);
    return values;
}

ParameterValues ParameterValues::sortedById() const
{
    auto values = *this;
    std::sort (values.entries.begin(), values.entries.end(), [] (const Entry& a, const Entry& b) {
        return std::strcmp (a.first.toRawUTF8(), b.first.toRawUTF8()) < 0;
    });
    return values;
}

void ParameterValues::set (const juce::String& id, float value)
{
    auto found = std::find_if (entries.begin(), entries.end(), [&id] (const Entry& e) { return e.first == id; });
    if (found != entries.end())
        found->second = value;
    else
        entries.emplace_back (id, value);
}

std::optional<float> ParameterValues::get (const juce::String& id) const
{
    for (const auto& [known, value] : entries)
        if (known == id)
            return value;
    return std::nullopt;
}

void ParameterValues::applyTo (juce::AudioProcessorValueTreeState& state) const
{
    for (const auto& [id, value] : entries)
    {
        if (auto* param = state.getParameter (id))
        {
            param->beginChangeGesture();
            param->setValueNotifyingHost (param->convertTo0to1 (value));
            param->endChangeGesture();
        }
    }
}

bool ParameterValues::matches (const juce::AudioProcessorValueTreeState& state) const
{
    return std::all_of (entries.begin(), entries.end(), [&state] (const Entry& e) {
        auto* param = state.getParameter (e.first);
        return param == nullptr || holds (*param, e.second);
    });
}

void ParameterValues::writeTo (juce::XmlElement& parent) const
{
    for (const auto& [id, value] : entries)
    {
        auto* child = parent.createNewChildElement ("PARAM");
        child->setAttribute ("id", id);
        child->setAttribute ("value", static_cast<double> (value));
    }
}

std::optional<ParameterValues> ParameterValues::readFrom (const juce::XmlElement& parent, juce::String& whyNot)
{
    ParameterValues found;
    for (auto* child : parent.getChildWithTagNameIterator ("PARAM"))
    {
        const auto id = child->getStringAttribute ("id");
        const auto value = parseNumber (child->getStringAttribute ("value"));
        if (id.isEmpty())
            whyNot = "a PARAM without an id";
        else if (! isParameterId (id))
            whyNot = oneLine (id) + ": unknown parameter";
        else if (found.get (id))
            whyNot = id + ": given twice";
        else if (! value)
            whyNot = id + ": not a number";
        else
        {
            found.set (id, static_cast<float> (*value));
            continue;
        }
        return std::nullopt;
    }

    // In host order, whatever the order of the text.
    ParameterValues values;
    for (const auto& row : parameterTable)
        if (const auto value = found.get (row.id))
            values.entries.emplace_back (row.id, *value);
    return values;
}
} // namespace lumbrel
