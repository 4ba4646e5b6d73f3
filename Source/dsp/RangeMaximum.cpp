/*
 * Builds a table of running maxima, each row from pairs in the row below, and finds where each row
 * must start for given windows.
 */
#include "RangeMaximum.h"

namespace lumbrel
{
int32_t floorLog2 (int32_t v) noexcept
{
    int32_t l = 0;
    // For 5, 2 and 4 fit but 8 does not, giving 2; anything below 2 gives 0.
    while ((int32_t { 2 } << l) <= v)
        ++l;
    return l;
}

void buildRangeMaximum (float* table, std::size_t n, std::size_t used, int32_t levels, const int32_t* rowStart) noexcept
{
    for (int32_t j = 1; j < levels; ++j)
    {
        const float* below = table + static_cast<std::size_t> (j - 1) * n;
        float* row = table + static_cast<std::size_t> (j) * n;
        const std::size_t span = std::size_t { 1 } << (j - 1);
        // With 10 used entries, row 2 stops at index 6, which covers 6 to 9; later entries keep
        // their old contents.
        for (auto k = rowStart != nullptr ? static_cast<std::size_t> (rowStart[j]) : 0; k + 2 * span <= used; ++k)
            row[k] = below[k] > below[k + span] ? below[k] : below[k + span];
    }
}

void rowStarts (const int32_t* level, const int32_t* lo, std::size_t count, std::size_t n, int32_t levels,
                int32_t* start) noexcept
{
    for (int32_t j = 0; j < levels; ++j)
        start[j] = static_cast<int32_t> (n);
    // A level 2 window at 7 lowers rows 0 to 2, since building row 2 reads those below from 7 on.
    for (std::size_t k = 0; k < count; ++k)
        for (int32_t j = 0; j <= level[k] && j < levels; ++j)
            start[j] = lo[k] < start[j] ? lo[k] : start[j];
}
} // namespace lumbrel
