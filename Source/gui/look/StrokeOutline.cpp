#include "StrokeOutline.h"

namespace lumbrel
{
bool StrokeOutline::setPath (const juce::Path& path)
{
    clear();
    bool afterClose = false;
    for (juce::Path::Iterator i (path); i.next();)
    {
        switch (i.elementType)
        {
            case juce::Path::Iterator::startNewSubPath:
                subPaths.push_back ({ points.size(), points.size() + 1, false });
                points.push_back ({ i.x1, i.y1 });
                afterClose = false;
                break;
            case juce::Path::Iterator::lineTo:
                // A line that goes on from a closed sub-path without a move takes the
                // iterator's count of lines on: not kept here.
                if (subPaths.empty() || afterClose)
                {
                    clear();
                    return false;
                }
                points.push_back ({ i.x1, i.y1 });
                subPaths.back().end = points.size();
                break;
            case juce::Path::Iterator::closePath:
                if (! subPaths.empty())
                    subPaths.back().closed = true;
                afterClose = true;
                break;
            case juce::Path::Iterator::quadraticTo:
            case juce::Path::Iterator::cubicTo:
                clear();
                return false;
        }
    }
    return true;
}

namespace strokeOutlineDetail
{
namespace
{
// The parallel lines' cases, written once for level pieces in (u, v) = (x, y) and once more
// for upright ones in (u, v) = (y, x). The first piece level: across along the second to it.
bool toTheSecond (float u1, float v1, float u2, float u3, float v3, float du2, float dv2, float& iu, float& iv, float& beyond) noexcept
{
    const float along = (v1 - v3) / dv2;
    iu = u3 + along * du2, iv = v1;
    beyond = iu - u2;
    beyond *= beyond;
    if ((u2 > u1) == (iu < u2))
        beyond = -beyond;
    return along >= 0 && along <= 1.0f;
}

// The second piece level: along the first to it.
bool alongTheFirst (float u1, float v1, float v3, float du1, float dv1, float& iu, float& iv, float& beyond) noexcept
{
    const float along = (v3 - v1) / dv1;
    iu = u1 + along * du1, iv = v3;
    beyond = (along - 1.0f) * du1;
    beyond *= beyond;
    if (along < 1.0f)
        beyond = -beyond;
    return along >= 0 && along <= 1.0f;
}
} // namespace

// Where the line through (x1, y1)-(x2, y2) meets the one through (x3, y3)-(x4, y4), and how far
// past the first one's end, squared and negative short of it, as PathStrokeType finds a
// mitre's tip (JUCE 7.0.5), in its float operations and their order: the outline's pixels
// hang on each of them. True where the two pieces themselves cross.
bool lineIntersection (float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, float& intersectionX,
                       float& intersectionY, float& distanceBeyondLine1EndSquared) noexcept
{
    auto& ix = intersectionX;
    auto& iy = intersectionY;
    auto& beyond = distanceBeyondLine1EndSquared;
    if (x2 == x3 && y2 == y3) // the sides meet already
    {
        ix = x2, iy = y2, beyond = 0.0f;
        return true;
    }

    const float dx1 = x2 - x1, dy1 = y2 - y1, dx2 = x4 - x3, dy2 = y4 - y3;
    const float divisor = dx1 * dy2 - dx2 * dy1;
    if (divisor == 0.0f)
    {
        // Parallel: where one of them is level or upright and the other is not (which only
        // rounding allows), across to it; else halfway between the ends, no tip at all.
        const bool degenerate = (dx1 == 0.0f && dy1 == 0.0f) || (dx2 == 0.0f && dy2 == 0.0f);
        if (! degenerate && dy1 == 0.0f && dy2 != 0.0f)
            return toTheSecond (x1, y1, x2, x3, y3, dx2, dy2, ix, iy, beyond);
        if (! degenerate && dy2 == 0.0f && dy1 != 0.0f)
            return alongTheFirst (x1, y1, y3, dx1, dy1, ix, iy, beyond);
        if (! degenerate && dx1 == 0.0f && dx2 != 0.0f)
            return toTheSecond (y1, x1, y2, y3, x3, dy2, dx2, iy, ix, beyond);
        if (! degenerate && dx2 == 0.0f && dx1 != 0.0f)
            return alongTheFirst (y1, x1, x3, dy1, dx1, iy, ix, beyond);
        ix = 0.5f * (x2 + x3), iy = 0.5f * (y2 + y3), beyond = 0.0f;
        return false;
    }

    const float along1 = ((y1 - y3) * dx2 - (x1 - x3) * dy2) / divisor;
    ix = x1 + along1 * dx1, iy = y1 + along1 * dy1;
    if (along1 >= 0 && along1 <= 1.0f)
    {
        const float along2 = ((y1 - y3) * dx1 - (x1 - x3) * dy1) / divisor;
        if (along2 >= 0 && along2 <= 1.0f)
        {
            beyond = 0.0f;
            return true;
        }
    }
    beyond = along1 - 1.0f;
    beyond *= beyond;
    beyond *= dx1 * dx1 + dy1 * dy1;
    if (along1 < 1.0f)
        beyond = -beyond;
    return false;
}
} // namespace strokeOutlineDetail
} // namespace lumbrel
