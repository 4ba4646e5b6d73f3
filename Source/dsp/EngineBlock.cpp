#include "EngineBlock.h"
#include "FrameSteps.h"

#include <algorithm>
#include <cmath>

namespace lumbrel
{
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
    const bool midSide = mainChannels != 1 && s.stereoMode == 2;

    float* left = main[0];
    float* right = stereo ? main[1] : nullptr;
    const float* scA = sidechainChannels > 0 ? sidechain[0] : nullptr;
    const float* scB = sidechainChannels > 1 ? sidechain[1] : scA;

    auto& slot0 = e.slots[0];
    auto& slot1 = e.slots[1];
    const int n = e.fftSize;

    for (int i = 0; i < numSamples; ++i)
    {
        e.inputGain += (gainTarget - e.inputGain) * gainCoeff;
        const auto p = static_cast<size_t> (e.writePos);

        const float x0 = left[i] * e.inputGain;
        float y0, y1 = 0.0f;

        if (! stereo)
        {
            slot0.inputRing[p] = x0;
        }
        else
        {
            const float x1 = right[i] * e.inputGain;
            slot0.inputRing[p] = midSide ? (x0 + x1) * 0.5f : x0;
            slot1.inputRing[p] = midSide ? (x0 - x1) * 0.5f : x1;
            y1 = slot1.outputRing[p];
            slot1.outputRing[p] = 0.0f;
        }
        y0 = slot0.outputRing[p];
        slot0.outputRing[p] = 0.0f;

        // The sidechain history is kept whenever one is connected, so switching
        // sidechain detection on finds a full frame at once.
        if (scA != nullptr)
        {
            const float a = scA[i], b = scB[i];
            if (! stereo)
            {
                slot0.sidechainRing[p] = a;
            }
            else
            {
                slot0.sidechainRing[p] = midSide ? (a + b) * 0.5f : a;
                slot1.sidechainRing[p] = midSide ? (a - b) * 0.5f : b;
            }
        }

        if (++e.writePos == n)
            e.writePos = 0;
        if (++e.hopCounter >= e.hopSize)
        {
            e.hopCounter = 0;
            processFrame (e, mainChannels, sidechainActive);
        }

        if (! stereo)
        {
            left[i] = y0;
        }
        else
        {
            left[i] = midSide ? y0 + y1 : y0;
            right[i] = s.stereoMode == 2 ? y0 - y1 : y1;
        }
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

    computeBandWeights (e, constants);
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

    for (int s = 0; s < slots; ++s)
        resynthesise (e, e.slots[static_cast<size_t> (s)]);

    publishDisplay (e);
}
} // namespace lumbrel
