#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <vector>

namespace lumbrel
{
/** The outline JUCE 7's PathStrokeType (seen in 7.0.5) makes of a path of lines, with
    mitred joins and butt ends, point for point and in the same float operations, given to
    `outline` as startNewSubPath, lineTo and closeSubPath calls (a juce::Path takes them as
    they are). The analyser's strokes are rasterised from it as it is made, without a Path
    to be written and read back.

    `points` is the path as PathFlatteningIterator walks one made of lines only: each
    sub-path's points, and whether it is closed. */
class StrokeOutline
{
public:
    struct Point
    {
        float x, y;
    };

    /** Starts a path's description again. */
    void clear() noexcept { subPaths.clear(), points.clear(); }

    /** The path's points from a Path of lines only; false (and nothing kept) if it has curves. */
    bool setPath (const juce::Path& path);

    /** Gives the outline of a stroke of `thickness` to `outline`. */
    template <typename Outline>
    void stroke (float thickness, Outline& outline);

private:
    struct SubPath
    {
        size_t first, end; // into points
        bool closed;
    };
    std::vector<SubPath> subPaths;
    std::vector<Point> points;

    // A line along the path and the lines either side of it, as the stroke keeps them.
    struct LineSection
    {
        float x1, y1, x2, y2;     // along the path
        float lx1, ly1, lx2, ly2; // its left-hand side
        float rx1, ry1, rx2, ry2; // its right-hand side
    };
    std::vector<LineSection> sections;

    template <typename Outline>
    static void addEdgeAndJoint (Outline&, float maxMiterExtensionSquared, float x1, float y1, float x2, float y2, float x3,
                                 float y3, float x4, float y4);
    template <typename Outline>
    void addSubPath (Outline&, bool isClosed, float maxMiterExtensionSquared);
};

namespace strokeOutlineDetail
{
bool lineIntersection (float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, float& intersectionX,
                       float& intersectionY, float& distanceBeyondLine1EndSquared) noexcept;
}

// PathStrokeHelpers::addEdgeAndJoint, mitred.
template <typename Outline>
void StrokeOutline::addEdgeAndJoint (Outline& outline, float maxMiterExtensionSquared, float x1, float y1, float x2, float y2,
                                     float x3, float y3, float x4, float y4)
{
    if ((x3 == x4 && y3 == y4) || (x1 == x2 && y1 == y2))
    {
        outline.lineTo (x2, y2);
        outline.lineTo (x3, y3);
        return;
    }
    float jx, jy, distanceBeyondLine1EndSquared;
    if (strokeOutlineDetail::lineIntersection (x1, y1, x2, y2, x3, y3, x4, y4, jx, jy, distanceBeyondLine1EndSquared))
        outline.lineTo (jx, jy);
    else if (distanceBeyondLine1EndSquared < maxMiterExtensionSquared && distanceBeyondLine1EndSquared > 0.0f)
        outline.lineTo (jx, jy);
    else
    {
        // the tip would reach too far: a blunt joint
        outline.lineTo (x2, y2);
        outline.lineTo (x3, y3);
    }
}

// PathStrokeHelpers::addSubPath, without arrowheads, with butt ends.
template <typename Outline>
void StrokeOutline::addSubPath (Outline& outline, bool isClosed, float maxMiterExtensionSquared)
{
    const auto& firstLine = sections.front();
    auto lastX1 = firstLine.lx1, lastY1 = firstLine.ly1, lastX2 = firstLine.lx2, lastY2 = firstLine.ly2;

    if (isClosed)
        outline.startNewSubPath (lastX1, lastY1);
    else
    {
        outline.startNewSubPath (firstLine.rx2, firstLine.ry2);
        outline.lineTo (lastX1, lastY1); // a butt end
    }

    for (size_t i = 1; i < sections.size(); ++i)
    {
        const auto& l = sections[i];
        addEdgeAndJoint (outline, maxMiterExtensionSquared, lastX1, lastY1, lastX2, lastY2, l.lx1, l.ly1, l.lx2, l.ly2);
        lastX1 = l.lx1, lastY1 = l.ly1, lastX2 = l.lx2, lastY2 = l.ly2;
    }

    const auto& lastLine = sections.back();
    if (isClosed)
    {
        const auto& l = sections.front();
        addEdgeAndJoint (outline, maxMiterExtensionSquared, lastX1, lastY1, lastX2, lastY2, l.lx1, l.ly1, l.lx2, l.ly2);
        outline.closeSubPath();
        outline.startNewSubPath (lastLine.rx1, lastLine.ry1);
    }
    else
    {
        outline.lineTo (lastX2, lastY2);
        outline.lineTo (lastLine.rx1, lastLine.ry1); // a butt end
    }

    lastX1 = lastLine.rx1, lastY1 = lastLine.ry1, lastX2 = lastLine.rx2, lastY2 = lastLine.ry2;
    for (size_t i = sections.size() - 1; i-- > 0;)
    {
        const auto& l = sections[i];
        addEdgeAndJoint (outline, maxMiterExtensionSquared, lastX1, lastY1, lastX2, lastY2, l.rx1, l.ry1, l.rx2, l.ry2);
        lastX1 = l.rx1, lastY1 = l.ry1, lastX2 = l.rx2, lastY2 = l.ry2;
    }

    if (isClosed)
        addEdgeAndJoint (outline, maxMiterExtensionSquared, lastX1, lastY1, lastX2, lastY2, lastLine.rx1, lastLine.ry1, lastLine.rx2,
                         lastLine.ry2);
    else
        outline.lineTo (lastX2, lastY2);

    outline.closeSubPath();
}

// PathStrokeHelpers::createStroke: the lines either side of each line of the path, and a
// sub-path of the outline for each of the path's.
template <typename Outline>
void StrokeOutline::stroke (float thickness, Outline& outline)
{
    if (thickness <= 0.0f)
        return;
    const float maxMiterExtensionSquared = 9.0f * thickness * thickness;
    const float width = 0.5f * thickness;
    constexpr float minSegmentLength = 0.0001f;

    for (const auto& sub : subPaths)
    {
        sections.clear();
        LineSection l {};
        l.x1 = points[sub.first].x;
        l.y1 = points[sub.first].y;
        // The iterator's lines: from each point to the next, and for a closed sub-path from
        // the last back to the first unless it is there already. A line ends the sub-path's
        // when it closes it or is its last.
        const size_t lines = sub.end - sub.first - 1;
        const Point start = points[sub.first], last = points[sub.end - 1];
        const bool closingLine = sub.closed && (last.x != start.x || last.y != start.y);
        const size_t total = lines + (closingLine ? 1 : 0);
        for (size_t k = 0; k < total; ++k)
        {
            const Point to = k < lines ? points[sub.first + k + 1] : start;
            const bool closes = sub.closed && k + 1 == total;
            const bool lastInSubPath = k + 1 == total;
            l.x2 = to.x;
            l.y2 = to.y;
            float dx = l.x2 - l.x1, dy = l.y2 - l.y1;
            const auto hypotSquared = dx * dx + dy * dy;
            if (! (closes || hypotSquared > minSegmentLength || lastInSubPath))
                continue;

            const auto len = std::sqrt (hypotSquared);
            if (len == 0.0f)
            {
                l.rx1 = l.rx2 = l.lx1 = l.lx2 = l.x1;
                l.ry1 = l.ry2 = l.ly1 = l.ly2 = l.y1;
            }
            else
            {
                const auto offset = width / len;
                dx *= offset;
                dy *= offset;
                l.rx2 = l.x1 - dy;
                l.ry2 = l.y1 + dx;
                l.lx1 = l.x1 + dy;
                l.ly1 = l.y1 - dx;
                l.lx2 = l.x2 + dy;
                l.ly2 = l.y2 - dx;
                l.rx1 = l.x2 - dy;
                l.ry1 = l.y2 + dx;
            }
            sections.push_back (l);
            if (closes)
            {
                addSubPath (outline, true, maxMiterExtensionSquared);
                sections.clear();
            }
            else
            {
                l.x1 = to.x;
                l.y1 = to.y;
            }
        }
        if (! sections.empty())
            addSubPath (outline, false, maxMiterExtensionSquared);
    }
}
} // namespace lumbrel
