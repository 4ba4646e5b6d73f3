// Loads the built plug-in bundles the way a host does, through JUCE's plug-in hosting.
#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace
{
// Runs one set of parameterised tests against both plug-in formats, with this value choosing the
// format. Before each test the fixture loads a fresh instance at 48 kHz with blocks of 512, so no
// test sees settings left by another. The tests then query that instance, or set a layout or
// parameters, prepare it, process blocks and release it, in that order. Where the two formats
// differ in what the host sees, a test branches on the format. The last test also runs a separate
// render program on the same input and compares the two outputs sample by sample.
enum class Format { vst3, lv2 };

// The result becomes the last part of the test name, as in Bundles/HostedPlugin.BusLayouts/VST3,
// so it has to be unique per format and free of punctuation.
std::string formatName (const testing::TestParamInfo<Format>& info)
{
    return info.param == Format::vst3 ? "VST3" : "LV2";
}

// Scans the bundle for plug-in descriptions and instantiates the first one found. An empty scan
// gives null without recording a failure here; the caller has to check the pointer. An error text
// from the instantiation is recorded but does not stop the test.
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
        // The scan starts from the folder that holds the bundle, and what it returns are plug-in
        // identifiers, which are then resolved to descriptions one at a time.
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

// The main set is used for both input and output, so this can only describe layouts whose main
// buses match. The order matters: main is input bus 0 and the sidechain is input bus 1.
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
    // Processing happens in place, so the buffer must be wide enough for whichever side has more
    // channels: with a stereo sidechain that is 4 inputs against 2 outputs.
    juce::AudioBuffer<float> buffer (juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()), blockSize);
    juce::MidiBuffer midi;
    float peak = 0.0f;
    int64_t t = 0;

    for (int b = 0; b < blocks; ++b)
    {
        // The input is written afresh for every block because the previous call left its output in
        // the same channels.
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
        // A fatal failure in the next check makes googletest skip the test body, which is why the
        // tests use the pointer without checking it again.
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

    // The VST3 branch checks the order as well as the names, while this one can only check the set
    // of names. Removing the host's own entry leaves the plug-in's Bypass in the list, so all
    // sixteen are still compared.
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

    // Built by hand because the helper cannot express a main output that differs from the main
    // input.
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
    // The layout is set before preparing, so that the plug-in is prepared for the channels it will
    // get. Stereo main plus stereo sidechain makes the 4 inputs checked below.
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
    // The buffer is sized from the instance's current channel counts, so this works for both
    // outcomes above: two inputs where the sidechain was disabled, or the unchanged layout where
    // the request was refused.
    EXPECT_GT (processSines (*plugin, 12), 0.0f);
    plugin->releaseResources();
}

TEST_P (HostedPlugin, RendersWhatLumbrelRenderRenders)
{
    const double rate = 48000.0;
    const int length = 24000, latency = 2048, blockSize = 512;

    // The fixed seed makes the input repeatable. The right channel's sine runs at 0.49 radians per
    // sample against 0.39 on the left, so mixing up or linking the channels would show in the
    // comparison.
    juce::AudioBuffer<float> input (2, length);
    juce::Random random (9);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
            input.setSample (ch, i, 0.1f * (random.nextFloat() - 0.5f)
                                        + 0.4f * std::sin (static_cast<float> (i) * (0.39f + 0.1f * ch)));

    const auto folder = juce::File::createTempFile ("lumbrel-host-render");
    folder.createDirectory();
    const auto inFile = folder.getChildFile ("in.wav"), outFile = folder.getChildFile ("out.wav");
    {
        // The writer takes ownership of the stream, hence the release. Leaving this scope destroys
        // the writer, which completes the file before the render program opens it.
        auto stream = std::make_unique<juce::FileOutputStream> (inFile);
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (stream.get(), rate, 2, 32, {}, 0));
        stream.release();
        writer->writeFromAudioSampleBuffer (input, 0, length);
    }

    juce::ChildProcess render;
    ASSERT_TRUE (render.start (juce::StringArray { LUMBREL_RENDER_BINARY, inFile.getFullPathName(), outFile.getFullPathName(),
                                                   "--set", "depth=12", "--set", "stereo=L / R", "--set", "tilt=2" }));
    // Reading the output waits until the process has closed it, so the exit code is asked for
    // after the run, and the text is at hand for the failure message.
    const auto renderOutput = render.readAllProcessOutput();
    ASSERT_EQ (render.getExitCode(), 0u) << renderOutput;

    juce::AudioBuffer<float> expected (2, length);
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (outFile), true));
        ASSERT_NE (reader, nullptr);
        reader->read (&expected, 0, length, 0, true, true);
    }
    folder.deleteRecursively();

    // The same settings through the host's parameter interface, as normalised values.
    auto set = [this] (const char* name, float normalised)
    {
        for (auto* p : plugin->getParameters())
            if (p->getName (100) == name)
                return p->setValueNotifyingHost (normalised);
        FAIL() << "no parameter " << name;
    };
    // Normalised values are (value - low) / (high - low), so a tilt of 2 is (2 + 6) / 12. These
    // have to match the options given to the render program above.
    set ("Depth", 0.5f);             // 12 dB of 0..24
    set ("Stereo", 0.5f);            // "L / R", the middle of three
    set ("Tilt", 8.0f / 12.0f);      // 2 dB of -6..6

    plugin->prepareToPlay (rate, blockSize);
    juce::AudioBuffer<float> block (juce::jmax (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels()), blockSize);
    juce::MidiBuffer midi;
    float worst = 0.0f;

    // Runs past the input by the latency, feeding silence, so that the delayed end of the signal
    // comes out. With 24000 + 2048 samples that takes 51 blocks, the last one starting at 25600.
    for (int start = 0; start < length + latency; start += blockSize)
    {
        // Clearing removes the last block's output, keeps any sidechain channels silent and pads
        // the block in which the input ends.
        block.clear();
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize && start + i < length; ++i)
                block.setSample (ch, i, input.getSample (ch, start + i));

        plugin->processBlock (block, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                if (const int t = start + i - latency; t >= 0 && t < length)
                    worst = std::max (worst, std::abs (block.getSample (ch, i) - expected.getSample (ch, t)));
    }
    plugin->releaseResources();

    EXPECT_LT (worst, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P (Bundles, HostedPlugin, testing::Values (Format::vst3, Format::lv2), formatName);
