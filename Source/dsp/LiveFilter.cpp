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

    // Half a frame of taps holds the ring of the narrowest cut. The first 64 run sample by
    // sample and the rest in partitions whose blocks divide the hop, so a filter changes only
    // between blocks. With frames of 4096 and more (88.2 kHz up) the taps from a sixteenth of
    // the frame on run in a second level of blocks that long: at 192 kHz a seventh cheaper
    // than one level after a 256-tap head. At 48 kHz a second level saves nothing. A short
    // head is nearer the exact filter too: the partitions' sums round less than a long head's.
    const int taps = n / 2;
    constexpr int headLength = 64;
    const int blockLength = n >= 4096 ? n / 16 : headLength;
    design.prepare (n, taps);
    for (auto& slot : slots)
        slot.prepare (taps, headLength, blockLength);
    for (auto& pass : passes)
        for (auto& f : pass.filters)
            slots[0].size (f);
    magnitude.assign (static_cast<size_t> (bins), 1.0f);
    impulse.assign (static_cast<size_t> (taps), 0.0f);
    reset ({ 1.0f, 1.0f, 1.0f, false });
}

void LiveFilter::reset (const GainMix& mix) noexcept
{
    for (auto& slot : slots)
        slot.reset();
    passOfSlot = { 0, 1 };
    for (int pass = 0; pass < 2; ++pass)
    {
        passes[static_cast<size_t> (pass)].unity = false;
        setGains (pass, pass, 1, nullptr, mix);
        install (passes[static_cast<size_t> (pass)], false);
    }
}

void LiveFilter::unityImpulse (float dry, float level, bool delta) noexcept
{
    std::fill (impulse.begin(), impulse.end(), 0.0f);
    impulse[0] = delta ? level * dry : level;
}

void LiveFilter::setGains (int pass, int firstSlot, int numSlots, const float* gains, const GainMix& mix) noexcept
{
    for (int s = firstSlot; s < firstSlot + numSlots; ++s)
        passOfSlot[static_cast<size_t> (s)] = pass;

    // The processed factor of each bin without the output level, as GainMix has it.
    const float dry = 1.0f - mix.wet;
    const float level = dry + mix.wet * mix.outputGain;
    bool unity = true;
    if (gains != nullptr)
    {
        // A loop of arithmetic alone, which the compiler runs a register at a time, and the
        // test for unity after it, which stops at the first bin cut.
        for (int k = 0; k < bins; ++k)
            magnitude[static_cast<size_t> (k)] = dry + mix.wet * (1.0f - mix.mix * (1.0f - gains[k]));
        unity = std::all_of (magnitude.begin(), magnitude.end(), [] (float f) { return f == 1.0f; });
    }

    auto& p = passes[static_cast<size_t> (pass)];
    if (unity)
    {
        if (p.unity && p.unityDry == dry && p.unityLevel == level && p.unityDelta == mix.delta)
            return; // already in place: nothing to fade
        unityImpulse (dry, level, mix.delta);
        p.unity = true;
        p.unityDry = dry;
        p.unityLevel = level;
        p.unityDelta = mix.delta;
        install (p, true);
        return;
    }

    design.design (magnitude.data(), impulse.data());

    // Delta plays what the processed filter takes away: the input, with the dry share once
    // more while bypass fades, less the processed signal; the two add up to the input at the
    // level, as the STFT's factors do.
    if (mix.delta)
    {
        for (auto& tap : impulse)
            tap *= -level;
        impulse[0] += level * (1.0f + dry);
    }
    else if (level != 1.0f)
    {
        for (auto& tap : impulse)
            tap *= level;
    }
    p.unity = false;
    install (p, true);
}

// The impulse response as the pass's next filter, faded in over half a hop or put in place at once.
void LiveFilter::install (Pass& p, bool fade) noexcept
{
    if (fade)
    {
        p.current = 1 - p.current;
        slots[0].partition (impulse.data(), p.filters[static_cast<size_t> (p.current)]);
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
