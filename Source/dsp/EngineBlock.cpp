#include "EngineBlock.h"
#include "FrameSteps.h"
#include "dsp/simd/AnyNonZero.h"
#include "dsp/simd/SampleLoops.h"

#include <algorithm>
#include <cmath>

namespace lumbrel
{
namespace
{
// Zero samples at the newest end of a ring after `count` more were written, capped at the
// frame length: once it reaches N, the ring holds nothing but zeros.
int32_t quietAfter (int32_t quiet, const float* written, int count, int32_t n) noexcept
{
    // Sound at the newest end, the common case, needs no search at all.
    if (count > 0 && written[count - 1] != 0.0f)
        return 0;

    // A whole-stretch test first, which vectorises; the search below does not.
    if (! anyNonZero (written, count))
        return std::min (quiet + count, n);

    int i = count;
    while (i > 0 && written[i - 1] == 0.0f)
        --i;
    return i == 0 ? std::min (quiet + count, n) : count - i;
}
} // namespace

void processBlock (ResonanceSuppressor& e, float* const* main, int mainChannels,
                   const float* const* sidechain, int sidechainChannels, int numSamples) noexcept
{
    if (mainChannels <= 0)
        return;

    e.computeGainSmoothing();

    const auto& s = e.settings;
    const float gainTarget = s.bypass ? 1.0f : std::pow (10.0f, std::clamp (s.inputDb, -24.0f, 24.0f) / 20.0f);
    const float gainCoeff = 1.0f - std::exp (-1.0f / (static_cast<float> (e.sampleRate) * 0.01f));
    const bool sidechainActive = sidechainChannels > 0 && s.sidechain;
    const bool stereo = mainChannels >= 2;
    const bool midSide = stereo && s.stereoMode == 2;

    float* left = main[0];
    float* right = stereo ? main[1] : nullptr;
    const float* scA = sidechainChannels > 0 ? sidechain[0] : nullptr;
    const float* scB = sidechainChannels > 1 ? sidechain[1] : scA;

    auto& slot0 = e.slots[0];
    auto& slot1 = e.slots[1];
    const int n = e.fftSize;

    // The block in stretches that neither wrap the rings nor pass a frame; a frame runs at
    // the end of a stretch, after its outputs were read, so it is heard from the next sample.
    for (int start = 0; start < numSamples;)
    {
        const int count = std::min ({ numSamples - start, e.hopSize - e.hopCounter, n - e.writePos });
        const auto p = static_cast<size_t> (e.writePos);

        // The input gain glides per sample; once the glide stands still it stays still.
        float* gain = e.gainRamp.data();
        if (e.inputGain + (gainTarget - e.inputGain) * gainCoeff == e.inputGain)
        {
            std::fill (gain, gain + count, e.inputGain);
        }
        else
        {
            for (int i = 0; i < count; ++i)
            {
                e.inputGain += (gainTarget - e.inputGain) * gainCoeff;
                gain[i] = e.inputGain;
            }
        }

        const float* l = left + start;
        const float* r = stereo ? right + start : nullptr;
        float* in0 = slot0.inputRing.data() + p;
        float* in1 = slot1.inputRing.data() + p;
        if (stereo)
            stereoInto (l, r, gain, midSide, in0, in1, count);
        else
            scaleInto (l, gain, in0, count);
        slot0.quietInput = quietAfter (slot0.quietInput, in0, count, n);
        if (stereo)
            slot1.quietInput = quietAfter (slot1.quietInput, in1, count, n);

        // The sidechain history is kept whenever one is connected, so switching
        // sidechain detection on finds a full frame at once.
        if (scA != nullptr)
        {
            const float* a = scA + start;
            const float* b = scB + start;
            float* sc0 = slot0.sidechainRing.data() + p;
            float* sc1 = slot1.sidechainRing.data() + p;
            if (! stereo)
            {
                std::copy (a, a + count, sc0);
            }
            else if (midSide)
            {
                for (int i = 0; i < count; ++i)
                {
                    sc0[i] = (a[i] + b[i]) * 0.5f;
                    sc1[i] = (a[i] - b[i]) * 0.5f;
                }
            }
            else
            {
                std::copy (a, a + count, sc0);
                std::copy (b, b + count, sc1);
            }
            slot0.quietSidechain = quietAfter (slot0.quietSidechain, sc0, count, n);
            if (stereo)
                slot1.quietSidechain = quietAfter (slot1.quietSidechain, sc1, count, n);
        }

        // Output: what the rings hold for these positions, each cell cleared for the next
        // overlap-add.
        float* out0 = slot0.outputRing.data() + p;
        float* out1 = slot1.outputRing.data() + p;
        float* y = left + start;
        if (! stereo)
        {
            std::copy (out0, out0 + count, y);
            std::fill (out0, out0 + count, 0.0f);
        }
        else
        {
            stereoOutOf (out0, out1, midSide, y, right + start, count);
        }

        e.writePos += count;
        if (e.writePos == n)
            e.writePos = 0;
        e.hopCounter += count;
        if (e.hopCounter >= e.hopSize)
        {
            e.hopCounter = 0;
            processFrame (e, mainChannels, sidechainActive);
        }
        start += count;
    }
}

void processFrame (ResonanceSuppressor& e, int mainChannels, bool sidechainActive) noexcept
{
    const int slots = std::min (mainChannels, 2);

    for (int s = 0; s < slots; ++s)
        analyseSlot (e, e.slots[static_cast<size_t> (s)], sidechainActive);

    const auto constants = FrameConstants::from (e);
    e.wet += ((e.settings.bypass ? 0.0f : 1.0f) - e.wet) * 0.35f;
    if (e.wet < 0.0001f)
        e.wet = 0.0f;
    else if (e.wet > 0.9999f)
        e.wet = 1.0f;

    // The band weights depend on the range edges alone.
    if (constants.lowEdge != e.bandLowEdge || constants.highEdge != e.bandHighEdge)
    {
        computeBandWeights (e, constants);
        e.bandLowEdge = constants.lowEdge;
        e.bandHighEdge = constants.highEdge;
    }
    resetDisplay (e);

    // Which slots each detection pass listens to, and with what power weight.
    if (mainChannels == 1)
    {
        runPass (e, constants, 0, 0, 1, 1.0f, sidechainActive);
    }
    else if (e.settings.stereoMode == 0)
    {
        runPass (e, constants, 0, 0, 2, 0.5f, sidechainActive);
    }
    else
    {
        runPass (e, constants, 0, 0, 1, 1.0f, sidechainActive);
        runPass (e, constants, 1, 1, 1, 1.0f, sidechainActive);
    }

    // A slot whose input was silent has a spectrum of zeros: its resynthesis would add zeros.
    for (int s = 0; s < slots; ++s)
        if (! e.slots[static_cast<size_t> (s)].inputSilent)
            resynthesise (e, e.slots[static_cast<size_t> (s)]);

    publishDisplay (e);
}
} // namespace lumbrel
