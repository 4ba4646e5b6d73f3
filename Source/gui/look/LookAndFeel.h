#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace lumbrel
{
/** The panel's look-and-feel: every control of the editor is drawn through it. Knobs are
    drawn by KnobArt (by the slider property "style"), buttons as key caps by KeyCapArt. */
class LumbrelLookAndFeel : public juce::LookAndFeel_V4
{
public:
    LumbrelLookAndFeel();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    juce::Font getPopupMenuFont() override;

    /** Three brass grooves cut into the panel's corner. */
    void drawCornerResizer (juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;

    /** A slider's value box is a small recessed LCD; a selector's text is cut on one line;
        other labels are drawn plainly. */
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

private:
    /** Types a value where the value box shows it: in the middle. */
    struct CentredEditing : juce::Label::Listener
    {
        void labelTextChanged (juce::Label*) override {}
        void editorShown (juce::Label*, juce::TextEditor& editor) override { editor.setJustification (juce::Justification::centred); }
    } centredEditing;
};
} // namespace lumbrel
