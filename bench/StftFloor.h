#pragma once

#include <fftw3.h>

#include <cmath>
#include <vector>

/** The least work any STFT engine of this shape does per channel: a sqrt-Hann window,
    FFTW's real forward transform, unit gains, the inverse, overlap-add, with input and output
    rings sample by sample. Two channels at 2048 go through one complex transform each way, as
    the engine's do, planned as the engine plans. The engine's cost is quoted as a multiple of
    this. */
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
        if (channels == 2 && n == 2048)
        {
            pair = fftwf_alloc_complex (static_cast<size_t> (n));
            pairSpectrum = fftwf_alloc_complex (static_cast<size_t> (n));
            pairForward = fftwf_plan_dft_1d (n, pair, pairSpectrum, FFTW_FORWARD, FFTW_ESTIMATE);
            pairInverse = fftwf_plan_dft_1d (n, pairSpectrum, pair, FFTW_BACKWARD, FFTW_ESTIMATE);
        }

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
        if (pair != nullptr)
        {
            fftwf_destroy_plan (pairForward);
            fftwf_destroy_plan (pairInverse);
            fftwf_free (pair);
            fftwf_free (pairSpectrum);
        }
    }

    StftFloor (const StftFloor&) = delete;
    StftFloor& operator= (const StftFloor&) = delete;

    /** Processes one hop of every channel in place. */
    void processHop (float* const* audio)
    {
        if (pair != nullptr)
        {
            processPairedHop (audio);
            return;
        }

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
    // Both channels as a + ib: one forward transform, each channel's bins taken apart by the
    // conjugate symmetry, unit gains, put together again, one inverse.
    void processPairedHop (float* const* audio)
    {
        const float scale = 0.5f / static_cast<float> (n);
        for (size_t ch = 0; ch < 2; ++ch)
            for (int i = 0; i < hop; ++i)
            {
                inputRing[ch][static_cast<size_t> (position + i)] = audio[ch][i];
                audio[ch][i] = outputRing[ch][static_cast<size_t> (position + i)];
                outputRing[ch][static_cast<size_t> (position + i)] = 0.0f;
            }

        // Oldest sample first: the rings from `oldest` to their end, then from their start.
        const int oldest = (position + hop) % n, tail = n - oldest;
        const float *in0 = inputRing[0].data(), *in1 = inputRing[1].data(), *w = window.data();
        float* z = pair[0];
        for (int j = 0; j < tail; ++j)
        {
            z[2 * j] = in0[oldest + j] * w[j];
            z[2 * j + 1] = in1[oldest + j] * w[j];
        }
        for (int j = tail; j < n; ++j)
        {
            z[2 * j] = in0[j - tail] * w[j];
            z[2 * j + 1] = in1[j - tail] * w[j];
        }
        fftwf_execute_dft (pairForward, pair, pairSpectrum);
        // Bins k and N - k hold each other's conjugate halves: both are read, then both written.
        for (int k = 0; k <= n / 2; ++k)
        {
            float* p = pairSpectrum[k];
            float* q = pairSpectrum[(n - k) & (n - 1)];
            const float g = gains[static_cast<size_t> (k)];
            const float ar = 0.5f * (p[0] + q[0]) * g, ai = 0.5f * (p[1] - q[1]) * g;
            const float br = 0.5f * (p[1] + q[1]) * g, bi = 0.5f * (q[0] - p[0]) * g;
            q[0] = ar + bi;
            q[1] = br - ai;
            p[0] = ar - bi; // for k = 0 and N/2, p is q: these stand
            p[1] = ai + br;
        }
        fftwf_execute_dft (pairInverse, pairSpectrum, pair);
        float *out0 = outputRing[0].data(), *out1 = outputRing[1].data();
        for (int j = 0; j < tail; ++j)
        {
            out0[oldest + j] += z[2 * j] * w[j] * scale;
            out1[oldest + j] += z[2 * j + 1] * w[j] * scale;
        }
        for (int j = tail; j < n; ++j)
        {
            out0[j - tail] += z[2 * j] * w[j] * scale;
            out1[j - tail] += z[2 * j + 1] * w[j] * scale;
        }
        position = (position + hop) % n;
    }

    float* frame;
    fftwf_complex* spectrum;
    fftwf_plan forward, inverse;
    fftwf_complex* pair = nullptr;
    fftwf_complex* pairSpectrum = nullptr;
    fftwf_plan pairForward = nullptr, pairInverse = nullptr;
    std::vector<float> window, gains;
    std::vector<std::vector<float>> inputRing, outputRing;
    int position = 0;
};
