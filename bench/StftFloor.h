#pragma once

#include <fftw3.h>

#include <cmath>
#include <vector>

/** The least work any STFT engine of this shape does per channel: a sqrt-Hann window,
    FFTW's real forward transform, unit gains, the inverse, overlap-add, with input and output
    rings sample by sample. The engine's cost is quoted as a multiple of this. */
class StftFloor
{
public:
    StftFloor (int frameLength, int numChannels)
        : n (frameLength), hop (frameLength / 4), bins (frameLength / 2 + 1), channels (numChannels)
    {
        frame = fftwf_alloc_real (static_cast<size_t> (n));
        spectrum = fftwf_alloc_complex (static_cast<size_t> (bins));
        forward = fftwf_plan_dft_r2c_1d (n, frame, spectrum, FFTW_ESTIMATE);
        inverse = fftwf_plan_dft_c2r_1d (n, spectrum, frame, FFTW_ESTIMATE);

        window.resize (static_cast<size_t> (n));
        for (int j = 0; j < n; ++j)
            window[static_cast<size_t> (j)] = static_cast<float> (std::sqrt (0.5 - 0.5 * std::cos (2.0 * M_PI * j / n)));
        gains.assign (static_cast<size_t> (bins), 1.0f);
        inputRing.assign (static_cast<size_t> (channels), std::vector<float> (static_cast<size_t> (n), 0.0f));
        outputRing = inputRing;
    }

    ~StftFloor()
    {
        fftwf_destroy_plan (forward);
        fftwf_destroy_plan (inverse);
        fftwf_free (frame);
        fftwf_free (spectrum);
    }

    StftFloor (const StftFloor&) = delete;
    StftFloor& operator= (const StftFloor&) = delete;

    /** Processes one hop of every channel in place. */
    void processHop (float* const* audio)
    {
        const float scale = 0.5f / static_cast<float> (n);
        for (int ch = 0; ch < channels; ++ch)
        {
            auto& in = inputRing[static_cast<size_t> (ch)];
            auto& out = outputRing[static_cast<size_t> (ch)];
            float* io = audio[ch];
            for (int i = 0; i < hop; ++i)
            {
                in[static_cast<size_t> (position + i)] = io[i];
                io[i] = out[static_cast<size_t> (position + i)];
                out[static_cast<size_t> (position + i)] = 0.0f;
            }

            // Oldest sample first: the ring from `oldest` to its end, then from its start.
            const int oldest = (position + hop) % n, tail = n - oldest;
            for (int j = 0; j < tail; ++j)
                frame[j] = in[static_cast<size_t> (oldest + j)] * window[static_cast<size_t> (j)];
            for (int j = tail; j < n; ++j)
                frame[j] = in[static_cast<size_t> (j - tail)] * window[static_cast<size_t> (j)];
            fftwf_execute_dft_r2c (forward, frame, spectrum);
            for (int k = 0; k < bins; ++k)
            {
                spectrum[k][0] *= gains[static_cast<size_t> (k)];
                spectrum[k][1] *= gains[static_cast<size_t> (k)];
            }
            fftwf_execute_dft_c2r (inverse, spectrum, frame);
            for (int j = 0; j < tail; ++j)
                out[static_cast<size_t> (oldest + j)] += frame[j] * window[static_cast<size_t> (j)] * scale;
            for (int j = tail; j < n; ++j)
                out[static_cast<size_t> (j - tail)] += frame[j] * window[static_cast<size_t> (j)] * scale;
        }
        position = (position + hop) % n;
    }

    const int n, hop, bins, channels;

private:
    float* frame;
    fftwf_complex* spectrum;
    fftwf_plan forward, inverse;
    std::vector<float> window, gains;
    std::vector<std::vector<float>> inputRing, outputRing;
    int position = 0;
};
