/*
 * Paints a fixed panel with a centred caption, sized from the component's bounds.
 */
#include "SpectrumView.h"
#include "PluginProcessor.h"
#include "Theme.h"

SpectrumView::SpectrumView (LumbrelProcessor& p) : processor (p) {}

void SpectrumView::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (Theme::ferNoirci);
    g.fillRoundedRectangle (bounds, 4.0f);
    g.setColour (Theme::acierSombre);
    // The half-pixel inset keeps the full stroke width inside the component's clip.
    g.drawRoundedRectangle (bounds.reduced (0.5f), 4.0f, 1.0f);
    g.setColour (Theme::acier.withAlpha (0.5f));
    g.setFont (Theme::mono (12.0f));
    g.drawText ("ANALYSER", bounds, juce::Justification::centred);
}
