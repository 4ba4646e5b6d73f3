// lumbrel-render: renders audio files through the plug-in's processor.
#include "Demo.h"
#include "RenderJob.h"
#include "Snapshot.h"

#include <juce_events/juce_events.h>

#include <cstdio>

namespace
{
const char* const usage =
    "usage: lumbrel-render IN OUT [--preset NAME] [--set ID=VALUE]... [--sidechain FILE]\n"
    "                      [--state FILE] [--save-state FILE] [--block N]\n"
    "       lumbrel-render --demo DIR [options]\n"
    "       lumbrel-render --snapshot FILE.png [--scale S] [--input FILE] [options]\n"
    "       lumbrel-render --list-presets | --list-params\n";

int run (const juce::StringArray& args)
{
    using namespace lumbrel::render;
    Settings settings;
    juce::StringArray positional;
    juce::File demoFolder, snapshot, snapshotInput;
    double scale = 1.0;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        auto value = [&]() -> juce::String
        {
            if (i + 1 >= args.size())
                throw Failure (arg + " needs a value");
            return args[++i];
        };
        auto file = [&] { return juce::File::getCurrentWorkingDirectory().getChildFile (value()); };

        if (arg == "--help" || arg == "-h")
        {
            std::fputs (usage, stdout);
            return 0;
        }
        if (arg == "--list-presets")
        {
            std::fputs (listPresets().toRawUTF8(), stdout);
            return 0;
        }
        if (arg == "--list-params")
        {
            std::fputs (listParameters().toRawUTF8(), stdout);
            return 0;
        }

        if (arg == "--preset")
            settings.preset = value();
        else if (arg == "--set")
        {
            const auto pair = value();
            if (! pair.containsChar ('='))
                throw Failure ("--set takes ID=VALUE, not '" + pair + "'");
            settings.sets.emplace_back (pair.upToFirstOccurrenceOf ("=", false, false).trim(),
                                        pair.fromFirstOccurrenceOf ("=", false, false));
        }
        else if (arg == "--sidechain")
            settings.sidechain = file();
        else if (arg == "--state")
            settings.state = file();
        else if (arg == "--save-state")
            settings.saveState = file();
        else if (arg == "--block")
        {
            const auto text = value();
            if (! text.containsOnly ("0123456789") || text.isEmpty())
                throw Failure ("--block takes a whole number, not '" + text + "'");
            settings.blockSize = text.getIntValue();
        }
        else if (arg == "--demo")
            demoFolder = file();
        else if (arg == "--snapshot")
            snapshot = file();
        else if (arg == "--input")
            snapshotInput = file();
        else if (arg == "--scale")
        {
            const auto text = value();
            if (! text.containsOnly ("0123456789.") || ! text.containsAnyOf ("0123456789"))
                throw Failure ("--scale takes a number, not '" + text + "'");
            scale = text.getDoubleValue();
        }
        else if (arg.startsWith ("--"))
            throw Failure ("unknown option " + arg);
        else
            positional.add (arg);
    }

    if (snapshot != juce::File())
    {
        writeSnapshot (snapshot, scale, snapshotInput, settings);
        return 0;
    }

    if (demoFolder != juce::File())
    {
        runDemo (demoFolder, settings);
        return 0;
    }

    if (positional.size() != 2)
        throw Failure ("expected an input and an output file (--help for usage)");

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    renderFile (cwd.getChildFile (positional[0]), cwd.getChildFile (positional[1]), settings);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    try
    {
        return run (args);
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "lumbrel-render: %s\n", e.what());
        return 1;
    }
}
