#pragma once

#include "AnalyserPlot.h"
#include "SensitivityNodes.h"
#include "dsp/AnalysisSnapshot.h"
#include "gui/look/PathRaster.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <vector>

namespace lumbrel
{
class LumbrelProcessor;

/** The analyser screen: the input spectrum rising from the bottom, the live reduction
    hanging from the top with its peak hold, the two edges of the processed range, which the
    user drags sideways, and the sensitivity curve with a node per band, which the user drags
    as on an equaliser. */
class SpectrumView : public juce::Component,
                     public juce::TooltipClient,
                     private juce::Timer
{
public:
    explicit SpectrumView (LumbrelProcessor&);
    ~SpectrumView() override;

    void paint (juce::Graphics&) override;
    void timerCallback() override;

    /** Stops the timer for good: the owner calls timerCallback itself from now on. */
    void takeTicksByHand();

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    /** The values of the band under the mouse, or nothing. */
    juce::String getTooltip() override;

    /** Asked for when the user right-clicks a node, to type the band's values. */
    std::function<void (int band)> onTypeBandValues;

    SensitivityNodes& sensitivityNodes() noexcept { return nodes; }

    /** Paints the panel behind the view, in its parent's coordinates, for the glass's corners:
        the view is opaque and draws them itself. */
    std::function<void (juce::Graphics&)> paintBehind;

    /** What the ticks since the last paint asked to have painted, in the view's pixels. */
    const juce::RectangleList<int>& pendingRepaint() const noexcept { return pending; }

    /** What the screen says across the plot when Low is at or above High (a host or a preset
        can set that; the editor's own controls cannot), or an empty string. */
    juce::String rangeWarning() const;

    /** What the screen says while Delta is on, so that no one mixes hearing only what is
        removed, or an empty string. */
    juce::String deltaCaption() const;

    /** The maximum-reduction readout, e.g. "MAX -3.2 DB". */
    juce::String readoutText() const;

    /** Plot geometry in the view's pixels. */
    using Plot = AnalyserPlot;
    Plot plot() const noexcept;

    /** The band whose values the screen shows beside its node while it is moved, or -1. */
    int shownReadoutBand() const noexcept { return readoutBand(); }

    /** Where band `band`'s node sits: at its frequency and gain. */
    juce::Point<float> nodePosition (int band) const noexcept { return nodes.nodePosition (band, plot()); }

private:
    friend struct SpectrumViewInspector; // lets the tests reach the buffers

    float edgeX (const juce::RangedAudioParameter&) const noexcept;
    void setHovered (int band);

    // The picture in three layers: what never moves (the panel behind the corners, the
    // glass, the grid and its labels), drawn once per size; the curves, drawn every tick;
    // and what lies over them and moves only with the range edges and the sensitivity bands
    // (the shading outside the range, the edges, the sensitivity curve and its nodes, the
    // captions, the scan lines, the sheen, the bezel's shadow).
    void paintPanelBehind (juce::Graphics&);
    void paintStaticLayer (juce::Graphics&);
    using FillCurve = std::function<void (const juce::Path&, const juce::ColourGradient&)>;
    using StrokeCurve = std::function<void (const juce::Path&, float width, juce::Colour)>;
    void paintCurves (const juce::RectangleList<int>& area, const FillCurve&, const StrokeCurve&);
    void composeScreen (const juce::RectangleList<int>& region);
    void paintOverLayer (juce::Graphics&);
    void paintReadout (juce::Graphics&);
    juce::Rectangle<float> readoutArea() const;
    void updateLayers (float pixelScale);

    /** Asks for a repaint of what the tick changed on the screen, and of nothing else: the
        bands the curves moved through, the readout, or all of it when an edge moved. */
    void repaintWhatChanged();
    void keepPace (bool moved);
    void repaintArea (juce::Rectangle<int>);

    /** Closes the open range-edge or band gesture, if any: each begun gesture ends exactly once. */
    void endDrag();

    LumbrelProcessor& processor;
    std::array<float, displayPoints> spectrumTilt; // dB added to each point's level
    std::array<float, displayPoints> smoothedSpectrum;
    std::array<float, displayPoints> smoothedReduction {};
    std::array<float, displayPoints> peakHold {};
    float smoothedMaxReduction = 0.0f;
    int32_t lastSequence = -1;
    juce::RangedAudioParameter* lowFreqParam;
    juce::RangedAudioParameter* highFreqParam;
    juce::RangedAudioParameter* deltaParam;
    juce::RangedAudioParameter* draggedParam = nullptr;

    SensitivityNodes nodes;
    int hoveredBand = -1;

    juce::Image staticLayer, overLayer; // at the screen's pixel density
    juce::Image screen;                 // the two with the curves between them
    std::vector<uint8_t> overColour, overKeep; // the over layer in the screen's bytes: its colour, 255 less its alpha
    PathRaster curves;
    float layerScale = 0.0f;
    juce::Rectangle<int> layerBounds;
    // What the over layer shows: it is drawn again only when this changes.
    struct OverKey
    {
        float low = -1.0f, high = -1.0f;
        const juce::RangedAudioParameter* dragged = nullptr;
        SensitivityBands bands {};
        int hovered = -1, heldBand = -1, readout = -1;
        bool delta = false;
        bool operator== (const OverKey& o) const
        {
            return low == o.low && high == o.high && dragged == o.dragged && bands == o.bands && hovered == o.hovered
                   && heldBand == o.heldBand && readout == o.readout && delta == o.delta;
        }
    };
    OverKey overLayerKey() const;
    OverKey overKey;

    // What the screen showed at its last paint, to tell whether a tick needs one.
    std::array<float, displayPoints> shownSpectrum {}, shownReduction {}, shownHold {};
    juce::String shownReadout;
    OverKey shownOver;
    juce::RectangleList<int> pending;
    int quietTicks = 0; // ticks in a row that drew nothing

    // The band whose values are shown beside its node: the one held, or the one last wheeled,
    // for a second after its last notch.
    int readoutBand() const noexcept;
    int wheeledBand = -1;
    juce::uint32 wheeledUntil = 0; // ms
    bool ticksByHand = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumView)
};
} // namespace lumbrel
