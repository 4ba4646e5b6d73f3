// The analyser's stroke outlines, made by our own code, against JUCE's PathStrokeType.
#include "gui/look/StrokeOutline.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace lumbrel;

namespace
{
// A curve of 256 points across a plot `scale` times the editor's 884 x 212 at 100 %, as
// the analyser draws its curves: closed along `base` (the spectrum from the bottom, the
// reduction from the top), or open (the peak hold). `shape` gives each point's height
// at 100 %.
juce::Path curve (float scale, std::optional<float> base, const std::function<float (int)>& shape)
{
    // The 256 points leave 255 gaps, so the first sits on the left edge and the last on the right:
    // x runs from 38 to 922 at scale 1, and from 76 to 1844 at scale 2.
    const float left = 38.0f * scale, width = 884.0f * scale;
    juce::Path path;
    auto xAt = [&] (int i) { return left + static_cast<float> (i) * width / 255.0f; };
    // A closed curve starts on its base, so point 0 is reached by a vertical line; where the shape
    // equals the base, as in the case held at 8, that line has no length.
    if (base)
        path.startNewSubPath (left, *base * scale);
    for (int i = 0; i < 256; ++i)
    {
        if (i == 0 && ! base)
            path.startNewSubPath (xAt (i), shape (i) * scale);
        else
            path.lineTo (xAt (i), shape (i) * scale);
    }
    if (base)
    {
        path.lineTo (left + width, *base * scale);
        path.closeSubPath();
    }
    return path;
}
} // namespace

// Both outlines come from one path and must be equal without tolerance, so a point added, dropped,
// reordered or rounded differently fails. Eight shapes at two scales and five widths make 80
// outlines.
TEST (StrokeOutline, IsJucesOutlinePointForPointForEveryCurveTheAnalyserStrokes)
{
    juce::Random random (11);
    // Filled once, ahead of the cases: the shapes look values up by index, so each scale and width
    // strokes the same noise.
    std::vector<float> noise (256);
    for (auto& n : noise)
        n = random.nextFloat();

    struct Case
    {
        const char* name;
        std::function<float (int)> shape;
        std::optional<float> base;
    };
    const Case cases[] = {
        { "sharp peaks on a floor", [] (int i) { return i % 23 == 0 ? 20.0f : 180.0f + 0.3f * static_cast<float> (i % 7); }, 220.0f },
        { "a flat run, then a step", [] (int i) { return i < 128 ? 150.0f : 40.0f; }, 220.0f },
        { "steep edges, a cliff a point", [] (int i) { return i % 2 == 0 ? 10.0f : 210.0f; }, 220.0f },
        { "a nearly flat line", [] (int i) { return 100.25f + 0.01f * static_cast<float> (i); }, 220.0f },
        { "noise hanging from the top", [&] (int i) { return 8.0f + 60.0f * noise[static_cast<size_t> (i)]; }, 8.0f },
        { "the top itself, drawn along its base", [] (int) { return 8.0f; }, 8.0f },
        { "an open line of noise, the peak hold", [&] (int i) { return 30.0f + 20.0f * noise[static_cast<size_t> (i)]; }, std::nullopt },
        { "an open line with repeated points", [] (int i) { return static_cast<float> ((i / 3) % 5) * 30.0f; }, std::nullopt },
    };
    for (const auto& c : cases)
        for (float scale : { 1.0f, 2.0f })
            for (float thickness : { 1.0f, 1.1f, 1.6f, 3.0f, 5.0f })
            {
                SCOPED_TRACE (juce::String (c.name) + " at " + juce::String (scale * 100.0f) + " %, " + juce::String (thickness) + " wide");
                const auto path = curve (scale, c.base ? std::optional<float> (*c.base) : std::nullopt, c.shape);
                juce::Path byJuce;
                juce::PathStrokeType (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
                    .createStrokedPath (byJuce, path, {}, scale);

                StrokeOutline outline;
                // Fatal, because a refused path leaves no outline worth comparing.
                ASSERT_TRUE (outline.setPath (path));
                juce::Path ours;
                // Path equality takes in the winding rule as well as the points, and JUCE's
                // stroked path uses non-zero winding.
                ours.setUsingNonZeroWinding (true);
                outline.stroke (thickness, ours);
                EXPECT_TRUE (ours == byJuce);
            }
}

TEST (StrokeOutline, TakesOnlyPathsOfLines)
{
    juce::Path curved;
    curved.startNewSubPath (0.0f, 0.0f);
    curved.quadraticTo (10.0f, 0.0f, 10.0f, 10.0f);
    // The last line follows the close without a new startNewSubPath, so the path holds a line
    // straight after a close marker.
    juce::Path onFromAClosedOne;
    onFromAClosedOne.startNewSubPath (0.0f, 0.0f);
    onFromAClosedOne.lineTo (10.0f, 0.0f);
    onFromAClosedOne.closeSubPath();
    onFromAClosedOne.lineTo (5.0f, 5.0f);
    juce::Path lines;
    // The triangle ends in a close too, which shows that closing is accepted when nothing goes on
    // from it.
    lines.addTriangle (0.0f, 0.0f, 10.0f, 0.0f, 5.0f, 5.0f);

    struct Case
    {
        const char* name;
        const juce::Path* path;
        bool taken;
    };
    const Case cases[] = {
        { "a curve", &curved, false },
        { "a line going on from a closed sub-path", &onFromAClosedOne, false },
        { "a triangle", &lines, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new outline for each path, so no answer can depend on the path before.
        StrokeOutline outline;
        EXPECT_EQ (outline.setPath (*c.path), c.taken);
    }
}
