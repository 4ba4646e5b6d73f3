#include "gui/SpectrumView.h"
#include "support/EditorTestHelpers.h"

#include <cmath>

using namespace lumbrel;
using namespace lumbrel::test;

namespace
{
// Publishes one fake frame: every point at `level` dB with `reduction` dB.
void publish (LumbrelProcessor& p, float level, float reduction)
{
    auto& s = p.engines.engine (lumbrel::LatencyMode::standard).snapshot;
    for (size_t i = 0; i < lumbrel::displayPoints; ++i)
    {
        s.spectrumDb[i] = level;
        s.reductionDb[i] = reduction;
    }
    s.maxReductionDb = reduction;
    // Raised last: the view takes a frame as new when this count has moved, and a tick without a
    // new count makes the curves decay.
    ++s.frameCounter;
}

juce::MouseEvent mouseAtX (juce::Component& c, float x)
{
    return mouseAt (c, { x, 100.0f });
}

struct ViewFixture : testing::Test
{
    ViewFixture() { view.setBounds (0, 0, 932, 244); } // the editor's screen: plot 884 x 212

    float xOf (float hz) const { return view.plot().xForFrequency (hz); }
    float hzOf (const char* id) { return getValue (processor, id); }

    // The order matters: view is built on processor and inspect on view, and destruction runs
    // backwards, so the view can still end its gestures on a living processor.
    LumbrelProcessor processor;
    SpectrumView view { processor };
    SpectrumViewInspector inspect { view };
};
} // namespace

// The spectrum rises by half of the distance per tick and falls by 0.15 of it; the reduction
// halves its distance both ways; the held peak drops 0.25 dB per tick; the readout's maximum moves
// by a fifth.
TEST_F (ViewFixture, SmoothingRisesFastFallsSlowlyAndHoldsPeaks)
{
    const size_t pivot = 0; // point 0 is 20 Hz: the display tilt there is 3 * log2 (0.02)
    const float tilt = 3.0f * std::log2 (20.0f / 1000.0f);

    // The tilt is about -16.9 dB, so the target is -36.9 and the first tick lands half way from
    // the -140 floor, near -88.5. The maximum goes from 0 to 0.2 * 6 = 1.2.
    publish (processor, -20.0f, 6.0f);
    view.timerCallback();
    EXPECT_NEAR (inspect.spectrum (pivot), 0.5f * -140.0f + 0.5f * (-20.0f + tilt), 1e-3f);
    EXPECT_NEAR (inspect.reduction (pivot), 3.0f, 1e-6f);
    EXPECT_NEAR (inspect.hold (pivot), 6.0f, 1e-6f);
    EXPECT_NEAR (inspect.maxReduction(), 1.2f, 1e-6f);

    const float before = inspect.spectrum (pivot);
    // Now the target, about -136.9, lies below the curve, so the slow factor applies: 0.85 * -88.5
    // + 0.15 * -136.9 is about -95.8. The hold ignores the new 2 dB and goes from 6 to 5.75.
    publish (processor, -120.0f, 2.0f);
    view.timerCallback();
    EXPECT_NEAR (inspect.spectrum (pivot), 0.85f * before + 0.15f * (-120.0f + tilt), 1e-3f);
    EXPECT_NEAR (inspect.reduction (pivot), 2.5f, 1e-6f);
    EXPECT_NEAR (inspect.hold (pivot), 5.75f, 1e-6f);

    // No new frame: everything decays as if silence had been published.
    const float spectrum = inspect.spectrum (pivot), maxReduction = inspect.maxReduction();
    // Silence is the plain -140 floor with no tilt added, hence 0.15 * -140 = -21.
    view.timerCallback();
    EXPECT_NEAR (inspect.spectrum (pivot), 0.85f * spectrum - 21.0f, 1e-3f);
    EXPECT_NEAR (inspect.reduction (pivot), 1.25f, 1e-6f);
    EXPECT_NEAR (inspect.hold (pivot), 5.5f, 1e-6f);
    EXPECT_NEAR (inspect.maxReduction(), 0.8f * maxReduction, 1e-6f);

    // At 0.25 dB per tick 5.5 dB are gone after 22 ticks; the exact zero shows that the hold stops
    // there instead of going negative.
    for (int i = 0; i < 100; ++i)
        view.timerCallback();
    EXPECT_EQ (inspect.hold (pivot), 0.0f);
}

// The value is rounded to a tenth before the sign is chosen: 0.05 becomes -0.1, while 0.04 and
// 1e-9 round to nothing and must not read as -0.0.
TEST_F (ViewFixture, ReadoutShowsTheReductionAndAPlainZeroAtRest)
{
    EXPECT_EQ (view.readoutText(), "MAX 0.0 DB");

    struct Case
    {
        float reduction;
        const char* text;
    };
    const Case cases[] = { { 3.24f, "MAX -3.2 DB" }, { 0.04f, "MAX 0.0 DB" }, { 0.05f, "MAX -0.1 DB" }, { 1e-9f, "MAX 0.0 DB" }, { 0.0f, "MAX 0.0 DB" }, { 24.0f, "MAX -24.0 DB" } };
    for (const auto& c : cases)
    {
        inspect.maxReduction() = c.reduction;
        EXPECT_EQ (view.readoutText(), c.text) << c.reduction;
    }
}

// A host records automation between a gesture's begin and its end, so an unmatched begin would
// leave the parameter held. The counts are checked after a second press, a closed view and a stray
// release.
TEST_F (ViewFixture, EveryRangeGestureEndsOnceWhateverHappensToTheWindow)
{
    auto& low = *processor.apvts.getParameter ("lowFreq");
    auto& high = *processor.apvts.getParameter ("highFreq");
    GestureCounter lowGestures (low), highGestures (high);
    const float xLow = xOf (hzOf ("lowFreq")), xHigh = xOf (hzOf ("highFreq"));

    // A second press without a release closes the first drag before opening the next.
    view.mouseDown (mouseAtX (view, xLow));
    view.mouseDrag (mouseAtX (view, xLow + 30.0f));
    view.mouseDown (mouseAtX (view, xHigh));
    EXPECT_EQ (lowGestures.begins, 1);
    EXPECT_EQ (lowGestures.ends, 1);
    EXPECT_EQ (highGestures.begins, 1);
    EXPECT_EQ (highGestures.ends, 0);

    // The window closes in the middle of that drag.
    {
        // A second view on the same processor, destroyed with its drag open, so its destructor has
        // to end the gesture. The press aims at xLow + 30 because the first drag left the low edge
        // there.
        SpectrumView closing { processor };
        closing.setBounds (view.getBounds());
        closing.mouseDown (mouseAtX (closing, xLow + 30.0f));
        closing.mouseDrag (mouseAtX (closing, xLow + 60.0f));
    }
    EXPECT_EQ (lowGestures.begins, 2);
    EXPECT_EQ (lowGestures.ends, 2);

    view.mouseUp (mouseAtX (view, xHigh));
    view.mouseUp (mouseAtX (view, xHigh)); // a stray release ends nothing twice
    EXPECT_EQ (highGestures.begins, 1);
    EXPECT_EQ (highGestures.ends, 1);
}

TEST_F (ViewFixture, CaptionsStayLegibleOverTheEdgesAndTheReduction)
{
    // The default low edge (40 Hz) would run through the lower caption's last letters: the
    // caption moves right of its handle. A low reduction of a few dB runs through the upper.
    for (int i = 0; i < 20; ++i)
    {
        publish (processor, -40.0f, 3.0f);
        view.timerCallback();
    }
    const auto image = view.createComponentSnapshot (view.getLocalBounds(), true, 1.0f);

    // Inside each caption's box, between its letters, the glass stays dark: nothing of the
    // amber reduction or the copper edge shows there.
    const float xLow = xOf (hzOf ("lowFreq"));
    struct Case
    {
        const char* caption;
        juce::Rectangle<int> box;
    };
    const Case cases[] = { { "REDUCTION", { 44, 12, 56, 14 } },
                           { "INPUT SPECTRUM", { static_cast<int> (xLow) + 12, 244 - 24 - 18, 96, 14 } } };
    for (const auto& c : cases)
    {
        int amber = 0;
        for (int y = c.box.getY(); y < c.box.getBottom(); ++y)
            for (int x = c.box.getX(); x < c.box.getRight(); ++x)
            {
                const auto px = image.getPixelAt (x, y);
                amber += px.getRed() > px.getBlue() + 40 && px.getRed() > 90 ? 1 : 0;
            }
        EXPECT_EQ (amber, 0) << c.caption;
    }

    // And the handle stays whole: its foot is drawn where the caption used to start.
    int copper = 0;
    for (int y = 244 - 24 - 9; y < 244 - 24; ++y)
        for (int x = static_cast<int> (xLow) - 3; x <= static_cast<int> (xLow) + 3; ++x)
        {
            const auto px = image.getPixelAt (x, y);
            copper += px.getRed() > px.getBlue() + 40 && px.getRed() > 90 ? 1 : 0;
        }
    EXPECT_GT (copper, 12);
}

TEST_F (ViewFixture, AtRestItDrawsNothingAndOnlyWhatMoves)
{
    // The first tick draws the whole screen; a display fed the same frame again and again
    // settles into drawing nothing, looked at ten times a second instead of forty.
    auto tickAndPaint = [this] {
        view.timerCallback();
        // The region is read between the tick and the paint, since painting empties it.
        auto region = view.pendingRepaint();
        juce::Image image (juce::Image::RGB, view.getWidth(), view.getHeight(), true);
        juce::Graphics g (image);
        view.paint (g); // clears what was asked
        return region;
    };
    publish (processor, -40.0f, 3.0f);
    EXPECT_EQ (tickAndPaint().getBounds(), view.getLocalBounds());
    // Each pass raises the frame counter, so settling comes from equal values and not from missing
    // frames.
    for (int i = 0; i < 200; ++i)
        publish (processor, -40.0f, 3.0f), tickAndPaint();
    publish (processor, -40.0f, 3.0f);
    EXPECT_TRUE (tickAndPaint().isEmpty());
    EXPECT_EQ (inspect.timerInterval(), 100);

    // A resonance at one spot asks for the band it rose through, near that spot alone.
    auto& s = processor.engines.engine (LatencyMode::standard).snapshot;
    // One point is changed directly, as publish would move the whole curve. Before the tilt it
    // goes from -40 towards -10 and reaches -25 after one tick, so the band to redraw starts near
    // the -40 dB checked below.
    s.spectrumDb[128] = -10.0f;
    ++s.frameCounter;
    const auto region = tickAndPaint();
    ASSERT_FALSE (region.isEmpty());
    const auto area = [] (const juce::RectangleList<int>& r) { int64_t a = 0; for (auto b : r) a += b.getWidth() * b.getHeight(); return a; };
    EXPECT_LT (area (region), view.getWidth() * view.getHeight() / 4);
    EXPECT_TRUE (region.getBounds().contains (juce::roundToInt (view.plot().left + 128.0f * view.plot().width / 255.0f),
                                              juce::roundToInt (view.plot().yForLevel (-40.0f))));
    EXPECT_EQ (inspect.timerInterval(), 25);
}

// Values beyond the scale are held at its ends: 12 dB lands with 0 dB, and -140 dB with -96 dB.
// The reduction hangs from the top and uses 45 % of the height for 24 dB, so 24 and 40 dB both
// give 8 + 95.4 = 103.4.
TEST_F (ViewFixture, GeometryAtThePlotEdges)
{
    const auto p = view.plot();
    EXPECT_FLOAT_EQ (p.left, 38.0f);
    EXPECT_FLOAT_EQ (p.width, 884.0f);
    EXPECT_FLOAT_EQ (p.height, 212.0f);
    EXPECT_FLOAT_EQ (p.xForFrequency (20.0f), 38.0f);
    EXPECT_NEAR (p.xForFrequency (20000.0f), 922.0f, 1e-3f);
    EXPECT_FLOAT_EQ (p.yForLevel (0.0f), 8.0f);
    EXPECT_FLOAT_EQ (p.yForLevel (12.0f), 8.0f);
    EXPECT_FLOAT_EQ (p.yForLevel (-96.0f), 220.0f);
    EXPECT_FLOAT_EQ (p.yForLevel (-140.0f), 220.0f);
    EXPECT_FLOAT_EQ (p.yForReduction (-3.0f), 8.0f);
    EXPECT_FLOAT_EQ (p.yForReduction (24.0f), 8.0f + 0.45f * 212.0f);
    EXPECT_FLOAT_EQ (p.yForReduction (40.0f), 8.0f + 0.45f * 212.0f);
}

// The margins take 48 pixels across and 32 down, more than a width of 40 or a height of 20, so a
// plot size taken by plain subtraction would be negative.
TEST_F (ViewFixture, ViewsTooSmallForAPlotStillShowTheirGlass)
{
    // No room for the plot: the curves collapse onto its edge instead of spilling over the
    // screen, and the glass below it stays dark navy.
    for (auto size : { juce::Point<int> (40, 244), juce::Point<int> (932, 20) })
    {
        view.setSize (size.x, size.y);
        publish (processor, -30.0f, 5.0f);
        view.timerCallback();
        const auto image = view.createComponentSnapshot (view.getLocalBounds(), true, 1.0f);
        const auto glass = image.getPixelAt (size.x / 2, size.y - 3);
        EXPECT_EQ (glass.getAlpha(), 255) << size.toString();
        EXPECT_LT (glass.getBrightness(), 0.2f) << size.toString();
        EXPECT_GT (glass.getBlue(), glass.getRed()) << size.toString();
    }

    // A single pixel paints without failing.
    view.setSize (1, 1);
    view.createComponentSnapshot (view.getLocalBounds(), true, 1.0f);
}

// The cursor changes within 8 pixels of an edge and a press takes it within 10, both limits
// excluded.
TEST_F (ViewFixture, HoverAndGrabTolerances)
{
    const float low = xOf (hzOf ("lowFreq"));

    view.mouseMove (mouseAtX (view, low + 7.9f));
    EXPECT_EQ (view.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::LeftRightResizeCursor));
    view.mouseMove (mouseAtX (view, low + 8.0f));
    EXPECT_EQ (view.getMouseCursor(), juce::MouseCursor());

    view.mouseDown (mouseAtX (view, low + 9.9f));
    EXPECT_EQ (inspect.dragged(), processor.apvts.getParameter ("lowFreq"));
    view.mouseUp (mouseAtX (view, low + 9.9f));
    EXPECT_EQ (inspect.dragged(), nullptr);

    view.mouseDown (mouseAtX (view, low + 10.0f));
    EXPECT_EQ (inspect.dragged(), nullptr);
    view.mouseUp (mouseAtX (view, low + 10.0f));

    // Halfway between the edges (brought close), the upper edge wins.
    setValue (processor, "lowFreq", 1000.0f);
    // Set directly, the edges may stand closer than the factor 1.2 a drag keeps, which brings the
    // point between them within reach of both.
    setValue (processor, "highFreq", 1100.0f);
    const float middle = 0.5f * (xOf (hzOf ("lowFreq")) + xOf (hzOf ("highFreq")));
    view.mouseDown (mouseAtX (view, middle));
    EXPECT_EQ (inspect.dragged(), processor.apvts.getParameter ("highFreq"));
    view.mouseUp (mouseAtX (view, middle));
}

TEST_F (ViewFixture, DragsKeepTheRatioAndTheEndsWithOneGestureEach)
{
    setValue (processor, "lowFreq", 200.0f);
    setValue (processor, "highFreq", 5000.0f);
    auto& low = *processor.apvts.getParameter ("lowFreq");
    auto& high = *processor.apvts.getParameter ("highFreq");

    struct Case
    {
        const char* edge;
        float startHz;
        float toX;
        float expectedHz;
    };
    // The cases form a chain: each starts where the one before left the edges, so their order
    // matters. The low edge stops at 5000 / 1.2 = 4166.7 Hz, then goes to 20 Hz, and the upper one
    // stops at 20 * 1.2 = 24 Hz.
    const Case cases[] = {
        { "lowFreq", 200.0f, 2000.0f, 5000.0f / 1.2f }, // stops short of the upper edge
        { "lowFreq", 5000.0f / 1.2f, -50.0f, 20.0f },   // left of the plot: 20 Hz
        { "highFreq", 5000.0f, 0.0f, 20.0f * 1.2f },    // stops short of the lower edge
        { "highFreq", 24.0f, 5000.0f, 20000.0f },       // right of the plot: 20 kHz
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.edge);
        GestureCounter lowGestures (low), highGestures (high);
        const float start = xOf (c.startHz);

        view.mouseDown (mouseAtX (view, start));
        for (int step = 1; step <= 10; ++step)
            view.mouseDrag (mouseAtX (view, start + (c.toX - start) * static_cast<float> (step) / 10.0f));
        view.mouseDrag (mouseAtX (view, c.toX));
        view.mouseUp (mouseAtX (view, c.toX));

        EXPECT_NEAR (hzOf (c.edge), c.expectedHz, c.expectedHz * 1e-3f);
        auto& moved = juce::String (c.edge) == "lowFreq" ? lowGestures : highGestures;
        auto& still = juce::String (c.edge) == "lowFreq" ? highGestures : lowGestures;
        EXPECT_EQ (moved.begins, 1);
        EXPECT_EQ (moved.ends, 1);
        EXPECT_EQ (still.begins + still.ends, 0);
    }
}

// A node sits on the line of a range edge: the press on the node takes the band, a press on
// the edge above or beside it the edge, and neither ever opens a gesture on the other.
TEST_F (ViewFixture, NodesAndRangeEdgesNeverFightOverAClick)
{
    setValue (processor, "lowFreq", 1000.0f); // band 3 sits at 1 kHz, on this edge
    const auto node = view.nodePosition (2);
    // The cases mean nothing unless node and edge really share this x.
    ASSERT_NEAR (node.x, xOf (1000.0f), 0.01f);

    struct Case
    {
        const char* what;
        juce::Point<float> at;
        int band;
        const char* edge;
    };
    // The node reaches about 9 pixels and the edge 10, so 11 pixels to the side is out of reach of
    // both. Within the node's reach the node wins, although the edge's line runs through it.
    const Case cases[] = {
        { "on the node", node, 2, nullptr },
        { "at the node's rim, on the edge", node + juce::Point<float> (0.0f, 8.9f), 2, nullptr },
        { "on the edge just past the node's rim", node + juce::Point<float> (0.0f, 9.1f), -1, "lowFreq" },
        { "on the edge high above the node", { node.x, 20.0f }, -1, "lowFreq" },
        { "beside the node, off the edge", node + juce::Point<float> (11.0f, 0.0f), -1, nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        GestureCounter edge (*processor.apvts.getParameter ("lowFreq")), bandFreq (*processor.apvts.getParameter ("band3Freq"));
        view.mouseDown (mouseAt (view, c.at));
        EXPECT_EQ (inspect.draggedBand(), c.band);
        EXPECT_EQ (inspect.dragged(), c.edge != nullptr ? processor.apvts.getParameter (c.edge) : nullptr);
        view.mouseUp (mouseAt (view, c.at));
        EXPECT_EQ (edge.begins, c.edge != nullptr ? 1 : 0);
        EXPECT_EQ (bandFreq.begins, c.band >= 0 ? 1 : 0);
        EXPECT_EQ (edge.begins - edge.ends + bandFreq.begins - bandFreq.ends, 0);
    }
}

TEST_F (ViewFixture, ANodeDragsLikeAnEqualisersAndUndoesAsOneStep)
{
    auto& history = processor.session.history;
    const auto p = view.plot();
    // Index 3 is band 4, by default at 3 kHz, 0 dB and 1 octave. The offset shows that the node
    // moves by the pointer's travel and does not jump to the pointer.
    const auto start = view.nodePosition (3) + juce::Point<float> (3.0f, -2.0f); // taken off centre

    struct Case
    {
        const char* what;
        juce::Point<float> by; // from the node's own position
        juce::ModifierKeys mods;
        float freq, gain, width;
    };
    const auto plain = juce::ModifierKeys::leftButtonModifier;
    const auto alt = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier);
    // The second case runs into the limits of 20 kHz and 12 dB. With Alt, 60 pixels up double the
    // width and the 40 sideways are ignored.
    const Case cases[] = {
        { "to 6 kHz and +6 dB", { xOf (6000.0f) - xOf (3000.0f), p.yForSensitivity (6.0f) - p.yForSensitivity (0.0f) }, plain, 6000.0f, 6.0f, 1.0f },
        { "past the top and the right end", { 2000.0f, -2000.0f }, plain, 20000.0f, 12.0f, 1.0f },
        { "with Alt, up: wider, nothing else", { 40.0f, -60.0f }, alt, 3000.0f, 0.0f, 2.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        GestureCounter freq (*processor.apvts.getParameter ("band4Freq")), gain (*processor.apvts.getParameter ("band4Gain"));
        view.mouseDown (mouseAt (view, start, 1, c.mods));
        for (int step = 1; step <= 8; ++step)
            view.mouseDrag (mouseAt (view, start + c.by * (static_cast<float> (step) / 8.0f), 1, c.mods));
        view.mouseUp (mouseAt (view, start + c.by, 1, c.mods));

        EXPECT_NEAR (getValue (processor, "band4Freq"), c.freq, c.freq * 2e-3f);
        EXPECT_NEAR (getValue (processor, "band4Gain"), c.gain, 0.02f);
        EXPECT_NEAR (getValue (processor, "band4Width"), c.width, 0.01f);
        EXPECT_EQ (freq.begins, 1);
        EXPECT_EQ (gain.ends, 1);

        // One undo puts the band back where it was, all of it.
        EXPECT_TRUE (history.undo());
        // Undoing also puts the node back under start, which is computed once for all the cases.
        EXPECT_NEAR (getValue (processor, "band4Freq"), 3000.0f, 3.0f);
        EXPECT_NEAR (getValue (processor, "band4Gain"), 0.0f, 0.01f);
        EXPECT_NEAR (getValue (processor, "band4Width"), 1.0f, 0.01f);
        // Nothing is left to undo: the band's parameters went into a single step.
        EXPECT_FALSE (history.canUndo());
    }
}

TEST_F (ViewFixture, TheWheelSetsABellsWidthAndADoubleClickResetsTheBand)
{
    juce::MouseWheelDetails up {};
    up.deltaY = 0.5f;

    // Index 1 is band 2. This one move takes its width from 1 to between 0.7 and 0.9 octaves.
    view.mouseWheelMove (mouseAt (view, view.nodePosition (1)), up);
    EXPECT_LT (getValue (processor, "band2Width"), 0.9f) << "up narrows a bell";
    view.mouseWheelMove (mouseAt (view, view.nodePosition (0)), up);                                    // a shelf has no width
    view.mouseWheelMove (mouseAt (view, view.nodePosition (1) + juce::Point<float> (30.0f, 0.0f)), up); // no node there
    EXPECT_LT (getValue (processor, "band2Width"), 0.9f);
    EXPECT_GT (getValue (processor, "band2Width"), 0.7f) << "only the wheel over the node moved it, once";

    setValue (processor, "band2Freq", 500.0f);
    setValue (processor, "band2Gain", -7.0f);
    auto& history = processor.session.history;
    // The position is asked for again because the node has moved to 500 Hz and -7 dB.
    view.mouseDoubleClick (mouseAt (view, view.nodePosition (1), 2));
    EXPECT_NEAR (getValue (processor, "band2Freq"), 300.0f, 0.01f);
    EXPECT_NEAR (getValue (processor, "band2Gain"), 0.0f, 1e-4f);
    EXPECT_NEAR (getValue (processor, "band2Width"), 1.0f, 1e-4f);

    EXPECT_TRUE (history.undo()); // the reset is one step
    EXPECT_NEAR (getValue (processor, "band2Freq"), 500.0f, 0.5f);
    EXPECT_NEAR (getValue (processor, "band2Gain"), -7.0f, 0.01f);
}

TEST_F (ViewFixture, HoveringANodeNamesItsValuesAndRedrawsIt)
{
    setValue (processor, "band5Gain", 4.5f);
    view.mouseMove (mouseAt (view, view.nodePosition (4)));
    // The values on the first line, each held together where the tip wraps; what the mouse
    // does on the second.
    const juce::String keepTogether (juce::CharPointer_UTF8 ("\xc2\xa0"));
    const auto tip = view.getTooltip();
    const auto values = tip.upToFirstOccurrenceOf ("\n", false, false);
    EXPECT_EQ (values.replace (keepTogether, " "), "Band 5: 7.00 kHz, 4.5 dB, 1.00 oct");
    for (const auto& value : juce::StringArray::fromTokens (values.fromFirstOccurrenceOf (": ", false, false), ",", ""))
        EXPECT_FALSE (value.trim().containsChar (' ')) << "a value the tip could break: " << value;
    EXPECT_TRUE (tip.fromFirstOccurrenceOf ("\n", false, false).startsWith ("Drag to move it")) << tip;
    EXPECT_EQ (view.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::DraggingHandCursor));
    EXPECT_FALSE (view.pendingRepaint().isEmpty()) << "the lit node is drawn";

    view.mouseMove (mouseAt (view, { 5.0f, 5.0f }));
    EXPECT_EQ (view.getTooltip(), "");
}

TEST_F (ViewFixture, EachNodeSitsOnTheDrawnCurveAndInsideThePlotEvenAtTheExtremes)
{
    // Every band at an end of its frequency range and of its gain: the sum of the bands
    // would go far past the scale, and the nodes would stand half outside the plot.
    struct Case
    {
        const char* what;
        float gain; // every band's
        bool lowestFrequencies;
    };
    const Case cases[] = { { "all down, at the bottom ends", -12.0f, true },
                           { "all up, at the top ends", 12.0f, false },
                           { "flat", 0.0f, true } };
    const auto p = view.plot();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        for (const auto& ids : sensitivityBandIds)
        {
            auto& freq = param (processor, ids.freq);
            freq.setValueNotifyingHost (c.lowestFrequencies ? 0.0f : 1.0f);
            setValue (processor, ids.gain, c.gain);
        }
        const auto image = view.createComponentSnapshot (view.getLocalBounds(), true, 1.0f);
        const auto bands = SensitivityNodes (processor.apvts).bands();
        for (int b = 0; b < numSensitivityBands; ++b)
        {
            const auto at = view.nodePosition (b);
            // Wholly inside the plot, the larger lit node included.
            EXPECT_TRUE (juce::Rectangle<float> (p.left, p.top, p.width, p.height).contains (
                juce::Rectangle<float> (14.0f, 14.0f).withCentre (at)))
                << "band " << b + 1 << " at " << at.toString();

            // On the curve as drawn: the curve's value where the node is, held inside the plot.
            const float curveY = std::clamp (p.yForSensitivity (sensitivityDb (bands, std::log2 (p.frequencyForX (at.x)))),
                                             p.top + 9.0f, p.bottom() - 9.0f);
            EXPECT_NEAR (at.y, curveY, 1.5f) << "band " << b + 1;

            // The pixel under the node's centre is the node's own teal dot.
            const auto dot = image.getPixelAt (juce::roundToInt (at.x - 0.5f), juce::roundToInt (at.y - 0.5f));
            EXPECT_GT (dot.getGreen(), dot.getRed() + 30) << "band " << b + 1;
        }

        // Nothing of the curve below the plot's bottom or above its top.
        for (int x = static_cast<int> (p.left); x < static_cast<int> (p.right()); x += 3)
            for (int y : { static_cast<int> (p.bottom()) + 1, static_cast<int> (p.top) - 2 })
            {
                const auto px = image.getPixelAt (x, y);
                EXPECT_FALSE (px.getGreen() > 150 && px.getBlue() > 150 && px.getRed() < 160) << x << ", " << y;
            }
    }
}

TEST_F (ViewFixture, WhatATickRepaintsLeavesThePictureAFullPaintWouldDraw)
{
    // Frames that jump, with sharp peaks that mitre the strokes far out: painting only what
    // each tick asks for must leave the same picture as painting everything.
    struct Case
    {
        float density;
    };
    const Case cases[] = { { 1.0f }, { 2.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.density);
        const int w = juce::roundToInt (932 * c.density), h = juce::roundToInt (244 * c.density);
        juce::Image kept (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
        auto paintInto = [&] (juce::Image& image, const juce::RectangleList<int>* only) {
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (c.density));
            if (only != nullptr)
                g.reduceClipRegion (*only);
            view.paint (g);
        };
        paintInto (kept, nullptr);

        juce::Random random (21);
        auto& s = processor.engines.engine (LatencyMode::standard).snapshot;
        int worst = 0;
        for (int tick = 0; tick < 60; ++tick)
        {
            for (size_t i = 0; i < displayPoints; ++i)
            {
                const bool peak = random.nextInt (23) == 0;
                s.spectrumDb[i] = peak ? -6.0f : -70.0f + 25.0f * random.nextFloat();
                s.reductionDb[i] = peak ? 18.0f * random.nextFloat() : 0.0f;
            }
            ++s.frameCounter;
            view.timerCallback();
            const auto asked = view.pendingRepaint();
            if (asked.isEmpty())
                continue;
            juce::RectangleList<int> region;
            for (auto r : asked)
                region.add (r);
            paintInto (kept, &region);

            juce::Image whole (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
            paintInto (whole, nullptr);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                {
                    const auto a = kept.getPixelAt (x, y), b = whole.getPixelAt (x, y);
                    worst = std::max ({ worst, std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                        std::abs (a.getBlue() - b.getBlue()) });
                }
        }
        EXPECT_LE (worst, 2);
    }
}

TEST_F (ViewFixture, WithDeltaOnTheScreenSaysThatOnlyWhatIsRemovedIsHeard)
{
    auto brassPixels = [this] {
        const auto image = view.createComponentSnapshot (view.getLocalBounds(), true, 1.0f);
        int brass = 0;
        for (int y = 10; y < 30; ++y)
            for (int x = 300; x < 640; ++x)
            {
                const auto px = image.getPixelAt (x, y);
                brass += px.getRed() > 180 && px.getGreen() > 120 && px.getBlue() < 110 ? 1 : 0;
            }
        return brass;
    };
    struct Case
    {
        float delta;
        bool said;
    };
    const Case cases[] = { { 1.0f, true }, { 0.0f, false } };
    for (const auto& c : cases)
    {
        publish (processor, -40.0f, 0.0f);
        view.timerCallback();
        {
            juce::Image drawn (juce::Image::RGB, view.getWidth(), view.getHeight(), true);
            juce::Graphics g (drawn);
            view.paint (g); // clears what was asked
        }
        setValue (processor, "delta", c.delta);
        publish (processor, -40.0f, 0.0f);
        view.timerCallback();
        EXPECT_EQ (view.pendingRepaint().getBounds(), view.getLocalBounds()) << "the whole screen changes its look";
        EXPECT_EQ (view.deltaCaption().contains ("ONLY WHAT IS REMOVED"), c.said);
        EXPECT_EQ (brassPixels() > 50, c.said);
    }
}

TEST_F (ViewFixture, ANodeBeingMovedShowsItsValuesBesideItAndOffItsBell)
{
    const auto p = view.plot();
    struct Case
    {
        const char* what;
        float gain;
        bool wheel; // else held by a drag
    };
    const Case cases[] = { { "a boost, held", 9.0f, false }, { "a cut, held", -9.0f, false }, { "a boost, wheeled", 6.0f, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        setValue (processor, "band3Gain", c.gain);
        const auto node = view.nodePosition (2);
        if (c.wheel)
            view.mouseWheelMove (mouseAt (view, node), { 0.0f, 0.1f, false, false, false });
        else
            view.mouseDown (mouseAt (view, node));
        EXPECT_EQ (view.shownReadoutBand(), 2);

        // Inside the plot, and wholly on the far side of the bell: the curve passes under a
        // boost's readout and over a cut's.
        const auto bands = SensitivityNodes (processor.apvts).bands();
        const auto area = SensitivityNodes (processor.apvts).readoutArea (2, p);
        EXPECT_TRUE (juce::Rectangle<float> (p.left, p.top, p.width, p.height).contains (area));
        for (float x = area.getX(); x <= area.getRight(); x += 2.0f)
        {
            const float y = p.yForSensitivity (sensitivityDb (bands, std::log2 (p.frequencyForX (x))));
            if (c.gain > 0.0f)
                EXPECT_GT (y, area.getBottom()) << x;
            else
                EXPECT_LT (y, area.getY()) << x;
        }
        EXPECT_TRUE (SensitivityNodes (processor.apvts).values (2).contains ("dB"));

        if (! c.wheel)
        {
            view.mouseUp (mouseAt (view, node));
            EXPECT_EQ (view.shownReadoutBand(), -1) << "let go, the values go";
        }
    }
}
