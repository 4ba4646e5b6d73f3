/*
 * Turns the command line into one Arguments value, or throws when it cannot. parseArguments is the
 * way in and gives failures their final type; parse does the work in two stages. The first walks
 * the arguments left to right, storing option values, noting which options were named and setting
 * file arguments aside. The second settles on one action, refuses options that do not fit it, and
 * fills in inputs and output accordingly. The second stage needs the whole line, so an option may
 * stand before or after the files it concerns.
 */
#include "Arguments.h"

#include "SafePaths.h"
#include "StandardStreams.h"
#include "plugin/ValueText.h"

#include <optional>
#include <thread>

namespace lumbrel::render
{
// The limits and defaults quoted here are written out again in parse, such as 1 to 65536 for
// --block and wav for --type, so the two must be changed together.
const char* const usage =
    "usage: lumbrel-render IN OUT [options]          (- for standard input or output)\n"
    "       lumbrel-render --out-dir DIR [-j N] [options] IN...\n"
    "       lumbrel-render --print-state [FILE] [--preset NAME|NUMBER] [--set ID=VALUE]...\n"
    "       lumbrel-render --list-presets | --list-params | --version | --help\n"
    "       lumbrel-render --demo DIR [options]\n"
    "       lumbrel-render --snapshot FILE.png [--scale S] [--input FILE] [options]\n"
    "options:\n"
    "  --preset NAME|NUMBER   a factory or user preset, by name or by its number in\n"
    "                         --list-presets, or a preset file by its path\n"
    "  --set ID=VALUE         a parameter, in its unit (depth=6dB, highFreq=8k, mix=50%),\n"
    "                         a choice by name or index (stereo=2), a switch on or off\n"
    "  --state FILE           start from a saved state\n"
    "  --save-state FILE      write the state used\n"
    "  --sidechain FILE       detect on FILE (switches the sidechain on unless --set sidechain=off)\n"
    "  --dither tpdf|none     dither when rounding to an integer depth (default none)\n"
    "  --block N              host block size, 1 to 65536 (default 512)\n"
    "  -j, --jobs N           files rendered at once with --out-dir (default: one per core)\n"
    "  -n, --no-clobber       refuse an output that exists, and keep it\n"
    "  -t, --type TYPE        the format written to standard output (default wav): wav,\n"
    "                         w64, aiff, aifc, caf, flac, ogg, opus or mp3\n"
    "  -q, --quiet            no summary\n"
    "  --                     every argument after it is a file, even one starting with -\n"
    "An option's value may follow it or be attached: --set=depth=6dB, --block=256, -j4.\n"
    "The output's extension chooses its format: .wav (RF64 past 4 GiB), .w64, .aif, .aiff,\n"
    ".aifc, .caf, .flac, and the lossy .ogg, .opus and .mp3; none: the input's format.\n"
    "Exit status: 0 when every output was written whole; 1 when one could not be (an input\n"
    "that cannot be read, an output that could not be written; nothing is left behind);\n"
    "2 for a command line the tool cannot take (an unknown option, a malformed or out-of-range\n"
    "value, an unknown parameter or preset, options that do not go together).\n";

namespace
{
// Accepts bare digits only, so a sign, a space or a unit is refused, while leading zeros pass:
// "007" gives 7. Both bounds are inclusive.
int wholeNumber (const juce::String& option, const juce::String& text, int lowest, int highest)
{
    // The length test has to come before getIntValue: nine digits reach at most 999999999, which
    // fits an int, whereas a longer text could overflow and land inside the range.
    if (text.isEmpty() || ! text.containsOnly ("0123456789") || text.length() > 9
        || text.getIntValue() < lowest || text.getIntValue() > highest)
        throw Failure (option + " takes a whole number from " + juce::String (lowest) + " to " + juce::String (highest)
                       + ", not '" + text + "'");
    return text.getIntValue();
}
} // namespace

juce::String notTextReason (const juce::String& shown)
{
    return shown + ": the name is not UTF-8 text, and names in other encodings are not supported";
}

namespace
{
// Declared ahead so that parseArguments can call it; the body follows below.
Arguments parse (const juce::StringArray& args, const std::vector<bool>& notText);
}

// Everything refused here is refused for the command line alone, before any file is read.
Arguments parseArguments (const juce::StringArray& args, const std::vector<bool>& notText)
{
    // parse and its helpers throw plain Failure for whatever they dislike. Here it becomes
    // UsageError with the same message, so a caller can tell a bad command line from a failed
    // render. A UsageError passes through as it is, and its handler must stay first.
    try
    {
        return parse (args, notText);
    }
    catch (const UsageError&)
    {
        throw;
    }
    catch (const Failure& failure)
    {
        throw UsageError (failure.what());
    }
}

namespace
{
Arguments parse (const juce::StringArray& args, const std::vector<bool>& notText)
{
    using Action = Arguments::Action;
    Arguments a;
    auto& settings = a.job.settings;
    // notText runs parallel to args. An index past its end counts as text, so an empty vector
    // means that every argument is text.
    const auto isText = [&notText] (int i) { return i >= static_cast<int> (notText.size()) || ! notText[static_cast<size_t> (i)]; };
    // Files wait here until the action is known: positional holds the readable names, unnamed
    // those that are not UTF-8 text.
    juce::StringArray positional, unnamed;
    juce::String outDir, demoDir, snapshotFile, type;
    bool printState = false, listPresets = false, listParams = false;
    juce::StringArray given; // the options named, by their long name

    bool optionsEnded = false;
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        // Tested before anything else, even after "--", so such an argument is never compared with
        // an option's name.
        if (! isText (i))
        {
            unnamed.add (arg); // no option is spelled so: a file's name, refused below
            continue;
        }
        if (optionsEnded)
        {
            positional.add (arg);
            continue;
        }
        if (arg == "--")
        {
            optionsEnded = true;
            continue;
        }
        // A value may come attached, as --name=value or -j4, or as the next argument.
        auto name = arg;
        std::optional<juce::String> attached;
        // Only the first "=" separates, so --set=depth=6dB gives the name --set and the value
        // depth=6dB. The short form exists for -j alone: -j4 becomes -j and 4, while -tflac is an
        // unknown option.
        if (arg.startsWith ("--") && arg.containsChar ('='))
        {
            name = arg.upToFirstOccurrenceOf ("=", false, false);
            attached = arg.fromFirstOccurrenceOf ("=", false, false);
        }
        else if (arg.startsWith ("-j") && arg.length() > 2)
        {
            name = "-j";
            attached = arg.substring (2);
        }

        // An empty value is refused: it is what an unset variable in a script gives, and
        // dropped, it would turn the arguments after it into other ones.
        bool valueTaken = false;
        // Fetches the current option's value and moves i past it when it was a separate argument,
        // so a branch must call this at most once. The next argument is taken even if it starts
        // with "-": in --preset -q, the preset is "-q" and quiet stays off.
        auto value = [&]() -> juce::String {
            valueTaken = true;
            if (attached.has_value())
            {
                if (attached->isEmpty())
                    throw Failure (name + " needs a value, not an empty text");
                return *attached;
            }
            if (i + 1 >= args.size())
                throw Failure (name + " needs a value");
            if (args[i + 1].isEmpty())
                throw Failure (name + " needs a value, not an empty text");
            if (! isText (i + 1))
                throw Failure (notTextReason (args[i + 1]));
            return args[++i];
        };

        // Short forms are stored under their long name because the checks after the loop compare
        // long names only. A lone "-" is a standard stream, not an option.
        if (name.startsWith ("-") && name != "-")
            given.addIfNotAlreadyThere (name == "-j"   ? "--jobs"
                                        : name == "-q" ? "--quiet"
                                        : name == "-n" ? "--no-clobber"
                                        : name == "-t" ? "--type"
                                                       : name);

        if (name == "--help" || name == "-h")
            a.action = Action::help;
        else if (name == "--version")
            a.action = Action::version;
        else if (name == "--list-presets")
            listPresets = true;
        else if (name == "--list-params")
            listParams = true;
        else if (name == "--print-state")
        {
            // The file is optional here, so the next argument is taken only if it does not start
            // with "-": --print-state --preset X leaves --preset to be read as an option. It fills
            // the same field as --state, and the later of the two wins.
            printState = true;
            if (attached.has_value() || (i + 1 < args.size() && ! args[i + 1].startsWith ("-")))
                settings.state = fileFromArgument (value(), "state file");
        }
        else if (name == "--preset")
        {
            // value() refuses only an empty text; a name made of spaces gets as far as this check.
            settings.preset = value();
            if (settings.preset.trim().isEmpty())
                throw Failure ("--preset needs a name, a number or a preset file, not an empty text");
        }
        else if (name == "--set")
        {
            const auto pair = value();
            if (! pair.containsChar ('='))
                throw Failure ("--set takes ID=VALUE, not '" + pair + "'");
            // Kept in the order given, repeats included. The ID is trimmed but the value is not:
            // "depth = 6dB" is stored as "depth" and " 6dB". Neither is checked against the
            // parameters here.
            settings.sets.emplace_back (pair.upToFirstOccurrenceOf ("=", false, false).trim(),
                                        pair.fromFirstOccurrenceOf ("=", false, false));
        }
        else if (name == "--sidechain")
            a.job.sidechain = fileFromArgument (value(), "sidechain");
        else if (name == "--state")
            settings.state = fileFromArgument (value(), "state file");
        else if (name == "--save-state")
            a.job.saveState = fileFromArgument (value(), "state output");
        else if (name == "--block")
            settings.blockSize = wholeNumber (name, value(), 1, 65536);
        else if (name == "--dither")
        {
            const auto kind = value();
            if (kind != "tpdf" && kind != "none")
                throw Failure ("--dither takes tpdf or none, not '" + kind + "'");
            a.job.dither = kind == "tpdf";
        }
        else if (name == "--out-dir")
            outDir = value();
        else if (name == "-j" || name == "--jobs")
            a.jobs = wholeNumber (name, value(), 1, 64);
        else if (name == "-q" || name == "--quiet")
            a.quiet = true;
        else if (name == "-n" || name == "--no-clobber")
            a.job.noClobber = true;
        else if (name == "-t" || name == "--type")
        {
            // Lower-cased first, so FLAC is accepted as flac; --dither, by contrast, must be typed
            // in lower case.
            type = value().toLowerCase();
            if (! juce::StringArray { "wav", "w64", "aiff", "aifc", "caf", "flac", "ogg", "opus", "mp3" }.contains (type))
                throw Failure ("--type takes wav, w64, aiff, aifc, caf, flac, ogg, opus or mp3, not '" + type + "'");
        }
        else if (name == "--demo")
            demoDir = value();
        else if (name == "--snapshot")
            snapshotFile = value();
        else if (name == "--input")
            a.snapshotInput = fileFromArgument (value(), "input");
        else if (name == "--scale")
        {
            const auto text = value();
            const auto scale = parseNumber (text);
            if (! scale)
                throw Failure ("--scale takes a number, not '" + text + "'");
            a.scale = *scale;
        }
        else if (name.startsWith ("-") && name != "-")
            throw Failure ("unknown option " + name + " (--help for usage)");
        else
            positional.add (arg);

        // Catches a value attached to a switch, as in --quiet=1, which would otherwise be dropped
        // silently. It relies on each branch that wants a value having called value().
        if (attached.has_value() && ! valueTaken)
            throw Failure (name + " takes no value, not '" + *attached + "'");
    }

    // Help and version skip the checks below, so they work beside options that would clash. The
    // loop has still read the whole line, so --help with an unknown option is refused.
    if (a.action == Action::help || a.action == Action::version)
        return a;
    // Only a batch run can carry such names along in its result; elsewhere the first one ends the
    // parse.
    if (! unnamed.isEmpty() && outDir.isEmpty())
        throw Failure (notTextReason (unnamed[0]));

    // An option the action would ignore is refused: a user who asked for it expects it done.
    auto refuse = [&given] (const char* action, const juce::StringArray& allowed) {
        for (const auto& option : given)
            if (! allowed.contains (option))
                throw Failure (option + " does nothing with " + action);
    };
    // The order of these branches decides which action wins when several are named: with
    // --snapshot and --demo together, --snapshot is the action and --demo the option refused.
    if (listPresets || listParams)
        refuse (listPresets ? "--list-presets" : "--list-params", { listPresets ? "--list-presets" : "--list-params" });
    else if (printState)
        refuse ("--print-state", { "--print-state", "--preset", "--set", "--state" });
    else if (snapshotFile.isNotEmpty())
        refuse ("--snapshot", { "--snapshot", "--scale", "--input", "--preset", "--set", "--state", "--block" });
    else if (demoDir.isNotEmpty())
        refuse ("--demo", { "--demo", "--preset", "--set", "--state", "--block" });
    else
        for (const auto* option : { "--scale", "--input" })
            if (given.contains (option))
                throw Failure (juce::String (option) + " is for --snapshot only");

    if (listPresets || listParams || printState)
    {
        // The FILE of --print-state was consumed in the loop, so what remains here is surplus.
        if (positional.size() > 0)
            throw Failure ("unexpected argument '" + positional[0] + "'");
        a.action = listPresets ? Action::listPresets : listParams ? Action::listParams
                                                                  : Action::printState;
        return a;
    }

    if ((snapshotFile.isNotEmpty() || demoDir.isNotEmpty()) && positional.size() > 0)
        throw Failure ("unexpected argument '" + positional[0] + "': " + (snapshotFile.isNotEmpty() ? "--snapshot" : "--demo")
                       + " renders its own sound" + (snapshotFile.isNotEmpty() ? " (--input FILE draws a file)" : ""));

    if (snapshotFile.isNotEmpty())
    {
        a.action = Action::snapshot;
        a.output = fileFromArgument (snapshotFile, "snapshot");
        // A picture under another name would be a PNG that its name calls something else.
        if (! a.output.hasFileExtension ("png"))
            throw Failure ("--snapshot writes a PNG picture, and its name must end in .png: " + a.output.getFullPathName());
        return a;
    }

    if (demoDir.isNotEmpty())
    {
        a.action = Action::demo;
        // A relative DIR is resolved against the working directory; an absolute path stands as
        // given.
        a.output = juce::File::getCurrentWorkingDirectory().getChildFile (demoDir);
        return a;
    }

    if (outDir.isNotEmpty())
    {
        a.action = Action::batch;
        a.output = juce::File::getCurrentWorkingDirectory().getChildFile (outDir);
        // Names that are not text count as inputs here, so a run given nothing else still goes
        // ahead and carries them in a.unnamed.
        if (positional.isEmpty() && unnamed.isEmpty())
            throw Failure ("--out-dir needs at least one input file");
        a.unnamed = unnamed;
        if (a.job.saveState != juce::File())
            throw Failure ("--save-state names one file; with --out-dir, save the state in a run of its own");
        if (type.isNotEmpty())
            throw Failure ("--type names the format written to standard output (-); with --out-dir, each file keeps its own");
        for (const auto& p : positional)
        {
            if (p == "-")
                throw Failure ("standard input has no name to render into " + outDir + " under: render it on its own, as - OUT");
            a.inputs.add (fileFromArgument (p, "input"));
        }
        // Zero means that -j was not given, since wholeNumber accepts nothing below 1.
        // hardware_concurrency may return 0 when it cannot tell, hence the floor of one job.
        if (a.jobs == 0)
            a.jobs = static_cast<int> (std::max (1u, std::thread::hardware_concurrency()));
        return a;
    }

    // Batch runs have returned by now, so a job count set here has nothing to act on.
    if (a.jobs != 0)
        throw Failure ("-j runs several files at once: it needs --out-dir");
    if (positional.size() != 2)
        throw Failure (positional.size() < 2 ? "expected an input and an output file (--help for usage)"
                                             : "more than one output named; to render several files, use --out-dir DIR");
    // "-": standard input, recognised by what it holds as a file is; standard output, as
    // --type names it (WAV unless told).
    a.fromStandardInput = positional[0] == "-";
    // For standard input the entry is an empty File that keeps the list at one input;
    // fromStandardInput is what tells it apart.
    a.inputs.add (a.fromStandardInput ? juce::File() : fileFromArgument (positional[0], "input"));
    a.job.toStandardOutput = positional[1] == "-";
    if (type.isNotEmpty() && ! a.job.toStandardOutput)
        throw Failure ("--type names the format written to standard output (-); a file's extension names its own");
    a.output = a.job.toStandardOutput ? standardOutputStand ("." + (type.isEmpty() ? juce::String ("wav") : type))
                                      : fileFromArgument (positional[1], "output");
    return a;
}
} // namespace
} // namespace lumbrel::render
