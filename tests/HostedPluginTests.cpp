// Loads the built plug-in bundles the way a host does, through JUCE's plug-in hosting.
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace
{
enum class Format { vst3, lv2 };

std::string formatName (const testing::TestParamInfo<Format>& info)
{
    return info.param == Format::vst3 ? "VST3" : "LV2";
}

std::unique_ptr<juce::AudioPluginInstance> load (Format format, double rate, int blockSize)
{
    juce::OwnedArray<juce::PluginDescription> types;
    std::unique_ptr<juce::AudioPluginFormat> host;

    if (format == Format::vst3)
    {
        host = std::make_unique<juce::VST3PluginFormat>();
        host->findAllTypesForFile (types, LUMBREL_VST3_BUNDLE);
    }
    else
    {
        // JUCE's LV2 hosting ignores LV2_PATH: it searches the folder it is given.
        host = std::make_unique<juce::LV2PluginFormat>();
        const auto folder = juce::File (LUMBREL_LV2_BUNDLE).getParentDirectory().getFullPathName();
        for (const auto& id : host->searchPathsForPlugins (juce::FileSearchPath (folder), true, false))
            host->findAllTypesForFile (types, id);
    }

    if (types.isEmpty())
        return nullptr;

    juce::String error;
    auto instance = host->createInstanceFromDescription (*types[0], rate, blockSize, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}

juce::AudioProcessor::BusesLayout layoutOf (juce::AudioChannelSet main, juce::AudioChannelSet sidechain)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (main);
    layout.inputBuses.add (sidechain);
    layout.outputBuses.add (main);
    return layout;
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

class HostedPlugin : public testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        plugin = load (GetParam(), 48000.0, 512);
        ASSERT_NE (plugin, nullptr) << "could not load the built bundle";
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
};
} // namespace

TEST_P (HostedPlugin, ListsTheSixteenParametersByName)
{
    const juce::StringArray expected { "Depth", "Sharpness", "Selectivity", "Attack", "Release", "Mode", "Delta", "Mix",
                                       "Input", "Output", "Low Freq", "High Freq", "Tilt", "Sidechain", "Stereo", "Bypass" };
    juce::StringArray names;
    for (auto* p : plugin->getParameters())
        names.add (p->getName (100));

    if (GetParam() == Format::lv2)
    {
        // JUCE's LV2 hosting lists parameters by name and puts a bypass of its own, made
        // from the lv2:enabled port, in front of them.
        ASSERT_EQ (names[0], "Bypass");
        names.remove (0);
        auto sorted = expected;
        sorted.sortNatural();
        EXPECT_EQ (names, sorted) << names.joinIntoString (", ");
    }
    else
    {
        EXPECT_EQ (names, expected) << names.joinIntoString (", ");
    }
    EXPECT_EQ (plugin->getName(), "Lumbrel");
}

TEST_P (HostedPlugin, ReportsTheFrameLengthAsLatency)
{
    // VST3 reports a latency change through the message thread, LV2 through its latency
    // port after a run: give both a block and a moment, as a host would.
    plugin->prepareToPlay (48000.0, 512);
    processSines (*plugin, 1);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_EQ (plugin->getLatencySamples(), 2048);
    plugin->releaseResources();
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

INSTANTIATE_TEST_SUITE_P (Bundles, HostedPlugin, testing::Values (Format::vst3, Format::lv2), formatName);
