/*
 * Draws a small status plate from a cached channel state. The timer compares the callback's answer
 * with that cache, and paint reads the cache without asking the callback. One table, lookFor,
 * supplies text, colour and tooltip together, so the plate and its tooltip agree.
 */
#include "ChannelBadge.h"
#include "gui/look/Theme.h"

namespace lumbrel
{
ChannelBadge::ChannelBadge (std::function<ChannelState()> stateSource)
    : getState (std::move (stateSource))
{
    // The state starts as Stereo, so the tooltip already matches what paint draws before the first
    // tick.
    setTooltip (tooltipFor (state));
    startTimerHz (6);
}

ChannelBadge::~ChannelBadge()
{
    // Ticks call getState, so they end before the members are destroyed.
    stopTimer();
}

namespace
{
struct Look
{
    const char* text;
    juce::Colour colour;
    const char* tooltip;
};

// Anything but mono or identical channels shows as stereo.
Look lookFor (ChannelState s)
{
    switch (s)
    {
        case ChannelState::Mono:
            return { "MONO", Theme::cuivre, "Mono track: one channel. The stereo modes do not apply." };
        case ChannelState::StereoIdentical:
            return { "STEREO  L = R", Theme::laiton, "Stereo track carrying a mono signal (L = R)." };
        case ChannelState::Stereo:
        default:
            return { "STEREO", Theme::laiton, "Stereo track." };
    }
}
} // namespace

juce::String ChannelBadge::textFor (ChannelState s) { return lookFor (s).text; }
juce::Colour ChannelBadge::colourFor (ChannelState s) { return lookFor (s).colour; }
juce::String ChannelBadge::tooltipFor (ChannelState s) { return lookFor (s).tooltip; }

void ChannelBadge::timerCallback()
{
    const auto now = getState();
    if (now == state)
        return;

    state = now;
    setTooltip (tooltipFor (state));
    repaint();
}

void ChannelBadge::paint (juce::Graphics& g)
{
    const auto w = static_cast<float> (getWidth()), h = static_cast<float> (getHeight());
    // The floor at zero keeps a component under 2 px wide or high from giving a negative
    // rectangle.
    const juce::Rectangle<float> plate (1.0f, 1.0f, juce::jmax (w - 2.0f, 0.0f), juce::jmax (h - 2.0f, 0.0f));

    g.setColour (Theme::ferNoirci);
    g.fillRoundedRectangle (plate, 3.0f);

    // Recessed: a dark band along the top edge fading out.
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.8f), 0.0f, 1.0f,
                                             juce::Colours::transparentBlack, 0.0f, 7.0f, false));
    g.fillRoundedRectangle (plate, 3.0f);

    g.setColour (juce::Colours::white.withAlpha (static_cast<juce::uint8> (0x1a)));
    g.drawLine (3.0f, h - 0.5f, w - 3.0f, h - 0.5f, 1.0f);

    const auto colour = colourFor (state);
    // The halo (7 px) and the lamp (5 px) share the centre x = 11.5, y = cy. At a height of 20, cy
    // is 10.
    const float cy = 1.0f + (h - 2.0f) / 2.0f;
    g.setColour (colour.withAlpha (static_cast<juce::uint8> (0x40)));
    g.fillEllipse (8.0f, cy - 3.5f, 7.0f, 7.0f);
    g.setColour (colour);
    g.fillEllipse (9.0f, cy - 2.5f, 5.0f, 5.0f);

    g.setFont (Theme::mono (11.0f, true));
    // The text area runs from x = 13 to one pixel short of the right edge, so the label is centred
    // beside the lamp rather than on the whole plate.
    g.drawText (textFor (state), juce::Rectangle<float> (13.0f, 1.0f, juce::jmax (w - 14.0f, 0.0f), h - 2.0f),
                juce::Justification::centred, true);
}
} // namespace lumbrel
