// The engine from the host's block to the output, in the order it runs: preparation, the block
// in stretches through the STFT, the frame, and the detection passes of a frame. Each step is
// a call into the unit that owns it (Stft, Detection, GainSmoothing, DisplayFeed).
#include "ResonanceSuppressor.h"

#include <algorithm>
#include <cmath>

namespace lumbrel
{
namespace
{
// The threshold's move for frames of n samples where the rate's own are `standard` long: a
// tone's excess over noise grows by 3 dB per doubling of n, but the full 3 dB lets Low cut
// into the noise between resonances; 2.4 dB per doubling cuts tones within about a dB of
// Standard and leaves the noise as Standard does.
float resolutionOffsetDb (int n, int standard)
{
    return n == standard ? 0.0f : static_cast<float> (2.4 * std::log2 (static_cast<double> (n) / standard));
}

const float* glideInputGain (ResonanceSuppressor&, float target, float coeff, int count) noexcept;
void processFrame (ResonanceSuppressor&, int mainChannels, bool sidechainActive) noexcept;
void runPass (ResonanceSuppressor&, const FrameConstants&, int pass, int firstSlot, int numSlots, float powerWeight,
              bool sidechainActive) noexcept;
} // namespace

void prepare (ResonanceSuppressor& e, double sampleRate)
{
    e.sampleRate = sampleRate > 0.0 ? sampleRate : 48000.0; // NaN fails the test too

    const int n = frameLengthFor (e.sampleRate, e.options.latency);
    const bool reference = e.options.referenceArithmetic;
    const auto& maths = reference ? referenceBinMaths() : vectorBinMaths();
    e.stft.prepare (n, reference ? Fft::Kind::radix2 : Fft::Kind::fftw);
    e.resolutionOffsetDb = resolutionOffsetDb (n, frameLengthFor (e.sampleRate));
    e.detection.prepare (e.sampleRate, n, e.stft.windowNorm(), maths, &e.sums);
    e.sensitivity.prepare (e.detection.binOctaves(), e.settings.sensitivity);
    e.gains.prepare (e.sampleRate, n, e.settings.sharpness, maths, &e.sums, &e.maximumTables);
    e.display.prepare (e.sampleRate, n, maths, &e.maximumTables);
    if (e.isLive())
        e.live.prepare (e.stft);
    e.gainRamp.assign (static_cast<size_t> (e.stft.hopLength()), 0.0f);

    restart (e);
}

void prepareAgain (ResonanceSuppressor& e) noexcept
{
    prepare (e, e.sampleRate);
}

void restart (ResonanceSuppressor& e) noexcept
{
    e.stft.clear();
    e.detection.clear();
    e.sensitivity.reset (e.settings.sensitivity);
    e.gains.clear();
    e.passAtRest = { true, true };
    e.largestCutDb = 0.0f;

    e.wet = e.settings.bypass ? 0.0f : 1.0f;
    e.inputGain = e.settings.bypass ? 1.0f : std::pow (10.0f, e.settings.inputDb / 20.0f);

    if (e.isLive())
    {
        const auto c = FrameConstants::from (e);
        e.live.reset ({ e.wet, c.mix, c.outputGain, e.settings.delta });
    }

    e.display.clear (e.snapshot);
    e.heardNothing = true;
}

void processBlock (ResonanceSuppressor& e, float* const* main, int mainChannels,
                   const float* const* sidechain, int sidechainChannels, int numSamples) noexcept
{
    if (mainChannels <= 0)
        return;

    // Settings that came after preparation but before any sound are where the engine starts.
    if (e.heardNothing)
        restart (e);
    e.heardNothing = false;

    e.gains.setSharpness (e.settings.sharpness);

    const auto& s = e.settings;
    const float gainTarget = s.bypass ? 1.0f : std::pow (10.0f, std::clamp (s.inputDb, -24.0f, 24.0f) / 20.0f);
    const float gainCoeff = 1.0f - std::exp (-1.0f / (static_cast<float> (e.sampleRate) * 0.01f));
    const bool sidechainActive = sidechainChannels > 0 && s.sidechain;
    const bool stereo = mainChannels >= 2;
    const bool midSide = stereo && s.stereoMode == StereoMode::midSide;

    float* left = main[0];
    float* right = stereo ? main[1] : nullptr;
    const float* scA = sidechainChannels > 0 ? sidechain[0] : nullptr;
    const float* scB = sidechainChannels > 1 ? sidechain[1] : scA;

    // The block in stretches that neither wrap the rings nor pass a frame; a frame runs at
    // the end of a stretch, after its outputs were read, so it is heard from the next sample.
    for (int start = 0; start < numSamples;)
    {
        const int count = e.stft.stretchLength (numSamples - start);
        const float* gain = glideInputGain (e, gainTarget, gainCoeff, count);
        e.stft.writeInput (left + start, stereo ? right + start : nullptr, gain, midSide, count);

        // The sidechain history is kept whenever one is connected, so switching
        // sidechain detection on finds a full frame at once.
        if (scA != nullptr)
            e.stft.writeSidechain (scA + start, stereo ? scB + start : nullptr, midSide, count);

        // Live fills the output rings from the input just written, where the STFT fills them
        // a frame later.
        if (e.isLive())
            e.live.filter (e.stft, stereo ? 2 : 1, count);

        e.stft.readOutput (left + start, stereo ? right + start : nullptr, midSide, count);
        if (e.stft.advance (count))
            processFrame (e, mainChannels, sidechainActive);
        start += count;
    }
}

namespace
{
// The input gain per sample of a stretch, gliding towards its target; once the glide stands
// still it stays still.
const float* glideInputGain (ResonanceSuppressor& e, float target, float coeff, int count) noexcept
{
    float* gain = e.gainRamp.data();
    if (e.inputGain + (target - e.inputGain) * coeff == e.inputGain)
    {
        std::fill (gain, gain + count, e.inputGain);
    }
    else
    {
        for (int i = 0; i < count; ++i)
        {
            e.inputGain += (target - e.inputGain) * coeff;
            gain[i] = e.inputGain;
        }
    }
    return gain;
}

void processFrame (ResonanceSuppressor& e, int mainChannels, bool sidechainActive) noexcept
{
    const int slots = std::min (mainChannels, 2);

    e.stft.analyse (slots, sidechainActive, e.options.skipSilence);

    const auto constants = FrameConstants::from (e);

    // The bypass crossfade moves 35 % of the way to its end each frame, and settles there.
    e.wet += ((e.settings.bypass ? 0.0f : 1.0f) - e.wet) * 0.35f;
    if (e.wet < 0.0001f)
        e.wet = 0.0f;
    else if (e.wet > 0.9999f)
        e.wet = 1.0f;

    e.detection.setBand (constants.lowEdge, constants.highEdge);
    e.sensitivity.follow (e.settings.sensitivity, constants.sensitivityGlide);
    e.display.startFrame();

    // Which slots each detection pass listens to, and with what power weight.
    if (mainChannels == 1)
    {
        runPass (e, constants, 0, 0, 1, 1.0f, sidechainActive);
    }
    else if (e.settings.stereoMode == StereoMode::linked)
    {
        runPass (e, constants, 0, 0, 2, 0.5f, sidechainActive);
    }
    else
    {
        runPass (e, constants, 0, 0, 1, 1.0f, sidechainActive);
        runPass (e, constants, 1, 1, 1, 1.0f, sidechainActive);
    }

    if (! e.isLive())
        e.stft.resynthesise (slots);

    // The display is built from this frame's levels and reductions alone, so one left out
    // while nobody looks, or between a reader's requests, leaves nothing behind for the next.
    // After silence the first frame is published unasked, so an editor looking only now and
    // then at a silent display sees sound at its next look, not the one after.
    if (e.snapshot.watched.load (std::memory_order_relaxed) && (e.snapshot.takeRequest() || e.display.publishedSilence()))
        e.display.publish ({ e.detection.levels (0).data(), e.detection.levels (1).data() },
                           { e.gains.reductions (0).data(), e.gains.reductions (1).data() }, e.wet, e.snapshot);
}

// One detection pass over its slots: detect, spread, smooth, show and apply.
void runPass (ResonanceSuppressor& e, const FrameConstants& c, int pass, int firstSlot, int numSlots, float powerWeight,
              bool sidechainActive) noexcept
{
    bool detectorSilent = true, inputSilent = true;
    for (int s = firstSlot; s < firstSlot + numSlots; ++s)
    {
        const auto& slot = e.stft.slot (s);
        detectorSilent = detectorSilent && (sidechainActive ? slot.sidechainSilent : slot.inputSilent);
        inputSilent = inputSilent && slot.inputSilent;
    }

    // Zero power and zero reductions that hear only silence stay zero: the levels stay at the
    // floor, nothing is shown and there is nothing to apply the gains to. Live's filter still
    // follows mix, delta and output, for the first sound after the silence.
    const GainMix mix { e.wet, c.mix, c.outputGain, e.settings.delta };
    auto& atRest = e.passAtRest[static_cast<size_t> (pass)];
    if (atRest && detectorSilent && inputSilent)
    {
        if (e.isLive())
            e.live.setGains (pass, firstSlot, numSlots, nullptr, mix);
        return;
    }

    // The spectra the pass listens to: the sidechain's when it is active, straight from its
    // paired transform where both rings went through one.
    auto heardIn = [&] (int s) {
        const auto& slot = e.stft.slot (s);
        return (sidechainActive ? slot.sidechainSpectrum : slot.spectrum).data();
    };
    HeardSpectra heard { heardIn (firstSlot), numSlots > 1 ? heardIn (firstSlot + 1) : nullptr };
    if (sidechainActive && e.stft.sidechainPairSpectrum() != nullptr)
        heard = { nullptr, nullptr, e.stft.sidechainPairSpectrum(),
                  numSlots > 1 ? PairHalves::both : (firstSlot == 0 ? PairHalves::first : PairHalves::second) };
    // Outside the range no bin is cut, so the envelope, the targets and their spread are
    // worked out only as far as the range's bins need them, and the levels as far as the
    // range and the display read them: at 96 kHz and above, most of the spectrum lies beyond
    // a range that ends at 20 kHz.
    const TargetShape shape { c.threshold, c.knee, c.depth, e.settings.tilt, e.sensitivity.binsDb(), e.settings.hard() };
    const auto allBins = static_cast<std::size_t> (e.stft.binCount());
    const auto worked = e.options.detectOnlyInRange ? PassBins { e.display.binsRead(), e.detection.bandBins() }
                                                    : PassBins { allBins, { 0, allBins } };
    const auto power = e.detection.detect (pass, heard, powerWeight, detectorSilent, c.powerCoeff, shape, worked);
    if (power.gateShut)
        e.gains.spreadNothing();
    else
        e.gains.spread (e.detection.targets(), e.detection.targetBins().end);
    const bool noReduction = e.gains.smooth (pass, c.attackCoeff, c.releaseCoeff, ! inputSilent);
    atRest = power.allZero && noReduction;

    e.display.showPass (pass);
    if (inputSilent)
        return;
    if (e.options.measureLargestCut)
    {
        // The deepest reduction of the pass, through the mix and the crossfade as the factors have it.
        const auto& r = e.gains.reductions (pass);
        const float deepest = *std::max_element (r.begin(), r.end());
        const float factor = (1.0f - e.wet) + e.wet * (1.0f - c.mix * (1.0f - std::pow (10.0f, -0.05f * deepest)));
        e.largestCutDb = std::max (e.largestCutDb, -20.0f * std::log10 (std::max (factor, 1e-6f)));
    }
    if (e.isLive())
    {
        e.live.setGains (pass, firstSlot, numSlots, e.gains.binGains().data(), mix);
        return;
    }
    std::complex<float>* audible[2] = {};
    for (int s = firstSlot; s < firstSlot + numSlots; ++s)
        if (! e.stft.slot (s).inputSilent)
            audible[s - firstSlot] = e.stft.slot (s).spectrum.data();
    e.gains.apply (mix, audible[0], audible[1]);
}
} // namespace

FrameConstants FrameConstants::from (const ResonanceSuppressor& e) noexcept
{
    const auto& s = e.settings;
    const float period = -static_cast<float> (e.stft.hopLength()) / static_cast<float> (e.sampleRate);
    // The clamps are written as they were when the outputs were fixed, and treat a NaN setting
    // (which no host parameter can hold) each its own way: the times fall to their floor,
    // depth and selectivity pass it on.
    const float attackSeconds = s.attackMs * 0.001f > 0.0005f ? s.attackMs * 0.001f : 0.0005f;
    const float releaseSeconds = s.releaseMs * 0.001f > 0.005f ? s.releaseMs * 0.001f : 0.005f;

    FrameConstants c;
    c.powerCoeff = std::exp (period / 0.02f);
    c.depth = std::clamp (s.depth, 0.0f, 24.0f);
    c.threshold = s.selectivity < 0.0f ? 0.6f : (s.selectivity > 10.0f ? 10.6f : s.selectivity + 0.6f);
    c.threshold += e.resolutionOffsetDb;
    c.knee = s.hard() ? 1.0f : 6.0f;
    c.lowEdge = std::log2 (std::max (s.lowFreq, 10.0f));
    c.highEdge = std::log2 (std::max (s.highFreq, s.lowFreq * 1.05f));
    c.attackCoeff = std::exp (period / attackSeconds);
    c.releaseCoeff = std::exp (period / releaseSeconds);
    c.mix = std::clamp (s.mix, 0.0f, 1.0f);
    c.outputGain = std::pow (10.0f, 0.05f * s.outputDb);
    c.sensitivityGlide = std::exp (period / 0.03f);
    return c;
}
} // namespace lumbrel
