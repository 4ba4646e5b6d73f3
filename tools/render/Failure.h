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

/** A command line the tool cannot take as it is (an unknown option, a malformed or
    out-of-range value, options that do not go together): exit status 2, where any other
    failure is 1, as scripts tell a wrong call from a file that could not be rendered. */
struct UsageError : Failure
{
    using Failure::Failure;
};

constexpr int exitFailure = 1, exitUsage = 2;
} // namespace lumbrel::render
