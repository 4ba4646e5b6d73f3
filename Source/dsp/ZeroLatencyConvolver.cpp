#include "ZeroLatencyConvolver.h"
#include "dsp/simd/FilterMaths.h"

#include <algorithm>

namespace lumbrel
{
void ZeroLatencyConvolver::prepare (int filterLength, int partitionLength)
{
    p = partitionLength;
    partitions = std::max (1, filterLength / partitionLength);
    fft.prepare (2 * p);

    const auto block = static_cast<size_t> (p);
    const auto bins = block + 1;
    recent.assign (2 * block, 0.0f);
    frame.assign (2 * block, 0.0f);
    spectrum.assign (bins, {});
    tailTo.assign (block, 0.0f);
    tailFrom.assign (block, 0.0f);
    outFrom.assign (block, 0.0f);
    const auto pairs = static_cast<size_t> (std::max (1, partitions - 1));
    xRe.assign (pairs * bins, 0.0f);
    xIm.assign (pairs * bins, 0.0f);
    reset();
}

void ZeroLatencyConvolver::reset() noexcept
{
    std::fill (recent.begin(), recent.end(), 0.0f);
    std::fill (xRe.begin(), xRe.end(), 0.0f);
    std::fill (xIm.begin(), xIm.end(), 0.0f);
    filled = 0;
    newest = 0;
    tailsReady = fromTailReady = false;
}

void ZeroLatencyConvolver::size (PartitionedFilter& filter) const
{
    const auto tail = static_cast<size_t> ((partitions - 1) * (p + 1));
    filter.head.assign (static_cast<size_t> (p), 0.0f);
    filter.tailRe.assign (tail, 0.0f);
    filter.tailIm.assign (tail, 0.0f);
}

void ZeroLatencyConvolver::partition (const float* impulse, PartitionedFilter& filter) noexcept
{
    std::copy (impulse, impulse + p, filter.head.begin());
    filter.onlyGain = std::all_of (impulse + 1, impulse + partitions * p, [] (float tap) { return tap == 0.0f; });
    if (filter.onlyGain)
        return;

    // The transform is unnormalised both ways: its 1 / 2P is folded into the filter.
    const float scale = 0.5f / static_cast<float> (p);
    const auto bins = static_cast<size_t> (p + 1);
    for (int j = 1; j < partitions; ++j)
    {
        std::copy (impulse + j * p, impulse + (j + 1) * p, frame.begin());
        std::fill (frame.begin() + p, frame.end(), 0.0f);
        fft.forward (frame.data(), spectrum.data());
        const auto offset = static_cast<size_t> (j - 1) * bins;
        for (size_t k = 0; k < bins; ++k)
        {
            filter.tailRe[offset + k] = spectrum[k].real() * scale;
            filter.tailIm[offset + k] = spectrum[k].imag() * scale;
        }
    }
}

// A whole block is in: the spectrum of it and the block before joins the delay line, and
// the block becomes the one before.
void ZeroLatencyConvolver::finishBlock() noexcept
{
    const auto bins = static_cast<size_t> (p + 1);
    if (partitions > 1)
    {
        fft.forward (recent.data(), spectrum.data());
        newest = (newest + 1) % (partitions - 1);
        const auto offset = static_cast<size_t> (newest) * bins;
        for (size_t k = 0; k < bins; ++k)
        {
            xRe[offset + k] = spectrum[k].real();
            xIm[offset + k] = spectrum[k].imag();
        }
    }
    std::copy (recent.begin() + p, recent.end(), recent.begin());
    filled = 0;
    tailsReady = fromTailReady = false;
}

// What the partitions after the head add to the block being filled: partition j meets the
// spectrum of the block pair j blocks back, and the last P samples of the sum's transform
// are this block's.
void ZeroLatencyConvolver::tailOf (const PartitionedFilter& filter, float* tail) noexcept
{
    if (partitions < 2 || filter.onlyGain)
    {
        std::fill (tail, tail + p, 0.0f);
        return;
    }
    const auto pairs = static_cast<size_t> (partitions - 1);
    partitionSums (filter.tailRe.data(), filter.tailIm.data(), xRe.data(), xIm.data(), pairs,
                   static_cast<size_t> (newest), static_cast<size_t> (p + 1), spectrum.data());
    fft.inverse (spectrum.data(), frame.data());
    std::copy (frame.begin() + p, frame.end(), tail);
}

void ZeroLatencyConvolver::process (const float* in, float* out, int count, const PartitionedFilter& from,
                                    const PartitionedFilter& to, int fadeDone, int fadeLength) noexcept
{
    const auto taps = static_cast<size_t> (p);
    const float step = 1.0f / static_cast<float> (fadeLength);

    // In runs that end where a block does: the tails hold for a block, and a filter changes
    // only between blocks, so a run fades throughout or not at all.
    for (int done = 0; done < count;)
    {
        const int run = std::min (count - done, p - filled);
        const bool fading = fadeDone + done + 1 < fadeLength;
        if (! tailsReady)
        {
            tailOf (to, tailTo.data());
            tailsReady = true;
        }
        if (fading && ! fromTailReady)
        {
            tailOf (from, tailFrom.data());
            fromTailReady = true;
        }

        float* latest = recent.data() + p + filled;
        std::copy (in + done, in + done + run, latest);
        float* y = out + done;
        float* old = outFrom.data();
        const auto samples = static_cast<size_t> (run);
        if (to.onlyGain)
        {
            for (int i = 0; i < run; ++i)
                y[i] = to.head[0] * latest[i];
            if (fading)
                firFilter (from.head.data(), taps, latest, old, samples);
        }
        else
        {
            // While fading, both heads read the input once.
            if (fading)
                firFilterPair (to.head.data(), from.head.data(), taps, latest, y, old, samples);
            else
                firFilter (to.head.data(), taps, latest, y, samples);
            for (int i = 0; i < run; ++i)
                y[i] += tailTo[static_cast<size_t> (filled + i)];
        }

        if (fading)
            for (int i = 0; i < run; ++i)
            {
                const float o = old[i] + tailFrom[static_cast<size_t> (filled + i)];
                const float weight = std::min (1.0f, static_cast<float> (fadeDone + done + i + 1) * step);
                y[i] = o + weight * (y[i] - o);
            }

        done += run;
        filled += run;
        if (filled == p)
            finishBlock();
    }
}
} // namespace lumbrel
