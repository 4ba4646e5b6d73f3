#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace lumbrel
{
/** The panel's look-and-feel: every control of the editor is drawn through it.
    Knobs pick their artwork from the slider property "style": "brass" (the default,
    also for an absent or unknown value), "bakelite" or "selector"; a selector reads
    its position names from the property "labels", separated by '|'. */
class LumbrelLookAndFeel : public juce::LookAndFeel_V4
{
public:
    LumbrelLookAndFeel();

    /** Buttons are key caps in an engraved slot, with a lamp on the left whose colour is
        the button property "led" (ARGB, amber when absent); the lamp is lit and the key
        drawn pressed while the button is toggled on. A key with the property "glyph"
        has no lamp and shows the glyph instead of its text, dimmed while disabled. */
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    juce::Font getPopupMenuFont() override;

    /** Three brass grooves cut into the panel's corner. */
    void drawCornerResizer (juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;

    /** The curved arrow of undo ("undo") or redo ("redo"), or two sheets ("copy"), as drawn
        on a key whose button property "glyph" names it, in the key's own pixels. */
    static juce::Path glyphPath (const juce::String& glyph, juce::Rectangle<float> area);

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;

    /** A slider's value box is a small recessed LCD; other labels are drawn plainly. */
    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider&) override;

    juce::Label* createSliderTextBox (juce::Slider&) override;

    /** Opens away from the pointer towards the middle of the parent area, never outside it. */
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    /** The soft cast shadow plus the tight contact shadow under a round knob body. */
    static void drawKnobShadow (juce::Graphics&, juce::Point<float> centre, float radius);

    /** A brass slotted screw head; slotAngle is in radians. */
    static void drawScrew (juce::Graphics&, juce::Point<float> centre, float radius, float slotAngle);
};
} // namespace lumbrel
