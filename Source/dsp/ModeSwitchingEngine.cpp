#include "ModeSwitchingEngine.h"

#include <algorithm>
#include <cmath>

namespace lumbrel
{
void ModeSwitchingEngine::setWatched (bool watched) noexcept
{
    suppressor.snapshot.watched.store (watched, std::memory_order_relaxed);
}

void prepare (ModeSwitchingEngine& m, double sampleRate, LatencyMode mode)
{
    // Every mode, the longest frame first, so that each buffer is sized for the largest and
    // each transform holds its plans; the mode that runs last.
    auto& e = m.suppressor;
    e.settings = m.settings;
    e.options = m.options;
    auto prepareFor = [&] (LatencyMode each) {
        e.options.latency = each;
        prepare (e, sampleRate);
    };
    prepareFor (LatencyMode::high);
    for (const auto each : { LatencyMode::live, LatencyMode::low, LatencyMode::standard })
        if (each != mode)
            prepareFor (each);
    prepareFor (mode);
    m.largestCutBefore = 0.0f;
    m.running.store (mode);
    m.target = mode;
    m.fadeGain = 1.0f;
    m.samplesRun = 0;
    m.fadeStep = static_cast<float> (1.0 / std::max (1.0, m.engine (mode).sampleRate * 0.005));
}

namespace
{
// The target mode starts, from where preparation leaves the engine: prepared for it again,
// within the room and with the plans its first preparation left.
void startTarget (ModeSwitchingEngine& m) noexcept
{
    auto& e = m.suppressor;
    m.largestCutBefore = std::max (m.largestCutBefore, e.largestCutDb);
    e.settings = m.settings;
    e.options.latency = m.target;
    prepareAgain (e);
    m.running.store (m.target, std::memory_order_relaxed);
    m.samplesRun = 0;
}

// Runs a stretch through the running mode, at its settings, with no fade under way.
void runSteady (ModeSwitchingEngine& m, float* const* main, int mainChannels, const float* const* sidechain,
                int sidechainChannels, int count) noexcept
{
    auto& e = m.engine (m.running.load (std::memory_order_relaxed));
    e.settings = m.settings;
    processBlock (e, main, mainChannels, sidechain, sidechainChannels, count);
}

// Runs a stretch through the running mode with the fade moving by `step` (not 0) per sample,
// and returns where it ends. A fade out is on what the engine lets out; a fade in is on what
// it takes in, so that an engine starting from silence rises smoothly when its first sound
// comes out, a frame later.
float runFading (ModeSwitchingEngine& m, float step, float* const* main, int mainChannels, const float* const* sidechain,
                 int sidechainChannels, int count) noexcept
{
    auto fade = [&] {
        float gain = m.fadeGain;
        for (int ch = 0; ch < mainChannels; ++ch)
        {
            gain = m.fadeGain;
            for (int i = 0; i < count; ++i)
            {
                gain = std::clamp (gain + step, 0.0f, 1.0f);
                main[ch][i] *= gain;
            }
        }
        return gain;
    };

    if (step > 0.0f)
    {
        const float gain = fade();
        runSteady (m, main, mainChannels, sidechain, sidechainChannels, count);
        return gain;
    }
    runSteady (m, main, mainChannels, sidechain, sidechainChannels, count);
    return fade();
}
} // namespace

void processBlock (ModeSwitchingEngine& m, LatencyMode wanted, float* const* main, int mainChannels,
                   const float* const* sidechain, int sidechainChannels, int numSamples) noexcept
{
    if (mainChannels <= 0)
        return;
    const auto running = m.running.load (std::memory_order_relaxed);
    if (wanted != running)
    {
        m.target = wanted;

        // All the running engine has let out is the silence it starts with: nothing to fade.
        if (m.fadeGain == 1.0f && m.samplesRun < m.engine (running).latencySamples())
            startTarget (m);
    }
    m.samplesRun = std::min<int64_t> (m.samplesRun + numSamples, int64_t { 1 } << 40);

    // Steady: one engine, no fade.
    if (m.target == m.running.load (std::memory_order_relaxed) && m.fadeGain == 1.0f)
    {
        runSteady (m, main, mainChannels, sidechain, sidechainChannels, numSamples);
        return;
    }

    float* channels[2] = {};
    const float* sidechains[2] = {};
    for (int done = 0; done < numSamples;)
    {
        const bool leaving = m.target != m.running.load (std::memory_order_relaxed);
        const float step = leaving ? -m.fadeStep : m.fadeStep;
        const float left = leaving ? m.fadeGain : 1.0f - m.fadeGain; // fade still to go
        const int count = std::max (1, std::min (numSamples - done, static_cast<int> (std::ceil (left / m.fadeStep))));

        for (int ch = 0; ch < std::min (mainChannels, 2); ++ch)
            channels[ch] = main[ch] + done;
        for (int ch = 0; ch < std::min (sidechainChannels, 2); ++ch)
            sidechains[ch] = sidechain[ch] + done;
        m.fadeGain = runFading (m, step, channels, std::min (mainChannels, 2), sidechains, std::min (sidechainChannels, 2), count);
        done += count;

        if (leaving && m.fadeGain == 0.0f)
            startTarget (m);
    }
}
} // namespace lumbrel
