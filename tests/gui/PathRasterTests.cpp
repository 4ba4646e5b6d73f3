// The analyser's curves, drawn by our raster, against the same curves drawn by JUCE.
#include "gui/look/PathRaster.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumbrel;

namespace
{
// The largest difference of any channel between two images of one size, and how many
// pixels differ at all.
struct Difference
{
    int largest = 0, pixels = 0;
};

Difference compare (const juce::Image& a, const juce::Image& b)
{
    Difference d;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            const int most = std::max ({ std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                         std::abs (p.getBlue() - q.getBlue()) });
            d.largest = std::max (d.largest, most);
            d.pixels += most > 0 ? 1 : 0;
        }
    return d;
}

// A curve of 256 points across `width` pixels, closed along the bottom, as the analyser
// draws the spectrum: `shape` gives each point's height.
template <typename Shape>
juce::Path curve (float width, float height, Shape shape)
{
    juce::Path path;
    path.startNewSubPath (4.0f, height - 4.0f);
    for (int i = 0; i < 256; ++i)
        path.lineTo (4.0f + static_cast<float> (i) * (width - 8.0f) / 255.0f, shape (i));
    path.lineTo (width - 4.0f, height - 4.0f);
    path.closeSubPath();
    return path;
}
} // namespace

TEST (PathRaster, StrokesAndFillsAsJuceDoesWithinALevelAndOnlyWhereAsked)
{
    juce::Random random (5);
    const auto noisy = curve (600.0f, 200.0f, [&] (int) { return 120.0f + 10.0f * random.nextFloat(); });
    const auto peaks = curve (600.0f, 200.0f, [] (int i) { return i % 23 == 0 ? 20.0f : 150.0f + 0.3f * static_cast<float> (i % 7); });
    const auto flat = curve (600.0f, 200.0f, [] (int i) { return 100.25f + 0.01f * static_cast<float> (i); });
    // Not made of lines only: a hill of curves, whose edges come from flattening them.
    juce::Path hill;
    hill.startNewSubPath (20.0f, 190.0f);
    hill.cubicTo (150.0f, 190.0f, 200.0f, 15.0f, 300.0f, 15.0f);
    hill.quadraticTo (520.0f, 15.0f, 580.0f, 190.0f);
    hill.closeSubPath();

    // A stroke of the width in the colour, or with no width, a fill of the spectrum's gradient.
    struct Case
    {
        const char* name;
        const juce::Path* path;
        float width, scale;
        juce::uint32 colour;
    };
    const Case cases[] = {
        { "noise, the spectrum's line", &noisy, 1.1f, 1.0f, 0xD9F4EFE4 },
        { "noise, its glow at 200 %", &noisy, 3.0f, 2.0f, 0x40B4BDD0 },
        { "noise, its fill", &noisy, 0.0f, 1.0f, 0 },
        { "sharp peaks, the reduction's glow", &peaks, 5.0f, 1.0f, 0x40F0B548 },
        { "sharp peaks, an opaque line at 200 %", &peaks, 1.6f, 2.0f, 0xFFF0B548 },
        { "sharp peaks, a fill at 200 %", &peaks, 0.0f, 2.0f, 0 },
        { "a nearly flat line, the peak hold's", &flat, 1.0f, 1.0f, 0x8CE8553D },
        { "a hill of curves, its fill at 200 %", &hill, 0.0f, 2.0f, 0 },
    };
    const juce::ColourGradient fill (juce::Colour (0x4CB4BDD0), 0.0f, 70.0f, juce::Colour (0x05B4BDD0), 0.0f, 196.0f, false);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const int w = juce::roundToInt (600.0f * c.scale), h = juce::roundToInt (200.0f * c.scale);
        auto background = [&] {
            juce::Image image (juce::Image::RGB, w, h, false, juce::SoftwareImageType());
            juce::Graphics g (image);
            g.setGradientFill ({ juce::Colour (0xFF0A1124), 0.0f, 0.0f, juce::Colour (0xFF30486A), static_cast<float> (w), 0.0f, false });
            g.fillAll();
            return image;
        };
        const juce::PathStrokeType type (c.width, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
        const auto toImage = juce::AffineTransform::scale (c.scale);

        // Only some of the picture may be drawn: most of the left half, a band across the
        // middle and a strip on the right, so that rows are drawn from their start, from
        // within, in pieces, and up to their end.
        juce::RectangleList<int> area (juce::Rectangle<int> (w / 20, 0, w / 2 - w / 20, h));
        area.add (juce::Rectangle<int> (0, h / 2 - 20, w, 40));
        area.add (juce::Rectangle<int> (3 * w / 4, h / 4, w / 10, h / 2));

        auto byJuce = background();
        {
            juce::Graphics g (byJuce);
            g.reduceClipRegion (area);
            g.addTransform (toImage);
            if (c.width > 0.0f)
            {
                g.setColour (juce::Colour (c.colour));
                g.strokePath (*c.path, type);
            }
            else
            {
                g.setGradientFill (fill);
                g.fillPath (*c.path);
            }
        }
        auto ours = background();
        {
            PathRaster raster;
            raster.setArea (ours.getBounds(), area);
            juce::Image::BitmapData pixels (ours, juce::Image::BitmapData::readWrite);
            if (c.width > 0.0f)
                raster.stroke (pixels, *c.path, type, toImage, juce::Colour (c.colour));
            else
                raster.fill (pixels, *c.path, fill, toImage);
        }
        const auto d = compare (byJuce, ours);
        EXPECT_LE (d.largest, 1);
        EXPECT_LT (d.pixels, w * h / 200) << "pixels a level apart";

        // Outside the area the background is untouched.
        const auto untouched = background();
        for (int y = 0; y < h; y += 3)
            for (int x = 0; x < w; x += 3)
            {
                if (area.containsPoint (x, y))
                    continue;
                ASSERT_EQ (ours.getPixelAt (x, y), untouched.getPixelAt (x, y)) << x << ", " << y;
            }
    }
}
