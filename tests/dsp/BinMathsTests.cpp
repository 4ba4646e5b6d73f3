// The vectorised per-bin kernels against the scalar reference, at the edges of memory.
#include "dsp/simd/BinMaths.h"
#include "dsp/RangeMaximum.h"
#include "support/InstructionSets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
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
    // The bin counts of every frame length, and counts that leave every possible tail; windows
    // at random, and windows that move up steadily with the bin as the engine's do. On every
    // instruction set the machine has, since each plans its reads for its own registers.
    const std::size_t counts[] = { 1025, 2049, 4097, 17, 18, 19, 20, 31 };
    lumbrel::test::forEachInstructionSet ([&] {
        std::mt19937 rng (7);
        for (const auto n : counts)
            for (const bool steady : { false, true })
            {
                SCOPED_TRACE (testing::Message() << n << (steady ? " steady" : " random"));
                const auto levels = lumbrel::floorLog2 (static_cast<int32_t> (n)) + 1;
                const auto size = n * static_cast<std::size_t> (levels) + lumbrel::windowReadPadding;
                const auto last = static_cast<int32_t> (n) - 1;
                std::vector<int32_t> lo (n), hi (n), level (n);
                std::uniform_int_distribution<int32_t> width (0, static_cast<int32_t> (n) / 3);
                for (std::size_t k = 0; k < n; ++k)
                {
                    const auto bin = static_cast<int32_t> (k);
                    lo[k] = steady ? static_cast<int32_t> (bin * 0.85) : std::max (0, bin - width (rng));
                    hi[k] = std::min (last, steady ? static_cast<int32_t> (std::ceil (bin * 1.2)) : bin + width (rng));
                    level[k] = lumbrel::floorLog2 (hi[k] - lo[k] + 1);
                }

                GuardedPages pages (size * sizeof (float));
                for (float* table : { pages.atStart(), pages.endingAtEnd (size) })
                {
                    // Rows are built only from where the windows read them: entries below stay NaN.
                    std::fill (table, table + size, std::numeric_limits<float>::quiet_NaN());
                    std::uniform_real_distribution<float> value (0.0f, 24.0f);
                    for (std::size_t k = 0; k < n; ++k)
                        table[k] = value (rng);
                    std::vector<int32_t> rowStart (static_cast<std::size_t> (levels));
                    lumbrel::rowStarts (level.data(), lo.data(), n, n, levels, rowStart.data());
                    lumbrel::vectorBinMaths().buildRangeMaximum (table, n, n, levels, rowStart.data());

                    std::vector<float> fast (n), planned (n), reference (n), direct (n);
                    lumbrel::WindowPlan plan;
                    lumbrel::vectorBinMaths().planMaximumWindows (level.data(), lo.data(), hi.data(), n, n, plan);
                    lumbrel::vectorBinMaths().windowMaximum (table, n, n, level.data(), lo.data(), hi.data(), nullptr, fast.data());
                    lumbrel::vectorBinMaths().windowMaximum (table, n, n, level.data(), lo.data(), hi.data(), &plan, planned.data());
                    lumbrel::referenceBinMaths().windowMaximum (table, n, n, level.data(), lo.data(), hi.data(), nullptr,
                                                                reference.data());
                    for (std::size_t k = 0; k < n; ++k)
                        direct[k] = *std::max_element (table + lo[k], table + hi[k] + 1);
                    EXPECT_EQ (fast, reference);
                    EXPECT_EQ (fast, direct);
                    EXPECT_EQ (planned, direct);
                }
            }
    });
}

TEST (BinMaths, WindowMeansReadOnlyInsideTheirSumsAndKeepQuietWindowsBesideLoudBins)
{
    // A spectrum spanning 240 dB, so a window beside a loud bin is a tiny difference of two
    // large running sums: float sums would get it wrong by orders of magnitude. On every
    // instruction set the machine has, since each reads and scans the sums its own way.
    const std::size_t counts[] = { 1025, 4097, 17, 20, 31 };
    lumbrel::test::forEachInstructionSet ([&] {
        std::mt19937 rng (11);
        for (const auto n : counts)
            for (const bool steady : { false, true })
                for (const bool clipped : { false, true })
                {
                    SCOPED_TRACE (testing::Message() << n << (steady ? " steady" : " random") << (clipped ? " clipped" : ""));
                    const auto last = static_cast<int32_t> (n) - 1;
                    std::vector<int32_t> lo (n), hi (n);
                    std::vector<double> scale (n);
                    std::vector<float> source (n), ceiling (n);
                    std::uniform_int_distribution<int32_t> width (0, static_cast<int32_t> (n) / 3);
                    std::uniform_real_distribution<float> quiet (1e-12f, 1e-10f);
                    for (std::size_t k = 0; k < n; ++k)
                    {
                        const auto bin = static_cast<int32_t> (k);
                        lo[k] = steady ? static_cast<int32_t> (bin * 0.7) : std::max (0, bin - width (rng));
                        hi[k] = std::min (last, steady ? static_cast<int32_t> (std::ceil (bin * 1.4)) + 2 : bin + width (rng));
                        scale[k] = 1.0 / (hi[k] - lo[k] + 1);
                        source[k] = k % 97 == 5 ? 1e12f : quiet (rng);
                        ceiling[k] = k % 5 == 0 ? 1e-11f : 1e13f;
                    }

                    const auto size = n + 1 + lumbrel::windowReadPadding;
                    GuardedPages pages (size * sizeof (double));
                    auto* prefix = reinterpret_cast<double*> (pages.endingAtEnd (2 * size));
                    std::vector<double> referencePrefix (size);
                    std::vector<float> fast (n), planned (n), reference (n);
                    const float* limit = clipped ? ceiling.data() : nullptr;
                    lumbrel::WindowPlan plan;
                    lumbrel::vectorBinMaths().planWindows (lo.data(), hi.data(), n, plan);
                    lumbrel::vectorBinMaths().windowMeans (source.data(), limit, lo.data(), hi.data(), scale.data(), nullptr,
                                                           prefix, fast.data(), n, n);
                    lumbrel::vectorBinMaths().windowMeans (source.data(), limit, lo.data(), hi.data(), scale.data(), &plan,
                                                           prefix, planned.data(), n, n);
                    lumbrel::referenceBinMaths().windowMeans (source.data(), limit, lo.data(), hi.data(), scale.data(), nullptr,
                                                              referencePrefix.data(), reference.data(), n, n);
                    EXPECT_EQ (planned, fast);
                    for (std::size_t k = 0; k < n; ++k)
                        ASSERT_NEAR (fast[k], reference[k], 1e-5f * reference[k]) << "bin " << k;

                    // Windows that move up with k: the first few of them, summing only as far
                    // as the last one reaches (in whole registers), come out bit for bit the same.
                    if (steady)
                    {
                        const auto first = n / 3 + 1;
                        const auto values = std::min<std::size_t> (n, (static_cast<std::size_t> (hi[first - 1]) + 16) / 16 * 16);
                        std::vector<float> few (n, -1.0f);
                        lumbrel::vectorBinMaths().windowMeans (source.data(), limit, lo.data(), hi.data(), scale.data(), &plan,
                                                               prefix, few.data(), first, values);
                        EXPECT_TRUE (std::equal (few.begin(), few.begin() + static_cast<std::ptrdiff_t> (first), planned.begin()));
                        EXPECT_EQ (few[first], -1.0f); // nothing written past them
                    }
                }
    });
}

TEST (BinMaths, LevelsReadLikeTheStandardLibraryOverTheWholeRange)
{
    // Powers from far below the -140 dB floor to far above any signal, then infinity and NaN.
    std::vector<float> power;
    for (double db = -200.0; db <= 300.0; db += 0.37)
        power.push_back (static_cast<float> (std::pow (10.0, db / 10.0)));
    power.push_back (std::numeric_limits<float>::infinity());
    power.push_back (std::numeric_limits<float>::quiet_NaN());
    const auto n = power.size();

    // With a coefficient of 0 the smoothed power is the three-bin mean alone: a flat stretch
    // of each power, three bins wide, keeps its value in the middle bin.
    std::vector<float> wide, smoothed, levels;
    for (float p : power)
        wide.insert (wide.end(), { p, p, p });
    smoothed.assign (wide.size(), 0.0f);
    levels.assign (wide.size(), 0.0f);
    lumbrel::vectorBinMaths().smoothPower (wide.data(), smoothed.data(), levels.data(), wide.size(), wide.size(), 0.0f);

    for (std::size_t i = 0; i < n; ++i)
    {
        const float level = levels[3 * i + 1];
        const double exact = 10.0 * std::log10 (static_cast<double> (smoothed[3 * i + 1]) + 1e-14);
        if (std::isnan (power[i]))
            EXPECT_TRUE (std::isnan (level));
        else if (std::isinf (power[i]))
            EXPECT_EQ (level, power[i]);
        else
            ASSERT_NEAR (level, exact, 2e-5 + 2e-7 * std::abs (exact)) << "power " << power[i];
    }

    // Levels asked of the first bins alone, ending inside a register: the smoothing is the
    // same everywhere, those levels the same, and no level past them is written.
    const std::size_t some = 3 * (n / 2) + 5;
    std::vector<float> smoothedToo (wide.size(), 0.0f), fewLevels (wide.size(), 1234.0f);
    lumbrel::vectorBinMaths().smoothPower (wide.data(), smoothedToo.data(), fewLevels.data(), wide.size(), some, 0.0f);
    EXPECT_EQ (0, std::memcmp (smoothedToo.data(), smoothed.data(), smoothed.size() * sizeof (float)));
    EXPECT_EQ (0, std::memcmp (fewLevels.data(), levels.data(), some * sizeof (float)));
    EXPECT_TRUE (std::all_of (fewLevels.begin() + static_cast<std::ptrdiff_t> (some), fewLevels.end(),
                              [] (float v) { return v == 1234.0f; }));
}

TEST (BinMaths, GainsReadLikeTheStandardLibraryAndNoReductionIsExactlyUnity)
{
    // Reductions across the whole depth range and beyond, each reached at once (attack 0).
    std::vector<float> target, state, gain;
    for (float db = 0.0f; db <= 40.0f; db += 0.013f)
        target.push_back (db);
    state.assign (target.size(), 0.0f);
    gain.assign (target.size(), 0.0f);
    lumbrel::vectorBinMaths().smoothReductions (target.data(), state.data(), gain.data(), target.size(), 0.0f, 0.0f);

    EXPECT_EQ (gain[0], 1.0f);
    for (std::size_t k = 0; k < target.size(); ++k)
    {
        const double exact = std::pow (10.0, -0.05 * state[k]);
        ASSERT_NEAR (gain[k], exact, 3e-7 * exact) << "reduction " << state[k];
    }
}

TEST (BinMaths, EachBinOfEverySpectrumIsScaledByItsOwnGainsFactorOnEveryInstructionSet)
{
    // A gain's factor multiplies both parts of its own bin, in each spectrum cut, and nothing
    // else. The gains and the mix are multiples of powers of two, so that every instruction
    // set's multiply-add comes out exact and equal to the reference's factor, bit for bit.
    struct Case
    {
        const char* what;
        std::size_t bins;
        bool twoSpectra;
    };
    const Case cases[] = {
        { "a stereo frame", 1025, true },
        { "a mono frame", 1025, false },
        { "fewer bins than a register holds twice", 13, true },
    };
    const lumbrel::GainMix mix { 1.0f, 0.75f, 1.0f, false }; // factor 0.25 + 0.75 g

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::mt19937 random (7);
        std::uniform_real_distribution<float> part (-1.0f, 1.0f);
        std::vector<float> gain (c.bins);
        std::vector<std::complex<float>> a (c.bins), b (c.bins);
        for (std::size_t k = 0; k < c.bins; ++k)
        {
            gain[k] = static_cast<float> (random() % 65) / 64.0f;
            a[k] = { part (random), part (random) };
            b[k] = { part (random), part (random) };
        }
        auto expectedA = a, expectedB = b;
        lumbrel::referenceBinMaths().applyGains (gain.data(), mix, expectedA.data(), c.twoSpectra ? expectedB.data() : nullptr,
                                                 c.bins);

        lumbrel::test::forEachInstructionSet ([&] {
            auto cutA = a, cutB = b;
            lumbrel::vectorBinMaths().applyGains (gain.data(), mix, cutA.data(), c.twoSpectra ? cutB.data() : nullptr, c.bins);
            ASSERT_EQ (std::memcmp (cutA.data(), expectedA.data(), c.bins * sizeof (cutA[0])), 0);
            ASSERT_EQ (std::memcmp (cutB.data(), (c.twoSpectra ? expectedB : b).data(), c.bins * sizeof (cutB[0])), 0);
        });
    }
}
