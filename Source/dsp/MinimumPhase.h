#pragma once

#include "AlignedVector.h"
#include "Fft.h"
#include "SharedTables.h"

#include <complex>
#include <vector>

namespace lumbrel
{
/** Turns a magnitude response, given on the N/2 + 1 bins of the engine's frames, into the
    impulse response of the minimum-phase filter of that magnitude: of all causal filters with
    it, the one whose energy comes earliest, so a cut rings only after the sound it cuts,
    never before. Worked out through the real cepstrum over the bins themselves; the response
    is cut to at most half a frame, with a short fade at its end. The engine's gain curves are
    smooth enough over frequency that their cepstrum dies out within half a frame: a finer
    grid was measured to change the cut by less than 0.05 dB. */
class MinimumPhase
{
public:
    /** For magnitudes over frameLength / 2 + 1 bins and responses of `impulseLength` taps.
        Allocates and plans transforms: call from preparation. */
    void prepare (int frameLength, int impulseLength);

    /** The minimum-phase impulse response of `magnitude` (positive; values below 1e-6 count
        as 1e-6) into `impulse`. Allocates nothing. */
    void design (const float* magnitude, float* impulse) noexcept;

    int impulseLength() const noexcept { return taps; }

private:
    int bins = 0;
    int gridLength = 0; // the frame length: the cepstrum's transform
    int taps = 0;

    Fft fft;
    AlignedVector<float> signal; // the log magnitudes, then the cepstrum, then the response
    AlignedVector<std::complex<float>> spectrum;
    SharedTables<int, std::vector<float>> fades; // by taps
    const std::vector<float>* fadeOut = nullptr; // the last taps' fade
};
} // namespace lumbrel
