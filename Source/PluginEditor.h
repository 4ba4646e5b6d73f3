#pragma once

#include "ChannelBadge.h"
#include "LookAndFeel.h"
#include "SpectrumView.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

class LumbrelProcessor;

/** The plug-in window: one 1000 x 640 canvas holding every control, scaled as a whole to
    the window's width, so resizing never moves a control against the artwork. */
class LumbrelEditor : public juce::AudioProcessorEditor,
                      private juce::Timer
{
public:
    explicit LumbrelEditor (LumbrelProcessor&);
    ~LumbrelEditor() override;

    void paint (juce::Graphics&) override {}
    void resized() override;
    void timerCallback() override;

    static constexpr std::array<double, 4> scalePresets { 1.0, 1.2, 1.5, 2.0 };

    /** Everything visible lives on this, in base coordinates. */
    struct Canvas : juce::Component
    {
        void paint (juce::Graphics&) override;

        juce::String warningText;
        juce::Image backdrop;
        float backdropScale = 0.0f;
    };

    /** A slider with its parameter attachment; the attachment goes first on destruction. */
    struct Knob
    {
        juce::Slider slider;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    };

private:
    friend struct EditorInspector;   // lets the tests reach the controls

    void setupKnob (Knob&, const char* parameterID, const char* style, juce::Colour colour, const juce::String& tooltip);
    void showScaleItem();
    void setEditorScale (double scale);

    LumbrelProcessor& processor;
    LumbrelLookAndFeel lookAndFeel;
    Canvas canvas;
    juce::TooltipWindow tooltipWindow { &canvas, 700 };
    SpectrumView spectrum;
    ChannelBadge channelBadge;

    Knob depthKnob, sharpnessKnob, selectivityKnob, attackKnob, releaseKnob, lowFreqKnob, highFreqKnob,
         inputKnob, tiltKnob, mixKnob, outputKnob, stereoKnob;

    juce::TextButton modeButton { "HARD" }, deltaButton { "DELTA" }, sidechainButton { "SIDECHAIN" }, bypassButton { "BYPASS" };
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> modeAttachment, deltaAttachment,
                                                                          sidechainAttachment, bypassAttachment;

    juce::ComboBox scaleBox, presetBox;

    int32_t lastPresetIndex = -2;
    bool constructing = true;
    bool sidechainWarningShown = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LumbrelEditor)
};
