#include "SidechainSignal.h"

#include <algorithm>
#include <cmath>

namespace lumbrel
{
void SidechainSignal::prepare (double sampleRate) noexcept
{
    holdSamples = std::max<int64_t> (1, std::llround (sampleRate));
    silentSamples = holdSamples;
}

bool SidechainSignal::update (const float* const* channels, int numChannels, int numSamples) noexcept
{
    if (numChannels <= 0)
    {
        silentSamples = holdSamples;
        return false;
    }

    // The last non-zero sample decides; "!= 0" also counts NaN, which is not silence.
    int lastSound = -1;
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = numSamples - 1; i > lastSound; --i)
            if (channels[ch][i] != 0.0f)
            {
                lastSound = i;
                break;
            }

    if (lastSound >= 0)
        silentSamples = numSamples - 1 - lastSound;
    else
        silentSamples = std::min (holdSamples, silentSamples + numSamples);

    return silentSamples < holdSamples;
}
} // namespace lumbrel
