#pragma once

#include "StrokeOutline.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

namespace lumbrel
{
/** Draws the analyser's curves into an RGB image with the pixels JUCE 7's software renderer
    gives them (the same outlines, the same crossings of each row, the same levels, colours
    and blends), but only over the rectangles it is given, and with each row's crossings put
    in order by counting instead of by comparing.

    The renderer keeps each row's crossings in a list it sorts, and a stroke along a long,
    nearly flat curve crosses a row about once a pixel: the spectrum's strokes spent most
    of the analyser's tick there. */
class PathRaster
{
public:
    /** It follows the arithmetic of JUCE 7's renderer (seen in 7.0.5, the JUCE Debian
        installs). Another JUCE draws through JUCE until PathRasterTests has been run on it. */
    static constexpr bool matchesTheRenderer = JUCE_MAJOR_VERSION == 7;

    /** The pixels that may be drawn, in the image's pixels, for what is drawn next. */
    void setArea (juce::Rectangle<int> imageBounds, const juce::RectangleList<int>& area);

    /** Strokes `path` (in the coordinates `toImage` maps to the image's pixels) in `colour`,
        as Graphics::strokePath would in a context with that transform. */
    void stroke (juce::Image::BitmapData& image, const juce::Path& path, const juce::PathStrokeType& type,
                 const juce::AffineTransform& toImage, juce::Colour colour);

    /** Fills `path` with a linear gradient that runs straight down, as Graphics::fillPath
        would after setGradientFill in a context with that transform. */
    void fill (juce::Image::BitmapData& image, const juce::Path& path, const juce::ColourGradient& downwards,
               const juce::AffineTransform& toImage);

private:
    // Where a row is crossed: the row and x (in 1/256 of a pixel) in one key that sorts by
    // row and then across, and how much, in 1/256 of the row, signed by the edge's direction.
    struct Crossing
    {
        int key, level;
    };
    static constexpr int xBits = 20;

    void beginCrossings();
    void addEdge (float x1, float y1, float x2, float y2); // in the image's pixels
    void endCrossings();
    void collectCrossings (const juce::Path& outline, const juce::AffineTransform& toImage);
    void sortByRow();
    template <typename Paint>
    void sweep (juce::Image::BitmapData& image, Paint& paint);

    juce::Rectangle<int> bounds;
    std::vector<uint8_t> mask;       // 1 where a pixel may be drawn, row by row
    juce::RectangleList<int> masked; // what is set in it
    std::vector<Crossing> crossings, byColumn;
    std::vector<int> columnStart, rowStart;
    juce::HeapBlock<juce::PixelARGB> gradientColours;
    StrokeOutline outlines; // the strokes' outlines, made without a Path
    struct Reach
    {
        int from, to;
    };
    std::vector<Reach> rowReach; // per row, what may be drawn, from the first pixel to past the last
    struct Beside
    {
        int left, right;
    };
    std::vector<Beside> beside; // per row, the levels of the crossings either side of that
    std::vector<int> besideRows;
};
} // namespace lumbrel
