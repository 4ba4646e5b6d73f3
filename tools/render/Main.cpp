// lumbrel-render: renders audio files through the plug-in's processor.
// The steps of one render are listed in RenderSteps.h.
#include "Arguments.h"
#include "Batch.h"
#include "Demo.h"
#include "plugin/PluginProcessor.h"
#include "Snapshot.h"
#include "StandardStreams.h"
#include "Summary.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sndfile.h>
#include <limits>

namespace
{
using namespace lumbrel;
using namespace lumbrel::render;

void warn (const juce::String& message)
{
    std::fprintf (stderr, "lumbrel-render: warning: %s\n", message.toRawUTF8());
}

int renderOne (Arguments a)
{
    if (a.job.toStandardOutput)
        checkStandardOutput();
    // Standard input is read as the file it is, or kept in one; messages name it as it was named.
    const auto input = a.fromStandardInput ? standardInputAsFile() : a.inputs[0];
    const auto inputName = a.fromStandardInput ? juce::String ("standard input") : input.getFileName();
    const auto outputName = a.job.toStandardOutput ? juce::String ("standard output") : a.output.getFullPathName();

    ProgressLine progress (! a.quiet);
    int lastPercent = -1;
    // A warning clears the progress line first, which the next step of progress draws again.
    const auto warnBesideProgress = [&progress] (const juce::String& message) {
        progress.finish();
        warn (message);
    };
    RenderStats stats;
    try
    {
        stats = renderFile (input, a.output, a.job, warnBesideProgress, [&] (double done) {
            if (const int percent = static_cast<int> (100.0 * done); percent != lastPercent)
                progress.show ("rendering " + juce::String (lastPercent = percent).paddedLeft (' ', 3) + "%");
        });
    }
    catch (const UsageError&)
    {
        throw;
    }
    catch (const Failure& failure)
    {
        auto message = juce::String (failure.what());
        if (a.fromStandardInput)
            message = message.replace (input.getFullPathName(), "standard input");
        if (a.job.toStandardOutput)
            message = message.replace (a.output.getFullPathName(), "standard output");
        throw Failure (message);
    }
    progress.finish();
    // Standard output holds the audio then: the summary goes where the warnings go.
    if (! a.quiet)
        std::fprintf (a.job.toStandardOutput ? stderr : stdout, "%s\n", summaryLine (inputName, outputName, stats).toRawUTF8());
    return 0;
}

/** A name that is not UTF-8, as it can be shown: ASCII as it is, every other byte as \xNN. */
juce::String shownAsText (const char* bytes)
{
    juce::String shown;
    for (const auto* b = reinterpret_cast<const unsigned char*> (bytes); *b != 0; ++b)
        shown << (*b < 0x80 ? juce::String::charToString (static_cast<juce::juce_wchar> (*b))
                            : "\\x" + juce::String::toHexString (static_cast<int> (*b)).toUpperCase());
    return shown;
}

int run (const juce::StringArray& args, const std::vector<bool>& notText)
{
    const auto a = parseArguments (args, notText);
    using Action = Arguments::Action;

    switch (a.action)
    {
        case Action::help:
            std::fputs (usage, stdout);
            return 0;
        case Action::version:
            std::printf ("lumbrel-render %s (%s)\n", JucePlugin_VersionString, sf_version_string());
            return 0;
        case Action::listPresets:
            std::fputs (listPresets().toRawUTF8(), stdout);
            return 0;
        case Action::listParams:
            std::fputs (listParameters().toRawUTF8(), stdout);
            return 0;
        case Action::printState:
        {
            LumbrelProcessor processor;
            auto doubts = configure (processor, a.job.settings);
            doubts.addArray (doubtsAbout (processor));
            for (const auto& doubt : doubts)
                warn (doubt);
            std::fputs (describeState (processor).toRawUTF8(), stdout);
            return 0;
        }
        case Action::snapshot:
            writeSnapshot (a.output, a.scale, a.snapshotInput, a.job.settings);
            return 0;
        case Action::demo:
            runDemo (a.output, a.job.settings);
            return 0;
        case Action::batch:
        {
            // A bad --set or preset would fail every file: say so once, before any work.
            LumbrelProcessor processor;
            configure (processor, a.job.settings);
            return renderBatch (a.inputs, a.unnamed, a.output, a.jobs, a.job, a.quiet) > 0 ? exitFailure : 0;
        }
        case Action::render:
            return renderOne (a);
    }
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    try
    {
        // juce::String holds UTF-8 text only: a name with another byte would reach the file
        // system as some other name. It is kept as shown, its other bytes as \xNN, and marked,
        // so that it is refused by that name (in a batch, that file alone).
        juce::StringArray args;
        std::vector<bool> notText;
        for (int i = 1; i < argc; ++i)
        {
            const bool text = juce::CharPointer_UTF8::isValidString (argv[i], std::numeric_limits<int>::max());
            args.add (text ? juce::String::fromUTF8 (argv[i]) : shownAsText (argv[i]));
            notText.push_back (! text);
        }
        const int status = run (args, notText);
        // What went to standard output must have arrived: a full disk under a redirection
        // is a failure, as it is for a file.
        errno = 0;
        if (std::fflush (stdout) != 0 || std::ferror (stdout))
            throw Failure ("cannot write to standard output"
                           + (errno != 0 ? " (" + juce::String (std::strerror (errno)) + ")" : juce::String()));
        return status;
    }
    catch (const UsageError& e)
    {
        std::fprintf (stderr, "lumbrel-render: %s\n", e.what());
        return exitUsage;
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "lumbrel-render: %s\n", e.what());
        return exitFailure;
    }
}
