#pragma once

#include "settings/EditorSession.h"
#include "Parameters.h"
#include "dsp/ChannelAnalysis.h"
#include "dsp/ModeSwitchingEngine.h"
#include "dsp/SidechainSignal.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace lumbrel
{
/** The host-facing shell: buses, parameters, state and the engine's block entry. */
class LumbrelProcessor : public juce::AudioProcessor,
                         private juce::AudioProcessorParameter::Listener,
                         private juce::Timer
{
public:
    LumbrelProcessor();
    ~LumbrelProcessor() override;

    const juce::String getName() const override { return "Lumbrel"; }

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}

    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }

    juce::AudioProcessorParameter* getBypassParameter() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    /** A reader of the analyser's display (engines.snapshot()) for as long as it is held. The
        engines build and publish the display only while someone reads it, which changes no
        sample, and the first frame after a reader comes publishes a whole one. Each editor
        reads from its creation to its deletion; a tool that reads the snapshot holds one of
        these for as long as it reads. Message thread. */
    class DisplayReader
    {
    public:
        explicit DisplayReader (LumbrelProcessor& p) : processor (p) { processor.countDisplayReader (+1); }
        ~DisplayReader() { processor.countDisplayReader (-1); }

    private:
        LumbrelProcessor& processor;
        JUCE_DECLARE_NON_COPYABLE (DisplayReader)
    };

    /** How many editors and tools read the display now. */
    int displayReaders() const noexcept { return displayReaderCount; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** Stores the editor's interface scale in the saved state. Message thread only. */
    void storeUiScale (double scale);

    /** The engine's block entry; `bypassed` forces the latency-aligned dry path. */
    void runEngine (juce::AudioBuffer<float>& buffer, bool bypassed);

    /** The latency mode the parameter asks for. */
    LatencyMode latencyMode() const noexcept;

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout() { return createParameterLayout(); }

    juce::AudioProcessorValueTreeState apvts;
    ModeSwitchingEngine engines;

    // The editor's A/B slots, undo history and user presets, kept across its windows.
    EditorSession session { apvts };

    // Published for the editor, written by the audio thread once per block.
    std::atomic<bool> sidechainPresent { false }; // a sidechain signal arrived within the last second
    SidechainSignal sidechainSignal;
    ChannelAnalysis channelAnalysis;
    std::atomic<int> channelState { static_cast<int> (ChannelState::Stereo) };

private:
    static BusesProperties busesFor (WrapperType);
    void readSettings (bool bypassed);

    // The host is told a new latency on the message thread: at once when the mode changes
    // there, otherwise within a tenth of a second. It is also told from construction on,
    // and at once when a state is restored, so that it knows the latency before it
    // activates the plug-in.
    void reportLatency (LatencyMode);
    void parameterValueChanged (int, float) override;
    void parameterGestureChanged (int, bool) override {}
    void timerCallback() override { reportLatency (latencyMode()); }
    std::atomic<double> preparedRate { 0.0 }; // 0 until the first preparation
    juce::CriticalSection latencyLock;        // the timer and a host's restore may report at once

    // The display is built while this is above zero. An editor is counted until it is deleted,
    // however the host deletes it (editorBeingDeleted is not ours to override).
    void countDisplayReader (int change);
    struct EditorReaders : juce::ComponentListener
    {
        explicit EditorReaders (LumbrelProcessor& p) : processor (p) {}
        void componentBeingDeleted (juce::Component&) override;
        LumbrelProcessor& processor;
    };
    int displayReaderCount = 0;
    EditorReaders editorReaders { *this };

    // Keeps a state save on a host thread from reading the tree while the editor writes it.
    juce::CriticalSection stateLock;

    const ParameterHandles values { apvts };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LumbrelProcessor)
};
} // namespace lumbrel
