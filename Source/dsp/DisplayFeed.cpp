#include "FrameSteps.h"

#include <algorithm>

namespace lumbrel
{
void resetDisplay (ResonanceSuppressor& e) noexcept
{
    e.passShown = { false, false };
}

void showPassOnDisplay (ResonanceSuppressor& e, int pass) noexcept
{
    // The pass's levels and reductions stay in place until the frame is published.
    e.passShown[static_cast<size_t> (pass)] = true;
}

namespace
{
// Row 0 of a display table: per bin, the largest of the shown passes' values and the floor.
// A NaN leaves the floor standing.
void largestOfPasses (const ResonanceSuppressor& e, const std::array<const float*, 2>& passValues, float floor,
                      float* row) noexcept
{
    bool first = true;
    for (size_t pass = 0; pass < 2; ++pass)
    {
        if (! e.passShown[pass])
            continue;
        e.maths->keepLarger (passValues[pass], first ? &floor : nullptr, row, e.displayBins);
        first = false;
    }
}
} // namespace

void publishDisplay (ResonanceSuppressor& e) noexcept
{
    // Over the passes the display keeps the louder channel and the larger reduction, and per
    // point the largest over its bins, read from range-maximum tables.
    if (e.passShown[0] || e.passShown[1])
    {
        const auto rowLength = e.displayBins;
        largestOfPasses (e, { e.levelDb[0].data(), e.levelDb[1].data() }, silenceDb, e.levelTable.data());
        largestOfPasses (e, { e.reductionState[0].data(), e.reductionState[1].data() }, 0.0f, e.reductionTable.data());
        for (auto* table : { e.levelTable.data(), e.reductionTable.data() })
            e.displayWindows.buildRows (*e.maths, table, rowLength);
        e.displayWindows.maxima (*e.maths, e.levelTable.data(), rowLength, e.displaySpectrum.data());
        e.displayWindows.maxima (*e.maths, e.reductionTable.data(), rowLength, e.displayReduction.data());
        for (auto& cut : e.displayReduction)
            cut *= e.wet; // the passes' reductions as the bypass crossfade lets them through
    }
    else
    {
        std::fill (e.displaySpectrum.begin(), e.displaySpectrum.end(), silenceDb);
        std::fill (e.displayReduction.begin(), e.displayReduction.end(), 0.0f);
    }

    // Plain pointers: the compiler reloads members around every atomic store.
    const float* spectrum = e.displaySpectrum.data();
    const float* reduction = e.displayReduction.data();
    auto* spectrumOut = e.snapshot.spectrumDb.data();
    auto* reductionOut = e.snapshot.reductionDb.data();
    for (size_t j = 0; j < displayPoints; ++j)
    {
        spectrumOut[j].store (spectrum[j], std::memory_order_relaxed);
        reductionOut[j].store (reduction[j], std::memory_order_relaxed);
    }

    // The largest reduction in four running maxima, so that no comparison waits on the last.
    float largestOf[4] = {};
    for (size_t j = 0; j < displayPoints; j += 4)
        for (size_t i = 0; i < 4; ++i)
            largestOf[i] = std::max (largestOf[i], reduction[j + i]);
    const float largest = std::max (std::max (largestOf[0], largestOf[1]), std::max (largestOf[2], largestOf[3]));
    e.snapshot.maxReductionDb.store (largest, std::memory_order_relaxed);
    e.snapshot.frameCounter.fetch_add (1);
}
} // namespace lumbrel
