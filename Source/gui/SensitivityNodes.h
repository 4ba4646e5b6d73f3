#pragma once

#include "AnalyserPlot.h"
#include "dsp/SensitivityCurve.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace lumbrel
{
/** The sensitivity curve as the analyser shows it and the user shapes it: a node per band at
    its frequency and gain, dragged as on an equaliser, a bell's width set by the wheel or an
    Alt-drag, a band reset by a double-click. Every change reaches the host as the band's own
    parameter gestures: a drag or a reset is one undo step. Message thread. */
class SensitivityNodes
{
public:
    explicit SensitivityNodes (juce::AudioProcessorValueTreeState&);

    /** The curve's colour, also its scale's. */
    static constexpr juce::uint32 colour = 0xFF7FD6C9;

    /** The bands as their parameters hold them now. */
    SensitivityBands bands() const noexcept;

    /** Where the band's node sits: on the curve at the band's frequency, inside the plot. */
    juce::Point<float> nodePosition (int band, const AnalyserPlot&) const noexcept;

    /** The band whose node is under `position` (within 9 pixels, the nearest), or -1. */
    int bandAt (juce::Point<float> position, const AnalyserPlot&) const noexcept;

    /** Takes hold of a band's node where the mouse pressed it, opening its gestures. */
    void grab (int band, juce::Point<float> mouse, const AnalyserPlot&);
    /** Moves the held node with the mouse, or with `widthOnly` sets a bell's width from how
        far the mouse went up or down. */
    void drag (juce::Point<float> mouse, bool widthOnly, const AnalyserPlot&);
    /** Lets go of the held node, if any, closing its gestures: each opened one ends once. */
    void release();

    /** Puts a band back where it started, as one undo step. */
    void reset (int band);
    /** Narrows (up) or widens a bell by a turn of the wheel; false for a shelf. */
    bool turnWidth (int band, float wheelDelta);

    /** The band's values, and what the mouse does to it. */
    juce::String describe (int band) const;

    /** The band's values on one line: frequency, gain and, for a bell, width. */
    juce::String values (int band) const;

    /** The band's values as they can be typed back: "3.00 kHz, 0.0 dB, 1.00 oct". */
    juce::String typeableValues (int band) const;

    /** Why `text` cannot set the band (values in that order, separated by commas, each in its
        knob's unit or none, within its range), or an empty string; with `apply`, sets them
        as one undo step. */
    juce::String setTypedValues (int band, const juce::String& text, bool apply);

    /** Where the readout of a band being moved goes: beside its node, on the side away from
        its bell (above a boost, below a cut), inside the plot. */
    juce::Rectangle<float> readoutArea (int band, const AnalyserPlot&) const;

    /** The band's values in a small box at readoutArea. */
    void paintReadout (juce::Graphics&, const AnalyserPlot&, int band) const;

    int held() const noexcept { return heldBand; }

    /** The curve across the plot and the nodes; `lit` (and the held node) drawn larger. */
    void paint (juce::Graphics&, const AnalyserPlot&, int lit) const;

private:
    /** The band's gain that puts the curve at `curveDb` at `hz`, the band moved there. */
    float gainPutting (int band, float hz, float curveDb) const noexcept;

    struct Band
    {
        juce::RangedAudioParameter* freq;
        juce::RangedAudioParameter* gain;
        juce::RangedAudioParameter* width; // null for the shelves

        template <typename Fn>
        void forEach (Fn&& fn) const
        {
            for (auto* p : { freq, gain, width })
                if (p != nullptr)
                    fn (*p);
        }
    };
    std::array<Band, numSensitivityBands> params;

    int heldBand = -1;
    juce::Point<float> grabOffset; // from the mouse to the held node's centre
    float grabY = 0.0f, widthAtGrab = 1.0f;
};
} // namespace lumbrel
