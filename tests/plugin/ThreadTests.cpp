// The message thread's work while the host's audio thread runs, as a host mixes them.
// Built also under ThreadSanitizer (scripts/test-tsan.sh), where a data race fails the run.
#include "settings/FactoryPresets.h"
#include "support/RealtimeGuard.h"
#include "support/EditorTestHelpers.h"
#include "support/StateSamples.h"

#include <atomic>
#include <cmath>
#include <thread>

using namespace lumbrel;
using namespace lumbrel::test;

namespace
{
// Runs processBlock on its own thread, as a host's audio thread does, until stopped.
class AudioThread
{
public:
    explicit AudioThread (LumbrelProcessor& p) : thread ([this, &p] { run (p); }) {}

    ~AudioThread() { stop(); }

    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    std::atomic<int> blocks { 0 };
    std::atomic<bool> outputFinite { true };

private:
    void run (LumbrelProcessor& p)
    {
        juce::AudioBuffer<float> block (2, 256);
        juce::MidiBuffer midi;
        juce::Random random (3);
        const AudioThreadScope audioThread;

        while (running)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block.getNumSamples(); ++i)
                    block.setSample (ch, i, 0.3f * (random.nextFloat() - 0.5f));

            if (blocks % 7 == 0)
                p.processBlockBypassed (block, midi);
            else
                p.processBlock (block, midi);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block.getNumSamples(); ++i)
                    if (! std::isfinite (block.getSample (ch, i)))
                        outputFinite = false;
            ++blocks;
        }
    }

    std::atomic<bool> running { true };
    std::thread thread;
};

// Moves a parameter as the editor or a host's automation would: one gesture, one change.
void move (LumbrelProcessor& p, const char* id, float normalised)
{
    auto& parameter = param (p, id);
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalised);
    parameter.endChangeGesture();
}

void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
} // namespace

TEST (Threads, MessageThreadWorkNeverMakesTheAudioThreadAllocateOrLock)
{
    LumbrelProcessor p;
    p.prepareToPlay (48000.0, 256);
    resetRealtimeViolations();

    const auto malformed = malformedStates();
    juce::Random random (11);
    AudioThread audio (p);

    for (int round = 0; round < 6; ++round)
    {
        // The host opens the editor: its timers poll the display data while audio runs.
        std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        pumpMessages (60);

        for (const auto& row : lumbrel::parameterTable)
            move (p, row.id, random.nextFloat());
        pumpMessages (20);

        LumbrelPresets::apply (p.apvts, 1 + round % LumbrelPresets::numPresets);
        p.storeUiScale (round % 2 == 0 ? 1.5 : 1.0);
        editor->setSize (1000 + 100 * round, 640 + 64 * round);
        editor->createComponentSnapshot ({ 0, 0, 300, 200 });
        pumpMessages (20);

        // The host saves the project, reloads an older save and a corrupt one.
        juce::MemoryBlock saved;
        p.getStateInformation (saved);
        move (p, lumbrel::ParamID::depth, random.nextFloat());
        p.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
        const auto& bad = malformed[static_cast<size_t> (round) % malformed.size()].block;
        p.setStateInformation (bad.getData(), static_cast<int> (bad.getSize()));
        pumpMessages (20);

        p.editorBeingDeleted (editor.get());
        editor.reset();
        pumpMessages (10);
    }

    audio.stop();
    EXPECT_GT (audio.blocks.load(), 0);
    EXPECT_TRUE (audio.outputFinite.load());
    EXPECT_EQ (realtimeViolations().allocations, 0);
    EXPECT_EQ (realtimeViolations().locks, 0);
}

TEST (Threads, EditorsOpenAndCloseWhileTheAudioThreadPublishesTheDisplay)
{
    // A host opens and closes the editor at any moment while audio plays. Each editor must
    // come up reading the frames the audio thread publishes, and go without a trace; under
    // ThreadSanitizer any unsynchronised access between the two threads fails the run.
    LumbrelProcessor p;
    p.prepareToPlay (48000.0, 256);
    AudioThread audio (p);

    for (int round = 0; round < 12; ++round)
    {
        auto editor = open (p);
        EditorInspector inspect (*editor);
        SpectrumViewInspector view { inspect.spectrum() };

        // Long enough for several frames: the view's own timer polls the display meanwhile.
        const int start = audio.blocks.load();
        for (int wait = 0; wait < 200 && audio.blocks.load() < start + 40; ++wait)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        inspect.tick();
        inspect.spectrum().timerCallback();
        editor->createComponentSnapshot ({ 0, 0, 200, 200 });

        ASSERT_GE (audio.blocks.load(), start + 40) << "the audio thread stalled";
        // The noise lifts the analyser from the floor in the middle of the spectrum.
        EXPECT_GT (view.spectrum (128), silenceDb + 20.0f) << "round " << round;
    }

    audio.stop();
    EXPECT_TRUE (audio.outputFinite.load());
}
