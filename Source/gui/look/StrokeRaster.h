#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

namespace lumbrel
{
/** Draws the stroke of a path into an RGB image with the pixels JUCE 7's software renderer
    gives it (the same outline, the same crossings of each row, the same levels and blends),
    but only over the rectangles it is given, and with the crossings of the rows put in
    order by counting instead of by comparing.

    The renderer keeps each row's crossings in a list it sorts, and a stroke along a long,
    nearly flat curve crosses a row about once a pixel: the spectrum's strokes spent most
    of the analyser's tick there. */
class StrokeRaster
{
public:
    /** The pixels that may be drawn, in the image's pixels, for the strokes that follow. */
    void setArea (juce::Rectangle<int> imageBounds, const juce::RectangleList<int>& area);

    /** Strokes `path` (in the coordinates `toImage` maps to the image's pixels) in `colour`,
        as Graphics::strokePath would in a context with that transform. */
    void stroke (juce::Image::BitmapData& image, const juce::Path& path, const juce::PathStrokeType& type,
                 const juce::AffineTransform& toImage, juce::Colour colour);

private:
    // Where a row is crossed: the row and x (in 1/256 of a pixel) in one key that sorts by
    // row and then across, and how much, in 1/256 of the row, signed by the edge's direction.
    struct Crossing
    {
        int key, level;
    };
    static constexpr int xBits = 20;

    void collectCrossings (const juce::Path& outline, const juce::AffineTransform& toImage);
    void sortByRow();

    juce::Rectangle<int> bounds;
    std::vector<uint8_t> mask; // 1 where a pixel may be drawn, row by row
    juce::RectangleList<int> masked; // what is set in it
    std::vector<Crossing> crossings, byColumn;
    std::vector<int> columnStart, rowStart;
};
} // namespace lumbrel
