#pragma once

namespace lumbrel
{
/** How long the engine holds the sound back. Low, Standard and High run the STFT at half,
    once and twice the rate's frame length, so finer bins cost more delay; Live analyses as
    Standard does but filters the live input, so it adds none. */
enum class LatencyMode : int
{
    live = 0,
    low = 1,
    standard = 2,
    high = 3
};

/** Frame length for a sample rate: 2048 up to 50 kHz, 4096 up to 100 kHz, 8192 above. */
int frameLengthFor (double sampleRate);

/** The analysis frame of a mode at a sample rate: the rate's frame length, halved for Low and
    doubled for High. */
int frameLengthFor (double sampleRate, LatencyMode mode);

/** Samples by which a mode delays the output at a sample rate. */
int latencyFor (double sampleRate, LatencyMode mode);
} // namespace lumbrel
