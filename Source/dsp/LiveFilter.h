#pragma once

#include "MinimumPhase.h"
#include "Stft.h"
#include "ZeroLatencyConvolver.h"
#include "dsp/simd/BinMaths.h"

#include <array>
#include <vector>

namespace lumbrel
{
/** How Live mode applies the gains without delay. Each frame, a pass's gain curve (mix,
    delta, output and the bypass crossfade folded in, as the STFT applies them) becomes a
    minimum-phase filter, which its slots run on the input as it arrives, faded in over half a
    hop from the one before. The gains trail the sound: the frame they come from is centred half
    a frame back, so a resonance is cut by 3 dB about 11 ms after it begins, at any rate. */
class LiveFilter
{
public:
    /** For the frames and hop of `stft`. Allocates. */
    void prepare (const Stft& stft);

    /** No history, and every slot filtered as gains of one with `mix` would have it, at once.
        Allocates nothing. */
    void reset (const GainMix& mix) noexcept;

    /** The gains of `pass` (one per bin; null for all at one) as the filter of its slots from
        the next sample on. Gains at one that change nothing keep the filter as it is. */
    void setGains (int pass, int firstSlot, int numSlots, const float* gains, const GainMix& mix) noexcept;

    /** A stretch of the first `numSlots` slots' input rings, as just written, through their
        filters into their output rings, where the STFT would have overlap-added it. */
    void filter (Stft& stft, int numSlots, int count) noexcept;

private:
    struct Pass
    {
        std::array<PartitionedFilter, 2> filters; // the one fading in and the one before it
        int current = 0;                          // which of them is fading in
        int fadeDone = 0;                         // samples since it started
        bool unity = false;                       // it is the filter of gains at one ...
        float unityDry = 0.0f, unityLevel = 0.0f; // ... with this mix
        bool unityDelta = false;
    };

    /** The impulse response of gains at one: the input at the level, or for delta what is
        left of it while bypass fades. */
    void unityImpulse (float dry, float level, bool delta) noexcept;
    void install (Pass&, bool fade) noexcept;

    int hop = 512;
    int fadeLength = 512;
    int bins = 1025;
    MinimumPhase design;
    std::array<ZeroLatencyConvolver, 2> slots;
    std::array<Pass, 2> passes;
    std::array<int, 2> passOfSlot { 0, 1 };
    std::vector<float> magnitude, impulse;
};
} // namespace lumbrel
