// lumbrel-render over a folder of files, and what it tells the user.
#include "plugin/PluginProcessor.h"
#include "support/RenderToolRun.h"

#include <cstdlib>
#include "settings/UserPresets.h"

#include <cmath>

using namespace lumbrel;
using namespace lumbrel::test;

namespace
{
// Runs the lumbrel-render binary as a separate process on small audio files and judges it from
// outside: by exit code, by what it prints on stdout and stderr, and by the files it leaves. Most
// tests write their inputs into the fixture's folder, call runTool there and read the results
// back; the ones that need a shell, a descriptor limit or a terminal build a command line for
// std::system. Saved states and presets are made with an in-process LumbrelProcessor and then
// handed to the tool as files. The length below is half a second at 48 kHz, which the summary test
// expects as "0:00.50".
constexpr int frames = 24000;
} // namespace

// Adds nothing to the base: a class of its own gives these tests their own suite name. GoogleTest
// builds a new fixture object for each test, so no test may count on files another one left.
class RenderBatch : public ToolFolder
{
};

// The broken file stands second of four, so good files follow it in the list: they must still be
// rendered, and the run as a whole must still report failure with exit code 1. The three good
// inputs differ in channels or sample format.
TEST_F (RenderBatch, OutDirRendersEveryGoodFileAndNamesTheBadOne)
{
    writeWav (file ("a.wav"), {}, loudNoise (2, frames, 0.5, 1));
    writeWav (file ("b.wav"), { 1, 48000, 16 }, loudNoise (1, frames, 0.5, 2));
    file ("bad.wav").replaceWithText ("not audio");
    writeWav (file ("c.wav"), { 2, 48000, 32, true }, loudNoise (2, frames, 0.5, 3));
    // Taken once all the inputs exist and before the tool runs, so that whatever differs at the
    // end is the tool's doing.
    const auto before = contentsOf (folder);

    const auto run = runTool (folder, { "--out-dir", "rendered", "-j", "2", "a.wav", "bad.wav", "b.wav", "c.wav" });

    EXPECT_EQ (run.exitCode, 1);
    for (auto* name : { "a.wav", "b.wav", "c.wav" })
    {
        SCOPED_TRACE (name);
        const auto rendered = readStored (file ("rendered").getChildFile (name));
        EXPECT_EQ (rendered.length(), frames);
        // The output takes over the bit depth of its own input: 16 for b.wav, 32 for c.wav. A
        // depth fixed for the whole batch would fail here.
        EXPECT_EQ (rendered.bits, readStored (file (name)).bits);
        EXPECT_TRUE (run.out.contains (juce::String (name) + " -> ")) << run.out;
    }
    EXPECT_FALSE (file ("rendered/bad.wav").exists());

    juce::StringArray outLines, errLines;
    outLines.addLines (run.out);
    errLines.addLines (run.err);
    // The streams are kept apart: one stdout line for each rendered file, and on stderr first the
    // failure, then the totals. The counts matter as much as the texts, since one extra line on
    // either stream would upset a script that reads it.
    EXPECT_EQ (outLines.size(), 3) << run.out;
    ASSERT_EQ (errLines.size(), 2) << run.err;
    EXPECT_TRUE (errLines[0].startsWith ("lumbrel-render: " + file ("bad.wav").getFullPathName() + ": ")) << run.err;
    EXPECT_TRUE (errLines[1].contains ("3 of 4 files rendered") && errLines[1].contains ("1 failed")) << run.err;

    // The inputs are as they were; only the three outputs were added, and no temporary file.
    auto after = contentsOf (folder);
    // erase returns how many entries it removed, so 1 proves that the entry was there. With the
    // new directory and its three files taken out, the rest must equal the earlier snapshot, which
    // also catches a leftover file or a changed input.
    for (auto* name : { "rendered/", "rendered/a.wav", "rendered/b.wav", "rendered/c.wav" })
        EXPECT_EQ (after.erase (name), 1u) << name;
    EXPECT_TRUE (after == before);
}

// Asks for 64 jobs where 40 descriptors are allowed. If each job held no more than one input and
// one output open, that would already be 128, so the tool has to lower the number itself, say so
// in a warning, and still finish all 120 files with exit code 0.
TEST_F (RenderBatch, ABatchRendersAsManyFilesAtOnceAsTheOpenFileLimitAllows)
{
    juce::StringArray names;
    for (int i = 0; i < 120; ++i)
    {
        names.add ("in" + juce::String (i) + ".wav");
        // 480 frames are 10 ms at 48 kHz: the number of files matters here, not their length. The
        // index is the seed as well.
        writeWav (file (names[i]), { 2, 48000, 16 }, loudNoise (2, 480, 0.5, i));
    }
    // The limit is set inside the shell that std::system starts, so it binds the tool and not the
    // test process. exec puts the tool in the shell's place, and the redirection comes after cd,
    // so err.txt lands in the test's folder. LUMBREL_RENDER_BINARY has to be a string literal,
    // since it is joined to its neighbours at compile time.
    const auto line = "cd '" + folder.getFullPathName() + "' && ulimit -n 40 && exec '" LUMBREL_RENDER_BINARY "' --out-dir out -j 64 -q " + names.joinIntoString (" ") + " 2> err.txt";
    const int status = std::system (line.toRawUTF8());
    const auto err = toolOutputOf (file ("err.txt"));
    // std::system returns a wait status, not an exit code: WIFEXITED must hold before WEXITSTATUS
    // means anything, and a tool killed by a signal fails the first half.
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << err;
    EXPECT_TRUE (err.startsWith ("lumbrel-render: warning: rendering ") && err.contains (" files at a time, not 64: the limit of 40 open files"))
        << err;
    EXPECT_FALSE (err.contains ("Too many open files")) << err;
    // Counts the files directly inside the output directory, so a missing output or a leftover
    // beside the outputs would both change the number.
    EXPECT_EQ (file ("out").getNumberOfChildFiles (juce::File::findFiles), 120);
}

// stderr has to stay empty on an ordinary success, because its output here is not a terminal and
// progress would only clutter a log. The summary goes to stdout as a single line, and --quiet
// removes that too.
TEST_F (RenderBatch, ASummaryLineOnSuccessThatQuietSilences)
{
    writeWav (file ("in.wav"), {}, loudNoise (2, frames));

    auto run = runTool (folder, { "in.wav", "out.wav" });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_TRUE (run.err.isEmpty()) << "progress is for terminals only: " << run.err;
    EXPECT_FALSE (run.out.containsChar ('\n')) << run.out;
    // The duration follows from the input: 24000 frames / 48000 Hz = 0.5 s, printed as "0:00.50".
    // The measured figures vary with the engine, so just their labels are checked.
    for (auto* part : { "in.wav -> ", "0:00.50 at 48000 Hz", "largest reduction ", "peak ", " clipped" })
        EXPECT_TRUE (run.out.contains (part)) << part << " in " << run.out;

    run = runTool (folder, { "in.wav", "out.wav", "--quiet" });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_TRUE (run.out.isEmpty() && run.err.isEmpty()) << run.out << run.err;
}

// Feeds the tool its own listing: the bounds are cut out of the text that --list-params prints and
// passed back through --set, so printing and parsing have to agree on units and rounding. A new
// numeric parameter is covered without a change here.
TEST_F (RenderBatch, EveryRangeIsAcceptedAsListedBoundsIncluded)
{
    // Each numeric line of --list-params: "band2Width   0.10 oct to 4.00 oct   (default 1.00 oct)".
    const auto listing = runTool (folder, { "--list-params" });
    ASSERT_EQ (listing.exitCode, 0) << listing.err;
    // All lower bounds go into one command line and all upper bounds into another, so two runs
    // cover the whole list.
    juce::StringArray lowest { "--print-state" }, highest { "--print-state" };
    for (const auto& line : juce::StringArray::fromLines (listing.out))
    {
        const auto id = line.upToFirstOccurrenceOf (" ", false, false);
        // For the band2Width line above, the id is "band2Width" and the range "0.10 oct to 4.00
        // oct". That adds "band2Width=0.10 oct" to the lowest and "band2Width=4.00 oct" to the
        // highest, each as one argument with its space inside.
        const auto range = line.fromFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf ("(", false, false).trim();
        if (! range.contains (" to "))
            continue; // a choice or a switch
        lowest.addArray ({ "--set", id + "=" + range.upToFirstOccurrenceOf (" to ", false, false) });
        highest.addArray ({ "--set", id + "=" + range.fromFirstOccurrenceOf (" to ", false, false) });
    }
    // Keeps the test from passing on nothing if the listing's layout changes. Each numeric
    // parameter adds two entries after the leading --print-state, so more than 40 means at least
    // 20 parameters were parsed.
    ASSERT_GT (lowest.size(), 40);
    for (const auto& args : { lowest, highest })
    {
        const auto run = runTool (folder, args);
        EXPECT_EQ (run.exitCode, 0) << run.err;
        // An exit code of 0 alone would miss a bound that is accepted with a complaint. The
        // printed bounds are rounded, and the rounded text must still pass without a word.
        EXPECT_TRUE (run.err.isEmpty()) << run.err;
    }
}

// Each case sets something through one spelling and reads it back from --print-state, so the
// expected line shows the value as the tool understood it, in its display unit.
TEST_F (RenderBatch, ValuesTakeTheirUnitsChoicesTheirIndexAndPresetsTheirNumber)
{
    struct Case
    {
        juce::StringArray args;
        const char* line;
    };
    // The first three cases are one value spelled three ways: 8k, 8 kHz and 8000 Hz must all print
    // as 8.00 kHz. A choice can be given by its index or its text in lower case, and a preset by
    // number or by name; for presets the expected line is one of the settings the preset brings.
    const Case cases[] = {
        { { "--set", "highFreq=8k" }, "highFreq     8.00 kHz" },
        { { "--set", "highFreq=8 kHz" }, "highFreq     8.00 kHz" },
        { { "--set", "highFreq=8000 Hz" }, "highFreq     8.00 kHz" },
        { { "--set", "lowFreq=250" }, "lowFreq      250 Hz" },
        { { "--set", "depth=6dB" }, "depth        6.0 dB" },
        { { "--set", "output=-3 dB" }, "output       -3.0 dB" },
        { { "--set", "attack=12.5 ms" }, "attack       12.5 ms" },
        { { "--set", "mix=50%" }, "mix          50 %" },
        { { "--set", "stereo=2" }, "stereo       Mid / Side" },
        { { "--set", "stereo=l / r" }, "stereo       L / R" },
        { { "--set", "mode=1" }, "mode         Hard" },
        { { "--set", "bypass=true" }, "bypass       On" },
        { { "--preset", "10" }, "depth        10.0 dB" },
        { { "--preset", "cymbals: ring" }, "mode         Hard" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.line);
        juce::StringArray args { "--print-state" };
        args.addArray (c.args);
        const auto run = runTool (folder, args);
        ASSERT_EQ (run.exitCode, 0) << run.err;
        juce::StringArray lines;
        lines.addLines (run.out);
        EXPECT_EQ (lines.size(), lumbrel::numParameters);
        // StringArray::contains compares whole lines, so the column padding is part of what is
        // checked: widening the id column in the tool means editing all these strings.
        EXPECT_TRUE (lines.contains (c.line)) << run.out;
    }
}

TEST_F (RenderBatch, PrintStateShowsASavedState)
{
    LumbrelProcessor processor;
    // setValueNotifyingHost takes a position from 0 to 1, not decibels, so -2.5 dB is first
    // converted through the parameter's own range.
    processor.apvts.getParameter ("tilt")->setValueNotifyingHost (processor.apvts.getParameter ("tilt")->convertTo0to1 (-2.5f));
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    file ("saved.state").replaceWithData (state.getData(), state.getSize());

    const auto run = runTool (folder, { "--print-state", "saved.state" });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_TRUE (run.out.contains ("tilt         -2.5 dB")) << run.out;
}

// One preset has to be reachable in each way a user may refer to it, and a broken file in the same
// folder must be reported without hiding the good one.
TEST_F (RenderBatch, UserPresetsAreFoundByNameByNumberAndByPath)
{
    // The tool reads the user's presets under $HOME/.config/Lumbrel/Presets: give it a home.
    const auto home = file ("home");
    const UserPresets userPresets (home.getChildFile (".config/Lumbrel/Presets"));
    LumbrelProcessor processor;
    auto* depth = processor.apvts.getParameter ("depth");
    // 11 dB is not the default depth, which prints as 6.0 dB, so reading 11.0 back proves that the
    // preset was applied.
    depth->setValueNotifyingHost (depth->convertTo0to1 (11.0f));
    ASSERT_EQ (userPresets.save ("Bright Vox", processor.apvts, false).outcome, UserPresets::Outcome::saved);
    // Cut off in the middle of its root tag, so it cannot be parsed as XML.
    userPresets.folder().getChildFile (juce::String ("Broken") + UserPresets::fileExtension).replaceWithText ("<LUMB");
    const juce::StringArray environment { "HOME=" + home.getFullPathName() };

    const auto listing = runTool (folder, { "--list-presets" }, {}, environment);
    ASSERT_EQ (listing.exitCode, 0) << listing.err;
    // User presets are numbered on from the factory ones. A change in the number of factory
    // presets moves this 16, and with it the "16" passed to --preset below.
    EXPECT_TRUE (listing.out.contains ("  16  Bright Vox")) << listing.out;
    EXPECT_TRUE (listing.out.contains ("Broken" + juce::String (UserPresets::fileExtension) + " (skipped: ")) << listing.out;

    // A state saved whole, as --save-state writes it, is a preset too.
    juce::MemoryBlock savedState;
    processor.getStateInformation (savedState);
    file ("saved.state").replaceWithData (savedState.getData(), savedState.getSize());

    const auto presetFile = userPresets.find ("Bright Vox")->file.getFullPathName();
    // By name in another case, by listed number, by absolute path and by relative path; the last
    // is a whole saved state rather than a preset file. All four carry the depth of 11 dB set
    // above.
    for (const auto& preset : { juce::String ("bright vox"), juce::String ("16"), presetFile, juce::String ("./saved.state") })
    {
        SCOPED_TRACE (preset);
        const auto run = runTool (folder, { "--print-state", "--preset", preset }, {}, environment);
        ASSERT_EQ (run.exitCode, 0) << run.err;
        EXPECT_TRUE (run.out.contains ("depth        11.0 dB")) << run.out;
    }

    const auto broken = runTool (folder, { "--print-state", "--preset", "home/.config/Lumbrel/Presets/Broken.lumbrelpreset" }, {}, environment);
    // An unusable preset file gives 1, not the 2 kept for a command line the tool cannot take.
    EXPECT_EQ (broken.exitCode, 1);
    EXPECT_TRUE (broken.err.startsWith ("lumbrel-render: cannot use preset file ")) << broken.err;
}

// Two halves: files that must be refused, with the same reason in the listing and on use, and
// files that must be accepted although they were written by hand or copied out of a state.
TEST_F (RenderBatch, APresetFileIsReadByTheStatesRulesAndARefusedOneSaysWhy)
{
    // In the user's folder, so that --list-presets reports them too.
    const auto home = file ("home");
    const auto presetFolder = home.getChildFile (".config/Lumbrel/Presets");
    presetFolder.createDirectory();
    const juce::StringArray environment { "HOME=" + home.getFullPathName() };
    writeWav (file ("in.wav"), {}, loudNoise (2, frames));

    struct Refused
    {
        const char* file;
        const char* text;
        const char* reason;
    };
    // Each file breaks one rule: not XML at all, XML without values, a value that is no number,
    // and a format version above the one known. The reason strings are matched in full, so
    // rewording one in the program means rewording it here.
    const Refused refused[] = {
        { "notes.lumbrelpreset", "depth = 6", "not XML" },
        { "empty.lumbrelpreset", "<LUMBRELPRESET formatVersion=\"1\" name=\"Empty\"/>", "no PARAM elements" },
        { "word.lumbrelpreset", "<LUMBRELPRESET><PARAM id=\"depth\" value=\"six\"/></LUMBRELPRESET>", "depth: not a number" },
        { "newer.lumbrelpreset", "<LUMBRELPRESET formatVersion=\"2\"><PARAM id=\"depth\" value=\"6\"/></LUMBRELPRESET>",
          "written by a newer Lumbrel (formatVersion 2)" },
    };
    for (const auto& c : refused)
        presetFolder.getChildFile (c.file).replaceWithText (c.text);

    const auto listing = runTool (folder, { "--list-presets" }, {}, environment);
    ASSERT_EQ (listing.exitCode, 0) << listing.err;
    juce::StringArray listed;
    listed.addLines (listing.out);
    for (const auto& c : refused)
        EXPECT_TRUE (listed.contains (juce::String ("   -  ") + c.file + " (skipped: " + c.reason + ")")) << listing.out;

    for (const auto& c : refused)
    {
        SCOPED_TRACE (c.file);
        // The snapshot covers the preset folder too, since the home lies inside the test's folder.
        // A refused preset must leave no out.wav behind and must not touch the preset file itself.
        const auto before = contentsOf (folder);
        const auto run = runTool (folder, { "in.wav", "out.wav", "--preset", juce::String ("home/.config/Lumbrel/Presets/") + c.file }, {}, environment);
        EXPECT_EQ (run.exitCode, 1);
        EXPECT_TRUE (run.err.startsWith ("lumbrel-render: cannot use preset file ") && run.err.contains (c.file)) << run.err;
        EXPECT_TRUE (run.err.endsWith (juce::String (": ") + c.reason)) << run.err;
        EXPECT_FALSE (run.err.containsChar ('\n')) << run.err;
        EXPECT_TRUE (run.out.isEmpty()) << run.out;
        EXPECT_TRUE (contentsOf (folder) == before) << "a file was changed, added or removed";
    }

    // The values that matter, written by hand, or a saved state's XML, set what they hold.
    LumbrelProcessor source;
    source.apvts.getParameter ("tilt")->setValueNotifyingHost (source.apvts.getParameter ("tilt")->convertTo0to1 (-2.5f));
    juce::MemoryBlock state;
    source.getStateInformation (state);
    // getStateInformation yields JUCE's binary wrapping; this unpacks it and stores the bare XML
    // as text, the form a user could copy or edit.
    file ("copied.xml").replaceWithText (juce::AudioProcessor::getXmlFromBinary (state.getData(), static_cast<int> (state.getSize()))->toString());
    file ("three.lumbrelpreset").replaceWithText ("<LUMBRELPRESET><PARAM id=\"depth\" value=\"8\"/><PARAM id=\"mix\" value=\"50\"/>"
                                                  "<PARAM id=\"stereo\" value=\"2\"/></LUMBRELPRESET>");
    struct Used
    {
        const char* preset;
        juce::StringArray lines;
    };
    // The last line of each case is a parameter left at its default: tilt is absent from the first
    // file and prints 0.0 dB, and depth was not moved in the second and prints 6.0 dB.
    const Used used[] = {
        { "three.lumbrelpreset", { "depth        8.0 dB", "mix          50 %", "stereo       Mid / Side", "tilt         0.0 dB" } },
        { "./copied.xml", { "tilt         -2.5 dB", "depth        6.0 dB" } },
    };
    for (const auto& c : used)
    {
        SCOPED_TRACE (c.preset);
        const auto run = runTool (folder, { "--print-state", "--preset", c.preset }, {}, environment);
        ASSERT_EQ (run.exitCode, 0) << run.err;
        for (const auto& line : c.lines)
            EXPECT_TRUE (run.out.contains (line)) << line << " in " << run.out;
    }
}

// Compares whole output files, so it relies on the tool writing the same bytes for the same input
// and settings. The plain render is the reference: a key that is used must change the result, and
// a key that is switched off must not.
TEST_F (RenderBatch, ASidechainFileIsListenedToUnlessSwitchedOff)
{
    writeWav (file ("in.wav"), {}, loudNoise (2, frames));
    // A key of pure tones: detection on it reduces other bins than detection on the noise.
    std::vector<double> key (2 * frames);
    // The samples are interleaved: frame i has its left sample at 2 * i and its right one at 2 * i
    // + 1, and both get the same value. 3000 Hz at 48000 Hz makes 16 frames to a cycle.
    for (int i = 0; i < frames; ++i)
        key[static_cast<size_t> (2 * i)] = key[static_cast<size_t> (2 * i + 1)] = 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 3000.0 * i / 48000.0);
    writeWav (file ("key.wav"), {}, key);

    ASSERT_EQ (runTool (folder, { "in.wav", "plain.wav" }).exitCode, 0);
    ASSERT_EQ (runTool (folder, { "in.wav", "keyed.wav", "--sidechain", "key.wav" }).exitCode, 0);
    ASSERT_EQ (runTool (folder, { "in.wav", "off.wav", "--sidechain", "key.wav", "--set", "sidechain=off" }).exitCode, 0);

    EXPECT_FALSE (file ("keyed.wav").hasIdenticalContentTo (file ("plain.wav")));
    EXPECT_TRUE (file ("off.wav").hasIdenticalContentTo (file ("plain.wav")));

    // The opposite mismatch, with the switch on and no key file: the render still succeeds, but
    // the user is told that the input itself is used for detection.
    const auto run = runTool (folder, { "in.wav", "on.wav", "--set", "sidechain=on" });
    EXPECT_EQ (run.exitCode, 0);
    EXPECT_TRUE (run.err.contains ("warning") && run.err.contains ("detection runs on the input")) << run.err;
}

// The first comparison shows that dither changes the output, the second that its noise is the same
// from run to run. Noise seeded from the clock would pass the first and fail the second.
TEST_F (RenderBatch, DitherIsAskedForAndRepeatable)
{
    writeWav (file ("in.wav"), { 2, 48000, 16 }, loudNoise (2, frames));
    ASSERT_EQ (runTool (folder, { "in.wav", "plain.wav" }).exitCode, 0);
    ASSERT_EQ (runTool (folder, { "in.wav", "d1.wav", "--dither", "tpdf" }).exitCode, 0);
    ASSERT_EQ (runTool (folder, { "in.wav", "d2.wav", "--dither", "tpdf" }).exitCode, 0);

    EXPECT_FALSE (file ("d1.wav").hasIdenticalContentTo (file ("plain.wav")));
    EXPECT_TRUE (file ("d1.wav").hasIdenticalContentTo (file ("d2.wav")));
}

TEST_F (RenderBatch, DitherThatCannotActIsSaidToDoNothing)
{
    writeWav (file ("in.wav"), { 2, 48000, 16 }, loudNoise (2, frames));
    writeWav (file ("float.wav"), { 2, 48000, 32, true }, loudNoise (2, frames));
    struct Case
    {
        juce::StringArray args;
        const char* says; // nullptr: dither acts, no warning
    };
    // The first two cases write integer samples and must stay silent. The other three each have a
    // different reason for dither to have no effect; float.wav leads to a float output because the
    // output keeps its input's format.
    const Case cases[] = {
        { { "in.wav", "out.wav" }, nullptr },
        { { "in.wav", "out.flac" }, nullptr },
        { { "float.wav", "out.wav" }, "--dither tpdf does nothing here: the output holds floats" },
        { { "in.wav", "out.mp3" }, "--dither tpdf does nothing here: the output is lossy" },
        { { "in.wav", "out.wav", "--set", "bypass=on" }, "--dither tpdf does nothing here: the settings leave the sound unchanged" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        auto args = c.args;
        // -q is given on purpose: it silences the summary, but a warning must still come through.
        args.addArray ({ "--dither", "tpdf", "-q" });
        const auto run = runTool (folder, args);
        ASSERT_EQ (run.exitCode, 0) << run.err;
        if (c.says == nullptr)
            EXPECT_FALSE (run.err.contains ("warning")) << run.err;
        else
            EXPECT_TRUE (run.err.startsWith ("lumbrel-render: warning: " + juce::String (c.says))) << run.err;
    }
}

// All of these runs succeed with exit code 0: a doubtful value is replaced or used as it is, and
// the warning is the user's sign of it. The case with lowFreq below highFreq is the counterpart
// that must give no warning.
TEST_F (RenderBatch, WhatIsLegalButDoubtfulIsSaidInAWarning)
{
    writeWav (file ("in.wav"), {}, loudNoise (2, frames));
    // Half the input's length: 12000 frames against 24000.
    writeWav (file ("short-key.wav"), {}, loudNoise (2, frames / 2, 0.5, 4));
    // Saved states with one value edited past its range, or to no number.
    const auto writeEditedState = [this] (const char* name, const char* id, const char* value) {
        LumbrelProcessor processor;
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), static_cast<int> (state.getSize()));
        // ASSERT_NE returns from the enclosing function, which here is the lambda and not the
        // test. If it failed, the test would be marked as failed but would go on without this
        // state file.
        ASSERT_NE (xml, nullptr);
        xml->getChildByAttribute ("id", id)->setAttribute ("value", value);
        juce::MemoryBlock edited;
        juce::AudioProcessor::copyXmlToBinary (*xml, edited);
        file (name).replaceWithData (edited.getData(), edited.getSize());
    };
    writeEditedState ("clamped.state", "depth", "99.0");
    writeEditedState ("empty-mix.state", "mix", "");
    writeEditedState ("nan-depth.state", "depth", "nan");
    file ("loud.lumbrelpreset").replaceWithText ("<LUMBRELPRESET><PARAM id=\"depth\" value=\"1000\"/><PARAM id=\"mode\" value=\"7\"/></LUMBRELPRESET>");
    struct Case
    {
        juce::StringArray args;
        const char* says; // nullptr: no warning
    };
    // Out of range and not a number are handled differently. A depth of 99 or 1000 is pulled to
    // the nearest bound, 24.0 dB, and a mode of 7 to Hard; a depth of 'nan' has no nearest bound,
    // so the parameter stays at its 6.0 dB. The last two cases read one file, which must give both
    // warnings.
    const Case cases[] = {
        { { "--set", "lowFreq=5k", "--set", "highFreq=2k" }, "warning: lowFreq (5000 Hz) is above highFreq (2000 Hz)" },
        { { "--sidechain", "short-key.wav" }, "warning: the sidechain is shorter than the input" },
        { { "--set", "lowFreq=2k", "--set", "highFreq=5k" }, nullptr },
        { { "--state", "clamped.state" }, "warning: the state file's depth of 99 is out of range: 24.0 dB is used" },
        { { "--state", "empty-mix.state" }, "warning: the state file's mix of '' is not a number: it stays at 100 %" },
        { { "--state", "nan-depth.state" }, "warning: the state file's depth of 'nan' is not a number: it stays at 6.0 dB" },
        { { "--preset", "./loud.lumbrelpreset" }, "warning: the preset file's depth of 1000 is out of range: 24.0 dB is used" },
        { { "--preset", "./loud.lumbrelpreset" }, "warning: the preset file's mode of 7 is out of range: Hard is used" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        juce::StringArray args { "in.wav", "out.wav" };
        args.addArray (c.args);
        const auto run = runTool (folder, args);
        ASSERT_EQ (run.exitCode, 0) << run.err;
        // Compares two truth values, so it works both ways: a missing warning fails the cases that
        // expect one, and an unexpected warning fails the case that expects none.
        EXPECT_EQ (run.err.contains ("warning"), c.says != nullptr) << run.err;
        if (c.says != nullptr)
        {
            EXPECT_TRUE (run.err.contains (c.says)) << run.err;
        }
    }
}

TEST_F (RenderBatch, ANumberMeansThePresetListPresetsShowsUnderIt)
{
    // A user preset named "4" must not take the place of the fourth factory preset.
    const auto home = file ("home");
    const UserPresets userPresets (home.getChildFile (".config/Lumbrel/Presets"));
    LumbrelProcessor processor;
    auto* depth = processor.apvts.getParameter ("depth");
    // 17 dB marks the user preset: if this depth turns up below, the number was taken for a name.
    depth->setValueNotifyingHost (depth->convertTo0to1 (17.0f));
    ASSERT_EQ (userPresets.save ("4", processor.apvts, false).outcome, UserPresets::Outcome::saved);
    const juce::StringArray environment { "HOME=" + home.getFullPathName() };

    juce::StringArray listing;
    listing.addLines (runTool (folder, { "--list-presets" }, {}, environment).out);
    juce::String fourth;
    for (const auto& line : listing)
        if (line.startsWith ("   4  "))
            fourth = line.substring (6);
    ASSERT_TRUE (fourth.isNotEmpty());

    const auto byNumber = runTool (folder, { "--print-state", "--preset", "4" }, {}, environment);
    const auto byName = runTool (folder, { "--print-state", "--preset", fourth }, {}, environment);
    ASSERT_EQ (byNumber.exitCode, 0) << byNumber.err;
    // Choosing by number and by the listed name must give the same value for each parameter. The
    // check after it rules out that both ended up at the user's preset.
    EXPECT_EQ (byNumber.out, byName.out);
    EXPECT_FALSE (byNumber.out.contains ("depth        17.0 dB")) << byNumber.out;
}

TEST_F (RenderBatch, TheSummarySaysWhatTheListenerGets)
{
    writeWav (file ("in.wav"), { 2, 48000, 16 }, loudNoise (2, frames));
    struct Case
    {
        juce::StringArray args;
        const char* says;
    };
    // An output gain of 24 dB multiplies by about 15.8, so any sample above roughly 0.063 passes
    // full scale and is clipped in the 16-bit file. The comma and space at the end of the expected
    // text make sure that more follows the peak.
    const Case cases[] = {
        // Clipped by the file's format: the peak is the written one, full scale, with the count.
        { { "--set", "depth=0", "--set", "output=24" }, "peak 0.0 dBFS, " },
        // Nothing is taken away at mix 0, whatever the engine measured.
        { { "--set", "mix=0" }, "largest reduction 0.0 dB" },
        { { "--set", "bypass=on" }, "largest reduction 0.0 dB" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        juce::StringArray args { "in.wav", "out.wav" };
        args.addArray (c.args);
        const auto run = runTool (folder, args);
        ASSERT_EQ (run.exitCode, 0) << run.err;
        EXPECT_TRUE (run.out.contains (c.says)) << run.out;
    }
}

// The reduction must be a property of the sound and not of how the file was cut up, so a meter
// read once per block, which would miss peaks inside large blocks, fails here.
TEST_F (RenderBatch, TheLargestReductionIsTheSameWhateverTheBlockSize)
{
    // Noise with a loud 3 kHz tone, interleaved: the engine cuts the tone by several dB.
    auto audio = loudNoise (2, 4 * frames, 0.05);
    for (int i = 0; i < 4 * frames; ++i)
        for (int ch = 0; ch < 2; ++ch)
            audio[static_cast<size_t> (2 * i + ch)] += 0.5 * std::sin (2.0 * 3.14159265358979 * 3000.0 * i / 48000.0);
    writeWav (file ("in.wav"), { 2, 48000, 24 }, audio);

    juce::StringArray said;
    // 64 and 512 are ordinary sizes. 65536 splits the 96000 frames into one full block and a rest
    // of 30464, so there are very few points at which a meter could be read.
    for (const char* block : { "64", "512", "65536" })
    {
        const auto run = runTool (folder, { "in.wav", juce::String ("out-") + block + ".wav", "--block", block });
        ASSERT_EQ (run.exitCode, 0) << run.err;
        // Takes the text between the label and the next comma, number and unit together. The
        // comparisons below are of this text, so the values have to agree to the precision that is
        // printed.
        const auto reduction = run.out.fromFirstOccurrenceOf ("largest reduction ", false, false).upToFirstOccurrenceOf (",", false, false);
        said.add (reduction);
    }
    // Three equal zeros would prove nothing, so the reduction must be a real one. If the label
    // were missing, the text would be empty, read as 0, and fail here.
    EXPECT_GT (said[0].getFloatValue(), 3.0f) << said[0];
    EXPECT_EQ (said[1], said[0]);
    EXPECT_EQ (said[2], said[0]);
}

TEST_F (RenderBatch, ANameAtTheFileSystemsLimitIsWritten)
{
    writeWav (file ("in.wav"), {}, loudNoise (2, frames));
    // 251 letters and the four characters of ".wav" make 255. A longer working name, such as this
    // one with a suffix added, would be refused by the file system.
    const auto name = juce::String::repeatedString ("n", 251) + ".wav"; // 255 bytes, the most a name may have
    const auto run = runTool (folder, { "in.wav", name });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_EQ (readStored (file (name)).length(), frames);
}

TEST_F (RenderBatch, ItSpeaksTheConventionsOfACommandLineTool)
{
    writeWav (file ("-dash.wav"), {}, loudNoise (2, frames));
    struct Case
    {
        juce::StringArray args;
        const char* prints;
    };
    // In the last case "--" ends the options, so the two names that start with a dash are taken as
    // files. Without it they would look like switches.
    const Case cases[] = {
        { { "--version" }, "lumbrel-render " },
        { { "--help" }, "Exit status: 0 when every output was written whole" },
        { { "--help" }, "\n2 for a command line the tool cannot take" },
        { { "--", "-dash.wav", "-out.wav" }, "-dash.wav -> " },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        const auto run = runTool (folder, c.args);
        ASSERT_EQ (run.exitCode, 0) << run.err;
        EXPECT_TRUE (run.out.contains (c.prints)) << run.out;
    }
    EXPECT_EQ (readStored (file ("-out.wav")).length(), frames);
}

// Covers each place a file name can stand. In a batch the name costs that one file and the others
// are rendered; as the input or the sidechain of a single render it makes the command line
// unusable.
TEST_F (RenderBatch, ANameThatIsNotUtf8IsRefusedByItsNameAndTheOthersGoOn)
{
    writeWav (file ("good.wav"), {}, loudNoise (2, frames));
    // "café.wav" in Latin-1, made by the shell: a juce::String holds UTF-8 text only.
    const juce::String latin1 = "\"$(printf 'caf\\351.wav')\"";
    const auto inFolder = "cd '" + folder.getFullPathName() + "' && ";
    ASSERT_EQ (std::system ((inFolder + "cp good.wav " + latin1).toRawUTF8()), 0);
    // The offending byte is expected as the four visible characters \xE9, so the message itself
    // stays valid text on any terminal.
    const juce::String refused = "lumbrel-render: caf\\xE9.wav: the name is not UTF-8 text, and names in other encodings are not supported";

    struct Case
    {
        const char* what;
        juce::String args;
        juce::String says; // all of stderr
        int exitCode;      // 1 for a batch with a file that failed, 2 for a command line refused
    };
    const Case cases[] = {
        { "in a batch", "--out-dir out -q good.wav " + latin1,
          refused + "\nlumbrel-render: 1 of 2 files rendered into " + file ("out").getFullPathName() + ", 1 failed", 1 },
        { "as the input", latin1 + " out.wav", refused, 2 },
        { "as the sidechain", "good.wav out.wav --sidechain " + latin1, refused, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        file ("out").deleteRecursively();
        const auto before = contentsOf (folder);
        // stderr goes to a file beside the test's folder, not in it, so that it does not show up
        // in the comparison of contents below. Its name includes the folder's, which keeps it
        // apart from those of other folders.
        const int status = std::system ((inFolder + "'" LUMBREL_RENDER_BINARY "' " + c.args + " 2> ../err-" + folder.getFileName()).toRawUTF8());
        const auto err = folder.getSiblingFile ("err-" + folder.getFileName());
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == c.exitCode) << status;
        EXPECT_EQ (toolOutputOf (err), c.says);
        // Lies outside the fixture's folder, so the test removes it itself.
        err.deleteFile();
        auto after = contentsOf (folder);
        const bool batch = juce::String (c.what) == "in a batch";
        // A batch adds exactly two entries, the directory and good.wav, so the erasures add up to
        // 2; a refused command line must have made neither, so they add up to 0. What remains must
        // equal the snapshot.
        EXPECT_EQ (after.erase ("out/good.wav") + after.erase ("out/"), batch ? 2u : 0u) << "the other file was not rendered";
        EXPECT_TRUE (after == before) << "a file was changed, added or removed";
    }
}

TEST_F (RenderBatch, AValueAttachedIsTheSameAsOneApartAndNoClobberKeepsWhatExists)
{
    writeWav (file ("a.wav"), {}, loudNoise (2, frames, 0.5, 1));
    writeWav (file ("b.wav"), {}, loudNoise (2, frames, 0.5, 2));
    struct Case
    {
        juce::StringArray apart, attached;
        const char *apartWrites, *attachedWrites; // the same sound
    };
    // Each case is one command in two spellings, writing to different places so that both results
    // exist at the end: "--set depth=3dB" against "--set=depth=3dB", and "-j 2" against "-j2". In
    // the attached --set the first equals sign ends the option and the second belongs to the
    // value.
    const Case cases[] = {
        { { "a.wav", "apart.wav", "--set", "depth=3dB", "--block", "256", "-q" },
          { "a.wav", "attached.wav", "--set=depth=3dB", "--block=256", "-q" }, "apart.wav", "attached.wav" },
        { { "--out-dir", "apart", "-j", "2", "-q", "a.wav", "b.wav" },
          { "--out-dir=attached", "-j2", "-q", "a.wav", "b.wav" }, "apart/b.wav", "attached/b.wav" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attached.joinIntoString (" "));
        for (const auto& args : { c.apart, c.attached })
        {
            const auto run = runTool (folder, args);
            ASSERT_EQ (run.exitCode, 0) << run.err;
        }
        const auto apart = readStored (file (c.apartWrites)), attached = readStored (file (c.attachedWrites));
        ASSERT_EQ (apart.length(), frames);
        // Compares the stored sample codes, with the length checked first so that two empty
        // results cannot pass as equal.
        EXPECT_TRUE (apart.codes == attached.codes);
    }

    // --no-clobber: a new output is written, an existing one kept, and a batch goes on.
    file ("kept").createDirectory();
    // 480 frames from another seed, so a render of the 24000-frame a.wav could not be mistaken for
    // it.
    writeWav (file ("kept/a.wav"), {}, loudNoise (2, 480, 0.5, 3));
    const auto before = contentsOf (file ("kept"));
    const auto run = runTool (folder, { "--out-dir", "kept", "-n", "-q", "a.wav", "b.wav" });
    // Keeping an existing file counts as a failure of that file, so the batch ends with 1 although
    // b.wav is written.
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_TRUE (run.err.startsWith ("lumbrel-render: " + file ("a.wav").getFullPathName() + ": output exists, and --no-clobber keeps it: "))
        << run.err;
    // The index on the temporary map adds an empty entry if a.wav is gone, so a deleted file
    // should show up as a difference here; at would throw instead.
    EXPECT_TRUE (contentsOf (file ("kept"))["a.wav"] == before.at ("a.wav")) << "an existing output was replaced";
    EXPECT_EQ (readStored (file ("kept/b.wav")).length(), frames);
    EXPECT_EQ (runTool (folder, { "a.wav", "new.wav", "-n", "-q" }).exitCode, 0);
    EXPECT_EQ (readStored (file ("new.wav")).length(), frames);
}

// Progress lines are drawn just when the tool writes to a terminal, so script(1) provides one and
// its output is captured with the escape sequences in it.
TEST_F (RenderBatch, OnATerminalEachFileHasAProgressLineThatEveryMessageClearsFirst)
{
    if (std::system ("command -v script > /dev/null") != 0)
        GTEST_SKIP() << "no script(1) to give the tool a terminal";
    writeWav (file ("a.wav"), {}, loudNoise (2, frames, 0.5, 1));
    writeWav (file ("b.wav"), {}, loudNoise (2, frames, 0.5, 2));
    WavFormat claimsMore { 2, 48000, 24 };
    // The header promises 48000 frames while 24000 are stored, which makes the tool print a
    // warning at a moment when progress is on the screen.
    claimsMore.claimedFrames = 2 * frames; // warned of after the render, its progress shown
    writeWav (file ("cut.wav"), claimsMore, loudNoise (2, frames, 0.5, 3));

    struct Case
    {
        const char* what;
        juce::String args;
        juce::StringArray progress; // each drawn at least once
        juce::String message;       // printed after the progress lines were cleared
    };
    const Case cases[] = {
        { "a batch", "--out-dir out -j 2 a.wav b.wav cut.wav", { "rendering a.wav ", "rendering b.wav ", "rendering cut.wav ", "files done" },
          "lumbrel-render: " + file ("cut.wav").getFullPathName() + ": warning: the input's header claims" },
        { "one file", "cut.wav out.wav", { "rendering 100%" }, "lumbrel-render: warning: the input's header claims" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // -e makes script return the tool's own exit status, without which the check below would
        // not see a failed render; -q drops script's own messages. The typescript goes to
        // /dev/null, and what the terminal shows is taken from stdout. The tool's path sits in
        // single quotes inside the double quotes of -c.
        const auto line = "cd '" + folder.getFullPathName() + "' && script -qec \"'" LUMBREL_RENDER_BINARY "' " + c.args
                          + "\" /dev/null > terminal.txt";
        ASSERT_EQ (std::system (line.toRawUTF8()), 0) << file ("terminal.txt").loadFileAsString();
        const auto shown = file ("terminal.txt").loadFileAsString();
        for (const auto& p : c.progress)
            EXPECT_TRUE (shown.contains (p)) << p << " never shown in " << shown;
        // ESC [ J erases from the cursor to the end of the screen. It must stand directly before
        // the message, or the text would run on from a half-drawn progress line.
        EXPECT_TRUE (shown.contains ("\x1b[J" + c.message)) << "a message printed into a progress line: " << shown;
        // Every summary line whole, on its own line, once the escapes that clear are taken out.
        juce::StringArray lines;
        // Turning each erase sequence into a carriage return and splitting at both line characters
        // makes every drawn piece a line of its own. A progress text, an erase and "a.wav -> ...
        // clipped" become two entries, the second being the clean summary.
        lines.addTokens (shown.replace ("\x1b[J", "\r"), "\r\n", "");
        for (const auto* name : { "a.wav", "b.wav", "cut.wav" })
            if (c.args.contains (name))
            {
                int whole = 0;
                // The sum of matches must be 1: 0 means the summary was broken up or mixed with
                // progress text, and 2 that it was printed twice.
                for (const auto& l : lines)
                    whole += l.startsWith (juce::String (name) + " -> ") && l.endsWith (" clipped") ? 1 : 0;
                EXPECT_EQ (whole, 1) << name << " in " << shown;
            }
        file ("out").deleteRecursively();
    }
}
