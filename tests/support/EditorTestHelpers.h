#pragma once

// The real editor, headless, for the tests: its private controls and how a host opens
// and closes it.
#include "gui/PluginEditor.h"
#include "plugin/PluginProcessor.h"
#include "TestHelpers.h"

namespace lumbrel
{
// Reaches the editor's private controls.
struct EditorInspector
{
    explicit EditorInspector (LumbrelEditor& e) : editor (e) {}

    LumbrelEditor::Knob* knob (const char* id)
    {
        for (auto [name, k] : knobs())
            if (juce::String (name) == id)
                return k;
        return nullptr;
    }

    std::vector<std::pair<const char*, LumbrelEditor::Knob*>> knobs()
    {
        return { { "depth", &editor.depthKnob }, { "sharpness", &editor.sharpnessKnob }, { "selectivity", &editor.selectivityKnob }, { "attack", &editor.attackKnob }, { "release", &editor.releaseKnob }, { "lowFreq", &editor.lowFreqKnob }, { "highFreq", &editor.highFreqKnob }, { "input", &editor.inputKnob }, { "tilt", &editor.tiltKnob }, { "mix", &editor.mixKnob }, { "output", &editor.outputKnob }, { "stereo", &editor.stereoKnob } };
    }

    std::vector<std::pair<const char*, juce::TextButton*>> buttons()
    {
        return { { "mode", &editor.modeButton }, { "delta", &editor.deltaButton }, { "sidechain", &editor.sidechainButton }, { "bypass", &editor.bypassButton } };
    }

    juce::ComboBox& scaleBox() { return editor.scaleBox; }
    juce::ComboBox& latencyBox() { return editor.latencyBox; }
    juce::ComboBox& presetBox() { return editor.presetMenu.box(); }
    SpectrumView& spectrum() { return editor.spectrum; }
    juce::TextButton& undoKey() { return editor.undoButton; }
    juce::TextButton& redoKey() { return editor.redoButton; }
    juce::TextButton& compareKey() { return editor.compareButton; }
    juce::TextButton& copyKey() { return editor.copyButton; }
    EditorDialogs::Dialog* dialog() { return editor.dialog.get(); }
    void copyCompare (bool aToB) { editor.copyCompare (aToB); }
    void openPresetMenu() { editor.presetMenu.readFolder(); }
    juce::PopupMenu presetMenuAsShown() { return editor.presetMenu.menuToShow(); }
    ChannelBadge& badge() { return editor.channelBadge; }
    LumbrelEditor::Canvas& canvas() { return editor.canvas; }
    void tick() { editor.timerCallback(); }

    LumbrelEditor& editor;
};

// Reaches the analyser's smoothed display buffers and its drag state.
struct SpectrumViewInspector
{
    SpectrumView& view;
    float& spectrum (size_t i) { return view.smoothedSpectrum[i]; }
    float& reduction (size_t i) { return view.smoothedReduction[i]; }
    float& hold (size_t i) { return view.peakHold[i]; }
    float& maxReduction() { return view.smoothedMaxReduction; }
    juce::RangedAudioParameter* dragged() { return view.draggedParam; }
    int draggedBand() { return view.nodes.held(); }
    int timerInterval() { return view.getTimerInterval(); }
};
} // namespace lumbrel

namespace lumbrel::test
{
// Closes an editor as a host does: the processor is told first.
struct CloseEditor
{
    void operator() (LumbrelEditor* editor) const
    {
        static_cast<juce::AudioProcessorEditor*> (editor)->processor.editorBeingDeleted (editor);
        delete editor;
    }
};

using EditorPtr = std::unique_ptr<LumbrelEditor, CloseEditor>;

// Opens the editor; its user presets live in `presetFolder`, by default one that does not
// exist, so the tests never see the presets of whoever runs them.
inline EditorPtr open (LumbrelProcessor& p, const juce::File& presetFolder = {})
{
    p.session.userPresets = UserPresets (presetFolder != juce::File()
                                             ? presetFolder
                                             : lumbrel::test::uniqueTemporaryFolder ("lumbrel-no-presets"));
    return EditorPtr (static_cast<LumbrelEditor*> (p.createEditorIfNeeded()));
}

// Lets queued attachment updates arrive, as the message loop would.
inline void settle()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
}

// What a combo box shows: its item, or the text for no selection.
inline juce::String shownText (juce::ComboBox& box)
{
    return box.getSelectedId() == 0 ? box.getTextWhenNothingSelected() : box.getText();
}

} // namespace lumbrel::test
