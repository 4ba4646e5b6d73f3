#pragma once

#include "dsp/ResonanceSuppressor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace lumbrel
{
class LumbrelProcessor;

/** The analyser screen: the input spectrum rising from the bottom, the live reduction
    hanging from the top with its peak hold, and the two edges of the processed range,
    which the user drags sideways. */
class SpectrumView : public juce::Component,
                     private juce::Timer
{
public:
    explicit SpectrumView (LumbrelProcessor&);
    ~SpectrumView() override;

    void paint (juce::Graphics&) override;
    void timerCallback() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    /** The maximum-reduction readout, e.g. "MAX -3.2 DB". */
    juce::String readoutText() const;

    /** Plot geometry in the view's pixels. */
    struct Plot
    {
        float left, top, width, height;
        float right() const noexcept { return left + width; }
        float bottom() const noexcept { return top + height; }
        float xForFrequency (float hz) const noexcept;
        float yForLevel (float db) const noexcept;
        float yForReduction (float db) const noexcept;
    };
    Plot plot() const noexcept;

private:
    friend struct SpectrumViewInspector; // lets the tests reach the buffers

    float edgeX (const juce::RangedAudioParameter&) const noexcept;

    /** Closes the open range-edge gesture, if any: each begun gesture ends exactly once. */
    void endDrag();

    LumbrelProcessor& processor;
    std::array<float, displayPoints> smoothedSpectrum;
    std::array<float, displayPoints> smoothedReduction {};
    std::array<float, displayPoints> peakHold {};
    float smoothedMaxReduction = 0.0f;
    int32_t lastSequence = -1;
    juce::RangedAudioParameter* lowFreqParam;
    juce::RangedAudioParameter* highFreqParam;
    juce::RangedAudioParameter* draggedParam = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumView)
};
} // namespace lumbrel
