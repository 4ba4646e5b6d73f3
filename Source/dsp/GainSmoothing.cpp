#include "FrameSteps.h"
#include "dsp/simd/SampleLoops.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace lumbrel
{
void spreadTargets (ResonanceSuppressor& e, const float* targets) noexcept
{
    const auto bins = static_cast<size_t> (e.stft.binCount());

    // A maximum filter, then a mean over the same window: a peak keeps its full depth over
    // its own width and gets linear shoulders, instead of being averaged away.
    //
    // Row 0 of the range maximum is the targets floored at 0 (a NaN target counts as 0).
    float* table = e.maxTable.data();
    for (size_t k = 0; k < bins; ++k)
        table[k] = targets[k] > 0.0f ? targets[k] : 0.0f;
    e.spread.buildRows (*e.maths, table, bins);
    e.spread.maxima (*e.maths, table, bins, e.scratch.data());

    e.spread.means (*e.maths, e.scratch.data(), nullptr, e.sums, e.spreadDb.data());
}

bool smoothGains (ResonanceSuppressor& e, const FrameConstants& c, int pass, bool withGains) noexcept
{
    // As with the detector power, a non-finite history restarts from the target.
    auto& state = e.reductionState[static_cast<size_t> (pass)];
    return e.maths->smoothReductions (e.spreadDb.data(), state.data(), withGains ? e.binGain.data() : nullptr,
                                      state.size(), c.attackCoeff, c.releaseCoeff);
}

void applyGains (ResonanceSuppressor& e, const FrameConstants& c, ChannelSlot* first, ChannelSlot* second) noexcept
{
    if (first == nullptr)
        std::swap (first, second);
    if (first == nullptr)
        return;

    const GainMix mix { e.wet, c.mix, c.outputGain, e.settings.delta };
    e.maths->applyGains (e.binGain.data(), mix, first->spectrum.data(), second != nullptr ? second->spectrum.data() : nullptr,
                         first->spectrum.size());
}

void runPass (ResonanceSuppressor& e, const FrameConstants& c, int pass, int firstSlot, int numSlots,
              float powerWeight, bool sidechainActive) noexcept
{
    bool detectorSilent = true, inputSilent = true;
    for (int s = firstSlot; s < firstSlot + numSlots; ++s)
    {
        const auto& slot = e.stft.slot (s);
        detectorSilent = detectorSilent && (sidechainActive ? slot.sidechainSilent : slot.inputSilent);
        inputSilent = inputSilent && slot.inputSilent;
    }

    // Zero power and zero reductions that hear only silence stay zero: the levels stay at the
    // floor, nothing is shown and there is nothing to apply the gains to.
    auto& atRest = e.passAtRest[static_cast<size_t> (pass)];
    if (atRest && detectorSilent && inputSilent)
        return;

    // The spectra the pass listens to: the sidechain's when it is active.
    auto heard = [&] (int s) {
        const auto& slot = e.stft.slot (s);
        return (sidechainActive ? slot.sidechainSpectrum : slot.spectrum).data();
    };
    const TargetShape shape { c.threshold, c.knee, c.depth, e.settings.tilt, e.settings.hard };
    const auto power = e.detection.detect (pass, heard (firstSlot), numSlots > 1 ? heard (firstSlot + 1) : nullptr,
                                           powerWeight, detectorSilent, c.powerCoeff, shape);
    if (power.gateShut)
        std::fill (e.spreadDb.begin(), e.spreadDb.end(), 0.0f);
    else
        spreadTargets (e, e.detection.targets());
    const bool noReduction = smoothGains (e, c, pass, ! inputSilent);
    atRest = power.allZero && noReduction;

    e.display.showPass (pass);
    if (inputSilent)
        return;
    ChannelSlot* audible[2] = {};
    for (int s = firstSlot; s < firstSlot + numSlots; ++s)
        if (! e.stft.slot (s).inputSilent)
            audible[s - firstSlot] = &e.stft.slot (s);
    applyGains (e, c, audible[0], audible[1]);
}
} // namespace lumbrel
