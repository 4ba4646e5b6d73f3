// Loads the built plug-in bundles the way hosts do, through JUCE's plug-in hosting.
#include "BundleHosting.h"
#include "HostedTestSignal.h"
#include "support/RealtimeGuard.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

using namespace lumbrel::test;

namespace
{
// The parameter of that name. JUCE's LV2 hosting lists an LV2's control ports first and its
// patch properties after them, each parameter once as each; this is the property, the one
// hosts that show properties (and the plug-in's own editor) use. (That hosting also drops a
// port value set before prepareToPlay, when it makes the instance anew from its ports.)
juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    juce::AudioProcessorParameter* found = nullptr;
    for (auto* p : plugin.getParameters())
        if (p->getName (100) == name && p != plugin.getBypassParameter())
            found = p;
    if (found == nullptr)
        ADD_FAILURE() << "no parameter " << name;
    return found;
}

// Runs a few blocks of a sine (and a different sine on the sidechain channels, if any)
// and returns the largest output magnitude; fails on any non-finite sample.
float processSines (juce::AudioPluginInstance& plugin, int blocks)
{
    const int blockSize = 512;
    const int mainChannels = plugin.getMainBusNumInputChannels();
    juce::AudioBuffer<float> buffer (juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()), blockSize);
    juce::MidiBuffer midi;
    float peak = 0.0f;
    int64_t t = 0;

    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < blockSize; ++i, ++t)
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                buffer.setSample (ch, i, 0.25f * std::sin (static_cast<float> (t) * (ch < mainChannels ? 0.05f : 0.11f)));

        plugin.processBlock (buffer, midi);

        for (int ch = 0; ch < plugin.getTotalNumOutputChannels(); ++ch)
            for (int i = 0; i < blockSize; ++i)
            {
                const auto v = buffer.getSample (ch, i);
                EXPECT_TRUE (std::isfinite (v));
                peak = juce::jmax (peak, std::abs (v));
            }
    }
    return peak;
}

// Renders the test input with lumbrel-render and the given --set arguments.
juce::AudioBuffer<float> renderWithTheTool (const juce::StringArray& settings)
{
    const auto input = testInput();
    const juce::TemporaryFile folderHolder ("lumbrel-host-render");
    const auto folder = folderHolder.getFile();
    folder.createDirectory();
    const auto inFile = folder.getChildFile ("in.wav"), outFile = folder.getChildFile ("out.wav");
    {
        auto stream = std::make_unique<juce::FileOutputStream> (inFile);
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (stream.get(), testRate, 2, 32, {}, 0));
        stream.release();
        writer->writeFromAudioSampleBuffer (input, 0, testLength);
    }

    juce::StringArray command { LUMBREL_RENDER_BINARY, inFile.getFullPathName(), outFile.getFullPathName() };
    for (const auto& s : settings)
        command.addArray ({ "--set", s });

    juce::ChildProcess render;
    juce::AudioBuffer<float> output (2, testLength);
    output.clear();
    if (! render.start (command))
    {
        ADD_FAILURE() << "cannot start " << LUMBREL_RENDER_BINARY;
        return output;
    }
    const auto renderOutput = render.readAllProcessOutput();
    EXPECT_EQ (render.getExitCode(), 0u) << renderOutput;

    juce::WavAudioFormat wav;
    if (std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (outFile), true)); reader != nullptr)
        reader->read (&output, 0, testLength, 0, true, true);
    folder.deleteRecursively();
    return output;
}

// Runs the test input through a hosted plug-in and returns the largest difference from
// `expected` once the output is aligned by the latency.
float largestDifferenceFrom (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& expected)
{
    const auto input = testInput();
    plugin.prepareToPlay (testRate, testBlockSize);
    juce::AudioBuffer<float> block (juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()), testBlockSize);
    juce::MidiBuffer midi;
    float worst = 0.0f;

    for (int start = 0; start < testLength + testLatency; start += testBlockSize)
    {
        block.clear();
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < testBlockSize && start + i < testLength; ++i)
                block.setSample (ch, i, input.getSample (ch, start + i));

        plugin.processBlock (block, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < testBlockSize; ++i)
                if (const int t = start + i - testLatency; t >= 0 && t < testLength)
                    worst = std::max (worst, std::abs (block.getSample (ch, i) - expected.getSample (ch, t)));
    }
    plugin.releaseResources();
    return worst;
}

class HostedPlugin : public testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        plugin = load (GetParam(), testRate, testBlockSize);
        ASSERT_NE (plugin, nullptr) << "could not load the built bundle";
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
};
} // namespace

TEST_P (HostedPlugin, ListsItsParametersByName)
{
    const juce::StringArray expected { "Depth", "Sharpness", "Selectivity", "Attack", "Release", "Mode",
                                       "Delta", "Mix", "Input", "Output", "Low Freq", "High Freq",
                                       "Tilt", "Sidechain", "Stereo", "Bypass", "Latency",
                                       "Band 1 Frequency", "Band 1 Gain", "Band 2 Frequency",
                                       "Band 2 Gain", "Band 2 Width", "Band 3 Frequency",
                                       "Band 3 Gain", "Band 3 Width", "Band 4 Frequency",
                                       "Band 4 Gain", "Band 4 Width", "Band 5 Frequency",
                                       "Band 5 Gain", "Band 5 Width", "Band 6 Frequency",
                                       "Band 6 Gain" };
    juce::StringArray names;
    for (auto* p : plugin->getParameters())
        names.add (p->getName (100));

    if (GetParam() == Format::lv2)
    {
        // JUCE's LV2 hosting puts a bypass of its own, made from the lv2:enabled port, in
        // front; then the parameters' control ports, in the plug-in's order; then their
        // patch properties, by name.
        ASSERT_EQ (names[0], "Bypass");
        names.remove (0);
        auto expectedHere = expected;
        auto sorted = expected;
        sorted.sortNatural();
        expectedHere.addArray (sorted);
        EXPECT_EQ (names, expectedHere) << names.joinIntoString (", ");
    }
    else
    {
        EXPECT_EQ (names, expected) << names.joinIntoString (", ");
    }
    EXPECT_EQ (plugin->getName(), "Lumbrel");
}

TEST_P (HostedPlugin, NamesTheMakerAndTheVersionOfTheBuild)
{
    const auto description = plugin->getPluginDescription();
    EXPECT_EQ (description.manufacturerName, LUMBREL_COMPANY_NAME);
    // JUCE's LV2 hosting reads no version; the LV2 description's own test checks its revision.
    if (GetParam() == Format::vst3)
    {
        EXPECT_EQ (description.version, LUMBREL_VERSION);
    }
}

TEST_P (HostedPlugin, ReportsTheLatencyOfEachModeAndLinesUpByIt)
{
    // Depth 0 passes an impulse unchanged, as late as the mode says. An LV2 host hands the
    // plug-in its parameters in the next run (after preparing, a new instance gets them all
    // again), and the plug-in tells of a latency on the message thread: VST3 hears it from
    // there, LV2 reads its latency port after a run. So the mode is set, run in and given a
    // moment, the host prepares again as it does when told, and reads the latency as it can.
    struct Case
    {
        const char* mode;
        float normalised; // of the four items
        double rate;
        int latency;
    };
    const Case cases[] = {
        { "Standard", 2.0f / 3.0f, 48000.0, 2048 },
        { "Live", 0.0f, 48000.0, 0 },
        { "Low", 1.0f / 3.0f, 48000.0, 1024 },
        { "High", 1.0f, 48000.0, 4096 },
        { "Standard", 2.0f / 3.0f, 44100.0, 2048 },
        { "Live", 0.0f, 44100.0, 0 },
        { "Low", 1.0f / 3.0f, 44100.0, 1024 },
        { "High", 1.0f, 44100.0, 4096 },
        { "Standard", 2.0f / 3.0f, 96000.0, 4096 },
        { "Live", 0.0f, 96000.0, 0 },
        { "Low", 1.0f / 3.0f, 96000.0, 2048 },
        { "High", 1.0f, 96000.0, 8192 },
        { "Standard", 2.0f / 3.0f, 192000.0, 8192 },
        { "Live", 0.0f, 192000.0, 0 },
        { "Low", 1.0f / 3.0f, 192000.0, 4096 },
        { "High", 1.0f, 192000.0, 16384 },
    };

    parameterNamed (*plugin, "Depth")->setValueNotifyingHost (0.0f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.mode) + " at " + juce::String (c.rate));
        const int blockSize = 512, impulseAt = 100;
        juce::AudioBuffer<float> buffer (juce::jmax (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels()), blockSize);
        juce::MidiBuffer midi;
        parameterNamed (*plugin, "Latency")->setValueNotifyingHost (c.normalised);
        plugin->prepareToPlay (c.rate, blockSize);
        plugin->processBlock (buffer, midi);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (150);
        plugin->releaseResources();
        plugin->prepareToPlay (c.rate, blockSize);

        int peakAt = -1;
        float peak = 0.0f;
        for (int b = 0; b * blockSize <= c.latency + impulseAt + blockSize; ++b)
        {
            buffer.clear();
            if (b == 0)
                buffer.setSample (0, impulseAt, 1.0f);
            plugin->processBlock (buffer, midi);
            for (int i = 0; i < blockSize; ++i)
                if (std::abs (buffer.getSample (0, i)) > peak)
                {
                    peak = std::abs (buffer.getSample (0, i));
                    peakAt = b * blockSize + i;
                }
        }
        juce::MessageManager::getInstance()->runDispatchLoopUntil (150);
        buffer.clear();
        plugin->processBlock (buffer, midi);
        EXPECT_EQ (plugin->getLatencySamples(), c.latency);
        EXPECT_EQ (peakAt, impulseAt + c.latency);
        EXPECT_NEAR (peak, 1.0f, 1e-5f);
        plugin->releaseResources();
    }
}

TEST_P (HostedPlugin, BusLayouts)
{
    const auto mono = juce::AudioChannelSet::mono(), stereo = juce::AudioChannelSet::stereo();

    EXPECT_TRUE (plugin->checkBusesLayoutSupported (layoutOf (stereo, stereo)));

    juce::AudioProcessor::BusesLayout monoToStereo;
    monoToStereo.inputBuses.add (mono);
    monoToStereo.inputBuses.add (stereo);
    monoToStereo.outputBuses.add (stereo);
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (monoToStereo));
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (layoutOf (juce::AudioChannelSet::create5point1(), stereo)));

    if (GetParam() == Format::vst3)
    {
        EXPECT_TRUE (plugin->checkBusesLayoutSupported (layoutOf (stereo, juce::AudioChannelSet::disabled())));
        EXPECT_TRUE (plugin->checkBusesLayoutSupported (layoutOf (mono, mono)));
        EXPECT_TRUE (plugin->checkBusesLayoutSupported (layoutOf (stereo, mono)));
    }
    else
    {
        // The LV2 ports are fixed, and the sidechain ports are required there, so a
        // host can never leave them unconnected.
        EXPECT_FALSE (plugin->checkBusesLayoutSupported (layoutOf (stereo, juce::AudioChannelSet::disabled())));
    }
}

TEST_P (HostedPlugin, ProcessesWithTheSidechainConnected)
{
    ASSERT_TRUE (plugin->setBusesLayout (layoutOf (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo())));
    plugin->prepareToPlay (48000.0, 512);
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 4);
    EXPECT_GT (processSines (*plugin, 12), 0.0f);
    plugin->releaseResources();
}

TEST_P (HostedPlugin, ProcessesWithTheSidechainLeftUnconnected)
{
    if (GetParam() == Format::vst3)
    {
        ASSERT_TRUE (plugin->setBusesLayout (layoutOf (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::disabled())));
        EXPECT_EQ (plugin->getTotalNumInputChannels(), 2);
    }
    else
    {
        // Asking to disable it is refused; the host keeps the ports connected.
        EXPECT_FALSE (plugin->setBusesLayout (layoutOf (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::disabled())));
    }

    plugin->prepareToPlay (48000.0, 512);
    EXPECT_GT (processSines (*plugin, 12), 0.0f);
    plugin->releaseResources();
}

TEST_P (HostedPlugin, RendersWhatLumbrelRenderRenders)
{
    const auto expected = renderWithTheTool ({ "depth=12", "stereo=L / R", "tilt=2" });

    // The same settings through the host's parameter interface, as normalised values.
    parameterNamed (*plugin, "Depth")->setValueNotifyingHost (0.5f);        // 12 dB of 0..24
    parameterNamed (*plugin, "Stereo")->setValueNotifyingHost (0.5f);       // "L / R", the middle of three
    parameterNamed (*plugin, "Tilt")->setValueNotifyingHost (8.0f / 12.0f); // 2 dB of -6..6

    EXPECT_LT (largestDifferenceFrom (*plugin, expected), 1e-6f);
}

// A host's generic interface offers a choice by its labels and sets the value it finds
// beside the label: each label must select the mode it names.
TEST_P (HostedPlugin, PickingAStereoModeByItsLabelSelectsThatMode)
{
    auto* stereo = parameterNamed (*plugin, "Stereo");
    ASSERT_NE (stereo, nullptr);
    parameterNamed (*plugin, "Depth")->setValueNotifyingHost (0.5f);

    for (const juce::String label : { "Linked", "L / R", "Mid / Side" })
    {
        SCOPED_TRACE (label);
        stereo->setValueNotifyingHost (stereo->getValueForText (label));
        EXPECT_EQ (stereo->getCurrentValueAsText(), label);
        EXPECT_LT (largestDifferenceFrom (*plugin, renderWithTheTool ({ "depth=12", "stereo=" + label })), 1e-6f);
    }
}

INSTANTIATE_TEST_SUITE_P (Bundles, HostedPlugin, testing::Values (Format::vst3, Format::lv2), formatName);

//==============================================================================
TEST (HostedVst3, ProcessingAllocatesNothing)
{
    struct Case
    {
        const char* what;
        juce::AudioChannelSet sidechain;
    };
    const Case cases[] = { { "sidechain connected", juce::AudioChannelSet::stereo() },
                           { "mono sidechain", juce::AudioChannelSet::mono() },
                           { "no sidechain", juce::AudioChannelSet::disabled() } };

    for (const auto& c : cases)
    {
        auto plugin = load (Format::vst3, testRate, testBlockSize);
        ASSERT_NE (plugin, nullptr);
        ASSERT_TRUE (plugin->setBusesLayout (layoutOf (juce::AudioChannelSet::stereo(), c.sidechain)));
        plugin->prepareToPlay (testRate, testBlockSize);

        juce::AudioBuffer<float> block (plugin->getTotalNumInputChannels(), testBlockSize);
        juce::MidiBuffer midi;
        juce::Random random (3);
        int counted = 0;

        for (int b = 0; b < 40; ++b)
        {
            for (int ch = 0; ch < block.getNumChannels(); ++ch)
                for (int i = 0; i < testBlockSize; ++i)
                    block.setSample (ch, i, random.nextFloat() - 0.5f);

            if (b == 20) // a parameter change reaches the plug-in with the next block
                parameterNamed (*plugin, "Sharpness")->setValueNotifyingHost (0.8f);

            resetRealtimeViolations();
            {
                const AudioThreadScope audioThread;
                plugin->processBlock (block, midi);
            }
            if (b > 0) // the host's own first-block set-up is not the plug-in's
                counted += realtimeViolations().allocations;
        }
        plugin->releaseResources();
        EXPECT_EQ (counted, 0) << c.what;
    }
}
