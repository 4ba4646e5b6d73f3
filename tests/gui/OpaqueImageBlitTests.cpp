// The analyser's screen image copied to the window by rows, against JUCE drawing it.
#include "gui/look/OpaqueImageBlit.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace lumbrel;

namespace
{
// An opaque picture with a different colour in every pixel, so that a pixel taken from
// the wrong place, or blended where it should be copied, shows.
juce::Image pattern (int w, int h)
{
    juce::Image image (juce::Image::RGB, w, h, false, juce::SoftwareImageType());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelAt (x, y, juce::Colour (static_cast<juce::uint8> (x * 7 + y), static_cast<juce::uint8> (y * 5 + 3),
                                                  static_cast<juce::uint8> ((x ^ y) * 3)));
    return image;
}

// Whether two images of one format and size hold the same bytes.
bool sameBytes (const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData p (a, juce::Image::BitmapData::readOnly), q (b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
        if (std::memcmp (p.getLinePointer (y), q.getLinePointer (y), static_cast<size_t> (a.getWidth() * p.pixelStride)) != 0)
            return false;
    return true;
}
} // namespace

TEST (OpaqueImageBlit, DrawsTheBytesJuceDrawsForEveryWindowFormatClipAndPlacement)
{
    // The window's format, the scale its context draws at, what the image is moved by (in
    // the context's units), the opacity it is drawn at, and how the window's clip is made.
    enum class Clip
    {
        rectangles, // scattered bands, as an analyser tick repaints
        path,       // a clip of a path, edge-table pieces with partial pixels
        none        // nothing may be drawn
    };
    struct Case
    {
        const char* name;
        juce::Image::PixelFormat window;
        float scale, dx, dy, opacity;
        Clip clip;
    };
    const Case cases[] = {
        { "an ARGB window at 100 %, a tick's bands", juce::Image::ARGB, 1.0f, 3.0f, 5.0f, 1.0f, Clip::rectangles },
        { "an ARGB window at 200 %, a tick's bands", juce::Image::ARGB, 2.0f, 3.0f, 5.0f, 1.0f, Clip::rectangles },
        { "an RGB window at 100 %, a tick's bands", juce::Image::RGB, 1.0f, 3.0f, 5.0f, 1.0f, Clip::rectangles },
        { "an ARGB window, a clip with round corners", juce::Image::ARGB, 1.0f, 0.0f, 0.0f, 1.0f, Clip::path },
        { "an RGB window at 200 %, a clip with round corners", juce::Image::RGB, 2.0f, 1.0f, 2.0f, 1.0f, Clip::path },
        { "an ARGB window, a clip with round corners past the image", juce::Image::ARGB, 1.0f, 60.0f, 40.0f, 1.0f, Clip::path },
        { "an ARGB window, the image half transparent", juce::Image::ARGB, 1.0f, 3.0f, 5.0f, 0.5f, Clip::rectangles },
        { "an ARGB window, the image off the whole pixels", juce::Image::ARGB, 1.0f, 3.4f, 5.0f, 1.0f, Clip::rectangles },
        { "an ARGB window, partly off its edges", juce::Image::ARGB, 1.0f, -20.0f, 150.0f, 1.0f, Clip::rectangles },
        { "an ARGB window, nothing to draw", juce::Image::ARGB, 1.0f, 3.0f, 5.0f, 1.0f, Clip::none },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const int w = juce::roundToInt (240.0f * c.scale), h = juce::roundToInt (180.0f * c.scale);
        const auto image = pattern (w - 10, h - 20); // at the window's pixels
        auto window = [&] {
            juce::Image target (c.window, w, h, true, juce::SoftwareImageType());
            juce::Graphics g (target);
            g.setGradientFill ({ juce::Colour (0x80FF2040), 0.0f, 0.0f, juce::Colour (0xFF2040FF), static_cast<float> (w), 0.0f, false });
            g.fillAll();
            return target;
        };
        auto draw = [&] (juce::Image& target, auto drawImage) {
            juce::Graphics g (target);
            g.addTransform (juce::AffineTransform::scale (c.scale));
            if (c.clip == Clip::rectangles)
            {
                juce::RectangleList<int> bands (juce::Rectangle<int> (0, 10, 240, 30));
                bands.add (juce::Rectangle<int> (40, 70, 1, 50));
                bands.add (juce::Rectangle<int> (100, 60, 90, 90));
                g.reduceClipRegion (bands);
            }
            else if (c.clip == Clip::path)
            {
                juce::Path rounded;
                rounded.addRoundedRectangle (10.3f, 7.6f, 200.0f, 150.0f, 12.0f);
                g.reduceClipRegion (rounded);
            }
            else
                g.reduceClipRegion (juce::Rectangle<int>());
            g.setOpacity (c.opacity);
            drawImage (g, image, juce::AffineTransform::scale (1.0f / c.scale).translated (c.dx, c.dy));
        };

        auto byJuce = window(), ours = window();
        draw (byJuce, [] (juce::Graphics& g, const juce::Image& i, const juce::AffineTransform& t) { g.drawImageTransformed (i, t); });
        draw (ours, [] (juce::Graphics& g, const juce::Image& i, const juce::AffineTransform& t) { blitOpaqueImage (g, i, t); });
        EXPECT_TRUE (sameBytes (byJuce, ours));
    }
}
