#pragma once

#include "EngineRun.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

namespace lumbrel::test
{
inline juce::RangedAudioParameter& param (LumbrelProcessor& p, const char* id)
{
    auto* parameter = p.apvts.getParameter (id);
    if (parameter == nullptr)
        throw std::runtime_error (std::string ("no parameter ") + id);
    return *parameter;
}

/** Sets a parameter in its own unit, as a host would. */
inline void setValue (LumbrelProcessor& p, const char* id, float value)
{
    auto& parameter = param (p, id);
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
}

inline float getValue (LumbrelProcessor& p, const char* id)
{
    auto& parameter = param (p, id);
    return parameter.convertFrom0to1 (parameter.getValue());
}

/** A folder in the temporary directory that no other test, nor a test program running beside
    this one, will pick: ctest runs programs in parallel, and two asking for the first free
    "lumbrel-presets" at once would share it. Not created. */
inline juce::File uniqueTemporaryFolder (const juce::String& prefix)
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (prefix + "-" + juce::Uuid().toString());
}

inline juce::MemoryBlock saveState (LumbrelProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}
} // namespace lumbrel::test

namespace lumbrel::test
{
/** Sets the processor's buses: main mono or stereo, sidechain off, mono or stereo. */
inline void setLayout (LumbrelProcessor& p, int mainChannels, int sidechainChannels)
{
    auto set = [] (int n) { return n == 0 ? juce::AudioChannelSet::disabled()
                                          : juce::AudioChannelSet::canonicalChannelSet (n); };
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set (mainChannels));
    layout.inputBuses.add (set (sidechainChannels));
    layout.outputBuses.add (set (mainChannels));
    if (! p.setBusesLayout (layout))
        throw std::runtime_error ("layout refused");
}

/** Runs `input` (main channels, then sidechain channels) through processBlock in blocks
    of `blockSize` and returns the main output. */
inline juce::AudioBuffer<float> render (LumbrelProcessor& p, const juce::AudioBuffer<float>& input, int blockSize)
{
    const int mainChannels = p.getMainBusNumInputChannels();
    juce::AudioBuffer<float> output (mainChannels, input.getNumSamples());
    juce::AudioBuffer<float> block (input.getNumChannels(), blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < input.getNumSamples(); start += blockSize)
    {
        const int n = juce::jmin (blockSize, input.getNumSamples() - start);
        block.setSize (input.getNumChannels(), n, false, false, true);
        for (int ch = 0; ch < input.getNumChannels(); ++ch)
            block.copyFrom (ch, 0, input, ch, start, n);
        p.processBlock (block, midi);
        for (int ch = 0; ch < mainChannels; ++ch)
            output.copyFrom (ch, start, block, ch, 0, n);
    }
    return output;
}

/** White noise at `level` (peak), seeded: for a seed, the engine tests' noise. */
inline void addNoise (juce::AudioBuffer<float>& b, int channel, float level, int seed, int start = 0, int length = -1)
{
    SeededRandom random (seed);
    const int end = length < 0 ? b.getNumSamples() : start + length;
    for (int i = start; i < end; ++i)
        b.getWritePointer (channel)[i] += level * (random.nextFloat() * 2.0f - 1.0f);
}

inline void addSine (juce::AudioBuffer<float>& b, int channel, float hz, float level, double rate)
{
    for (int i = 0; i < b.getNumSamples(); ++i)
        b.getWritePointer (channel)[i] += level * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate));
}
} // namespace lumbrel::test

namespace lumbrel::test
{
/** A left-button mouse event on `c` at `position`, as the pointer would send it. */
inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> position, int clicks = 1,
                                 juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    return { juce::Desktop::getInstance().getMainMouseSource(), position, mods,
             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(),
             position, juce::Time::getCurrentTime(), clicks, false };
}

/** Counts the change gestures a parameter reports to the host. */
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    explicit GestureCounter (juce::AudioProcessorParameter& p) : param (p) { param.addListener (this); }
    ~GestureCounter() override { param.removeListener (this); }
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }

    juce::AudioProcessorParameter& param;
    int begins = 0, ends = 0;
};
} // namespace lumbrel::test
