#include "ResonanceSuppressor.h"
#include "RangeMaximum.h"

#include <algorithm>
#include <cmath>

namespace lumbrel
{
int frameLengthFor (double sampleRate)
{
    if (sampleRate <= 50000.0)
        return 2048;
    return sampleRate <= 100000.0 ? 4096 : 8192;
}

void prepare (ResonanceSuppressor& e, double sampleRate)
{
    e.sampleRate = sampleRate > 0.0 ? sampleRate : 48000.0; // NaN fails the test too

    const int n = frameLengthFor (e.sampleRate);
    const bool reference = e.options.referenceArithmetic;
    const auto& maths = reference ? referenceBinMaths() : vectorBinMaths();
    e.stft.prepare (n, reference ? Fft::Kind::radix2 : Fft::Kind::fftw);
    e.detection.prepare (e.sampleRate, n, e.stft.windowNorm(), maths);
    e.gains.prepare (e.sampleRate, n, e.settings.sharpness, maths);
    e.display.prepare (e.sampleRate, n, maths);

    e.gainRamp.assign (static_cast<size_t> (e.stft.hopLength()), 0.0f);
    e.passAtRest = { true, true };

    e.wet = e.settings.bypass ? 0.0f : 1.0f;
    e.inputGain = e.settings.bypass ? 1.0f : std::pow (10.0f, e.settings.inputDb / 20.0f);

    e.snapshot.clear();
}
} // namespace lumbrel
