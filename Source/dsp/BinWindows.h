#pragma once

#include "AlignedVector.h"
#include "dsp/simd/BinMaths.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumbrel
{
/** The running sums BinMaths::windowMeans works in, for rows of up to n values: n + 1 sums
    and windowReadPadding more that may be read. Placed so that every sum after the first
    starts a cache line: the scan stores whole registers there without splitting a line. */
class RunningSums
{
public:
    /** Allocates. */
    void prepare (std::size_t n) { buffer.assign (lead + n + 1 + windowReadPadding, 0.0); }

    double* data() noexcept { return buffer.data() + lead; }
    /** Sums from data() on, the padding included. */
    std::size_t size() const noexcept { return buffer.size() - lead; }

private:
    static constexpr std::size_t lead = 64 / sizeof (double) - 1;
    AlignedVector<double> buffer;
};
/** Fixed inclusive windows lo[k]..hi[k] over a row of bins, one per value out, with what the
    kernels need to take their means (BinMaths::windowMeans) or their maxima from a
    range-maximum table (BinMaths::windowMaximum, RangeMaximum.h). A set of windows fills
    the part it is read for: the envelope's means only, the display's maxima only, the
    spreading's both. */
struct BinWindows
{
    std::vector<int32_t> lo, hi;

    std::vector<double> scale; // 1 / width of each window
    WindowPlan meanPlan;

    std::vector<int32_t> level;    // floor (log2 (width)): the table row that covers the window in two reads
    int32_t rows = 1;              // rows of the table in use
    std::vector<int32_t> rowStart; // first entry of each row the windows read
    WindowPlan maximumPlan;

    /** out[k] = the mean over window k of source, or of source held under three times
        ceiling (may be out). */
    void means (const BinMaths& maths, const float* source, const float* ceiling, RunningSums& sums, float* out) const noexcept
    {
        maths.windowMeans (source, ceiling, lo.data(), hi.data(), scale.data(), &meanPlan, sums.data(), out, lo.size());
    }

    /** Fills the rows of a range-maximum table that these windows read, from its row 0. */
    void buildRows (const BinMaths& maths, float* table, std::size_t rowLength) const noexcept
    {
        maths.buildRangeMaximum (table, rowLength, rows, rowStart.data());
    }

    /** out[k] = the largest over window k of row 0 of the table, its rows rowLength apart. */
    void maxima (const BinMaths& maths, const float* table, std::size_t rowLength, float* out) const noexcept
    {
        maths.windowMaximum (table, rowLength, lo.size(), level.data(), lo.data(), hi.data(), &maximumPlan, out);
    }
};


} // namespace lumbrel
