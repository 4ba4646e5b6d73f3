#pragma once

#include "RenderJob.h"

namespace lumbrel::render
{
extern const char* const usage;

/** The command line, parsed: what to do and with what. */
struct Arguments
{
    enum class Action
    {
        render,
        batch,
        demo,
        snapshot,
        printState,
        listPresets,
        listParams,
        help,
        version
    };
    Action action = Action::render;

    juce::Array<juce::File> inputs; // one for a render, any number for a batch
    juce::File output;              // render: the output file; batch, demo: the folder
    int jobs = 0;                   // files rendered at once in a batch
    bool quiet = false;
    JobOptions job;

    double scale = 1.0; // snapshot
    juce::File snapshotInput;
};

/** Parses the arguments after the program's name; fails with a one-line reason. */
Arguments parseArguments (const juce::StringArray& args);
} // namespace lumbrel::render
