#include "LiveFilter.h"

#include <algorithm>

namespace lumbrel
{
void LiveFilter::prepare (const Stft& stft)
{
    const int n = stft.frameLength();
    hop = stft.hopLength();
    fadeLength = hop / 2;
    bins = stft.binCount();

    // Half a frame of taps holds the ring of the narrowest cut; 32 partitions of them run in
    // blocks that divide the hop, so a filter changes only between blocks.
    const int taps = n / 2;
    const int partitionLength = n / 32;
    design.prepare (n, taps);
    for (auto& slot : slots)
        slot.prepare (taps, partitionLength, partitionLength);
    for (auto& pass : passes)
        for (auto& f : pass.filters)
            slots[0].size (f);
    const size_t sets = design.pairs() ? 2 : 1;
    for (size_t i = 0; i < 2; ++i)
    {
        magnitudes[i].assign (i < sets ? static_cast<size_t> (bins) : 0, 1.0f);
        impulses[i].assign (i < sets ? static_cast<size_t> (taps) : 0, 0.0f);
    }
    reset ({ 1.0f, 1.0f, 1.0f, false });
}

void LiveFilter::reset (const GainMix& mix) noexcept
{
    for (auto& slot : slots)
        slot.reset();
    passOfSlot = { 0, 1 };
    for (int pass = 0; pass < 2; ++pass)
    {
        auto& p = passes[static_cast<size_t> (pass)];
        p.unity = false;
        p.pending = false;
        setGains (pass, pass, 1, nullptr, mix);
        install (p, false);
    }
}

void LiveFilter::unityImpulse (float* impulse, float dry, float level, bool delta) noexcept
{
    std::fill (impulse, impulse + impulses[0].size(), 0.0f);
    impulse[0] = delta ? level * dry : level;
}

void LiveFilter::setGains (int pass, int firstSlot, int numSlots, const float* gains, const GainMix& mix) noexcept
{
    for (int s = firstSlot; s < firstSlot + numSlots; ++s)
        passOfSlot[static_cast<size_t> (s)] = pass;

    // The processed factor of each bin without the output level, as GainMix has it.
    const auto set = static_cast<size_t> (design.pairs() ? pass : 0);
    auto& magnitude = magnitudes[set];
    const float dry = 1.0f - mix.wet;
    const float level = dry + mix.wet * mix.outputGain;
    bool unity = true;
    if (gains != nullptr)
        for (int k = 0; k < bins; ++k)
        {
            const float f = dry + mix.wet * (1.0f - mix.mix * (1.0f - gains[k]));
            magnitude[static_cast<size_t> (k)] = f;
            unity = unity && f == 1.0f;
        }

    auto& p = passes[static_cast<size_t> (pass)];
    if (unity)
    {
        p.pending = false;
        if (p.unity && p.unityDry == dry && p.unityLevel == level && p.unityDelta == mix.delta)
            return; // already in place: nothing to fade
        unityImpulse (impulses[set].data(), dry, level, mix.delta);
        p.unity = true;
        p.unityDry = dry;
        p.unityLevel = level;
        p.unityDelta = mix.delta;
        install (p, true, impulses[set].data());
        return;
    }

    p.unity = false;
    p.pending = true;
    p.pendingMix = mix;
    if (! design.pairs())
        designPending();
}

// The passes whose gains were set since the last samples, designed (together where the
// design pairs them) and faded in. Without pairing, each is designed as its gains are set.
void LiveFilter::designPending() noexcept
{
    const bool paired = design.pairs();
    auto set = [paired] (size_t pass) { return paired ? pass : 0; };
    if (paired && passes[0].pending && passes[1].pending)
        design.designPair (magnitudes[0].data(), magnitudes[1].data(), impulses[0].data(), impulses[1].data());
    else
        for (size_t pass = 0; pass < 2; ++pass)
            if (passes[pass].pending)
                design.design (magnitudes[set (pass)].data(), impulses[set (pass)].data());

    for (size_t pass = 0; pass < 2; ++pass)
        if (passes[pass].pending)
        {
            auto* impulse = impulses[set (pass)].data();
            finishImpulse (impulse, passes[pass].pendingMix);
            passes[pass].pending = false;
            install (passes[pass], true, impulse);
        }
}

// The processed filter's impulse response through the mix's level, or for delta what it
// takes away.
void LiveFilter::finishImpulse (float* impulse, const GainMix& mix) noexcept
{
    const float dry = 1.0f - mix.wet;
    const float level = dry + mix.wet * mix.outputGain;
    const auto taps = impulses[0].size();

    // Delta plays what the processed filter takes away: the input, with the dry share once
    // more while bypass fades, less the processed signal; the two add up to the input at the
    // level, as the STFT's factors do.
    if (mix.delta)
    {
        for (size_t t = 0; t < taps; ++t)
            impulse[t] *= -level;
        impulse[0] += level * (1.0f + dry);
    }
    else if (level != 1.0f)
    {
        for (size_t t = 0; t < taps; ++t)
            impulse[t] *= level;
    }
}

// An impulse response as the pass's next filter, faded in over half a hop or put in place at once.
void LiveFilter::install (Pass& p, bool fade, const float* impulse) noexcept
{
    if (fade)
    {
        p.current = 1 - p.current;
        slots[0].partition (impulse, p.filters[static_cast<size_t> (p.current)]);
        p.fadeDone = 0;
    }
    else
    {
        p.filters[static_cast<size_t> (1 - p.current)] = p.filters[static_cast<size_t> (p.current)];
        p.fadeDone = fadeLength;
    }
}

void LiveFilter::filter (Stft& stft, int numSlots, int count) noexcept
{
    designPending();
    const auto at = static_cast<size_t> (stft.writePosition());
    for (int s = 0; s < numSlots; ++s)
    {
        auto& slot = stft.slot (s);
        auto& p = passes[static_cast<size_t> (passOfSlot[static_cast<size_t> (s)])];
        slots[static_cast<size_t> (s)].process (slot.inputRing.data() + at, slot.outputRing.data() + at, count,
                                                p.filters[static_cast<size_t> (1 - p.current)],
                                                p.filters[static_cast<size_t> (p.current)], p.fadeDone, fadeLength);
    }
    for (auto& p : passes)
        p.fadeDone = std::min (p.fadeDone + count, fadeLength);
}
} // namespace lumbrel
