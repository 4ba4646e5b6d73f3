#include "Stft.h"
#include "dsp/simd/AnyNonZero.h"
#include "dsp/simd/SampleLoops.h"

#include <algorithm>
#include <cmath>

namespace lumbrel
{
namespace
{
// Undoes the overlap sum of 2 of the squared square-root Hann window at a hop of N/4.
constexpr float overlapGain = 0.5f;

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

void Stft::prepare (int n, Fft::Kind kind)
{
    length = n;
    hop = n / 4;
    bins = n / 2 + 1;
    fft.prepare (n, kind);

    const auto size = static_cast<size_t> (n);
    analysis = &windows.hold (n, [n, size] {
        constexpr double twoPi = 6.283185307179586476925286766559;
        Window w { std::vector<float> (size), 1.0f };
        double windowSum = 0.0;
        for (size_t j = 0; j < size; ++j)
        {
            w.samples[j] = static_cast<float> (std::sqrt (0.5 - 0.5 * std::cos (twoPi * static_cast<double> (j) / n)));
            windowSum += static_cast<double> (w.samples[j]);
        }
        w.norm = static_cast<float> (2.0 / windowSum);
        return w;
    });

    for (auto& slot : slots)
    {
        slot.inputRing.resize (size);
        slot.outputRing.resize (size);
        slot.sidechainRing.resize (size);
        slot.spectrum.resize (static_cast<size_t> (bins));
        slot.sidechainSpectrum.resize (static_cast<size_t> (bins));
    }
    frame.assign (size, 0.0f);
    pairFrame.assign (fft.pairs() ? size : 0, {});
    sidechainPair.assign (fft.pairs() ? size : 0, {});
    clear();
}

void Stft::clear() noexcept
{
    for (auto& slot : slots)
    {
        for (auto* ring : { &slot.inputRing, &slot.outputRing, &slot.sidechainRing })
            std::fill (ring->begin(), ring->end(), 0.0f);
        for (auto* spectrum : { &slot.spectrum, &slot.sidechainSpectrum })
            std::fill (spectrum->begin(), spectrum->end(), std::complex<float> {});
        slot.quietInput = slot.quietSidechain = length; // the rings start out as silence
        slot.inputSilent = slot.sidechainSilent = false;
    }
    inputPaired = sidechainPaired = false;
    writePos = 0;
    hopCounter = 0;
}

int Stft::stretchLength (int samplesLeft) const noexcept
{
    return std::min ({ samplesLeft, hop - hopCounter, length - writePos });
}

void Stft::writeInput (const float* left, const float* right, const float* gain, bool midSide, int count) noexcept
{
    const auto p = static_cast<size_t> (writePos);
    float* in0 = slots[0].inputRing.data() + p;
    float* in1 = slots[1].inputRing.data() + p;
    if (right != nullptr)
        stereoInto (left, right, gain, midSide, in0, in1, count);
    else
        scaleInto (left, gain, in0, count);
    slots[0].quietInput = quietAfter (slots[0].quietInput, in0, count, length);
    if (right != nullptr)
        slots[1].quietInput = quietAfter (slots[1].quietInput, in1, count, length);
}

void Stft::writeSidechain (const float* first, const float* second, bool midSide, int count) noexcept
{
    const auto p = static_cast<size_t> (writePos);
    float* sc0 = slots[0].sidechainRing.data() + p;
    float* sc1 = slots[1].sidechainRing.data() + p;
    if (second == nullptr)
    {
        std::copy (first, first + count, sc0);
    }
    else if (midSide)
    {
        for (int i = 0; i < count; ++i)
        {
            sc0[i] = (first[i] + second[i]) * 0.5f;
            sc1[i] = (first[i] - second[i]) * 0.5f;
        }
    }
    else
    {
        std::copy (first, first + count, sc0);
        std::copy (second, second + count, sc1);
    }
    slots[0].quietSidechain = quietAfter (slots[0].quietSidechain, sc0, count, length);
    if (second != nullptr)
        slots[1].quietSidechain = quietAfter (slots[1].quietSidechain, sc1, count, length);
}

void Stft::readOutput (float* left, float* right, bool midSide, int count) noexcept
{
    const auto p = static_cast<size_t> (writePos);
    float* out0 = slots[0].outputRing.data() + p;
    float* out1 = slots[1].outputRing.data() + p;
    if (right == nullptr)
    {
        std::copy (out0, out0 + count, left);
        std::fill (out0, out0 + count, 0.0f);
    }
    else
    {
        stereoOutOf (out0, out1, midSide, left, right, count);
    }
}

bool Stft::advance (int count) noexcept
{
    writePos += count;
    if (writePos == length)
        writePos = 0;
    hopCounter += count;
    if (hopCounter < hop)
        return false;
    hopCounter = 0;
    return true;
}

// Windows the ring, oldest sample first, and transforms it. A ring of zeros has a spectrum
// of zeros, so silence skips the transform; a spectrum zeroed for the frame before is still
// zero, since only audible slots are scaled or resynthesised.
void Stft::transformRing (const std::vector<float>& ring, AlignedVector<std::complex<float>>& spectrum, bool silent,
                          bool alreadyZero) noexcept
{
    if (silent)
    {
        if (alreadyZero)
            return;
        auto* parts = reinterpret_cast<float*> (spectrum.data()); // a plain float fill vectorises
        std::fill (parts, parts + 2 * spectrum.size(), 0.0f);
        return;
    }

    windowFromRing (ring.data(), writePos, analysis->samples.data(), frame.data(), length); // writePos is past the newest sample
    fft.forward (frame.data(), spectrum.data());
}

// Both slots' rings of one kind windowed into one frame for one transform, where it pairs
// them and both hold sound. A ring of zeros goes alone, so whether silence is skipped changes
// no bit of the other.
bool Stft::windowPair (int numSlots, std::vector<float> ChannelSlot::*ring, int32_t ChannelSlot::*quiet) noexcept
{
    auto &a = slots[0], &b = slots[1];
    if (numSlots < 2 || ! fft.pairs() || a.*quiet >= length || b.*quiet >= length)
        return false;

    auto* pair = reinterpret_cast<float*> (pairFrame.data());
    windowPairFromRings ((a.*ring).data(), (b.*ring).data(), writePos, analysis->samples.data(), pair, length);
    return true;
}

void Stft::analyse (int numSlots, bool sidechainActive, bool skipSilence) noexcept
{
    std::array<bool, 2> inputWasSilent {}, sidechainWasSilent {};
    for (int i = 0; i < numSlots; ++i)
    {
        auto& s = slot (i);
        inputWasSilent[static_cast<size_t> (i)] = s.inputSilent;
        s.inputSilent = skipSilence && s.quietInput >= length;
        sidechainWasSilent[static_cast<size_t> (i)] = s.sidechainSilent;
        if (sidechainActive)
            s.sidechainSilent = skipSilence && s.quietSidechain >= length;
    }

    inputPaired = windowPair (numSlots, &ChannelSlot::inputRing, &ChannelSlot::quietInput);
    if (inputPaired)
        fft.forwardPair (pairFrame.data(), slots[0].spectrum.data(), slots[1].spectrum.data());
    else
        for (int i = 0; i < numSlots; ++i)
            transformRing (slot (i).inputRing, slot (i).spectrum, slot (i).inputSilent, inputWasSilent[static_cast<size_t> (i)]);

    sidechainPaired = sidechainActive && windowPair (numSlots, &ChannelSlot::sidechainRing, &ChannelSlot::quietSidechain);
    if (sidechainPaired)
        fft.forwardPairJoined (pairFrame.data(), sidechainPair.data());
    else if (sidechainActive)
        for (int i = 0; i < numSlots; ++i)
            transformRing (slot (i).sidechainRing, slot (i).sidechainSpectrum, slot (i).sidechainSilent,
                           sidechainWasSilent[static_cast<size_t> (i)]);
}

void Stft::resynthesise (int numSlots) noexcept
{
    // Frame sample j lands at ring position writePos + j, wrapping once.
    const float scale = overlapGain / static_cast<float> (length);

    // Spectra analysed together held sound in both slots, so neither is silent.
    if (inputPaired && numSlots == 2)
    {
        fft.inversePair (slots[0].spectrum.data(), slots[1].spectrum.data(), pairFrame.data());
        overlapAddPairToRings (reinterpret_cast<const float*> (pairFrame.data()), analysis->samples.data(), scale,
                               slots[0].outputRing.data(), slots[1].outputRing.data(), writePos, length);
        return;
    }

    // A slot whose input was silent has a spectrum of zeros: its resynthesis would add zeros.
    for (int i = 0; i < numSlots; ++i)
    {
        auto& s = slot (i);
        if (s.inputSilent)
            continue;
        fft.inverse (s.spectrum.data(), frame.data());
        overlapAddToRing (frame.data(), analysis->samples.data(), scale, s.outputRing.data(), writePos, length);
    }
}
} // namespace lumbrel
