#pragma once

#include "AlignedVector.h"
#include "AnalysisSnapshot.h"
#include "BinWindows.h"
#include "RangeMaximum.h"
#include "SharedTables.h"
#include "dsp/simd/BinMaths.h"

#include <array>
#include <cstddef>
#include <vector>

namespace lumbrel
{
/** What the editor's analyser shows of a frame: per display point, the level of the louder
    pass and the larger reduction over the bins the point covers, published into an
    AnalysisSnapshot. */
class DisplayFeed
{
public:
    /** Works out the bins each display point covers in frames of `frameLength` samples at
        `sampleRate`, and sizes the tables read over them: in `tables`, which others may use
        between publications, or in room of its own where null. Allocates. */
    void prepare (double sampleRate, int frameLength, const BinMaths& maths, RangeMaximumSpace* tables = nullptr);

    /** Empties the snapshot's display, as silence would publish it. */
    void clear (AnalysisSnapshot& snapshot) noexcept
    {
        snapshot.clear();
        silencePublished = true;
    }

    /** A frame starts with no pass shown. */
    void startFrame() noexcept { shown = { false, false }; }

    /** Shows the pass's levels and reductions in this frame's display; they must stay in
        place until it is published. */
    void showPass (int pass) noexcept { shown[static_cast<size_t> (pass)] = true; }

    /** Publishes the frame from the levels and reductions of the passes shown, the
        reductions as far as the bypass crossfade (`wet`) lets them through. */
    void publish (const std::array<const float*, 2>& levelsDb, const std::array<const float*, 2>& reductionsDb, float wet,
                  AnalysisSnapshot& snapshot) noexcept;

    /** Whether the display last published showed no pass: silence, everything at rest. */
    bool publishedSilence() const noexcept { return silencePublished; }

    /** The bins of each display point. */
    const BinWindows& pointWindows() const noexcept { return points->windows; }
    /** How many bins from the first the display reads. */
    std::size_t binsRead() const noexcept { return tableBins; }

private:
    void largestOfPasses (const std::array<const float*, 2>& passValues, float floor, float* row) const noexcept;

    /** Each point's bins, the same for every display at a rate and frame length whose kernels
        plan windows alike. */
    struct Points
    {
        BinWindows windows;        // maxima from the tables
        std::size_t tableBins = 1; // bins up to the last point's
    };

    const BinMaths* maths = nullptr;
    SharedTables<BinWindowsKey, Points> sharedPoints;
    const Points* points = nullptr;
    std::size_t tableBins = 1;
    RangeMaximumSpace ownTables;                   // range-maximum rows over the shown passes, ...
    RangeMaximumSpace* maximumTables = &ownTables; // ... or where they are built: levels, then reductions
    std::size_t tableSize = 0;                     // each table's
    std::vector<float> spectrumDb, reductionDb;    // the frame's points
    std::array<bool, 2> shown {};                  // passes whose levels and reductions this frame shows
    float binWidthDb = 0.0f;                       // from this frame's bins to the standard frame's
    bool silencePublished = true;
};
} // namespace lumbrel
