// The vectorised per-bin kernels against the scalar reference, at the edges of memory.
#include "dsp/BinMaths.h"
#include "dsp/RangeMaximum.h"

#include <gtest/gtest.h>

#include <random>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace
{
/** Pages with an inaccessible page on each side: a read one element outside the block
    the caller places in it faults instead of passing unseen. */
class GuardedPages
{
public:
    explicit GuardedPages (std::size_t bytes)
    {
        page = static_cast<std::size_t> (::sysconf (_SC_PAGESIZE));
        usable = (bytes + page - 1) / page * page;
        base = static_cast<char*> (::mmap (nullptr, usable + 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        ::mprotect (base, page, PROT_NONE);
        ::mprotect (base + page + usable, page, PROT_NONE);
    }
    ~GuardedPages() { ::munmap (base, usable + 2 * page); }

    float* atStart() const { return reinterpret_cast<float*> (base + page); }
    float* endingAtEnd (std::size_t count) const { return reinterpret_cast<float*> (base + page + usable) - count; }

private:
    char* base = nullptr;
    std::size_t page = 0, usable = 0;
};
} // namespace

TEST (BinMaths, WindowMaximumReadsOnlyInsideItsTableAndMatchesTheReference)
{
    // The bin counts of every frame length, and counts that leave every possible tail.
    const std::size_t counts[] = { 1025, 2049, 4097, 17, 18, 19, 20, 31 };
    std::mt19937 rng (7);
    for (const auto n : counts)
    {
        SCOPED_TRACE (n);
        const auto levels = lumbrel::floorLog2 (static_cast<int32_t> (n)) + 1;
        const auto size = n * static_cast<std::size_t> (levels);
        std::vector<int32_t> lo (n), hi (n), level (n);
        std::uniform_int_distribution<int32_t> width (0, static_cast<int32_t> (n) / 3);
        for (std::size_t k = 0; k < n; ++k)
        {
            lo[k] = std::max (0, static_cast<int32_t> (k) - width (rng));
            hi[k] = std::min (static_cast<int32_t> (n) - 1, static_cast<int32_t> (k) + width (rng));
            level[k] = lumbrel::floorLog2 (hi[k] - lo[k] + 1);
        }

        GuardedPages pages (size * sizeof (float));
        for (float* table : { pages.atStart(), pages.endingAtEnd (size) })
        {
            std::uniform_real_distribution<float> value (0.0f, 24.0f);
            for (std::size_t k = 0; k < n; ++k)
                table[k] = value (rng);
            lumbrel::vectorBinMaths().buildRangeMaximum (table, n, levels);

            std::vector<float> fast (n), reference (n);
            lumbrel::vectorBinMaths().windowMaximum (table, n, level.data(), lo.data(), hi.data(), fast.data());
            lumbrel::referenceBinMaths().windowMaximum (table, n, level.data(), lo.data(), hi.data(), reference.data());
            EXPECT_EQ (fast, reference);
        }
    }
}
