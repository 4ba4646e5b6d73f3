#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

namespace lumbrel
{
/** Plain values of some of the parameters, each in its own unit (dB, ms, Hz, a choice's
    index, 0 or 1 for a switch), by parameter ID, in the order they are set. What a preset,
    an A/B slot, an undo step and a render's settings hold, and the one way each of them
    reaches the parameters, the host and a file. Message thread (or any single thread). */
class ParameterValues
{
public:
    using Entry = std::pair<juce::String, float>;

    ParameterValues() = default;
    ParameterValues (std::initializer_list<Entry>);

    /** The current value of every parameter, in host order. */
    static ParameterValues capture (const juce::AudioProcessorValueTreeState&);

    /** These values less the ones named. */
    template <size_t count>
    ParameterValues without (const char* const (&ids)[count]) const
    {
        ParameterValues values;
        for (const auto& entry : entries)
            if (std::none_of (std::begin (ids), std::end (ids), [&entry] (const char* id) { return entry.first == id; }))
                values.entries.push_back (entry);
        return values;
    }

    /** These values less Bypass and Latency, which stay the session's: what presets and the
        A/B slots hold. */
    ParameterValues soundOnly() const;

    /** These values with each band of the sensitivity curve they leave out at its default:
        values written before the curve existed were made with it flat, and the curve set
        since must not colour them. */
    ParameterValues withFlatCurveWhereMissing() const;

    /** These values with their IDs in ascending byte order, as the saved state lists them. */
    ParameterValues sortedById() const;

    /** Sets `id` to `value`: in its place if it is here already, else last. */
    void set (const juce::String& id, float value);
    std::optional<float> get (const juce::String& id) const;

    /** Sets each parameter as the user would: one host gesture per parameter, the host told
        of the new value. IDs the tree does not have are passed over. */
    void applyTo (juce::AudioProcessorValueTreeState&) const;

    /** Whether every parameter named here holds its value, each within its own tolerance:
        a choice or a switch on the same item, a number within half its own step or 0.3 % of
        its knob's travel, whichever is wider. */
    bool matches (const juce::AudioProcessorValueTreeState&) const;

    /** Appends one <PARAM id="depth" value="6.0"/> child per value, as the saved state has them. */
    void writeTo (juce::XmlElement& parent) const;

    /** The values of the PARAM children of `parent`, in host order, read as a state restore
        reads them: a parameter without a PARAM is simply not here. Children of other tags
        are none of these values' business. Fails, with the reason in `whyNot` ("depth: not
        a number", "tlit: unknown parameter", "mix: given twice", "a PARAM without an id"),
        rather than set something the text does not say. */
    static std::optional<ParameterValues> readFrom (const juce::XmlElement& parent, juce::String& whyNot);

    size_t size() const noexcept { return entries.size(); }
    bool empty() const noexcept { return entries.empty(); }
    const Entry& operator[] (size_t i) const { return entries[i]; }
    auto begin() const noexcept { return entries.begin(); }
    auto end() const noexcept { return entries.end(); }

    bool operator== (const ParameterValues& other) const { return entries == other.entries; }
    bool operator!= (const ParameterValues& other) const { return entries != other.entries; }

private:
    std::vector<Entry> entries;
};
} // namespace lumbrel
