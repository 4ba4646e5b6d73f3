/*
 * Checks the processor from the host's side: the bus layouts it accepts, its names and buses, its
 * single program and its bypass parameter. Most of this is asked of a processor that has not been
 * prepared and plays nothing. The last test does render sound, once for each combination of
 * editors and tools reading the display, and holds the output of its first run as the reference
 * for the others.
 */
#include "support/EditorTestHelpers.h"
#include "support/TestHelpers.h"

#include <memory>
#include <vector>

using namespace lumbrel;

namespace
{
using Set = juce::AudioChannelSet;

// The position in a list is the bus index: the main bus comes first and the sidechain, if listed,
// second.
struct LayoutCase
{
    const char* what;
    std::vector<Set> inputs;
    std::vector<Set> outputs;
    bool accepted;
};

juce::AudioProcessor::BusesLayout makeLayout (const LayoutCase& c)
{
    juce::AudioProcessor::BusesLayout layout;
    for (const auto& s : c.inputs)
        layout.inputBuses.add (s);
    for (const auto& s : c.outputs)
        layout.outputBuses.add (s);
    return layout;
}
} // namespace

// Accepted are mono or stereo main buses, the same on both sides, with a sidechain that is left
// out, disabled, mono or stereo, whatever the main width. The channel set counts and not just its
// size: one discrete channel is refused although mono is accepted. The empty layout must be
// refused without reading a first bus that is not there.
TEST (ProcessorShell, LayoutRule)
{
    const auto mono = Set::mono(), stereo = Set::stereo(), off = Set::disabled();
    const LayoutCase cases[] = {
        { "mono in, mono out", { mono, off }, { mono }, true },
        { "stereo in, stereo out", { stereo, off }, { stereo }, true },
        { "stereo with mono sidechain", { stereo, mono }, { stereo }, true },
        { "stereo with stereo sidechain", { stereo, stereo }, { stereo }, true },
        { "mono with stereo sidechain", { mono, stereo }, { mono }, true },
        { "main buses only", { stereo }, { stereo }, true },
        { "mono in, stereo out", { mono, off }, { stereo }, false },
        { "stereo in, mono out", { stereo, off }, { mono }, false },
        { "5.1 main buses", { Set::create5point1(), off }, { Set::create5point1() }, false },
        { "disabled main buses", { off, off }, { off }, false },
        { "one discrete channel", { Set::discreteChannels (1), off }, { Set::discreteChannels (1) }, false },
        { "three-channel sidechain", { stereo, Set::createLCR() }, { stereo }, false },
        { "no buses at all", {}, {}, false },
    };

    LumbrelProcessor processor;
    for (const auto& c : cases)
        EXPECT_EQ (processor.isBusesLayoutSupported (makeLayout (c)), c.accepted) << c.what;
}

TEST (ProcessorShell, WhatTheHostSees)
{
    LumbrelProcessor processor;

    EXPECT_EQ (processor.getName(), "Lumbrel");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi() || processor.producesMidi() || processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());

    // The counts are asserted because the lines below use the buses at these indices without
    // checking for null.
    ASSERT_EQ (processor.getBusCount (true), 2);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 1)->getName(), "Sidechain");
    EXPECT_EQ (processor.getBus (true, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (processor.getBus (true, 1)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    // The sidechain is stereo by default once it is switched on, but it starts switched off.
    EXPECT_FALSE (processor.getBus (true, 1)->isEnabledByDefault());

    // The host's bypass has to be the processor's own parameter, so that both always show the same
    // state.
    auto* bypass = dynamic_cast<juce::RangedAudioParameter*> (processor.getBypassParameter());
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->getParameterID(), "bypass");
}

TEST (ProcessorShell, OneNamelessProgramThatChangesNothing)
{
    LumbrelProcessor processor;
    // Twice the default of 6, so a program change that reset the parameters would be noticed.
    lumbrel::test::setValue (processor, "depth", 12.0f);

    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");

    processor.setCurrentProgram (0);
    processor.changeProgramName (0, "renamed");
    EXPECT_EQ (processor.getProgramName (0), "");
    EXPECT_FLOAT_EQ (lumbrel::test::getValue (processor, "depth"), 12.0f);
}

TEST (ProcessorShell, BypassIsSavedLikeAnyParameter)
{
    LumbrelProcessor source, restored;
    // The default is off, so the other processor can get this value from the state alone.
    source.getBypassParameter()->setValueNotifyingHost (1.0f);

    const auto block = lumbrel::test::saveState (source);
    restored.setStateInformation (block.getData(), static_cast<int> (block.getSize()));

    EXPECT_EQ (restored.getBypassParameter()->getValue(), 1.0f);
}

TEST (ProcessorShell, TheDisplayIsBuiltWhileSomeoneReadsItAndTheSoundIsTheSameEitherWay)
{
    // Who reads the analyser's display while a tone in noise plays: each editor and each tool
    // holding a reader counts, and an editor closed again stops counting.
    struct Case
    {
        const char* who;
        bool editorOpen;
        bool editorClosedBefore;
        int tools;
        int readers;
    };
    // The expected count is the open editor plus the tools, for example 1 + 2 = 3. The first case
    // must stay the one without readers, because its output becomes the reference.
    const Case cases[] = {
        { "nobody", false, false, 0, 0 },
        { "an editor", true, false, 0, 1 },
        { "a tool reading the snapshot", false, false, 1, 1 },
        { "an editor and two tools", true, false, 2, 3 },
        { "an editor closed before the sound", false, true, 0, 0 },
        { "a tool, and an editor closed before the sound", false, true, 1, 1 },
    };

    juce::AudioBuffer<float> input (2, 48000);
    input.clear();
    for (int ch = 0; ch < 2; ++ch)
    {
        lumbrel::test::addNoise (input, ch, 0.05f, 3 + ch);
        lumbrel::test::addSine (input, ch, 2500.0f, 0.5f, 48000.0);
    }

    juce::AudioBuffer<float> unread;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.who);
        LumbrelProcessor p;
        lumbrel::test::setLayout (p, 2, 0);
        p.prepareToPlay (48000.0, 480);
        // Opens an editor and destroys it again at once, so its reader must be gone before the
        // count is taken.
        if (c.editorClosedBefore)
            lumbrel::test::open (p).reset();
        const auto editor = c.editorOpen ? lumbrel::test::open (p) : lumbrel::test::EditorPtr();
        // The readers count for as long as they exist. Declared after the processor, they and the
        // editor are destroyed before it.
        std::vector<std::unique_ptr<LumbrelProcessor::DisplayReader>> tools;
        for (int t = 0; t < c.tools; ++t)
            tools.push_back (std::make_unique<LumbrelProcessor::DisplayReader> (p));
        EXPECT_EQ (p.displayReaders(), c.readers);

        const auto& snapshot = p.engines.snapshot();
        // Taken as a starting point, so that the check below does not rely on the counter
        // beginning at zero.
        const auto framesBefore = snapshot.frameCounter.load();
        const auto output = lumbrel::test::render (p, input, 480);

        // Read, the display is published every frame and shows the tone's cut; unread, not at all.
        const auto frames = snapshot.frameCounter.load() - framesBefore;
        // A frame is published every 512 samples: 48000 / 512 is 93.75, and the integer division
        // leaves the 93 that are complete.
        EXPECT_EQ (frames, c.readers > 0 ? 48000 / 512 : 0);
        if (c.readers > 0)
        {
            EXPECT_GT (snapshot.maxReductionDb.load(), 1.0f);
        }

        // An empty buffer means that no reference exists yet, so the first case is stored here and
        // then compared with itself.
        if (unread.getNumSamples() == 0)
            unread = output;
        // Exact equality, with no tolerance: building the display must not touch the sound at all.
        // The assertion ends the test at the first difference instead of reporting up to 96000 of
        // them.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < output.getNumSamples(); ++i)
                ASSERT_EQ (output.getSample (ch, i), unread.getSample (ch, i)) << "channel " << ch << ", sample " << i;
    }
}
