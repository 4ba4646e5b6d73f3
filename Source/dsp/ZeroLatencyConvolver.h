#pragma once

#include "AlignedVector.h"
#include "Fft.h"

#include <array>
#include <complex>

namespace lumbrel
{
/** A filter's taps as ZeroLatencyConvolver reads them. */
struct PartitionedFilter
{
    AlignedVector<float> head; // taps 0 to B - 1
    struct Tail
    {
        AlignedVector<float> re, im; // the spectra of a level's partitions, block + 1 bins each
    };
    std::array<Tail, 2> tails; // by level, shortest blocks first
    bool onlyGain = false;     // every tap but the first is zero: a gain, with no filter to run
};

/** A long FIR filter applied with no latency, in two levels of partitions. Its first B taps
    run sample by sample; the taps from B to L run in partitions of B through transforms of 2B,
    and the rest in partitions of L through transforms of 2L (each level uniformly partitioned
    overlap-save). A level's blocks are as long as its partitions, and each level starts at the
    tap of its own block length, so the block of delay each transform brings is covered by the
    taps before it. A new filter fades in over a given number of samples while the old one
    fades out, both running, so that a filter that changes every hop never steps. Filters
    change only between blocks of L samples. */
class ZeroLatencyConvolver
{
public:
    /** For filters of `filterLength` taps, a head of `headLength` and partitions of
        `blockLength` after the first level (powers of two, each dividing the next; the block
        as long as the head gives one level). Allocates and plans transforms: call from
        preparation. */
    void prepare (int filterLength, int headLength, int blockLength);

    /** Forgets every input sample. */
    void reset() noexcept;

    /** Sizes a filter for this convolver. Allocates. */
    void size (PartitionedFilter&) const;

    /** The `filterLength` taps of `impulse` into the form process() reads. */
    void partition (const float* impulse, PartitionedFilter& filter) noexcept;

    /** Filters `count` samples. Sample i goes through `to` with the weight
        min (1, (fadeDone + i + 1) / fadeLength) and through `from` with the rest; `from` is
        not read once the weight reaches 1. `in` and `out` may be the same. */
    void process (const float* in, float* out, int count, const PartitionedFilter& from, const PartitionedFilter& to,
                  int fadeDone, int fadeLength) noexcept;

private:
    // One level of partitions: its partition j (from 1) holds taps j b to (j + 1) b - 1.
    struct Level
    {
        int block = 0;      // b: partition and block length
        int partitions = 0; // after the first b taps, which the level before covers
        Fft fft;            // 2b

        AlignedVector<float> recent;   // the last whole block, then the block being filled
        int filled = 0;                // samples of the block being filled
        bool toReady = false;          // the tails of the block being filled are worked out
        bool fromReady = false;        // ... and the fading-out filter's
        AlignedVector<float> xRe, xIm; // the spectra of the last `partitions` block pairs, newest at `newest`
        int newest = 0;

        AlignedVector<float> frame;                            // 2b samples on their way through the transform
        AlignedVector<std::complex<float>> spectrum, spectrum2; // b + 1 bins
        AlignedVector<float> tailTo, tailFrom;                 // what the level adds to this block
    };

    void prepareLevel (Level&, int block, int end);
    void finishBlock (Level&) noexcept;
    void tailsOf (Level&, int index, const PartitionedFilter* to, const PartitionedFilter* from) noexcept;

    int head = 0;
    std::array<Level, 2> levels;
    int levelCount = 0;
    AlignedVector<float> outFrom; // the fading-out filter's output over a stretch
};
} // namespace lumbrel
