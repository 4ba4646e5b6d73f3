#include "ChannelAnalysis.h"

#include <cmath>

namespace lumbrel
{
void ChannelAnalysis::prepare (double sampleRate)
{
    analysisRate = sampleRate;
    analysisCoeff = 1.0 - std::exp (-1.0 / (0.4 * sampleRate));
    midPower = sidePower = 0.0;
    identicalSamples = differentSamples = 0;
    identical = false;
}

tnk::ChannelState ChannelAnalysis::update (const float* left, const float* right, int numSamples)
{
    for (int n = 0; n < numSamples; ++n)
    {
        const double mid = (static_cast<double> (left[n]) + right[n]) * 0.5;
        const double side = (static_cast<double> (left[n]) - right[n]) * 0.5;
        midPower += (mid * mid - midPower) * analysisCoeff;
        sidePower += (side * side - sidePower) * analysisCoeff;
    }

    // Non-finite input would stay in the powers for ever; start them over instead.
    if (! std::isfinite (midPower) || ! std::isfinite (sidePower))
        midPower = sidePower = 0.0;

    if (midPower >= 1e-9)
    {
        const double ratioDb = 10.0 * std::log10 ((sidePower + 1e-20) / midPower);

        if (ratioDb < -60.0)
        {
            identicalSamples += numSamples;
            differentSamples = 0;
        }
        else if (ratioDb > -45.0)
        {
            differentSamples += numSamples;
            identicalSamples = 0;
        }

        if (identical && differentSamples >= static_cast<int64_t> (0.1 * analysisRate))
        {
            identical = false;
            identicalSamples = differentSamples = 0;
        }
        else if (! identical && identicalSamples >= static_cast<int64_t> (0.3 * analysisRate))
        {
            identical = true;
            identicalSamples = differentSamples = 0;
        }
    }

    return identical ? tnk::ChannelState::StereoIdentical : tnk::ChannelState::Stereo;
}
} // namespace lumbrel
