#include "SidechainSignal.h"
#include "dsp/simd/AnyNonZero.h"

#include <algorithm>
#include <cmath>

namespace lumbrel
{
void SidechainSignal::prepare (double sampleRate) noexcept
{
    holdSamples = std::max<int64_t> (1, std::llround (sampleRate));
    silentSamples = holdSamples;
}

namespace
{
// Index of the last sample in [begin, end) that is not zero, or -1. Silence is the common
// case, so the whole stretch is tested first in a form the compiler vectorises.
int lastNonZero (const float* x, int begin, int end) noexcept
{
    if (end > begin && x[end - 1] != 0.0f) // sound up to the end needs no search
        return end - 1;
    if (! anyNonZero (x + begin, end - begin))
        return -1;

    for (int i = end - 1; i >= begin; --i)
        if (x[i] != 0.0f)
            return i;

    return -1;
}
} // namespace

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
        lastSound = std::max (lastSound, lastNonZero (channels[ch], lastSound + 1, numSamples));

    if (lastSound >= 0)
        silentSamples = numSamples - 1 - lastSound;
    else
        silentSamples = std::min (holdSamples, silentSamples + numSamples);

    return silentSamples < holdSamples;
}
} // namespace lumbrel
