#include "support/TestHelpers.h"

using namespace lumbrel;

namespace
{
using Set = juce::AudioChannelSet;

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

    ASSERT_EQ (processor.getBusCount (true), 2);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 1)->getName(), "Sidechain");
    EXPECT_EQ (processor.getBus (true, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (processor.getBus (true, 1)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_FALSE (processor.getBus (true, 1)->isEnabledByDefault());

    auto* bypass = dynamic_cast<juce::RangedAudioParameter*> (processor.getBypassParameter());
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->getParameterID(), "bypass");
}

TEST (ProcessorShell, OneNamelessProgramThatChangesNothing)
{
    LumbrelProcessor processor;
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
    source.getBypassParameter()->setValueNotifyingHost (1.0f);

    const auto block = lumbrel::test::saveState (source);
    restored.setStateInformation (block.getData(), static_cast<int> (block.getSize()));

    EXPECT_EQ (restored.getBypassParameter()->getValue(), 1.0f);
}
