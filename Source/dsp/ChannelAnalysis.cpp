#include "ChannelAnalysis.h"
#include "dsp/simd/SampleLoops.h"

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
    decaySamples = -1;
    blockDecay = 1.0;
}

ChannelState ChannelAnalysis::update (const float* left, const float* right, int numSamples)
{
    if (numSamples > 0)
    {
        double sumPlus = 0.0, sumMinus = 0.0;
        sumAndDifferencePower (left, right, numSamples, sumPlus, sumMinus); // the badge needs nowhere near double precision

        // Silence into powers already at rest changes nothing.
        if (sumPlus != 0.0 || sumMinus != 0.0 || midPower != 0.0 || sidePower != 0.0)
        {
            // The 0.4 s one-pole, stepped once per block: the block's mean power goes in with
            // the weight the per-sample pole would give a constant over the same samples.
            if (numSamples != decaySamples)
            {
                decaySamples = numSamples;
                blockDecay = std::exp (static_cast<double> (numSamples) * std::log1p (-analysisCoeff));
            }

            const double gain = (1.0 - blockDecay) * 0.25 / numSamples;
            midPower = midPower * blockDecay + sumPlus * gain;
            sidePower = sidePower * blockDecay + sumMinus * gain;

            // Far below any decision, the powers come to rest at zero so silence costs nothing.
            if (midPower < 1e-20)
                midPower = 0.0;
            if (sidePower < 1e-20)
                sidePower = 0.0;
        }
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

    return identical ? ChannelState::StereoIdentical : ChannelState::Stereo;
}
} // namespace lumbrel
