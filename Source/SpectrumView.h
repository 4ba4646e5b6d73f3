#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class LumbrelProcessor;

/** The analyser screen. For now a dark screen panel; the live spectrum and reduction
    curve come with the analyser. */
class SpectrumView : public juce::Component
{
public:
    explicit SpectrumView (LumbrelProcessor&);

    void paint (juce::Graphics&) override;

private:
    LumbrelProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumView)
};
