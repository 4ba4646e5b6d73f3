#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace lumbrel
{
// The parameter IDs, in the order the host lists them. Saved projects and automation refer
// to these strings: never rename one, and add new ones at the end.
namespace ParamID
{
inline constexpr const char* depth = "depth";
inline constexpr const char* sharpness = "sharpness";
inline constexpr const char* selectivity = "selectivity";
inline constexpr const char* attack = "attack";
inline constexpr const char* release = "release";
inline constexpr const char* mode = "mode";
inline constexpr const char* delta = "delta";
inline constexpr const char* mix = "mix";
inline constexpr const char* input = "input";
inline constexpr const char* output = "output";
inline constexpr const char* lowFreq = "lowFreq";
inline constexpr const char* highFreq = "highFreq";
inline constexpr const char* tilt = "tilt";
inline constexpr const char* sidechain = "sidechain";
inline constexpr const char* stereo = "stereo";
inline constexpr const char* bypass = "bypass";
inline constexpr const char* latency = "latency";
} // namespace ParamID

inline constexpr int numParameters = 17;

/** All IDs in layout order. */
inline constexpr const char* parameterOrder[numParameters] = {
    ParamID::depth, ParamID::sharpness, ParamID::selectivity, ParamID::attack,
    ParamID::release, ParamID::mode, ParamID::delta, ParamID::mix,
    ParamID::input, ParamID::output, ParamID::lowFreq, ParamID::highFreq,
    ParamID::tilt, ParamID::sidechain, ParamID::stereo, ParamID::bypass,
    ParamID::latency
};

/** The switches of the session rather than of the sound: presets and the A/B slots never
    move them, and a preset file that names them is read without them. */
inline constexpr const char* sessionParameters[] = { ParamID::bypass, ParamID::latency };

/** Logarithmic range of the frequency parameters: f = start * (end / start)^p, no interval. */
juce::NormalisableRange<float> freqRange (float start, float end);

/** Value text of the frequency parameters: "40 Hz", "1.50 kHz", "20.0 kHz". */
juce::String hzToText (float value, int maximumLength);

/** Value text of the plain float parameters: fixed decimals (general form for 0),
    never a minus zero, the label after a space. */
juce::String valueToText (float value, int decimals, const juce::String& label);

/** Builds the parameters in host order. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
} // namespace lumbrel
