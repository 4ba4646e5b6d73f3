#pragma once

#include "AlignedVector.h"

#include <cstddef>
#include <cstdint>

namespace lumbrel
{
/** The largest value over any window of a row of n values, in two reads: row j of the table
    holds the largest of the 2^j values from each index, and a window of width w is covered
    by two overlapping runs of 2^floor(log2 w). Rows follow each other, n values apart. */
int32_t floorLog2 (int32_t v) noexcept;

/** Fills rows 1 to levels - 1 from the first `used` entries of row 0, which the caller has
    filled: row j from rowStart[j] on, or whole when rowStart is null, as far as those entries
    reach. */
void buildRangeMaximum (float* table, std::size_t n, std::size_t used, int32_t levels, const int32_t* rowStart) noexcept;

/** The first entry of each row that windows (level, lo) read, directly or through the rows
    above: start[j] = the smallest lo[k] with level[k] >= j, or n when no window reaches row j.
    Rows below those entries need not be built. */
void rowStarts (const int32_t* level, const int32_t* lo, std::size_t count, std::size_t n, int32_t levels,
                int32_t* start) noexcept;

/** Room for range-maximum tables, which the units that build them use in turn: each builds
    what it reads, so none needs what another left there. */
class RangeMaximumSpace
{
public:
    /** At least `values` floats from data() on. Allocates only beyond the room it has had. */
    void reserve (std::size_t values)
    {
        if (buffer.size() < values)
            buffer.resize (values);
    }
    float* data() noexcept { return buffer.data(); }
    std::size_t size() const noexcept { return buffer.size(); }

private:
    AlignedVector<float> buffer;
};

inline float rangeMaximum (const float* table, std::size_t n, int32_t level, int32_t lo, int32_t hi) noexcept
{
    const float* row = table + static_cast<std::size_t> (level) * n;
    const float first = row[lo], second = row[hi - (int32_t { 1 } << level) + 1];
    return first > second ? first : second;
}
} // namespace lumbrel
