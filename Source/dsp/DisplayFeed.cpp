#include "DisplayFeed.h"
#include "LatencyMode.h"
#include "RangeMaximum.h"

#include <algorithm>
#include <cmath>

namespace lumbrel
{
namespace
{
int32_t clampBin (double v, int32_t numBins)
{
    if (v < 0.0)
        return 0;
    return v > numBins - 1 ? numBins - 1 : static_cast<int32_t> (v);
}
} // namespace

void DisplayFeed::prepare (double sampleRate, int frameLength, const BinMaths& kernels, RangeMaximumSpace* tables)
{
    maths = &kernels;
    // A bin's power is scaled so that a sine reads its own level, which leaves a broadband
    // sound 3 dB lower per doubling of the frame: each bin holds half the band. Levels are
    // shown per bin of the rate's standard frame, so a sound reads the same in every mode.
    binWidthDb = 10.0f * std::log10 (static_cast<float> (frameLength) / static_cast<float> (frameLengthFor (sampleRate)));
    spectrumDb.assign (displayPoints, silenceDb);
    reductionDb.assign (displayPoints, 0.0f);
    points = &sharedPoints.hold (binWindowsKey (sampleRate, frameLength, kernels), [&] {
        Points p;
        auto& w = p.windows;
        w.lo.resize (displayPoints);
        w.hi.resize (displayPoints);
        w.level.resize (displayPoints);

        // Bins covered by each display point: from the geometric mean with the point below to
        // the geometric mean with the point above, on F(j) = 20 * 1000^(j/255).
        const int32_t numBins = frameLength / 2 + 1;
        const double delta = sampleRate / frameLength;
        auto gridHz = [] (int j) { return static_cast<double> (displayPointHz (j)); };

        for (int j = 0; j < displayPoints; ++j)
        {
            // The lowest point reaches down to 20 Hz, the highest up to 20 kHz.
            const double lower = j == 0 ? 20.0 : std::sqrt (gridHz (j - 1) * gridHz (j));
            const double upper = j < displayPoints - 1 ? std::sqrt (gridHz (j) * gridHz (j + 1)) : gridHz (displayPoints - 1);

            const auto lo = clampBin (std::floor (lower / delta), numBins);
            const auto hi = clampBin (std::max (std::ceil (upper / delta), static_cast<double> (lo)), numBins);
            w.lo[static_cast<size_t> (j)] = lo;
            w.hi[static_cast<size_t> (j)] = hi;
            w.level[static_cast<size_t> (j)] = floorLog2 (hi - lo + 1);
        }

        p.tableBins = static_cast<size_t> (w.hi.back()) + 1;
        w.rows = *std::max_element (w.level.begin(), w.level.end()) + 1;
        w.rowStart.resize (static_cast<size_t> (w.rows));
        rowStarts (w.level.data(), w.lo.data(), w.level.size(), p.tableBins, w.rows, w.rowStart.data());
        maths->planMaximumWindows (w.level.data(), w.lo.data(), w.hi.data(), w.level.size(), p.tableBins, w.maximumPlan);
        return p;
    });
    tableBins = points->tableBins;
    tableSize = tableBins * static_cast<size_t> (points->windows.rows) + windowReadPadding;
    maximumTables = tables != nullptr ? tables : &ownTables;
    maximumTables->reserve (2 * tableSize);
}

// Row 0 of a display table: per bin, the largest of the shown passes' values and the floor.
// A NaN leaves the floor standing.
void DisplayFeed::largestOfPasses (const std::array<const float*, 2>& passValues, float floor, float* row) const noexcept
{
    bool first = true;
    for (size_t pass = 0; pass < 2; ++pass)
    {
        if (! shown[pass])
            continue;
        maths->keepLarger (passValues[pass], first ? &floor : nullptr, row, tableBins);
        first = false;
    }
}

void DisplayFeed::publish (const std::array<const float*, 2>& levelsDb, const std::array<const float*, 2>& reductionsDb,
                           float wet, AnalysisSnapshot& snapshot) noexcept
{
    // Over the passes the display keeps the louder channel and the larger reduction, and per
    // point the largest over its bins, read from range-maximum tables.
    silencePublished = ! shown[0] && ! shown[1];
    if (! silencePublished)
    {
        const auto rowLength = tableBins;
        float* levelTable = maximumTables->data();
        float* reductionTable = levelTable + tableSize;
        largestOfPasses (levelsDb, silenceDb, levelTable);
        largestOfPasses (reductionsDb, 0.0f, reductionTable);
        for (auto* table : { levelTable, reductionTable })
            points->windows.buildRows (*maths, table, rowLength);
        points->windows.maxima (*maths, levelTable, rowLength, spectrumDb.data());
        points->windows.maxima (*maths, reductionTable, rowLength, reductionDb.data());
        for (auto& cut : reductionDb)
            cut *= wet; // the passes' reductions as the bypass crossfade lets them through
    }
    else
    {
        std::fill (spectrumDb.begin(), spectrumDb.end(), silenceDb);
        std::fill (reductionDb.begin(), reductionDb.end(), 0.0f);
    }

    // Plain pointers: the compiler reloads members around every atomic store.
    if (binWidthDb != 0.0f)
        for (auto& level : spectrumDb)
            level = level > silenceDb ? std::max (silenceDb, level + binWidthDb) : level;
    const float* spectrum = spectrumDb.data();
    const float* reduction = reductionDb.data();
    auto* spectrumOut = snapshot.spectrumDb.data();
    auto* reductionOut = snapshot.reductionDb.data();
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
    snapshot.maxReductionDb.store (largest, std::memory_order_relaxed);
    snapshot.frameCounter.fetch_add (1);
}
} // namespace lumbrel
