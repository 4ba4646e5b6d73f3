#include "RangeMaximum.h"

namespace lumbrel
{
int32_t floorLog2 (int32_t v) noexcept
{
    int32_t l = 0;
    while ((int32_t { 2 } << l) <= v)
        ++l;
    return l;
}

void buildRangeMaximum (float* table, std::size_t n, int32_t levels) noexcept
{
    for (int32_t j = 1; j < levels; ++j)
    {
        const float* below = table + static_cast<std::size_t> (j - 1) * n;
        float* row = table + static_cast<std::size_t> (j) * n;
        const std::size_t span = std::size_t { 1 } << (j - 1);
        for (std::size_t k = 0; k + 2 * span <= n; ++k)
            row[k] = below[k] > below[k + span] ? below[k] : below[k + span];
    }
}
} // namespace lumbrel
