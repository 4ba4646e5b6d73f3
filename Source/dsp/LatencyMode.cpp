/*
 * Derives a mode's delay from its frame length, and that length from the sample rate, keeping no
 * state between calls.
 */
#include "LatencyMode.h"

namespace lumbrel
{
int frameLengthFor (double sampleRate)
{
    if (sampleRate <= 50000.0)
        return 2048;
    return sampleRate <= 100000.0 ? 4096 : 8192;
}

int frameLengthFor (double sampleRate, LatencyMode mode)
{
    const int n = frameLengthFor (sampleRate);
    switch (mode)
    {
        case LatencyMode::low:
            return n / 2;
        case LatencyMode::high:
            return n * 2;
        case LatencyMode::live:
        case LatencyMode::standard:
            break;
    }
    return n;
}

int latencyFor (double sampleRate, LatencyMode mode)
{
    // At 48 kHz Low gives 2048 / 2 = 1024 samples, while Live gives 0 although its frame stays
    // 2048.
    return mode == LatencyMode::live ? 0 : frameLengthFor (sampleRate, mode);
}
} // namespace lumbrel
