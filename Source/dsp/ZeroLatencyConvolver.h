#pragma once

#include "AlignedVector.h"
#include "Fft.h"

#include <complex>

namespace lumbrel
{
/** A filter's taps as ZeroLatencyConvolver reads them. */
struct PartitionedFilter
{
    AlignedVector<float> head;           // taps 0 to P - 1
    AlignedVector<float> tailRe, tailIm; // the spectra of the further partitions of P taps, P + 1 bins each
    bool onlyGain = false;               // every tap but the first is zero: a gain, with no filter to run
};

/** A long FIR filter applied with no latency: its first P taps sample by sample, the rest in
    partitions of P taps through transforms of 2P (uniformly partitioned overlap-save), whose
    delay of one block the first P taps cover. A new filter fades in over a given number of
    samples while the old one fades out, both running, so that a filter that changes every hop
    never steps. Filters change only between blocks of P samples. */
class ZeroLatencyConvolver
{
public:
    /** For filters of `filterLength` taps (a multiple of `partitionLength`, a power of two).
        Allocates and plans a transform: call from preparation. */
    void prepare (int filterLength, int partitionLength);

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

    int partitionLength() const noexcept { return p; }

private:
    void finishBlock() noexcept;
    void tailOf (const PartitionedFilter&, float* tail) noexcept;

    int p = 0;          // partition and block length
    int partitions = 0; // of the whole filter, the head included
    Fft fft;            // 2P

    AlignedVector<float> recent;   // the last two whole blocks, then the block being filled
    int filled = 0;                // samples of the block being filled
    bool tailsReady = false;       // the tails of the block being filled are worked out
    bool fromTailReady = false;    // ... and the fading-out filter's among them
    AlignedVector<float> xRe, xIm; // the spectra of the last partitions - 1 block pairs, newest at `newest`
    int newest = 0;

    AlignedVector<float> frame;                  // 2P samples on their way through the transform
    AlignedVector<std::complex<float>> spectrum; // P + 1 bins
    AlignedVector<float> tailTo, tailFrom;       // what the further partitions add to this block
    AlignedVector<float> outFrom;                // the fading-out filter's output over a stretch
};
} // namespace lumbrel
