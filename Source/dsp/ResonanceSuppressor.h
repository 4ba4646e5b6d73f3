#pragma once

#include "Fft.h"

#include <array>
#include <atomic>
#include <complex>
#include <cstdint>
#include <vector>

namespace tnk
{
/** What the main bus carries, as the channel badge shows it. */
enum class ChannelState : int
{
    Mono = 0,
    Stereo = 1,
    StereoIdentical = 2
};
} // namespace tnk

namespace lumbrel
{
inline constexpr float silenceDb = -140.0f;
inline constexpr int displayPoints = 256;

/** Display data published once per frame for the editor, on the grid
    F(j) = 20 * 1000^(j/255) Hz. Each value is an independent atomic: a reader may
    see parts of two successive frames. */
struct AnalysisSnapshot
{
    AnalysisSnapshot();

    std::array<std::atomic<float>, displayPoints> spectrumDb;
    std::array<std::atomic<float>, displayPoints> reductionDb;
    std::atomic<float> maxReductionDb { 0.0f };
    std::atomic<int32_t> frameCounter { 0 };
};

/** The per-block settings, read from the parameter values. */
struct EngineSettings
{
    float depth = 6.0f;
    float sharpness = 4.0f;
    float selectivity = 3.5f;
    float attackMs = 5.0f;
    float releaseMs = 60.0f;
    bool hard = false;
    bool delta = false;
    float mix = 1.0f;          // fraction, not percent
    float inputDb = 0.0f;
    float outputDb = 0.0f;
    float lowFreq = 40.0f;
    float highFreq = 20000.0f;
    float tilt = 0.0f;
    bool sidechain = false;
    int32_t stereoMode = 0;    // 0 Linked, 1 L / R, 2 Mid / Side
    bool bypass = false;
};

/** STFT buffers of one channel slot (left, mono or mid; right or side). Each holds N values. */
struct ChannelSlot
{
    std::vector<float> inputRing;
    std::vector<float> outputRing;
    std::vector<float> sidechainRing;
    std::vector<std::complex<float>> spectrum;
    std::vector<std::complex<float>> sidechainSpectrum;
};

/** The engine state. Sized by prepare(); nothing here allocates afterwards. */
struct ResonanceSuppressor
{
    AnalysisSnapshot snapshot;
    EngineSettings settings;

    double sampleRate = 48000.0;
    int32_t fftSize = 2048;
    int32_t hopSize = 512;
    int32_t numBins = 1025;
    float cachedSharpness = -1.0f;

    Fft fft;                   // transform length, bit-reversal and twiddle tables

    std::vector<float> window; // periodic square-root Hann, analysis and synthesis
    float windowNorm = 1.0f;   // 2 / sum(window): a full-scale bin-centred sine reads 0 dB
    float overlapGain = 0.5f;  // undoes the Hann overlap sum of 2 at a hop of N/4

    std::array<ChannelSlot, 2> slots;
    int32_t writePos = 0;
    int32_t hopCounter = 0;

    std::vector<float> levelDb;
    std::vector<float> envelopeDb;
    std::vector<float> scratch;
    std::vector<float> spreadDb;
    std::vector<float> targetDb;
    std::array<std::vector<float>, 2> reductionState;
    std::array<std::vector<float>, 2> smoothedPower;
    std::vector<float> binGain;
    std::vector<double> prefixSum;
    std::vector<int32_t> envelopeLo, envelopeHi;
    std::vector<int32_t> spreadLo, spreadHi;
    std::vector<float> bandWeight;
    std::vector<float> binFrequency;
    std::vector<float> binOctave;       // log2 of the bin frequency (at least 1 Hz), for the band weights
    std::vector<float> binTiltDecades;  // decades from 1 kHz (at least 1 Hz), for the tilt

    float inputGain = 1.0f;
    float wet = 1.0f;          // bypass crossfade: 0 bypassed, 1 processing

    std::vector<float> displaySpectrum, displayReduction;
    std::vector<int32_t> displayLo, displayHi;

    /** Rebuilds the spread windows when sharpness has moved; allocates only on the first
        call after preparation. */
    void computeGainSmoothing();
};

/** Frame length for a sample rate: 2048 up to 50 kHz, 4096 up to 100 kHz, 8192 above. */
int frameLengthFor (double sampleRate);

/** Sizes and fills every table and buffer for `sampleRate` (non-positive or NaN means
    48 kHz), clears all history and publishes an empty display. `engine.settings` must
    already hold the current settings. */
void prepare (ResonanceSuppressor& engine, double sampleRate);
} // namespace lumbrel
