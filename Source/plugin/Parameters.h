#pragma once

#include "ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

namespace lumbrel
{
/** Logarithmic range of the frequencies and the bells' widths: v = start * (end / start)^p, no interval. */
juce::NormalisableRange<float> logarithmicRange (float start, float end);

/** A row's range as the host parameter holds it. */
juce::NormalisableRange<float> rangeOf (const ParameterRow&);

/** Value text of the frequency parameters: "40 Hz", "1.50 kHz", "20.0 kHz". */
juce::String hzToText (float value, int maximumLength);

/** Value text of the plain float parameters: fixed decimals (general form for 0),
    never a minus zero, the label after a space. */
juce::String valueToText (float value, int decimals, const juce::String& label);

/** Builds the parameters in host order, one for each row of the table. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

/** The parameter the host's own bypass switch drives. */
juce::RangedAudioParameter* bypassParameterOf (const juce::AudioProcessorValueTreeState&);

/** The parameter that chooses the latency mode, which the host must be told of. */
juce::RangedAudioParameter* latencyParameterOf (const juce::AudioProcessorValueTreeState&);

/** The latency mode of the latency parameter's plain value. */
LatencyMode latencyModeOf (float plainValue) noexcept;

/** The parameter values as the audio thread reads them: each row's, fetched by its ID, so
    that a reordering of the table cannot cross-wire the engine. */
class ParameterHandles
{
public:
    explicit ParameterHandles (const juce::AudioProcessorValueTreeState&);

    /** Every parameter into the engine's settings, as each row writes it. Lock-free. */
    void writeInto (EngineSettings&) const noexcept;

    /** The latency mode asked for now. Any thread. */
    LatencyMode latencyMode() const noexcept;

private:
    std::array<const std::atomic<float>*, numParameters> values {};
};
} // namespace lumbrel
