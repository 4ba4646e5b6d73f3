#pragma once

/** The rule the processed range's two edges keep in the editor, whichever control moves
    them (the handles on the screen, the knobs, a typed value): each stays a factor of 1.2
    from the other, so the range the analyser shades never closes. A host or a preset can
    still set an empty one; the analyser then says so. */
namespace lumbrel::ProcessedRange
{
inline constexpr float minimumEdgeRatio = 1.2f;

inline float highestLow (float high) noexcept
{
    return high / minimumEdgeRatio;
}

inline float lowestHigh (float low) noexcept
{
    return low * minimumEdgeRatio;
}

/** Nothing lies between the edges: the engine treats no bin. */
inline bool isEmpty (float low, float high) noexcept
{
    return ! (low < high);
}
} // namespace lumbrel::ProcessedRange
