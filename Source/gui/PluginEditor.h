#pragma once

#include "ChannelBadge.h"
#include "EditorDialogs.h"
#include "gui/look/LookAndFeel.h"
#include "PresetMenu.h"
#include "SpectrumView.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace lumbrel
{
class LumbrelProcessor;

/** The plug-in window: one 1000 x 640 canvas holding every control, scaled as a whole to
    the window's width, so resizing never moves a control against the artwork. */
class LumbrelEditor : public juce::AudioProcessorEditor,
                      private juce::Timer
{
public:
    explicit LumbrelEditor (LumbrelProcessor&);
    ~LumbrelEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;
    bool keyPressed (const juce::KeyPress&) override;

    static constexpr std::array<double, 4> scalePresets { 1.0, 1.2, 1.5, 2.0 };

    /** Everything visible lives on this, in base coordinates. */
    struct Canvas : juce::Component
    {
        void paint (juce::Graphics&) override;

        /** The artwork, rendered once per pixel density and then copied. */
        void paintBackdrop (juce::Graphics&);

        juce::String warningText;
        juce::Image backdrop;
        float backdropScale = 0.0f;
    };

    /** A slider with its parameter attachment; the attachment goes first on destruction. */
    struct Knob
    {
        ~Knob();

        juce::Slider slider;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    };

    /** Preset selector item IDs beyond the factory presets' 1 to 15, as PresetMenu numbers them. */
    static constexpr int firstUserPreset = PresetMenu::firstUserPreset, savePreset = PresetMenu::savePreset,
                         renamePreset = PresetMenu::renamePreset, deletePreset = PresetMenu::deletePreset,
                         firstSkippedFile = PresetMenu::firstSkippedFile;

private:
    friend struct EditorInspector; // lets the tests reach the controls

    void setupKnob (Knob&, const char* parameterID, const char* style, juce::Colour colour, const juce::String& tooltip);
    void showScaleItem (bool overAPendingChoice);
    void showLatencyTexts();
    void setEditorScale (double scale);

    void switchCompare();
    void copyCompare (bool aToB);
    void undo();
    void redo();
    void showEditState();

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

    juce::ComboBox scaleBox;
    juce::ComboBox latencyBox;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> latencyAttachment;
    double latencyTextsRate = 0.0; // the sample rate the latency items were written for
    PresetMenu presetMenu { processor, canvas, dialog };

    juce::TextButton undoButton { "UNDO" }, redoButton { "REDO" }, compareButton { "COMPARE" }, copyButton { "COPY" };

    int32_t shownScaleId = -1; // size item last shown by us, not by a user's choice
    bool constructing = true;
    bool sidechainWarningShown = false;

    EditorDialogs::Holder dialog; // a child of the canvas while it shows

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LumbrelEditor)
};
} // namespace lumbrel
