// What the analyser is fed: the level of a sound, whatever the latency mode's frame length.
#include "support/TestHelpers.h"

#include <cmath>

using namespace lumbrel;
using namespace lumbrel::test;

namespace
{
/** The analyser's points for `seconds` of a sound, averaged over the frames (in dB) after
    the first half second, in `mode`. */
std::array<double, displayPoints> shownLevels (LatencyMode mode, const std::function<float (int)>& sound, double seconds = 3.0)
{
    LumbrelProcessor p;
    setValue (p, "latency", static_cast<float> (mode));
    setValue (p, "depth", 0.0f);
    LumbrelProcessor::DisplayReader reader (p);
    constexpr int block = 480;
    p.prepareToPlay (48000.0, block);
    juce::AudioBuffer<float> buffer (p.getTotalNumInputChannels(), block);
    juce::MidiBuffer midi;

    std::array<double, displayPoints> sum {};
    int frames = 0, lastFrame = -1, position = 0;
    const int blocks = static_cast<int> (seconds * 48000.0 / block);
    for (int b = 0; b < blocks; ++b)
    {
        buffer.clear();
        for (int i = 0; i < block; ++i, ++position)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, i, sound (position));
        p.processBlock (buffer, midi);

        const auto& snapshot = p.engines.snapshot();
        const int frame = snapshot.frameCounter.load();
        if (position < 24000 || frame == lastFrame)
            continue;
        lastFrame = frame;
        ++frames;
        for (size_t j = 0; j < displayPoints; ++j)
            sum[j] += snapshot.spectrumDb[j].load();
    }
    for (auto& s : sum)
        s /= std::max (frames, 1);
    return sum;
}

double meanOver (const std::array<double, displayPoints>& levels, size_t from, size_t to)
{
    double s = 0.0;
    for (size_t j = from; j < to; ++j)
        s += levels[j];
    return s / static_cast<double> (to - from);
}

double peakOver (const std::array<double, displayPoints>& levels, size_t from, size_t to)
{
    return *std::max_element (levels.begin() + static_cast<long> (from), levels.begin() + static_cast<long> (to));
}
} // namespace

TEST (AnalyserLevel, ABroadbandSoundReadsTheSameInEveryLatencyModeAndAToneStandsOutAsTheFrameSees)
{
    // Levels are per bin of the standard frame. A broadband sound spreads over the bins, so
    // it reads the same whatever the frame; a sine sits in one bin of any frame, so against
    // the same scale it stands 3 dB higher for each doubling of the frame, as the detection
    // sees it stand further out of its surroundings.
    juce::Random random (5);
    struct Case
    {
        const char* sound;
        std::function<float (int)> sample;
        size_t from, to; // the display points compared
        double (*reading) (const std::array<double, displayPoints>&, size_t, size_t);
        double dbPerDoubling;
    };
    const Case cases[] = {
        { "white noise", [&random] (int) { return 0.2f * (random.nextFloat() - 0.5f); }, 40, 250, meanOver, 0.0 },
        { "pink-ish noise", [&random, last = 0.0f] (int) mutable { return last = 0.9f * last + 0.05f * (random.nextFloat() - 0.5f); }, 40, 250, meanOver, 0.0 },
        { "a 1 kHz tone", [] (int i) { return 0.25f * std::sin (2.0f * juce::MathConstants<float>::pi * 1000.0f * static_cast<float> (i) / 48000.0f); }, 138, 150, peakOver, 3.0103 },
    };
    struct Mode
    {
        LatencyMode mode;
        double doublings; // of the frame, from Standard's
    };
    const Mode modes[] = { { LatencyMode::live, 0.0 }, { LatencyMode::low, -1.0 }, { LatencyMode::high, 1.0 } };
    for (const auto& c : cases)
    {
        const auto standard = c.reading (shownLevels (LatencyMode::standard, c.sample), c.from, c.to);
        for (const auto& m : modes)
        {
            const auto level = c.reading (shownLevels (m.mode, c.sample), c.from, c.to);
            EXPECT_NEAR (level - standard, c.dbPerDoubling * m.doublings, 0.5) << c.sound << " in mode " << static_cast<int> (m.mode);
        }
    }
}
