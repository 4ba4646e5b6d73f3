#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class LumbrelProcessor;

/** The plug-in window. For now a plain panel at the base size of 1000 x 640. */
class LumbrelEditor : public juce::AudioProcessorEditor
{
public:
    explicit LumbrelEditor (LumbrelProcessor&);

    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LumbrelEditor)
};
