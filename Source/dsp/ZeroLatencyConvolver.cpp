/*
 * Splits a long impulse into a head convolved directly and one or two levels of spectral
 * partitions, and crossfades between two filters held in that form. partition() transforms the
 * taps ahead of time; process() then works out each level's tail for a whole block from earlier
 * blocks alone and adds it as the block fills. prepare() sets the layout, size() gives a filter
 * its buffers and partition() fills them, in that order. partition() and process() use the same
 * frame and spectrum of a level as scratch, so the two must not run at once on one convolver.
 */
#include "ZeroLatencyConvolver.h"
#include "dsp/simd/FilterMaths.h"

#include <algorithm>

namespace lumbrel
{
void ZeroLatencyConvolver::prepare (int filterLength, int headLength, int blockLength)
{
    head = headLength;
    const int end = std::max (filterLength, headLength);
    levelCount = blockLength > headLength ? 2 : 1;
    // With a head of 64, blocks of 512 and 2048 taps, this level covers taps 64 to 511 and the
    // second 512 to 2047. With one level it runs to the end itself.
    prepareLevel (levels[0], headLength, levelCount == 2 ? blockLength : end);
    if (levelCount == 2)
        prepareLevel (levels[1], blockLength, end);
    // A run never exceeds one head block, so this length is enough for the old filter's output.
    outFrom.assign (static_cast<size_t> (headLength), 0.0f);
    reset();
}

// A level of blocks of `block` samples for the taps from `block` to `end`.
void ZeroLatencyConvolver::prepareLevel (Level& level, int block, int end)
{
    level.block = block;
    // Blocks of 64 up to tap 512 give 512 / 64 - 1 = 7 partitions, the first 64 taps being covered
    // elsewhere. The division drops a remainder, so the block length has to divide the end. Zero
    // is valid: the level then only tracks its input.
    level.partitions = std::max (0, end / block - 1);
    level.fft.prepare (2 * block, Fft::Kind::fftwUnpaired);

    const auto b = static_cast<size_t> (block);
    level.recent.assign (2 * b, 0.0f);
    level.frame.assign (2 * b, 0.0f);
    level.spectrum.assign (b + 1, {});
    level.spectrum2.assign (b + 1, {});
    level.tailTo.assign (b, 0.0f);
    level.tailFrom.assign (b, 0.0f);
    const auto ring = static_cast<size_t> (std::max (1, level.partitions)) * (b + 1);
    level.xRe.assign (ring, 0.0f);
    level.xIm.assign (ring, 0.0f);
}

// Allocates nothing. The tails, frames and spectra keep their old contents, because clearing the
// ready flags forces them to be worked out again before they are read.
void ZeroLatencyConvolver::reset() noexcept
{
    for (int l = 0; l < levelCount; ++l)
    {
        auto& level = levels[static_cast<size_t> (l)];
        std::fill (level.recent.begin(), level.recent.end(), 0.0f);
        std::fill (level.xRe.begin(), level.xRe.end(), 0.0f);
        std::fill (level.xIm.begin(), level.xIm.end(), 0.0f);
        level.filled = 0;
        level.newest = 0;
        level.toReady = level.fromReady = false;
    }
}

void ZeroLatencyConvolver::size (PartitionedFilter& filter) const
{
    filter.head.assign (static_cast<size_t> (head), 0.0f);
    for (int l = 0; l < 2; ++l)
    {
        const auto& level = levels[static_cast<size_t> (l)];
        // A level not in use gets empty tails, so a filter fits only a convolver prepared with the
        // same lengths.
        const auto bins = l < levelCount ? static_cast<size_t> (level.partitions * (level.block + 1)) : 0;
        auto& tail = filter.tails[static_cast<size_t> (l)];
        tail.re.assign (bins, 0.0f);
        tail.im.assign (bins, 0.0f);
    }
}

// The filter must have been through size() already, as this only writes into its buffers.
void ZeroLatencyConvolver::partition (const float* impulse, PartitionedFilter& filter) noexcept
{
    std::copy (impulse, impulse + head, filter.head.begin());
    const auto& last = levels[static_cast<size_t> (levelCount - 1)];
    // The end of the last level's final partition, so the test below covers all the taps the
    // levels hold: 3 partitions of 512 give 4 * 512 = 2048.
    const int taps = (last.partitions + 1) * last.block;
    filter.onlyGain = std::all_of (impulse + 1, impulse + taps, [] (float tap) { return tap == 0.0f; });
    // The tails keep whatever an earlier impulse left in them, so onlyGain has to be checked
    // before they are read.
    if (filter.onlyGain)
        return;

    for (int l = 0; l < levelCount; ++l)
    {
        auto& level = levels[static_cast<size_t> (l)];
        auto& tail = filter.tails[static_cast<size_t> (l)];
        const int b = level.block;
        const auto bins = static_cast<size_t> (b + 1);

        // The transform is unnormalised both ways: its 1 / 2b is folded into the filter.
        const float scale = 0.5f / static_cast<float> (b);
        for (int j = 1; j <= level.partitions; ++j)
        {
            std::copy (impulse + j * b, impulse + (j + 1) * b, level.frame.begin());
            // The zero half leaves room for the convolution to spread: without it, the last b
            // output samples would be mixed with wrapped ones.
            std::fill (level.frame.begin() + b, level.frame.end(), 0.0f);
            level.fft.forward (level.frame.data(), level.spectrum.data());
            // Partition j sits in row j - 1. For blocks of 64, partition 3 holds taps 192 to 255
            // and starts at 2 * 65 = 130.
            const auto offset = static_cast<size_t> (j - 1) * bins;
            for (size_t k = 0; k < bins; ++k)
            {
                tail.re[offset + k] = level.spectrum[k].real() * scale;
                tail.im[offset + k] = level.spectrum[k].imag() * scale;
            }
        }
    }
}

// A whole block is in: the spectrum of it and the block before joins the level's delay line,
// and the block becomes the one before.
void ZeroLatencyConvolver::finishBlock (Level& level) noexcept
{
    const auto b = static_cast<size_t> (level.block);
    // Without partitions there is no delay line to feed, and the modulo below would divide by
    // zero.
    if (level.partitions > 0)
    {
        level.fft.forward (level.recent.data(), level.spectrum.data());
        // Steps onto the oldest row and overwrites it; with 7 rows, 6 is followed by 0.
        level.newest = (level.newest + 1) % level.partitions;
        const auto offset = static_cast<size_t> (level.newest) * (b + 1);
        for (size_t k = 0; k <= b; ++k)
        {
            level.xRe[offset + k] = level.spectrum[k].real();
            level.xIm[offset + k] = level.spectrum[k].imag();
        }
    }
    // Has to follow the transform, which needs both halves. The second half keeps stale samples,
    // which process() overwrites before the head reaches them.
    std::copy (level.recent.begin() + level.block, level.recent.end(), level.recent.begin());
    level.filled = 0;
    level.toReady = level.fromReady = false;
}

// What the level's partitions add to the block being filled, through `to` and `from` (either
// may be null: not wanted): partition j meets the spectrum of the block pair j blocks back,
// and the last b samples of the sum's transform are this block's. Both filters' sums read the
// delay line once.
void ZeroLatencyConvolver::tailsOf (Level& level, int index, const PartitionedFilter* to,
                                    const PartitionedFilter* from) noexcept
{
    const int b = level.block;
    auto finish = [&] (const PartitionedFilter* filter, std::complex<float>* sums, float* tail) {
        if (filter == nullptr)
            return;
        if (level.partitions == 0 || filter->onlyGain)
        {
            // Zeros rather than an early return, since process() adds the old filter's tail
            // without looking at its onlyGain.
            std::fill (tail, tail + b, 0.0f);
            return;
        }
        level.fft.inverse (sums, level.frame.data());
        // The first b samples carry circular wrap-around and are dropped.
        std::copy (level.frame.begin() + b, level.frame.end(), tail);
    };
    const auto partitions = static_cast<size_t> (level.partitions);
    const auto bins = static_cast<size_t> (b + 1), newest = static_cast<size_t> (level.newest);
    const auto l = static_cast<size_t> (index);
    // Must match the test in finish, which would otherwise transform sums that were not computed.
    const bool sumTo = to != nullptr && ! to->onlyGain && partitions > 0;
    const bool sumFrom = from != nullptr && ! from->onlyGain && partitions > 0;
    if (sumTo && sumFrom)
        partitionSumsPair (to->tails[l].re.data(), to->tails[l].im.data(), from->tails[l].re.data(),
                           from->tails[l].im.data(), level.xRe.data(), level.xIm.data(), partitions, newest, bins,
                           level.spectrum.data(), level.spectrum2.data());
    else if (sumTo)
        partitionSums (to->tails[l].re.data(), to->tails[l].im.data(), level.xRe.data(), level.xIm.data(),
                       partitions, newest, bins, level.spectrum.data());
    else if (sumFrom)
        partitionSums (from->tails[l].re.data(), from->tails[l].im.data(), level.xRe.data(), level.xIm.data(),
                       partitions, newest, bins, level.spectrum2.data());
    finish (to, level.spectrum.data(), level.tailTo.data());
    finish (from, level.spectrum2.data(), level.tailFrom.data());
}

void ZeroLatencyConvolver::process (const float* in, float* out, int count, const PartitionedFilter& from,
                                    const PartitionedFilter& to, int fadeDone, int fadeLength) noexcept
{
    const auto taps = static_cast<size_t> (head);
    const float step = 1.0f / static_cast<float> (fadeLength);
    auto& first = levels[0];

    // In runs that end where a head block does: the tails hold for a block, and a filter
    // changes only between blocks of the longest level, so a run fades throughout or not at all.
    for (int done = 0; done < count;)
    {
        const int run = std::min (count - done, first.block - first.filled);
        // True while the run's first sample still has a weight below 1. With a fadeLength of 512,
        // a fadeDone of 510 gives 511 / 512 and fades; 511 gives 512 / 512 and the old filter is
        // left out.
        const bool fading = fadeDone + done + 1 < fadeLength;
        for (int l = 0; l < levelCount; ++l)
        {
            auto& level = levels[static_cast<size_t> (l)];
            // Happens on the first run of a block, so a level of 512 does this once in eight head
            // blocks of 64. The result stays in use until the block ends, which is why a filter
            // swapped halfway would be heard with the previous one's tail.
            if (! level.toReady)
            {
                tailsOf (level, l, &to, fading ? &from : nullptr);
                level.toReady = true;
                level.fromReady = fading;
            }
            else if (fading && ! level.fromReady)
            {
                // The new filter's tail is already there for this block, so only the old one's is
                // added.
                tailsOf (level, l, nullptr, &from);
                level.fromReady = true;
            }
        }

        for (int l = 0; l < levelCount; ++l)
        {
            auto& level = levels[static_cast<size_t> (l)];
            // Every level keeps its own copy of the input. Copying before any output is written is
            // what lets `in` and `out` be the same buffer.
            std::copy (in + done, in + done + run, level.recent.data() + level.block + level.filled);
        }
        // The head looks back up to head - 1 samples from here, and the whole block stored in
        // front always holds that many.
        const float* latest = first.recent.data() + first.block + first.filled;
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
            for (int l = 0; l < levelCount; ++l)
            {
                const auto& level = levels[static_cast<size_t> (l)];
                // Indexed by the level's own fill, as a long block is still partway through when a
                // head block starts.
                const float* tail = level.tailTo.data() + level.filled;
                for (int i = 0; i < run; ++i)
                    y[i] += tail[i];
            }
        }

        if (fading)
        {
            for (int l = 0; l < levelCount; ++l)
            {
                const auto& level = levels[static_cast<size_t> (l)];
                const float* tail = level.tailFrom.data() + level.filled;
                for (int i = 0; i < run; ++i)
                    old[i] += tail[i];
            }
            for (int i = 0; i < run; ++i)
            {
                const float o = old[i];
                // Counts from 1, so the first sample of a fade already moves: with a fadeLength of
                // 4 the weights are 0.25, 0.5, 0.75 and 1. The cap holds for a run that goes on
                // past the end of the fade.
                const float weight = std::min (1.0f, static_cast<float> (fadeDone + done + i + 1) * step);
                y[i] = o + weight * (y[i] - o);
            }
        }

        done += run;
        for (int l = 0; l < levelCount; ++l)
        {
            auto& level = levels[static_cast<size_t> (l)];
            level.filled += run;
            // Equality is enough: runs stop at head block ends and the longer block is a multiple
            // of the head block, so the fill cannot jump past it.
            if (level.filled == level.block)
                finishBlock (level);
        }
    }
}
} // namespace lumbrel
