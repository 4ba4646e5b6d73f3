// The audio thread must not allocate or lock: RealtimeGuard counts both on any thread
// inside an AudioThreadScope.
#include "support/RealtimeGuard.h"
#include "support/TestHelpers.h"

#include <memory>
#include <mutex>
#include <vector>

using namespace lumbrel;
using namespace lumbrel::test;

TEST (Realtime, TheGuardSeesWhatAnAudioThreadMustNotDo)
{
    // Without this, a guard that counted nothing would pass every test below.
    juce::CriticalSection section;
    std::mutex mutex;
    resetRealtimeViolations();
    {
        const AudioThreadScope audioThread;
        const juce::ScopedLock lock (section);
        const std::lock_guard<std::mutex> guard (mutex);
        std::vector<float> grown (64);
        EXPECT_EQ (grown.size(), 64u);
    }
    EXPECT_GE (realtimeViolations().allocations, 1);
    EXPECT_GE (realtimeViolations().locks, 2);

    // Outside a scope, nothing counts.
    resetRealtimeViolations();
    {
        const juce::ScopedLock lock (section);
        std::vector<float> grown (64);
    }
    EXPECT_EQ (realtimeViolations().allocations, 0);
    EXPECT_EQ (realtimeViolations().locks, 0);
}

TEST (Realtime, ProcessBlockNeitherAllocatesNorLocksInAnyMode)
{
    struct Case
    {
        int stereo;
        int sidechain;
        bool delta;
        bool bypass;
        bool displayRead; // the display is built and published only while someone reads it
    };
    const Case cases[] = { { 0, 0, false, false, true }, { 1, 2, false, false, true }, { 2, 1, true, false, true }, { 0, 2, false, true, true }, { 1, 0, true, true, true }, { 2, 2, false, false, false } };

    for (auto c : cases)
    {
        LumbrelProcessor p;
        setLayout (p, 2, c.sidechain);
        setValue (p, "stereo", (float) c.stereo);
        setValue (p, "sidechain", c.sidechain > 0 ? 1.0f : 0.0f);
        setValue (p, "delta", c.delta ? 1.0f : 0.0f);
        p.prepareToPlay (48000.0, 480);
        std::unique_ptr<LumbrelProcessor::DisplayReader> reader;
        if (c.displayRead)
            reader = std::make_unique<LumbrelProcessor::DisplayReader> (p);

        juce::AudioBuffer<float> block (2 + c.sidechain, 480);
        juce::MidiBuffer midi;
        juce::Random random (1);

        resetRealtimeViolations();
        for (int b = 0; b < 40; ++b)
        {
            for (int ch = 0; ch < block.getNumChannels(); ++ch)
                for (int i = 0; i < 480; ++i)
                    block.setSample (ch, i, random.nextFloat() - 0.5f);

            if (b == 20) // a sharpness move rebuilds the spread windows in place
                setValue (p, "sharpness", 8.0f);
            if (b % 10 == 5) // every latency mode, each change crossing over from the last
                setValue (p, "latency", static_cast<float> ((b / 10 + c.stereo) % 4));

            const AudioThreadScope audioThread;
            if (c.bypass && b % 2 == 0)
                p.processBlockBypassed (block, midi);
            else
                p.processBlock (block, midi);
        }
        EXPECT_EQ (realtimeViolations().allocations, 0) << "stereo " << c.stereo << " sidechain " << c.sidechain;
        EXPECT_EQ (realtimeViolations().locks, 0) << "stereo " << c.stereo << " sidechain " << c.sidechain;
    }
}
