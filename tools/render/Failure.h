#pragma once

#include <juce_core/juce_core.h>

#include <stdexcept>

namespace lumbrel::render
{
/** A failure with the one line the user sees. */
struct Failure : std::runtime_error
{
    explicit Failure (const juce::String& message) : std::runtime_error (message.toStdString()) {}
};
} // namespace lumbrel::render
