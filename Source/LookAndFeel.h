#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The panel's look-and-feel: every control of the editor is drawn through it.
    Knobs pick their artwork from the slider property "style": "brass" (the default,
    also for an absent or unknown value), "bakelite" or "selector"; a selector reads
    its position names from the property "labels", separated by '|'. */
class LumbrelLookAndFeel : public juce::LookAndFeel_V4
{
public:
    LumbrelLookAndFeel();

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider&) override;

    juce::Label* createSliderTextBox (juce::Slider&) override;

    /** The soft cast shadow plus the tight contact shadow under a round knob body. */
    static void drawKnobShadow (juce::Graphics&, juce::Point<float> centre, float radius);

    /** A brass slotted screw head; slotAngle is in radians. */
    static void drawScrew (juce::Graphics&, juce::Point<float> centre, float radius, float slotAngle);
};
