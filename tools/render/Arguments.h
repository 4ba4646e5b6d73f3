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
    juce::StringArray unnamed;      // a batch's inputs whose names are not UTF-8, as shown
    juce::File output;              // render: the output file; batch, demo: the folder
    bool fromStandardInput = false; // a render's input is "-": inputs[0] is to be made from it
    int jobs = 0;                   // files rendered at once in a batch
    bool quiet = false;
    JobOptions job;

    double scale = 1.0; // snapshot
    juce::File snapshotInput;
};

/** Parses the arguments after the program's name; fails with a one-line reason. `notText`
    marks those that were not UTF-8 (shown with their other bytes as \xNN): refused, but in a
    batch, where such an input is kept in `unnamed` and the others go on. */
Arguments parseArguments (const juce::StringArray& args, const std::vector<bool>& notText = {});

/** The refusal of a name that is not UTF-8 text, as shown. */
juce::String notTextReason (const juce::String& shown);
} // namespace lumbrel::render
