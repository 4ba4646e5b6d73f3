#pragma once

#include <juce_graphics/juce_graphics.h>

namespace lumbrel
{
/** The square around a circle: what fillEllipse and addEllipse take. */
inline juce::Rectangle<float> circleBounds (juce::Point<float> centre, float radius)
{
    return { centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius };
}
} // namespace lumbrel
