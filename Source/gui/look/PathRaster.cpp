#include "PathRaster.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace lumbrel
{
namespace
{
constexpr int subPixels = 256; // the renderer's steps across a pixel and down a row

// The renderer's steps down a row for an edge that moves `i` pixels across per pixel down:
// 256 / (1 + i), at least 1. A table, as a division for every edge cost as much as the rest.
constexpr auto stepSizes = [] {
    std::array<int, 256> steps {};
    for (int i = 0; i < 256; ++i)
        steps[static_cast<size_t> (i)] = std::max (1, 256 / (1 + i));
    return steps;
}();

// A span's coverage from the winding of the edges left of it, non-zero rule, as the
// renderer levels it: 255 for a whole row or more.
inline int levelOf (int winding) noexcept
{
    const int level = std::abs (winding);
    return level >= subPixels ? 255 : level;
}

// A path's points, in the coordinates `toImage` maps to the image's pixels, as the edges
// PathFlatteningIterator would give of them (the same points, the same order, the closing
// edge only where a sub-path does not end where it began), to `edge (x1, y1, x2, y2)` in the
// image's pixels: for an outline as it is made, or as a Path of lines holds it.
template <typename Edge>
struct PathEdges
{
    Edge edge;
    const juce::AffineTransform& toImage;
    bool identity = toImage.isIdentity();
    float x = 0.0f, y = 0.0f, startX = 0.0f, startY = 0.0f;

    void startNewSubPath (float toX, float toY) noexcept
    {
        if (! identity)
            toImage.transformPoint (toX, toY);
        x = startX = toX;
        y = startY = toY;
    }
    void lineTo (float toX, float toY) noexcept
    {
        if (! identity)
            toImage.transformPoint (toX, toY);
        edge (x, y, toX, toY);
        x = toX;
        y = toY;
    }
    void closeSubPath() noexcept
    {
        if (x != startX || y != startY)
            edge (x, y, startX, startY);
        x = startX;
        y = startY;
    }
};

// A path made of lines only to `points`, without the flattening iterator's look at every
// step for curves to split. False, at the first curve, when the path is not made of lines only.
template <typename Points>
bool forEachLine (const juce::Path& path, Points& points)
{
    for (juce::Path::Iterator i (path); i.next();)
    {
        switch (i.elementType)
        {
            case juce::Path::Iterator::startNewSubPath: points.startNewSubPath (i.x1, i.y1); break;
            case juce::Path::Iterator::lineTo: points.lineTo (i.x1, i.y1); break;
            case juce::Path::Iterator::closePath: points.closeSubPath(); break;
            case juce::Path::Iterator::quadraticTo:
            case juce::Path::Iterator::cubicTo: return false;
        }
    }
    return true;
}
} // namespace

void PathRaster::setArea (juce::Rectangle<int> imageBounds, const juce::RectangleList<int>& area)
{
    auto fill = [this] (const juce::RectangleList<int>& list, uint8_t value) {
        for (auto r : list)
            for (int y = r.getY(); y < r.getBottom(); ++y)
                std::fill_n (mask.begin() + static_cast<std::ptrdiff_t> (y) * bounds.getWidth() + r.getX(), r.getWidth(), value);
    };

    if (imageBounds.withZeroOrigin() != bounds)
    {
        bounds = imageBounds.withZeroOrigin();
        const auto rows = static_cast<size_t> (bounds.getHeight());
        mask.assign (static_cast<size_t> (bounds.getWidth()) * rows, 0);
        columnStart.assign (static_cast<size_t> (bounds.getWidth()) + 1, 0);
        rowStart.assign (rows + 1, 0);
        masked.clear();
    }
    jassert (bounds.getWidth() < (1 << (xBits - 8)) && bounds.getHeight() < (1 << (31 - xBits)));

    fill (masked, 0);
    masked = area;
    masked.clipTo (bounds);
    fill (masked, 1);

    // Across each row, from the first pixel that may be drawn to past the last, in 1/256 of
    // a pixel: a row's crossings either side of that only add to the winding there.
    rowReach.assign (static_cast<size_t> (bounds.getHeight()), { std::numeric_limits<int>::max(), std::numeric_limits<int>::min() });
    for (auto r : masked)
        for (int y = r.getY(); y < r.getBottom(); ++y)
        {
            auto& reach = rowReach[static_cast<size_t> (y)];
            reach.from = std::min (reach.from, subPixels * r.getX());
            reach.to = std::max (reach.to, subPixels * r.getRight());
        }
    beside.assign (static_cast<size_t> (bounds.getHeight()), { 0, 0 });
}

void PathRaster::beginCrossings()
{
    crossings.clear();
    for (const int row : besideRows)
        beside[static_cast<size_t> (row)] = {};
    besideRows.clear();
}

// The crossings of every row by one of the outline's edges, each where and as much as the
// renderer's edge table puts it (EdgeTable's constructor from a path, JUCE 7), in the same
// arithmetic so that each lands on the same 1/256 of a pixel.
void PathRaster::addEdge (float ex1, float ey1, float ex2, float ey2)
{
    const int rightLimit = subPixels * bounds.getWidth(), heightLimit = subPixels * bounds.getHeight();
    auto addBeside = [this] (int row, bool left, int level) {
        auto& sums = beside[static_cast<size_t> (row)];
        if (sums.left == 0 && sums.right == 0)
            besideRows.push_back (row);
        (left ? sums.left : sums.right) += level;
    };
    auto y1 = juce::roundToInt (ey1 * 256.0f);
    auto y2 = juce::roundToInt (ey2 * 256.0f);
    if (y1 == y2)
        return;

    // Up or down by chance along a curve of noise, so ordered by arithmetic: a branch
    // here was mistaken about every other edge. `up` is all ones for an edge drawn upwards.
    const auto startY = y1;
    const int64_t rise = static_cast<int64_t> (y2) - y1, up = rise >> 63;
    const int direction = static_cast<int> (-1 - 2 * up);
    const int top = static_cast<int> (y1 + (rise & up)), bottom = static_cast<int> (y2 - (rise & up));
    y1 = std::max (top, 0);
    y2 = std::min (bottom, heightLimit);
    if (y1 >= y2)
        return;

    const double startX = 256.0f * ex1;
    const double multiplier = (ex2 - ex1) / (ey2 - ey1);
    const auto across = (int) std::abs (multiplier);
    const auto stepSize = across < 256 ? stepSizes[static_cast<size_t> (across)] : 1; // jlimit (1, 256, 256 / (1 + across))
    auto xAt = [&] (int y) { return juce::jlimit (0, rightLimit - 1, juce::roundToInt (startX + multiplier * (y - startY))); };
    auto addCrossing = [this, &addBeside] (int row, const Reach& reach, int x, int level) {
        if (x < reach.from || x >= reach.to)
        {
            addBeside (row, x < reach.from, level);
            return;
        }
        // Field by field: a crossing built whole on the stack and copied in is read back
        // as one word written as two, which stalls every crossing.
        auto& crossing = crossings.emplace_back();
        crossing.key = (row << xBits) | x;
        crossing.level = level;
    };
    if (stepSize == subPixels)
    {
        // Steeper than a pixel across a pixel down: one step a row, the row's piece of the edge.
        do
        {
            const int row = y1 / subPixels, rowEnd = std::min (y2, (row + 1) * subPixels);
            const auto& reach = rowReach[static_cast<size_t> (row)];
            const int step = rowEnd - y1, from = y1;
            y1 = rowEnd;
            if (reach.from < reach.to)
                addCrossing (row, reach, xAt (from + (step >> 1)), direction * step);
        } while (y1 < y2);
        return;
    }
    // Row by row down the edge. Its x only moves one way, and each step is placed at its
    // middle, so the x at the row's top and bottom bound every step's: a row whose piece
    // of the edge takes more than a step and lies wholly beside what may be drawn adds
    // only its height to a side.
    do
    {
        const int row = y1 / subPixels, rowEnd = std::min (y2, (row + 1) * subPixels);
        const auto& reach = rowReach[static_cast<size_t> (row)];
        if (reach.from >= reach.to)
        {
            y1 = rowEnd; // nothing drawn on this row
            continue;
        }
        if (rowEnd - y1 > stepSize)
        {
            const int xTop = xAt (y1), xBottom = xAt (rowEnd);
            const bool allLeft = std::max (xTop, xBottom) < reach.from, allRight = std::min (xTop, xBottom) >= reach.to;
            if (allLeft || allRight)
            {
                addBeside (row, allLeft, direction * (rowEnd - y1));
                y1 = rowEnd;
                continue;
            }
        }
        do
        {
            const auto step = juce::jmin (stepSize, rowEnd - y1);
            const int x = xAt (y1 + (step >> 1));
            addCrossing (row, reach, x, direction * step);
            y1 += step;
        } while (y1 < rowEnd);
    } while (y1 < y2);
}

void PathRaster::collectCrossings (const juce::Path& outline, const juce::AffineTransform& toImage)
{
    // The edges as the renderer's PathFlatteningIterator gives them, in the same order.
    beginCrossings();
    auto edge = [this] (float x1, float y1, float x2, float y2) { addEdge (x1, y1, x2, y2); };
    PathEdges<decltype (edge)> edges { edge, toImage };
    if (! forEachLine (outline, edges))
    {
        beginCrossings();
        juce::PathFlatteningIterator iter (outline, toImage);
        while (iter.next())
            addEdge (iter.x1, iter.y1, iter.x2, iter.y2);
    }
    endCrossings();
}

void PathRaster::endCrossings()
{
    // The crossings left of what may be drawn, and those right of it, each as one: in the
    // pixel just before the first that may be drawn, and in the one just after the last.
    for (const int row : besideRows)
    {
        auto& sums = beside[static_cast<size_t> (row)];
        const auto& reach = rowReach[static_cast<size_t> (row)];
        for (const auto& [level, x] : { std::pair (sums.left, reach.from - 1), std::pair (sums.right, reach.to) })
            if (level != 0)
            {
                auto& crossing = crossings.emplace_back();
                crossing.key = (row << xBits) | x;
                crossing.level = level;
            }
        sums = {};
    }
    besideRows.clear();
}

// Row by row and across each row to the pixel: a counting sort by pixel column, then a
// stable one by row. The crossings within one pixel are left in the order they came.
void PathRaster::sortByRow()
{
    constexpr int xMask = (1 << xBits) - 1;
    auto countingSort = [] (const std::vector<Crossing>& from, std::vector<Crossing>& to, std::vector<int>& start, auto bucketOf) {
        std::fill (start.begin(), start.end(), 0);
        int* const first = start.data();
        for (const auto& c : from)
            ++first[bucketOf (c) + 1];
        for (size_t i = 1; i < start.size(); ++i)
            first[i] += first[i - 1];
        to.resize (from.size());
        Crossing* const out = to.data();
        for (const auto& c : from)
            out[first[bucketOf (c)]++] = c;
    };
    countingSort (crossings, byColumn, columnStart, [] (const Crossing& c) { return (c.key & xMask) / subPixels; });
    countingSort (byColumn, crossings, rowStart, [] (const Crossing& c) { return c.key >> xBits; });
}

namespace
{
// A premultiplied colour over a run of pixels, as PixelRGB::blend lays it over each, but byte
// by byte in the same arithmetic, which the compiler does many bytes at once over a long
// run. A premultiplied colour plus the share of what lies below it never passes 255, so the
// clamp that blend ends with has nothing to do here; an opaque one is laid as it is.
void layRun (juce::PixelRGB* pixels, int count, juce::PixelARGB colour)
{
    static_assert (sizeof (juce::PixelRGB) == 3);
    constexpr int chunk = 3 * 16; // bytes: sixteen pixels
    if (count < 16)
    {
        for (int i = 0; i < count; ++i)
            pixels[i].blend (colour);
        return;
    }
    juce::PixelRGB one;
    one.set (colour);
    uint8_t pattern[chunk];
    for (int k = 0; k < chunk; k += 3)
        std::memcpy (pattern + k, &one, 3);

    auto* bytes = reinterpret_cast<uint8_t*> (pixels);
    const int total = 3 * count, whole = total - total % chunk;
    const unsigned below = 256u - colour.getAlpha();
    for (int i = 0; i < whole; i += chunk)
        for (int k = 0; k < chunk; ++k)
            bytes[i + k] = static_cast<uint8_t> (pattern[k] + ((bytes[i + k] * below) >> 8));
    for (int i = whole / 3; i < count; ++i)
        pixels[i].blend (colour);
}

// How the renderer's solid colour fill (EdgeTableFillers::SolidColour) lays a colour on a
// pixel that a crossing falls in, and on the pixels of a run between two such pixels.
struct SolidPaint
{
    juce::PixelARGB colour;

    void setRow (int) noexcept {}
    void pixel (juce::PixelRGB& p, int coverage) const noexcept
    {
        if (coverage >= 255)
            p.blend (colour);
        else
            p.blend (colour, static_cast<juce::uint32> (coverage));
    }
    // A run at `level`: the colour times the level, laid as it is when that is opaque, else
    // blended (a blend of an opaque colour lays it as it is).
    void run (juce::PixelRGB* pixels, int count, int level) const noexcept
    {
        auto c = colour;
        c.multiplyAlpha (level);
        layRun (pixels, count, c);
    }
};

// How its linear gradient fill (EdgeTableFillers::Gradient with GradientPixelIterators::Linear)
// does, for a gradient that runs straight down: one colour a row, from its table.
struct DownwardGradientPaint
{
    const juce::PixelARGB* colours;
    int lastEntry, scale, start;
    juce::PixelARGB rowColour;

    void setRow (int y) noexcept { rowColour = colours[juce::jlimit (0, lastEntry, (y * scale - start) >> 12)]; }
    void pixel (juce::PixelRGB& p, int coverage) const noexcept
    {
        if (coverage >= 255)
            p.blend (rowColour);
        else
            p.blend (rowColour, static_cast<juce::uint32> (coverage));
    }
    // A run at `level`: the row's colour blended at that level, which is the colour times
    // the level blended whole (multiplyAlpha multiplies by one more than it is given).
    void run (juce::PixelRGB* pixels, int count, int level) const noexcept
    {
        auto c = rowColour;
        if (level < 0xff)
            c.multiplyAlpha (level - 1);
        layRun (pixels, count, c);
    }
};
} // namespace

void PathRaster::stroke (juce::Image::BitmapData& image, const juce::Path& path, const juce::PathStrokeType& type,
                         const juce::AffineTransform& toImage, juce::Colour colour)
{
    if (type.getJointStyle() == juce::PathStrokeType::mitered && type.getEndStyle() == juce::PathStrokeType::butt
        && outlines.setPath (path))
    {
        beginCrossings();
        auto edge = [this] (float x1, float y1, float x2, float y2) { addEdge (x1, y1, x2, y2); };
        PathEdges<decltype (edge)> edges { edge, toImage };
        outlines.stroke (type.getStrokeThickness(), edges);
        endCrossings();
    }
    else
    {
        // The outline as Graphics::strokePath makes it: in the path's coordinates, as accurate
        // as the pixels are dense.
        juce::Path outline;
        type.createStrokedPath (outline, path, {}, std::sqrt (std::abs (toImage.getDeterminant())));
        collectCrossings (outline, toImage);
    }
    SolidPaint paint { colour.getPixelARGB() };
    sweep (image, paint);
}

void PathRaster::fill (juce::Image::BitmapData& image, const juce::Path& path, const juce::ColourGradient& downwards,
                       const juce::AffineTransform& toImage)
{
    // The gradient's table and its scale down the rows, as the renderer's fillShape and its
    // Linear iterator work them out.
    auto gradient = downwards;
    gradient.multiplyOpacity (1.0f);
    auto t = toImage.translated (-0.5f, -0.5f);
    if (t.isOnlyTranslation())
    {
        gradient.point1.applyTransform (t);
        gradient.point2.applyTransform (t);
        t = {};
    }
    const int lastEntry = gradient.createLookupTable (t, gradientColours) - 1;
    auto p1 = gradient.point1, p2 = gradient.point2;
    if (! t.isIdentity())
    {
        auto p3 = juce::Line<float> (p2, p1).getPointAlongLine (0.0f, 100.0f);
        p1.applyTransform (t);
        p2.applyTransform (t);
        p3.applyTransform (t);
        p2 = juce::Line<float> (p2, p3).findNearestPointTo (p1);
    }
    jassert (std::abs (p1.x - p2.x) < 0.001f); // straight down
    DownwardGradientPaint paint { gradientColours.get(), lastEntry, 0, 0, {} };
    paint.scale = juce::roundToInt ((double) ((int64_t) lastEntry << 12) / (double) (p2.y - p1.y));
    paint.start = juce::roundToInt (p1.y * (float) paint.scale);

    collectCrossings (path, toImage);
    sweep (image, paint);
}

// Each row as the renderer's edge table iterates it: a pixel a crossing falls in gets its
// coverage summed across the spans between the crossings in it, put in order across first
// (there are few, and they came in order along each edge); the pixels between two such
// pixels are a run at the level of the winding there.
template <typename Paint>
void PathRaster::sweep (juce::Image::BitmapData& image, Paint& paint)
{
    jassert (image.pixelFormat == juce::Image::RGB && image.pixelStride == 3 && image.width == bounds.getWidth()
             && image.height == bounds.getHeight());
    if (crossings.empty())
        return;
    sortByRow();
    const auto count = crossings.size();
    // Ends the last pixel's crossings: no pixel lies that far down (see setArea's limits).
    crossings.push_back ({ std::numeric_limits<int>::max(), 0 });

    constexpr int xMask = (1 << xBits) - 1;
    const int width = bounds.getWidth();
    Crossing* c = crossings.data();
    Crossing* const end = c + count;
    auto pixelOf = [] (const Crossing& crossing) { return crossing.key / subPixels; }; // the row and the column

    while (c != end)
    {
        const int row = c->key >> xBits;
        auto* const line = reinterpret_cast<juce::PixelRGB*> (image.getLinePointer (row));
        const uint8_t* const mayDraw = mask.data() + static_cast<size_t> (row) * static_cast<size_t> (width);
        paint.setRow (row);
        int sum = 0;
        do
        {
            const int pixel = pixelOf (*c);
            const int column = pixel & (xMask / subPixels), right = (column + 1) * subPixels;
            int x = c->key & xMask;
            int coverage = (x - column * subPixels) * levelOf (sum);
            if (pixelOf (c[1]) != pixel)
            {
                // Most pixels a crossing falls in hold only that one.
                sum += c->level;
                coverage += (right - x) * levelOf (sum);
                ++c;
            }
            else
            {
                Crossing* last = c + 2;
                while (pixelOf (*last) == pixel)
                    ++last;
                for (Crossing* k = c + 1; k < last; ++k)
                    for (Crossing* j = k; j > c && j[-1].key > j->key; --j)
                        std::swap (j[-1], *j);
                x = c->key & xMask;
                coverage = (x - column * subPixels) * levelOf (sum);
                for (; c != last; ++c)
                {
                    sum += c->level;
                    const int next = c + 1 != last ? (c[1].key & xMask) : right;
                    coverage += (next - x) * levelOf (sum);
                    x = next;
                }
            }
            coverage /= subPixels;
            if (coverage > 0 && mayDraw[column] != 0)
                paint.pixel (line[column], coverage);

            // A run up to the next crossing's pixel, if on this row (the sentinel at the end is
            // on none) and not next door, at a level above 0: tested as one, since each part
            // falls by chance along a stroke.
            const int level = levelOf (sum), runEnd = (c->key & xMask) / subPixels;
            if (! ((level > 0) & ((c->key >> xBits) == row) & (runEnd > column + 1)))
                continue;
            for (int q = column + 1; q < runEnd;)
            {
                while (q < runEnd && mayDraw[q] == 0)
                    ++q;
                const int from = q;
                while (q < runEnd && mayDraw[q] != 0)
                    ++q;
                if (q > from)
                    paint.run (line + from, q - from, level);
            }
        } while (c != end && (c->key >> xBits) == row);
    }
}
} // namespace lumbrel
