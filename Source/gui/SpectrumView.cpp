#include "SpectrumView.h"
#include "ProcessedRange.h"
#include "plugin/PluginProcessor.h"
#include "plugin/ValueText.h"
#include "gui/look/OpaqueImageBlit.h"
#include "gui/look/Theme.h"

#include <cmath>
#include <optional>
#include <cstring>

namespace lumbrel
{
namespace
{
constexpr float hoverTolerance = 8.0f;
constexpr float grabTolerance = 10.0f;

void hairlineVertical (juce::Graphics& g, float x, float y0, float y1)
{
    g.fillRect (juce::Rectangle<float> (std::round (x), y0, 1.0f, y1 - y0));
}

void hairlineHorizontal (juce::Graphics& g, float y, float x0, float x1)
{
    g.fillRect (juce::Rectangle<float> (x0, std::round (y), x1 - x0, 1.0f));
}

juce::ColourGradient vertical (juce::Colour top, float y0, juce::Colour bottom, float y1)
{
    return { top, 0.0f, y0, bottom, 0.0f, y1, false };
}

// How far a mitred stroke of `width` along the curve through `y` (points `dx` apart)
// reaches from each point, as JUCE 7 mitres it: half the width along a straight run, up to
// about three widths at a sharp corner, past which the join is bevelled; the ends, which
// meet the base line, as far as any corner; and a pixel more for the edges' smoothing.
constexpr float strokeReachLimit (float width)
{
    return 0.5f * width + 3.0f * width + 1.0f;
}

// The widest stroke of each curve: the spectrum's and the reduction's glows, the peak hold's line.
constexpr float spectrumGlow = 3.0f, reductionGlow = 5.0f, holdWidth = 1.0f;

std::array<float, displayPoints> strokeReach (const std::array<float, displayPoints>& y, float dx, float width)
{
    const float half = 0.5f * width, farthest = half + 3.0f * width;
    std::array<float, displayPoints> reach;
    reach.front() = reach.back() = strokeReachLimit (width);
    for (size_t i = 1; i + 1 < y.size(); ++i)
    {
        const float ux = dx, uy = y[i] - y[i - 1], vx = dx, vy = y[i + 1] - y[i];
        const float lengths = std::sqrt ((ux * ux + uy * uy) * (vx * vx + vy * vy));
        const float cosTurn = lengths > 0.0f ? std::clamp ((ux * vx + uy * vy) / lengths, -1.0f, 1.0f) : 1.0f;
        const float cosHalf = std::sqrt (0.5f * (1.0f + cosTurn)), sinHalf = std::sqrt (0.5f * (1.0f - cosTurn));
        const bool mitred = sinHalf < 6.0f * cosHalf; // the tip within three widths of the line's end
        reach[i] = (mitred ? std::min (farthest, half / std::max (cosHalf, 1.0e-3f)) : half) + 1.0f;
    }
    return reach;
}

const juce::PathStrokeType stroke (float width)
{
    return { width, juce::PathStrokeType::mitered, juce::PathStrokeType::butt };
}
// The rows of `from` under `area` into `to`, both RGB images of one size.
void copyRows (juce::Image::BitmapData& to, const juce::Image::BitmapData& from, const juce::RectangleList<int>& area)
{
    for (auto r : area)
        for (int y = r.getY(); y < r.getBottom(); ++y)
            std::memcpy (to.getPixelPointer (r.getX(), y), from.getPixelPointer (r.getX(), y), static_cast<size_t> (r.getWidth()) * 3);
}

// The layer over the curves (ARGB) as two planes laid out as the screen's bytes (RGB): its
// premultiplied colour, and 255 less its alpha, for each byte.
void splitIntoPlanes (const juce::Image& layer, std::vector<uint8_t>& colour, std::vector<uint8_t>& keep)
{
    static_assert (sizeof (juce::PixelRGB) == 3);
    const juce::Image::BitmapData pixels (layer, juce::Image::BitmapData::readOnly);
    const auto bytes = static_cast<size_t> (layer.getWidth()) * static_cast<size_t> (layer.getHeight()) * 3;
    colour.resize (bytes);
    keep.resize (bytes);
    size_t at = 0;
    for (int y = 0; y < layer.getHeight(); ++y)
    {
        const auto* row = reinterpret_cast<const juce::PixelARGB*> (pixels.getLinePointer (y));
        for (int x = 0; x < layer.getWidth(); ++x, at += 3)
        {
            juce::PixelRGB c;
            c.set (row[x]);
            std::memcpy (colour.data() + at, &c, 3);
            std::memset (keep.data() + at, 255 - row[x].getAlpha(), 3);
        }
    }
}

// That layer over the screen under `area`, as PixelRGB::blend lays an ARGB pixel over an RGB
// one, but byte by byte in the same arithmetic, which the compiler does many bytes at once.
// A premultiplied colour plus the share of what lies below it never passes 255, so the
// clamp that blend ends with has nothing to do here.
void blendOver (juce::Image::BitmapData& to, const std::vector<uint8_t>& colour, const std::vector<uint8_t>& keep,
                const juce::RectangleList<int>& area)
{
    jassert (to.pixelFormat == juce::Image::RGB && to.pixelStride == 3);
    const auto rowBytes = static_cast<size_t> (to.width) * 3;
    for (auto r : area)
        for (int y = r.getY(); y < r.getBottom(); ++y)
        {
            const auto first = static_cast<size_t> (y) * rowBytes + static_cast<size_t> (r.getX()) * 3;
            auto* dest = to.getPixelPointer (r.getX(), y);
            const uint8_t* add = colour.data() + first;
            const uint8_t* share = keep.data() + first;
            for (int k = 0, n = 3 * r.getWidth(); k < n; ++k)
                dest[k] = static_cast<uint8_t> (add[k] + ((dest[k] * (share[k] + 1u)) >> 8));
        }
}
} // namespace

SpectrumView::SpectrumView (LumbrelProcessor& p)
    : processor (p),
      lowFreqParam (p.apvts.getParameter (ParamID::lowFreq)),
      highFreqParam (p.apvts.getParameter (ParamID::highFreq)),
      deltaParam (p.apvts.getParameter (ParamID::delta)),
      nodes (p.apvts)
{
    smoothedSpectrum.fill (silenceDb);
    // Tilted up 3 dB an octave about 1 kHz: pink noise, whose bins fall 3 dB an octave,
    // draws flat.
    for (size_t i = 0; i < spectrumTilt.size(); ++i)
        spectrumTilt[i] = 3.0f * std::log2 (displayPointHz (static_cast<int> (i)) / 1000.0f);
    setOpaque (true); // the glass's corners carry the panel behind them
    startTimerHz (40);
}

SpectrumView::~SpectrumView()
{
    stopTimer();
    // The window may close in the middle of a drag; the host must still see its end.
    endDrag();
}

//==============================================================================
void SpectrumView::timerCallback()
{
    const auto& snapshot = processor.engines.snapshot();
    const auto sequence = snapshot.frameCounter.load();
    const bool fresh = sequence != lastSequence;
    lastSequence = sequence;

    // Levels rise fast and fall slowly; without new frames everything decays as if the
    // engine had published silence.
    for (size_t i = 0; i < smoothedSpectrum.size(); ++i)
    {
        const float target = fresh ? snapshot.spectrumDb[i].load (std::memory_order_relaxed) + spectrumTilt[i] : silenceDb;
        auto& s = smoothedSpectrum[i];
        s = target > s ? 0.5f * s + 0.5f * target : 0.85f * s + 0.15f * target;

        const float reduction = fresh ? snapshot.reductionDb[i].load (std::memory_order_relaxed) : 0.0f;
        smoothedReduction[i] = 0.5f * smoothedReduction[i] + 0.5f * reduction;
        peakHold[i] = std::max (peakHold[i] - 0.25f, reduction);
    }

    smoothedMaxReduction = fresh ? 0.8f * smoothedMaxReduction + 0.2f * snapshot.maxReductionDb.load()
                                 : smoothedMaxReduction * 0.8f;
    snapshot.askForDisplay(); // for the next tick: the engine builds no display this tick won't read

    // A display that has come to rest, with no new sound and no edge moved, is not drawn again.
    const bool wasPending = ! pending.isEmpty();
    repaintWhatChanged();
    keepPace (! pending.isEmpty() && ! wasPending);
}

// After a second at rest the screen is looked at ten times a second instead of forty, which
// still wakes it within a tenth of a second when sound comes.
void SpectrumView::keepPace (bool moved)
{
    if (ticksByHand)
        return;
    constexpr int restingHz = 10, movingHz = 40;
    quietTicks = moved ? 0 : quietTicks + 1;
    if (moved && getTimerInterval() != 1000 / movingHz)
        startTimerHz (movingHz);
    else if (quietTicks == movingHz)
        startTimerHz (restingHz);
}

void SpectrumView::takeTicksByHand()
{
    ticksByHand = true;
    stopTimer();
}

void SpectrumView::repaintArea (juce::Rectangle<int> area)
{
    area = area.getIntersection (getLocalBounds());
    if (area.isEmpty())
        return;
    pending.addWithoutMerging (area);
    repaint (area);
}

void SpectrumView::repaintWhatChanged()
{
    if (! (overLayerKey() == shownOver))
    {
        repaintArea (getLocalBounds());
        return;
    }

    const auto p = plot();
    if (readoutText() != shownReadout)
        repaintArea (readoutArea().getSmallestIntegerContainer());

    // Per run of points, the band each curve swept since it was last drawn, reaching as far
    // as its glow and the mitred corners of its peaks reach. Below the spectrum and above the
    // reduction the fills are the same as before: their gradients stand still.
    const float step = p.width / 255.0f;
    auto xAt = [&p, step] (size_t i) { return p.left + static_cast<float> (i) * step; };
    using Curve = std::array<float, displayPoints>;
    auto ys = [] (const std::array<float, displayPoints>& values, auto yOf) {
        Curve y;
        for (size_t i = 0; i < y.size(); ++i)
            y[i] = yOf (values[i]);
        return y;
    };
    auto level = [&p] (float db) { return p.yForLevel (db); };
    auto cut = [&p] (float db) { return p.yForReduction (db); };
    const Curve s0 = ys (shownSpectrum, level), s1 = ys (smoothedSpectrum, level);
    const Curve r0 = ys (shownReduction, cut), r1 = ys (smoothedReduction, cut);
    const Curve h0 = ys (shownHold, cut), h1 = ys (peakHold, cut);
    // At rest, nothing more to work out.
    constexpr float still = 0.01f; // view pixels
    auto moved = [] (const Curve& a, const Curve& b) {
        for (size_t i = 0; i < a.size(); ++i)
            if (std::abs (a[i] - b[i]) > still)
                return true;
        return false;
    };
    if (! moved (s0, s1) && ! moved (r0, r1) && ! moved (h0, h1))
        return;

    const Curve reachS0 = strokeReach (s0, step, spectrumGlow), reachS1 = strokeReach (s1, step, spectrumGlow);
    const Curve reachR0 = strokeReach (r0, step, reductionGlow), reachR1 = strokeReach (r1, step, reductionGlow);
    const Curve reachH0 = strokeReach (h0, step, holdWidth), reachH1 = strokeReach (h1, step, holdWidth);

    constexpr size_t run = 16;
    for (size_t first = 0; first < displayPoints; first += run)
    {
        const size_t lo = first == 0 ? 0 : first - 1, hi = std::min<size_t> (displayPoints - 1, first + run);
        struct Band
        {
            float top = 1.0e9f, bottom = -1.0e9f, reach = 0.0f;
            bool moved = false;
            void take (float y, float r)
            {
                top = std::min (top, y - r);
                bottom = std::max (bottom, y + r);
                reach = std::max (reach, r);
            }
        } spectrumBand, reductionBand;
        for (size_t i = lo; i <= hi; ++i)
        {
            spectrumBand.moved = spectrumBand.moved || std::abs (s0[i] - s1[i]) > still;
            reductionBand.moved = reductionBand.moved || std::abs (r0[i] - r1[i]) > still || std::abs (h0[i] - h1[i]) > still;
            spectrumBand.take (s0[i], reachS0[i]);
            spectrumBand.take (s1[i], reachS1[i]);
            reductionBand.take (r0[i], reachR0[i]);
            reductionBand.take (r1[i], reachR1[i]);
            reductionBand.take (h0[i], reachH0[i]);
            reductionBand.take (h1[i], reachH1[i]);
        }
        for (const auto& band : { spectrumBand, reductionBand })
            if (band.moved)
                repaintArea (juce::Rectangle<float>::leftTopRightBottom (xAt (lo) - band.reach, band.top, xAt (hi) + band.reach, band.bottom)
                                 .getSmallestIntegerContainer());
    }
}

juce::String SpectrumView::deltaCaption() const
{
    return deltaParam->getValue() >= 0.5f ? "DELTA: YOU HEAR ONLY WHAT IS REMOVED" : juce::String();
}

juce::String SpectrumView::rangeWarning() const
{
    auto plain = [] (const juce::RangedAudioParameter* param) { return param->convertFrom0to1 (param->getValue()); };
    return ProcessedRange::isEmpty (plain (lowFreqParam), plain (highFreqParam)) ? "EMPTY RANGE: LOW IS ABOVE HIGH, NOTHING IS TREATED"
                                                                                 : juce::String();
}

juce::String SpectrumView::readoutText() const
{
    // At rest the smoothed value decays towards zero; it reads 0.0, never -0.0. Printed with
    // a point whatever the host's locale, like every other number on the panel.
    const auto shown = formatValue (smoothedMaxReduction, 1);
    return parseNumber (shown).value_or (0.0) > 0.0 ? "MAX -" + shown + " DB" : "MAX 0.0 DB";
}

//==============================================================================
SpectrumView::Plot SpectrumView::plot() const noexcept
{
    const auto w = static_cast<float> (getWidth()), h = static_cast<float> (getHeight());
    return { 38.0f, 8.0f, std::max (0.0f, w - 48.0f), std::max (0.0f, h - 32.0f) };
}

float SpectrumView::edgeX (const juce::RangedAudioParameter& param) const noexcept
{
    return plot().xForFrequency (param.convertFrom0to1 (param.getValue()));
}

SpectrumView::OverKey SpectrumView::overLayerKey() const
{
    return { edgeX (*lowFreqParam), edgeX (*highFreqParam), draggedParam, nodes.bands(), hoveredBand, nodes.held(), readoutBand(),
             deltaCaption().isNotEmpty() };
}

void SpectrumView::paint (juce::Graphics& g)
{
    // At a whole number of pixels per unit the layers are kept as images and copied pixel for
    // pixel; at 120 % or 150 % a copy would land between pixels and blur, so everything is
    // drawn afresh there.
    const float density = juce::jlimit (1.0f, 4.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    if (! PathRaster::matchesTheRenderer || std::abs (density - std::round (density)) > 0.001f)
    {
        paintPanelBehind (g);
        paintStaticLayer (g);
        paintCurves (
            getLocalBounds(),
            [&g] (const juce::Path& curve, const juce::ColourGradient& gradient) {
                g.setGradientFill (gradient);
                g.fillPath (curve);
            },
            [&g] (const juce::Path& curve, float width, juce::Colour colour) {
                g.setColour (colour);
                g.strokePath (curve, stroke (width));
            });
        paintOverLayer (g);
        paintReadout (g);
    }
    else
    {
        updateLayers (std::round (density));

        // What the ticks asked for, when the window asks for nothing more; else all it asks for.
        juce::RectangleList<int> region;
        for (auto r : pending)
            region.add (r);
        g.saveState();
        for (auto r : region)
            g.excludeClipRegion (r);
        if (! g.isClipEmpty())
            region.add (g.getClipBounds());
        g.restoreState();
        region.clipTo (getLocalBounds());
        composeScreen (region);

        // A repaint of scattered bands arrives as a list of rectangles, which the renderer
        // cuts every path and image against by taking away, one by one, the rectangles
        // between them. Turned into one edge table here, it is met row by row instead.
        juce::Path whole;
        whole.addRectangle (getLocalBounds().toFloat());
        g.reduceClipRegion (whole);
        g.setOpacity (1.0f); // images are drawn at the current colour's opacity
        blitOpaqueImage (g, screen, juce::AffineTransform::scale (1.0f / layerScale));
        paintReadout (g);
    }

    shownSpectrum = smoothedSpectrum;
    shownReduction = smoothedReduction;
    shownHold = peakHold;
    shownReadout = readoutText();
    shownOver = overLayerKey();
    pending.clear();
}

// The layers and the curves between them, composed in the screen image over `region`, which
// the window is then given whole: the curves drawn by our raster, which gives the renderer's
// pixels at less than its cost along the long, nearly flat curves, and the layers copied
// and laid over by rows.
void SpectrumView::composeScreen (const juce::RectangleList<int>& region)
{
    if (region.isEmpty())
        return;
    if (screen.getBounds() != staticLayer.getBounds())
        screen = juce::Image (juce::Image::RGB, staticLayer.getWidth(), staticLayer.getHeight(), false, juce::SoftwareImageType());

    const auto toPixels = juce::AffineTransform::scale (layerScale);
    juce::RectangleList<int> pixels;
    for (auto r : region)
        pixels.addWithoutMerging (r * juce::roundToInt (layerScale));
    curves.setArea (screen.getBounds(), pixels);

    juce::Image::BitmapData screenPixels (screen, juce::Image::BitmapData::readWrite);
    copyRows (screenPixels, juce::Image::BitmapData (staticLayer, juce::Image::BitmapData::readOnly), pixels);

    paintCurves (
        region,
        [this, &toPixels, &screenPixels] (const juce::Path& curve, const juce::ColourGradient& gradient) {
            curves.fill (screenPixels, curve, gradient, toPixels);
        },
        [this, &toPixels, &screenPixels] (const juce::Path& curve, float width, juce::Colour colour) {
            curves.stroke (screenPixels, curve, stroke (width), toPixels, colour);
        });
    blendOver (screenPixels, overColour, overKeep, pixels);
}

void SpectrumView::updateLayers (float pixelScale)
{
    auto layer = [this, pixelScale] (juce::Image& image, bool opaque, auto paintLayer) {
        image = juce::Image (opaque ? juce::Image::RGB : juce::Image::ARGB, juce::roundToInt (getWidth() * pixelScale),
                             juce::roundToInt (getHeight() * pixelScale), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (pixelScale));
        paintLayer (g);
    };

    if (pixelScale != layerScale || getLocalBounds() != layerBounds || ! staticLayer.isValid())
    {
        layerScale = pixelScale;
        layerBounds = getLocalBounds();
        layer (staticLayer, true, [this] (juce::Graphics& g) {
            paintPanelBehind (g);
            paintStaticLayer (g);
        });
        overKey = {};
    }

    const auto key = overLayerKey();
    if (! (key == overKey))
    {
        overKey = key;
        layer (overLayer, false, [this] (juce::Graphics& g) { paintOverLayer (g); });
        splitIntoPlanes (overLayer, overColour, overKeep);
    }
}

// The panel shows at the glass's rounded corners; the view is opaque, so it paints them.
void SpectrumView::paintPanelBehind (juce::Graphics& g)
{
    if (paintBehind == nullptr)
        return;
    g.saveState();
    g.addTransform (juce::AffineTransform::translation (-static_cast<float> (getX()), -static_cast<float> (getY())));
    paintBehind (g);
    g.restoreState();
}

void SpectrumView::paintStaticLayer (juce::Graphics& g)
{
    const auto w = static_cast<float> (getWidth()), h = static_cast<float> (getHeight());
    const auto area = getLocalBounds().toFloat();
    const auto p = plot();
    const float right = p.right(), bottom = p.bottom();

    // Screen glass with a faint brass glow from the top.
    g.setGradientFill (vertical (juce::Colour (0xFF0A1124), 0.0f, juce::Colour (0xFF050914), h));
    g.fillRoundedRectangle (area, 6.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x12F0B548), 0.5f * w, 0.0f,
                                             juce::Colour (0x00F0B548), 0.5f * w, 0.8f * h, true));
    g.fillRoundedRectangle (area, 6.0f);

    g.setFont (Theme::mono (10.5f));
    for (float hz : { 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f })
    {
        const float x = p.xForFrequency (hz);
        if (p.height > 0.0f)
        {
            g.setColour (juce::Colour (0x8C2A3656));
            hairlineVertical (g, x, p.top, bottom);
        }
        g.setColour (juce::Colour (0xFF6F7B99));
        const auto label = hz < 1000.0f ? juce::String (static_cast<int> (hz)) : juce::String (static_cast<int> (hz / 1000.0f)) + "K";
        g.drawText (label, juce::Rectangle<float> (x - 20.0f, bottom + 2.0f, 40.0f, 14.0f), juce::Justification::centred, true);
    }

    for (int d : { 0, 6, 12, 18, 24 })
    {
        const float y = p.yForReduction (static_cast<float> (d));
        if (p.width > 0.0f)
        {
            g.setColour (juce::Colour (d == 0 ? 0xE62A3656 : 0x662A3656));
            hairlineHorizontal (g, y, p.left, right);
        }
        g.setColour (juce::Colour (0xA6F0B548));
        g.drawText (d == 0 ? juce::String ("0") : "-" + juce::String (d), juce::Rectangle<float> (8.0f, y - 7.0f, 26.0f, 14.0f),
                    juce::Justification::centredRight, true);
    }

    // The sensitivity curve's own scale, in its colour, inside the plot's right side: its
    // 0 dB line dashed, so that the flat curve never reads as a line of the reduction's.
    if (p.width > 0.0f && p.height > 0.0f)
    {
        const juce::Colour curve (SensitivityNodes::colour);
        g.setColour (curve.withAlpha (0.2f));
        const float zero = std::round (p.yForSensitivity (0.0f));
        for (float x = p.left; x < right; x += 9.0f)
            g.fillRect (juce::Rectangle<float> (x, zero, std::min (4.0f, right - x), 1.0f));
        g.setFont (Theme::mono (9.5f));
        g.setColour (curve.withAlpha (0.6f));
        for (int d : { 12, 6, 0, -6, -12 })
            g.drawText (d > 0 ? "+" + juce::String (d) : juce::String (d),
                        juce::Rectangle<float> (right - 34.0f, p.yForSensitivity (static_cast<float> (d)) - 6.0f, 30.0f, 12.0f),
                        juce::Justification::centredRight, true);
    }
}

void SpectrumView::paintCurves (const juce::RectangleList<int>& area, const FillCurve& fillCurve, const StrokeCurve& strokeCurve)
{
    const auto p = plot();
    const float right = p.right(), bottom = p.bottom();
    auto xAt = [&p] (size_t i) { return p.left + static_cast<float> (i) * p.width / 255.0f; };
    using Curve = std::array<float, displayPoints>;
    auto ys = [] (const Curve& values, auto yOf) {
        Curve y;
        for (size_t i = 0; i < y.size(); ++i)
            y[i] = yOf (values[i]);
        return y;
    };
    const Curve spectrumY = ys (smoothedSpectrum, [&p] (float db) { return p.yForLevel (db); });
    const Curve reductionY = ys (smoothedReduction, [&p] (float db) { return p.yForReduction (db); });
    const Curve holdY = ys (peakHold, [&p] (float db) { return p.yForReduction (db); });

    // The points of a curve that reach the area: for each piece of it, those under it and
    // two more each side, beyond the farthest its strokes reach, when the curve (and, for
    // a closed one, its fill down to `base`) comes near the piece. A curve cut to them draws
    // the area as the whole curve does: the joins there are the whole curve's, and the cut
    // ends lie beyond it.
    auto reaching = [&] (const Curve& y, float widest, std::optional<float> base) {
        std::array<bool, displayPoints> near {};
        const float step = p.width / 255.0f, margin = strokeReachLimit (widest) + step;
        if (step <= 0.0f)
        {
            near.fill (true);
            return near;
        }
        const int lastPoint = static_cast<int> (displayPoints) - 1;
        for (auto piece : area)
        {
            const auto r = piece.toFloat();
            const int first = std::clamp (static_cast<int> (std::floor ((r.getX() - margin - p.left) / step)) - 2, 0, lastPoint);
            const int last = std::clamp (static_cast<int> (std::ceil ((r.getRight() + margin - p.left) / step)) + 2, 0, lastPoint);
            float top = base.value_or (1.0e9f), low = base.value_or (-1.0e9f);
            for (int i = first; i <= last; ++i)
            {
                top = std::min (top, y[static_cast<size_t> (i)]);
                low = std::max (low, y[static_cast<size_t> (i)]);
            }
            if (top - margin < r.getBottom() && low + margin > r.getY())
                std::fill (near.begin() + first, near.begin() + last + 1, true);
        }
        return near;
    };

    // The curve through those points, in runs, each closed along `base` if given: the
    // spectrum rises from the bottom, the reduction hangs from the top.
    auto curveThrough = [&] (const Curve& y, const std::array<bool, displayPoints>& near, std::optional<float> base) {
        juce::Path path;
        path.preallocateSpace (3 * (static_cast<int> (displayPoints) + 4)); // three numbers a point
        for (size_t first = 0; first < displayPoints; ++first)
        {
            if (! near[first])
                continue;
            size_t last = first;
            while (last + 1 < displayPoints && near[last + 1])
                ++last;
            if (base)
                path.startNewSubPath (first == 0 ? p.left : xAt (first), *base);
            for (size_t i = first; i <= last; ++i)
            {
                if (i == first && ! base)
                    path.startNewSubPath (xAt (i), y[i]);
                else
                    path.lineTo (xAt (i), y[i]);
            }
            if (base)
            {
                path.lineTo (last == displayPoints - 1 ? right : xAt (last), *base);
                path.closeSubPath();
            }
            first = last;
        }
        return path;
    };

    if (const auto spectrum = curveThrough (spectrumY, reaching (spectrumY, spectrumGlow, bottom), bottom); ! spectrum.isEmpty())
    {
        fillCurve (spectrum, vertical (juce::Colour (0x4CB4BDD0), p.top + 0.3f * p.height, juce::Colour (0x05B4BDD0), bottom));
        strokeCurve (spectrum, spectrumGlow, juce::Colour (0x40B4BDD0));
        strokeCurve (spectrum, 1.1f, juce::Colour (0xD9F4EFE4));
    }
    if (const auto reduction = curveThrough (reductionY, reaching (reductionY, reductionGlow, p.top), p.top); ! reduction.isEmpty())
    {
        fillCurve (reduction, vertical (juce::Colour (0x40C9702F), p.top, juce::Colour (0x8CF0B548), p.top + 0.45f * p.height));
        strokeCurve (reduction, reductionGlow, juce::Colour (0x40F0B548));
        strokeCurve (reduction, 1.6f, juce::Colour (0xFFF0B548));
    }
    if (const auto hold = curveThrough (holdY, reaching (holdY, holdWidth, std::nullopt), std::nullopt); ! hold.isEmpty())
        strokeCurve (hold, holdWidth, juce::Colour (0x8CE8553D));
}

void SpectrumView::paintOverLayer (juce::Graphics& g)
{
    const auto w = static_cast<float> (getWidth()), h = static_cast<float> (getHeight());
    const auto p = plot();
    const float right = p.right(), bottom = p.bottom();

    // Outside the processed range is shaded; the edges are the drag handles.
    const float xLow = edgeX (*lowFreqParam), xHigh = edgeX (*highFreqParam);
    g.setColour (juce::Colour (0x73000000));
    g.fillRect (juce::Rectangle<float> (p.left, p.top, std::max (xLow - p.left, 0.0f), p.height));
    g.fillRect (juce::Rectangle<float> (xHigh, p.top, std::max (right - xHigh, 0.0f), p.height));

    for (auto [x, param] : { std::pair (xLow, lowFreqParam), std::pair (xHigh, highFreqParam) })
    {
        const bool dragged = param == draggedParam;
        g.setColour (juce::Colour (dragged ? 0xFFC9702F : 0xB2C9702F));
        g.drawLine (x, p.top, x, bottom, dragged ? 2.0f : 1.0f);
        juce::Path foot;
        foot.addTriangle (x - 6.0f, bottom, x + 6.0f, bottom, x, bottom - 9.0f);
        g.fillPath (foot);
    }

    nodes.paint (g, plot(), hoveredBand);
    nodes.paintReadout (g, plot(), readoutBand());

    // Delta on: a brass frame round the glass and a caption across its top.
    if (const auto caption = deltaCaption(); caption.isNotEmpty())
    {
        g.setColour (Theme::laiton.withAlpha (0.55f));
        g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (1.5f), 6.0f, 2.0f);
        const auto box = juce::Rectangle<float> (p.left, p.top + 4.0f, p.width, 16.0f);
        g.setFont (Theme::mono (11.0f, true));
        const float textWidth = g.getCurrentFont().getStringWidthFloat (caption);
        g.setColour (juce::Colour (0xE6080E1E));
        g.fillRoundedRectangle (box.withSizeKeepingCentre (textWidth + 16.0f, box.getHeight()), 3.0f);
        g.setColour (Theme::laiton);
        g.drawText (caption, box, juce::Justification::centred, false);
    }

    if (const auto warning = rangeWarning(); warning.isNotEmpty())
    {
        const auto box = juce::Rectangle<float> (p.left, p.top + 0.62f * p.height, p.width, 20.0f);
        g.setFont (Theme::mono (12.0f, true));
        const float textWidth = g.getCurrentFont().getStringWidthFloat (warning);
        g.setColour (juce::Colour (0xE6080E1E));
        g.fillRoundedRectangle (box.withSizeKeepingCentre (textWidth + 20.0f, box.getHeight()), 4.0f);
        g.setColour (Theme::rouilleOrange);
        g.drawText (warning, box, juce::Justification::centred, false);
    }

    // The captions sit where the range edges and the reduction curve also pass; each
    // gets a patch of glass behind its letters so the lines never strike through them.
    const auto captionFont = Theme::mono (10.5f);
    g.setFont (captionFont);
    for (auto [text, y] : { std::pair ("REDUCTION", 12.0f), std::pair ("INPUT SPECTRUM", bottom - 18.0f) })
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (captionFont, text, 0.0f, 0.0f);
        const float textWidth = std::ceil (glyphs.getBoundingBox (0, -1, true).getWidth());

        // The Low edge's handle comes first: a caption it would cover moves to its right.
        constexpr float handleReach = 8.0f;
        float x = 44.0f;
        if (xLow + handleReach > x - 3.0f && xLow - handleReach < x + textWidth + 3.0f
            && xLow + handleReach + 4.0f + textWidth < xHigh - handleReach)
            x = xLow + handleReach + 4.0f;
        const juce::Rectangle<float> box (x, y, 160.0f, 14.0f);
        g.setColour (juce::Colour (0xD9080E1E));
        g.fillRoundedRectangle (box.withWidth (textWidth).expanded (3.0f, 0.0f), 3.0f);
        g.setColour (juce::Colour (0xCCB4BDD0));
        g.drawText (text, box, juce::Justification::centredLeft, true);
    }

    // A screen: scan lines, a sheen across the glass, a shadow under the bezel.
    g.setColour (juce::Colour (0x1A000000));
    for (float y = 0.0f; y < h; y += 3.0f)
        hairlineHorizontal (g, y, 0.0f, w);

    juce::Path sheen;
    sheen.startNewSubPath (0.0f, 0.0f);
    sheen.lineTo (0.55f * w, 0.0f);
    sheen.lineTo (0.38f * w, h);
    sheen.lineTo (0.0f, h);
    sheen.closeSubPath();
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x0FFFFFFF), 0.0f, 0.0f, juce::Colour (0x00FFFFFF), 0.4f * w, h, false));
    g.fillPath (sheen);

    g.setGradientFill (vertical (juce::Colour (0xB2000000), 0.0f, juce::Colours::transparentBlack, 14.0f));
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, w, 14.0f));
}

juce::Rectangle<float> SpectrumView::readoutArea() const
{
    const auto p = plot();
    return { p.right() - 150.0f, p.bottom() - 22.0f, 144.0f, 18.0f };
}

void SpectrumView::paintReadout (juce::Graphics& g)
{
    g.setFont (Theme::mono (12.0f, true));
    g.setColour (juce::Colour (0xFFF0B548));
    g.drawText (readoutText(), readoutArea(), juce::Justification::centredRight, true);
}

//==============================================================================
// A node takes the mouse before a range edge: a node is small and sits where it was put, an
// edge runs the whole height of the screen and can be taken anywhere along it.
void SpectrumView::mouseMove (const juce::MouseEvent& e)
{
    const int band = nodes.bandAt (e.position, plot());
    setHovered (band);

    const float x = e.position.x;
    const bool nearEdge = std::abs (x - edgeX (*lowFreqParam)) < hoverTolerance
                          || std::abs (x - edgeX (*highFreqParam)) < hoverTolerance;
    setMouseCursor (band >= 0 ? juce::MouseCursor::DraggingHandCursor
                              : (nearEdge ? juce::MouseCursor::LeftRightResizeCursor : juce::MouseCursor()));
}

void SpectrumView::mouseExit (const juce::MouseEvent&)
{
    if (nodes.held() < 0)
        setHovered (-1);
}

void SpectrumView::setHovered (int band)
{
    if (band == hoveredBand)
        return;
    hoveredBand = band;
    repaintWhatChanged();
}

juce::String SpectrumView::getTooltip()
{
    return nodes.describe (hoveredBand);
}

void SpectrumView::endDrag()
{
    if (draggedParam != nullptr)
        draggedParam->endChangeGesture();
    draggedParam = nullptr;

    nodes.release();
}

void SpectrumView::mouseDown (const juce::MouseEvent& e)
{
    // A press without the release of the previous one closes that drag first.
    endDrag();

    if (const int band = nodes.bandAt (e.position, plot()); band >= 0)
    {
        if (e.mods.isPopupMenu() && onTypeBandValues != nullptr)
        {
            onTypeBandValues (band);
            return;
        }
        nodes.grab (band, e.position, plot());
        hoveredBand = band;
        repaintWhatChanged();
        return;
    }

    const float dLow = std::abs (e.position.x - edgeX (*lowFreqParam));
    const float dHigh = std::abs (e.position.x - edgeX (*highFreqParam));

    if (std::min (dLow, dHigh) < grabTolerance)
    {
        draggedParam = dHigh <= dLow ? highFreqParam : lowFreqParam; // a tie takes the upper edge
        draggedParam->beginChangeGesture();
    }
}

void SpectrumView::mouseDrag (const juce::MouseEvent& e)
{
    const auto p = plot();
    if (nodes.held() >= 0)
    {
        nodes.drag (e.position, e.mods.isAltDown(), p);
        return;
    }
    if (draggedParam == nullptr || p.width <= 0.0f)
        return;

    float hz = p.frequencyForX (e.position.x);

    // The dragged edge stops short of the other one, which never moves.
    auto valueOf = [] (const juce::RangedAudioParameter* param) { return param->convertFrom0to1 (param->getValue()); };
    if (draggedParam == lowFreqParam)
        hz = std::min (hz, ProcessedRange::highestLow (valueOf (highFreqParam)));
    else
        hz = std::max (hz, ProcessedRange::lowestHigh (valueOf (lowFreqParam)));

    draggedParam->setValueNotifyingHost (draggedParam->convertTo0to1 (hz));
}

void SpectrumView::mouseUp (const juce::MouseEvent&)
{
    const bool wasBand = nodes.held() >= 0;
    endDrag();
    if (wasBand)
        repaintWhatChanged();
}

void SpectrumView::mouseDoubleClick (const juce::MouseEvent& e)
{
    // One step for the undo history, whatever the drag the double-click began.
    if (const int band = nodes.bandAt (e.position, plot()); band >= 0)
    {
        endDrag();
        nodes.reset (band);
    }
}

int SpectrumView::readoutBand() const noexcept
{
    if (nodes.held() >= 0)
        return nodes.held();
    return wheeledBand >= 0 && juce::Time::getMillisecondCounter() < wheeledUntil ? wheeledBand : -1;
}

void SpectrumView::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const float delta = wheel.isReversed ? -wheel.deltaY : wheel.deltaY;
    const int band = nodes.bandAt (e.position, plot());
    if (! nodes.turnWidth (band, delta))
    {
        Component::mouseWheelMove (e, wheel);
        return;
    }
    wheeledBand = band;
    wheeledUntil = juce::Time::getMillisecondCounter() + 1000;
    repaintWhatChanged();
}
} // namespace lumbrel
