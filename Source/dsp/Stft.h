#pragma once

#include "AlignedVector.h"
#include "Fft.h"
#include "SharedTables.h"

#include <array>
#include <complex>
#include <cstdint>
#include <vector>

namespace lumbrel
{
/** STFT buffers of one channel slot (left, mono or mid; right or side): rings of N samples,
    spectra of N/2 + 1 bins. */
struct ChannelSlot
{
    std::vector<float> inputRing;
    std::vector<float> outputRing;
    std::vector<float> sidechainRing;
    AlignedVector<std::complex<float>> spectrum;
    AlignedVector<std::complex<float>> sidechainSpectrum; // not this frame's where the sidechain pair went as one

    // Zero samples at the newest end of each ring (capped at N), and whether the ring held
    // nothing but zeros at this frame: its spectrum is then zero without a transform.
    int32_t quietInput = 0;
    int32_t quietSidechain = 0;
    bool inputSilent = false;
    bool sidechainSilent = false;
};

/** The engine's short-time Fourier transform over two channel slots: rings that hold the last
    N samples of the input and the sidechain and the output still being overlap-added, a
    periodic square-root Hann window for analysis and resynthesis, a frame every hop of N/4.
    The output lags the input by N samples. A block passes through in stretches that neither
    wrap the rings nor pass a frame: written, read, then moved past. Where the transform pairs
    frames, two slots that both hold sound share one transform each way. */
class Stft
{
public:
    /** Sizes the rings and the window for frames of n samples (a power of two), plans the
        transform and clears all history. Allocates. */
    void prepare (int n, Fft::Kind kind);

    /** Clears all history, as preparation leaves it, without allocating. */
    void clear() noexcept;

    int frameLength() const noexcept { return length; }
    int hopLength() const noexcept { return hop; }
    int binCount() const noexcept { return bins; }

    /** How many of the next `samplesLeft` samples the next stretch takes. */
    int stretchLength (int samplesLeft) const noexcept;

    /** A stretch of the main input, times the gain of each sample, into the input rings: mono
        into the first slot (right null), stereo as it is or as mid and side. */
    void writeInput (const float* left, const float* right, const float* gain, bool midSide, int count) noexcept;

    /** A stretch of the sidechain into the sidechain rings, as writeInput places the main
        input (second null for a mono main input) but without gain. */
    void writeSidechain (const float* first, const float* second, bool midSide, int count) noexcept;

    /** A stretch of output out of the output rings (right null for mono), decoded from mid and
        side when they hold those, each ring cell cleared for the next overlap-add. */
    void readOutput (float* left, float* right, bool midSide, int count) noexcept;

    /** Moves past a stretch written and read; returns whether a frame is due. */
    bool advance (int count) noexcept;

    /** The frame's spectrum of the input ring of the first `numSlots` slots and, when the
        sidechain is listened to, of their sidechain rings (or of both as one,
        sidechainPairSpectrum()). With `skipSilence`, a ring of zeros
        marks its slot silent and gets a spectrum of zeros without a transform. */
    void analyse (int numSlots, bool sidechainActive, bool skipSilence) noexcept;

    /** The spectra of the first `numSlots` slots back to frames of samples, overlap-added into
        their output rings; a slot whose input was silent is left out. */
    void resynthesise (int numSlots) noexcept;

    /** The N values of this frame's transform of both sidechain rings as one, from which
        pairedPower takes their powers; null where each ring has its own sidechainSpectrum.
        Nothing but powers is read of the sidechain, so its pair is never taken apart. */
    const std::complex<float>* sidechainPairSpectrum() const noexcept { return sidechainPaired ? sidechainPair.data() : nullptr; }

    ChannelSlot& slot (int index) noexcept { return slots[static_cast<size_t> (index)]; }
    const ChannelSlot& slot (int index) const noexcept { return slots[static_cast<size_t> (index)]; }

    const std::vector<float>& window() const noexcept { return analysis->samples; }
    /** 2 / sum (window): scales the spectrum so that a full-scale bin-centred sine reads 0 dB. */
    float windowNorm() const noexcept { return analysis->norm; }

    /** The periodic square-root Hann window of a frame length, and its norm. */
    struct Window
    {
        std::vector<float> samples;
        float norm;
    };
    const Fft& transform() const noexcept { return fft; }
    /** Where the next sample goes in the rings. */
    int writePosition() const noexcept { return writePos; }

private:
    void transformRing (const std::vector<float>& ring, AlignedVector<std::complex<float>>& spectrum, bool silent,
                        bool alreadyZero) noexcept;
    bool windowPair (int numSlots, std::vector<float> ChannelSlot::*ring, int32_t ChannelSlot::*quiet) noexcept;

    int32_t length = 2048;
    int32_t hop = 512;
    int32_t bins = 1025;

    Fft fft;                                          // real frame to N/2 + 1 bins and back
    AlignedVector<float> frame;                       // N windowed samples on their way in or out of the transform
    AlignedVector<std::complex<float>> pairFrame;     // the frames of both slots as one, when the transform pairs them
    bool inputPaired = false;                         // both input spectra came from one transform this frame
    AlignedVector<std::complex<float>> sidechainPair; // the sidechain rings' transform as one, ...
    bool sidechainPaired = false;                     // ... when this frame's went through it
    SharedTables<int32_t, Window> windows;            // by frame length
    const Window* analysis = nullptr;                 // analysis and synthesis

    std::array<ChannelSlot, 2> slots;
    int32_t writePos = 0;
    int32_t hopCounter = 0;
};
} // namespace lumbrel
