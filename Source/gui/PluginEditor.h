#pragma once

#include "ChannelBadge.h"
#include "EditorDialogs.h"
#include "gui/look/LookAndFeel.h"
#include "PresetMenu.h"
#include "SpectrumView.h"
#include "settings/EditHistory.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace lumbrel
{
class LumbrelProcessor;

/** The plug-in window: one 1000 x 640 canvas holding every control, scaled as a whole to
    the window's width, so resizing never moves a control against the artwork. */
class LumbrelEditor : public juce::AudioProcessorEditor,
                      private juce::Timer,
                      private juce::KeyListener,
                      private juce::FocusChangeListener
{
public:
    explicit LumbrelEditor (LumbrelProcessor&);
    ~LumbrelEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;
    bool keyPressed (const juce::KeyPress&) override;
    void parentHierarchyChanged() override;

    /** Stops every timer of the window; `runTimers` then does their work, once each. A
        picture of the editor made so depends on what was played, never on when a timer
        happened to fire. */
    void stopTimers();
    void runTimers();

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

    /** A slider whose every new value, turned, wheeled or typed, passes `limit` first; a
        selector also takes a click on a position's name. */
    struct KnobSlider : juce::Slider
    {
        double snapValue (double attempted, DragMode) override { return limit != nullptr ? limit (attempted) : attempted; }
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;

        /** The position whose name is under `point`, or -1. */
        int positionNamedAt (juce::Point<float> point) const;

        std::function<double (double)> limit;
        bool choseByName = false;
    };

    /** A slider with its parameter attachment; the attachment goes first on destruction. */
    struct Knob
    {
        ~Knob();

        KnobSlider slider;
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

    // The keyboard: undo and redo work whatever holds the focus, and the focus comes back to
    // the editor after every edit and menu, never to a control that would take Return.
    bool keyPressed (const juce::KeyPress&, juce::Component*) override; // the window's, if not ours
    bool editKey (const juce::KeyPress&);
    void globalFocusChanged (juce::Component*) override;
    void takeKeyboardBack();
    bool dialogShowing() const;

    /** Joins the steps of consecutive wheel notches into one. */
    struct WheelSteps : juce::MouseListener
    {
        explicit WheelSteps (EditHistory& h) : history (h) {}
        void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails&) override
        {
            history.joinWheelNotch (static_cast<double> (e.eventTime.toMilliseconds()));
        }
        EditHistory& history;
    };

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
    bool focusWasOurs = false;
    juce::Component::SafePointer<juce::Component> keyWindow; // the window whose keys we also hear

    EditorDialogs::Holder dialog; // a child of the canvas while it shows
    std::unique_ptr<WheelSteps> wheelSteps;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LumbrelEditor)
};
} // namespace lumbrel
