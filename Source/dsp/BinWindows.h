#pragma once

#include "AlignedVector.h"
#include "dsp/simd/BinMaths.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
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

    // The windows move up with k (neither lo nor hi ever falls), so the first `count` of them
    // read nothing past the last one's hi. A caller that needs only those pays for no more.

    /** How many values the means of the first `count` windows sum: up to the last one's hi,
        rounded up to whole registers of any instruction set so the running sums they share
        with the means of every window come out bit for bit the same. */
    std::size_t valuesFor (std::size_t count) const noexcept
    {
        if (count == 0)
            return 0;
        const auto reach = static_cast<std::size_t> (hi[count - 1]) + 1;
        return endOnWholeRegisters (reach, lo.size());
    }

    /** out[k] for k < count (every window unless given) = the mean over window k of source, or
        of source held under three times ceiling (may be out); source and ceiling are read as
        far as valuesFor (count). */
    void means (const BinMaths& maths, const float* source, const float* ceiling, RunningSums& sums, float* out,
                std::size_t count = npos) const noexcept
    {
        count = std::min (count, lo.size());
        maths.windowMeans (source, ceiling, lo.data(), hi.data(), scale.data(), &meanPlan, sums.data(), out, count,
                           valuesFor (count));
    }

    /** Fills the rows of a range-maximum table that these windows read, from the first `used`
        entries of its row 0 (all rowLength unless given). */
    void buildRows (const BinMaths& maths, float* table, std::size_t rowLength, std::size_t used = npos) const noexcept
    {
        maths.buildRangeMaximum (table, rowLength, std::min (used, rowLength), rows, rowStart.data());
    }

    /** out[k] for k < count (every window unless given) = the largest over window k of row 0
        of the table, its rows rowLength apart. */
    void maxima (const BinMaths& maths, const float* table, std::size_t rowLength, float* out,
                 std::size_t count = npos) const noexcept
    {
        maths.windowMaximum (table, rowLength, std::min (count, lo.size()), level.data(), lo.data(), hi.data(), &maximumPlan, out);
    }

    static constexpr std::size_t npos = static_cast<std::size_t> (-1);
};

/** What windows over a frame's bins, planned for the kernels, depend on: the rate, the frame
    length, the kernels and the instruction set they plan for. A key of SharedTables. */
using BinWindowsKey = std::tuple<double, int32_t, const BinMaths*, std::string>;

inline BinWindowsKey binWindowsKey (double sampleRate, int32_t frameLength, const BinMaths& maths)
{
    return { sampleRate, frameLength, &maths, vectorTargetName() };
}
} // namespace lumbrel
