#pragma once

#include <cstdint>

namespace lumbrel
{
/** What the main bus carries, as the channel badge shows it. */
enum class ChannelState : int
{
    Mono = 0,
    Stereo = 1,
    StereoIdentical = 2
};

/** Decides whether two channels carry the same signal: side more than 60 dB below mid for
    0.3 s of audio means identical; side within 45 dB of mid for 0.1 s means stereo again.
    Near-silent mid and the band between the two thresholds hold the decision. */
struct ChannelAnalysis
{
    double analysisRate = 48000.0;
    double analysisCoeff = 0.0; // one pole, 0.4 s time constant
    double midPower = 0.0;
    double sidePower = 0.0;
    int64_t identicalSamples = 0;
    int64_t differentSamples = 0;
    bool identical = false;
    int decaySamples = -1;   // block length blockDecay was computed for
    double blockDecay = 1.0; // the pole's decay over decaySamples samples

    void prepare (double sampleRate);

    /** Analyses one block of the first two main channels and returns the new state. */
    ChannelState update (const float* left, const float* right, int numSamples);
};
} // namespace lumbrel
