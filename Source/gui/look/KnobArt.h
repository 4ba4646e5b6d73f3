#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The knobs of the panel and the round brass parts they share with the artwork behind
    them. Angles are radians, 0 at twelve o'clock, clockwise. */
namespace lumbrel::KnobArt
{
/** The knob of `slider` in `area`, by the slider's property "style": "brass" (the default,
    also for an absent or unknown value), "bakelite" or "selector" (which reads its position
    names from the property "labels", separated by '|'). Hover and drag leave it unchanged. */
void drawKnob (juce::Graphics&, const juce::Slider& slider, juce::Rectangle<int> area, float sliderPos,
               float rotaryStartAngle, float rotaryEndAngle);

/** Where a "selector" knob in `bounds` writes the name of its position `index` of `count`,
    the positions spread from `start` to `end`: also where a click chooses it. */
juce::Rectangle<float> selectorLabelArea (juce::Rectangle<float> bounds, int index, int count, float start, float end);

/** The soft cast shadow plus the tight contact shadow under a round knob body. */
void drawKnobShadow (juce::Graphics&, juce::Point<float> centre, float radius);

/** A brass slotted screw head; slotAngle is in radians. */
void drawScrew (juce::Graphics&, juce::Point<float> centre, float radius, float slotAngle);
} // namespace lumbrel::KnobArt
