#pragma once

#include "dsp/ChannelAnalysis.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace lumbrel
{
/** The lamp-and-label plate that says whether the track is mono, stereo, or stereo with
    identical channels. Polls six times a second and repaints only on a change. */
class ChannelBadge : public juce::Component,
                     public juce::SettableTooltipClient,
                     private juce::Timer
{
public:
    explicit ChannelBadge (std::function<ChannelState()> stateSource);
    ~ChannelBadge() override;

    void paint (juce::Graphics&) override;

    ChannelState shownState() const noexcept { return state; }

    static juce::String textFor (ChannelState);
    static juce::Colour colourFor (ChannelState);
    static juce::String tooltipFor (ChannelState);

    void timerCallback() override;
    void stopPolling() { stopTimer(); }

private:
    std::function<ChannelState()> getState;
    ChannelState state = ChannelState::Stereo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelBadge)
};
} // namespace lumbrel
