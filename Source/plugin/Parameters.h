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

// The sensitivity curve: band 1 is the low shelf, 2 to 5 the bells, 6 the high shelf.
inline constexpr const char* band1Freq = "band1Freq";
inline constexpr const char* band1Gain = "band1Gain";
inline constexpr const char* band2Freq = "band2Freq";
inline constexpr const char* band2Gain = "band2Gain";
inline constexpr const char* band2Width = "band2Width";
inline constexpr const char* band3Freq = "band3Freq";
inline constexpr const char* band3Gain = "band3Gain";
inline constexpr const char* band3Width = "band3Width";
inline constexpr const char* band4Freq = "band4Freq";
inline constexpr const char* band4Gain = "band4Gain";
inline constexpr const char* band4Width = "band4Width";
inline constexpr const char* band5Freq = "band5Freq";
inline constexpr const char* band5Gain = "band5Gain";
inline constexpr const char* band5Width = "band5Width";
inline constexpr const char* band6Freq = "band6Freq";
inline constexpr const char* band6Gain = "band6Gain";
} // namespace ParamID

/** The parameters of one band of the sensitivity curve; a shelf has no width. */
struct SensitivityBandIds
{
    const char* freq;
    const char* gain;
    const char* width; // null for the shelves
};

inline constexpr SensitivityBandIds sensitivityBandIds[] = {
    { ParamID::band1Freq, ParamID::band1Gain, nullptr },
    { ParamID::band2Freq, ParamID::band2Gain, ParamID::band2Width },
    { ParamID::band3Freq, ParamID::band3Gain, ParamID::band3Width },
    { ParamID::band4Freq, ParamID::band4Gain, ParamID::band4Width },
    { ParamID::band5Freq, ParamID::band5Gain, ParamID::band5Width },
    { ParamID::band6Freq, ParamID::band6Gain, nullptr },
};

inline constexpr int numParameters = 33;

/** All IDs in layout order. */
inline constexpr const char* parameterOrder[numParameters] = {
    ParamID::depth, ParamID::sharpness, ParamID::selectivity, ParamID::attack,
    ParamID::release, ParamID::mode, ParamID::delta, ParamID::mix,
    ParamID::input, ParamID::output, ParamID::lowFreq, ParamID::highFreq,
    ParamID::tilt, ParamID::sidechain, ParamID::stereo, ParamID::bypass,
    ParamID::latency,
    ParamID::band1Freq, ParamID::band1Gain,
    ParamID::band2Freq, ParamID::band2Gain, ParamID::band2Width,
    ParamID::band3Freq, ParamID::band3Gain, ParamID::band3Width,
    ParamID::band4Freq, ParamID::band4Gain, ParamID::band4Width,
    ParamID::band5Freq, ParamID::band5Gain, ParamID::band5Width,
    ParamID::band6Freq, ParamID::band6Gain
};

/** Parameters a state saved before they existed restores at their default rather than
    leaving as they are: that session ran at Standard latency with a flat curve, and must sound
    and line up as it did. */
bool restoresDefaultWhenMissing (const char* id);

/** The switches of the session rather than of the sound: presets and the A/B slots never
    move them, and a preset file that names them is read without them. */
inline constexpr const char* sessionParameters[] = { ParamID::bypass, ParamID::latency };

/** Logarithmic range of the frequencies and the bells' widths: v = start * (end / start)^p, no interval. */
juce::NormalisableRange<float> logarithmicRange (float start, float end);

/** Value text of the frequency parameters: "40 Hz", "1.50 kHz", "20.0 kHz". */
juce::String hzToText (float value, int maximumLength);

/** Value text of the plain float parameters: fixed decimals (general form for 0),
    never a minus zero, the label after a space. */
juce::String valueToText (float value, int decimals, const juce::String& label);

/** Builds the parameters in host order. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
} // namespace lumbrel
