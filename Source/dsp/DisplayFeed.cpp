#include "FrameSteps.h"

#include <algorithm>

namespace lumbrel
{
void resetDisplay (ResonanceSuppressor& e) noexcept
{
    std::fill (e.displaySpectrum.begin(), e.displaySpectrum.end(), silenceDb);
    std::fill (e.displayReduction.begin(), e.displayReduction.end(), 0.0f);
}

void accumulateDisplay (ResonanceSuppressor& e, int pass) noexcept
{
    const float* levelDb = e.levelDb.data();
    const float* reduction = e.reductionState[static_cast<size_t> (pass)].data();
    const float wet = e.wet;

    // Over the passes the display keeps the louder channel and the larger reduction. The
    // comparisons skip a NaN, which leaves the floor standing.
    for (size_t j = 0; j < e.displaySpectrum.size(); ++j)
    {
        float level = silenceDb, cut = 0.0f;
        for (auto k = e.displayLo[j]; k <= e.displayHi[j]; ++k)
        {
            level = level < levelDb[k] ? levelDb[k] : level;
            cut = cut < reduction[k] ? reduction[k] : cut;
        }
        e.displaySpectrum[j] = std::max (e.displaySpectrum[j], level);
        e.displayReduction[j] = std::max (e.displayReduction[j], cut * wet);
    }
}

void publishDisplay (ResonanceSuppressor& e) noexcept
{
    float largest = 0.0f;
    for (size_t j = 0; j < e.displaySpectrum.size(); ++j)
    {
        e.snapshot.spectrumDb[j].store (e.displaySpectrum[j], std::memory_order_relaxed);
        e.snapshot.reductionDb[j].store (e.displayReduction[j], std::memory_order_relaxed);
        largest = std::max (largest, e.displayReduction[j]);
    }
    e.snapshot.maxReductionDb.store (largest, std::memory_order_relaxed);
    e.snapshot.frameCounter.fetch_add (1);
}
} // namespace lumbrel
