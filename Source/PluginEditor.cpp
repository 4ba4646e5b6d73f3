#include "PluginEditor.h"
#include "PluginProcessor.h"

LumbrelEditor::LumbrelEditor (LumbrelProcessor& p)
    : juce::AudioProcessorEditor (p)
{
    setSize (1000, 640);
}

void LumbrelEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff2a1d14));
    g.setColour (juce::Colour (0xffc9a45c));
    g.setFont (40.0f);
    g.drawText ("LUMBREL", getLocalBounds(), juce::Justification::centred);
}
