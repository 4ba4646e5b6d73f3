// Loads the built plug-in bundles the way hosts do: through JUCE's plug-in hosting, and
// through a bare lilv host for what JUCE's LV2 hosting cannot do (leave a port unconnected,
// count what the plug-in's own run allocates, read the bundle's description).
#include "BundleHosting.h"
#include "support/RealtimeGuard.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/port-props/port-props.h>
#include <lv2/presets/presets.h>
#include <lv2/units/units.h>
#include <lv2/urid/urid.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <optional>


using namespace lumbrel::test;

namespace
{
juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (100) == name && p != plugin.getBypassParameter())
            return p;
    ADD_FAILURE() << "no parameter " << name;
    return nullptr;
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

constexpr double testRate = 48000.0;
constexpr int testLength = 24000, testLatency = 2048, testBlockSize = 512;

// Noise with two loud tones, different in each channel: something for every stereo mode to
// treat differently.
juce::AudioBuffer<float> testInput()
{
    juce::AudioBuffer<float> input (2, testLength);
    juce::Random random (9);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < testLength; ++i)
            input.setSample (ch, i, 0.1f * (random.nextFloat() - 0.5f) + 0.4f * std::sin (static_cast<float> (i) * (0.39f + 0.1f * ch)));
    return input;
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

//==============================================================================
// A bare LV2 host over lilv: the built bundle only, every port connected by symbol except
// those a test leaves unconnected, parameters sent as patch:Set messages as hosts' generic
// interfaces do.
namespace
{
// How a host passes the maximum block length: the atom's type (none: not passed at all)
// and its size, which hosts do not always make the size of the type.
struct BlockLengthOption
{
    const char* type = LV2_ATOM__Int;
    uint32_t size = sizeof (int32_t);
};

class BareLv2Host
{
public:
    /** `enabledPort`: the value of the host's lv2:enabled port, unconnected when null. */
    explicit BareLv2Host (const float* enabledPort, BlockLengthOption blockLength = {})
    {
        const auto bundleUri = juce::String ("file://") + LUMBREL_LV2_BUNDLE + "/";
        LilvNode* bundle = lilv_new_uri (world, bundleUri.toRawUTF8());
        lilv_world_load_bundle (world, bundle);
        lilv_node_free (bundle);

        LilvNode* uri = lilv_new_uri (world, LUMBREL_LV2_URI);
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
        lilv_node_free (uri);
        if (plugin == nullptr)
            return;

        // The value as a host that stores it wider than its type leaves it: little-endian,
        // so the type's own bytes come first.
        if (blockLength.type != nullptr && std::strcmp (blockLength.type, LV2_ATOM__Long) == 0)
            std::memcpy (maxBlock, &maxBlockSize64, sizeof (maxBlockSize64));
        else
            std::memcpy (maxBlock, &maxBlockSize32, sizeof (maxBlockSize32));
        if (blockLength.type != nullptr)
            optionArray[0] = { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), blockLength.size, map (blockLength.type), maxBlock };

        const LV2_Feature* features[] = { &mapFeature, &optionsFeature, &boundedFeature, nullptr };
        instance = lilv_plugin_instantiate (plugin, testRate, features);
        if (instance == nullptr)
            return;

        lv2_atom_forge_init (&forge, &uridMap);
        for (int i = 0; i < 4; ++i)
            connect (("audio_in_" + std::to_string (i + 1)).c_str(), inputs[(size_t) i].data());
        for (int i = 0; i < 2; ++i)
            connect (("audio_out_" + std::to_string (i + 1)).c_str(), outputs[(size_t) i].data());
        connect ("in", atomIn.data());
        connect ("out", atomOut.data());
        connect ("latency", &latency);
        connect ("freeWheeling", &freeWheeling);
        connect ("enabled", const_cast<float*> (enabledPort));
        lilv_instance_activate (instance);
    }

    ~BareLv2Host()
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
        lilv_world_free (world);
    }

    bool isReady() const { return instance != nullptr; }
    float reportedLatency() const { return latency; }

    /** Sends one parameter value, in its own unit, with the next block. */
    void set (const char* parameterId, float value)
    {
        pendingParameter = map ((juce::String (LUMBREL_LV2_URI ":") + parameterId).toRawUTF8());
        pendingValue = value;
    }

    /** Runs one block of `numSamples` from `in` (two main channels, then the sidechain's) into `out`. */
    void run (const float* const* in, float* const* out, int numSamples, bool countAllocations = false)
    {
        for (int ch = 0; ch < 4; ++ch)
            std::copy (in[ch], in[ch] + numSamples, inputs[(size_t) ch].data());
        writeInputSequence();
        reinterpret_cast<LV2_Atom*> (atomOut.data())->size = static_cast<uint32_t> (atomOut.size() * 8 - sizeof (LV2_Atom));

        {
            std::optional<AudioThreadScope> audioThread;
            if (countAllocations)
                audioThread.emplace();
            lilv_instance_run (instance, static_cast<uint32_t> (numSamples));
        }

        for (int ch = 0; ch < 2; ++ch)
            std::copy (outputs[(size_t) ch].data(), outputs[(size_t) ch].data() + numSamples, out[ch]);
    }

    static constexpr int maxBlockSize = 512;

private:
    LV2_URID map (const char* uri)
    {
        for (size_t i = 0; i < uris.size(); ++i)
            if (uris[i] == uri)
                return static_cast<LV2_URID> (i + 1);
        uris.emplace_back (uri);
        return static_cast<LV2_URID> (uris.size());
    }

    void connect (const char* symbol, void* data)
    {
        LilvNode* node = lilv_new_string (world, symbol);
        const LilvPort* port = lilv_plugin_get_port_by_symbol (plugin, node);
        lilv_node_free (node);
        ASSERT_NE (port, nullptr) << "no port " << symbol;
        lilv_instance_connect_port (instance, lilv_port_get_index (plugin, port), data);
    }

    void writeInputSequence()
    {
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (atomIn.data()), atomIn.size() * 8);
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);
        if (pendingParameter != 0)
        {
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_frame_time (&forge, 0);
            lv2_atom_forge_object (&forge, &object, 0, map (LV2_PATCH__Set));
            lv2_atom_forge_key (&forge, map (LV2_PATCH__property));
            lv2_atom_forge_urid (&forge, pendingParameter);
            lv2_atom_forge_key (&forge, map (LV2_PATCH__value));
            lv2_atom_forge_float (&forge, pendingValue);
            lv2_atom_forge_pop (&forge, &object);
            pendingParameter = 0;
        }
        lv2_atom_forge_pop (&forge, &sequence);
    }

    LilvWorld* world = lilv_world_new();
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;

    std::vector<std::string> uris;
    LV2_URID_Map uridMap { this, [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<BareLv2Host*> (h)->map (uri); } };
    LV2_Feature mapFeature { LV2_URID__map, &uridMap };
    static constexpr int32_t maxBlockSize32 = maxBlockSize;
    static constexpr int64_t maxBlockSize64 = maxBlockSize;
    alignas (8) unsigned char maxBlock[16] {};
    LV2_Options_Option optionArray[2] {};
    LV2_Feature optionsFeature { LV2_OPTIONS__options, optionArray };
    LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };

    std::array<std::array<float, maxBlockSize>, 4> inputs {};
    std::array<std::array<float, maxBlockSize>, 2> outputs {};
    std::vector<uint64_t> atomIn = std::vector<uint64_t> (8192), atomOut = std::vector<uint64_t> (8192);
    float latency = 0.0f, freeWheeling = 0.0f;
    LV2_Atom_Forge forge {};
    LV2_URID pendingParameter = 0;
    float pendingValue = 0.0f;
};

// The largest difference between the output and the input it was made from, latency
// aligned, over the second half of the test input (after any bypass crossfade).
float largestDifferenceFromDry (BareLv2Host& host, const juce::AudioBuffer<float>& input)
{
    juce::AudioBuffer<float> output (2, testLength + testLatency);
    juce::AudioBuffer<float> padded (4, testLength + testLatency);
    padded.clear();
    for (int ch = 0; ch < 4; ++ch)
        padded.copyFrom (ch, 0, input, ch % 2, 0, testLength);

    for (int start = 0; start < testLength + testLatency; start += BareLv2Host::maxBlockSize)
    {
        const int n = std::min (BareLv2Host::maxBlockSize, testLength + testLatency - start);
        const float* in[4];
        float* out[2];
        for (int ch = 0; ch < 4; ++ch)
            in[ch] = padded.getReadPointer (ch, start);
        for (int ch = 0; ch < 2; ++ch)
            out[ch] = output.getWritePointer (ch, start);
        host.run (in, out, n);
    }

    float worst = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int t = testLength / 2; t < testLength; ++t)
            worst = std::max (worst, std::abs (output.getSample (ch, t + testLatency) - input.getSample (ch, t)));
    return worst;
}
} // namespace

// The host's lv2:enabled port, when it drives one, bypasses; the plug-in's own Bypass
// bypasses whatever the port says, and whether or not the host connected it.
TEST (BareLv2Host, BypassesByTheEnabledPortAndByItsOwnBypass)
{
    const float on = 1.0f, off = 0.0f;
    struct Case
    {
        const char* what;
        const float* enabledPort;
        bool ownBypass, dry;
    };
    const Case cases[] = {
        { "port unconnected", nullptr, false, false },
        { "port unconnected, Bypass on", nullptr, true, true },
        { "port enabled", &on, false, false },
        { "port enabled, Bypass on", &on, true, true },
        { "port disabled", &off, false, true },
        { "port disabled, Bypass on", &off, true, true },
    };

    const auto input = testInput();
    for (const auto& c : cases)
    {
        BareLv2Host host (c.enabledPort);
        ASSERT_TRUE (host.isReady()) << "cannot instantiate <" LUMBREL_LV2_URI "> from " << LUMBREL_LV2_BUNDLE;
        if (c.ownBypass)
            host.set ("bypass", 1.0f);

        const float difference = largestDifferenceFromDry (host, input);
        if (c.dry)
            EXPECT_LT (difference, 1e-6f) << c.what;
        else
            EXPECT_GT (difference, 0.01f) << c.what;
    }
}

TEST (BareLv2Host, InstantiatesWithTheBlockLengthAsHostsPassIt)
{
    // Audacity passes an atom:Int of 8 bytes (it keeps the length in a size_t). An atom
    // larger than its type is read from its first bytes; without a maximum block length
    // there is nothing to size the buffers by, and the plug-in must refuse.
    struct Case
    {
        BlockLengthOption option;
        bool instantiates;
    };
    const Case cases[] = { { { LV2_ATOM__Int, 4 }, true }, { { LV2_ATOM__Int, 8 }, true }, { { LV2_ATOM__Long, 8 }, true }, { { LV2_ATOM__Long, 16 }, true }, { { nullptr, 0 }, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.option.type != nullptr ? c.option.type : "none") + " of " + juce::String (c.option.size) + " bytes");
        const float enabled = 1.0f;
        BareLv2Host host (&enabled, c.option);
        ASSERT_EQ (host.isReady(), c.instantiates);
        if (! c.instantiates)
            continue;

        juce::AudioBuffer<float> in (4, BareLv2Host::maxBlockSize), out (2, BareLv2Host::maxBlockSize);
        in.clear();
        host.run (in.getArrayOfReadPointers(), out.getArrayOfWritePointers(), BareLv2Host::maxBlockSize);
        EXPECT_EQ (host.reportedLatency(), static_cast<float> (testLatency));
    }
}

TEST (BareLv2Host, RunAllocatesNothing)
{
    BareLv2Host host (nullptr);
    ASSERT_TRUE (host.isReady());

    const auto input = testInput();
    juce::AudioBuffer<float> output (2, BareLv2Host::maxBlockSize);
    int counted = 0;

    for (int b = 0; b < 40; ++b)
    {
        const float* in[4];
        for (int ch = 0; ch < 4; ++ch)
            in[ch] = input.getReadPointer (ch % 2, b * BareLv2Host::maxBlockSize);

        if (b == 20)
            host.set ("sharpness", 8.0f);

        resetRealtimeViolations();
        host.run (in, output.getArrayOfWritePointers(), BareLv2Host::maxBlockSize, true);
        counted += realtimeViolations().allocations;
    }
    EXPECT_EQ (counted, 0);
}

//==============================================================================
// What a host reads from the bundle's description, checked with lilv against what the
// plug-in itself shows through the VST3.
namespace
{
class Lv2Description : public testing::Test
{
protected:
    void SetUp() override
    {
        const auto bundleUri = juce::String ("file://") + LUMBREL_LV2_BUNDLE + "/";
        LilvNode* bundle = lilv_new_uri (world, bundleUri.toRawUTF8());
        lilv_world_load_bundle (world, bundle);
        lilv_node_free (bundle);
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), node (LUMBREL_LV2_URI));
        ASSERT_NE (plugin, nullptr) << "no <" LUMBREL_LV2_URI "> in " << LUMBREL_LV2_BUNDLE;
        lilv_plugin_get_num_ports (plugin); // reads dsp.ttl, which lilv loads on demand
    }

    void TearDown() override
    {
        for (auto* n : nodes)
            lilv_node_free (n);
        lilv_world_free (world);
    }

    const LilvNode* node (const char* uri)
    {
        nodes.push_back (lilv_new_uri (world, uri));
        return nodes.back();
    }

    // The parameter a host lists under this name (the plug-in's patch:writable properties).
    const LilvNode* parameterLabelled (const juce::String& label)
    {
        LilvNodes* writable = lilv_plugin_get_value (plugin, node (LV2_PATCH__writable));
        const LilvNode* result = nullptr;
        LILV_FOREACH (nodes, i, writable)
        {
            const LilvNode* parameter = lilv_nodes_get (writable, i);
            LilvNode* name = lilv_world_get (world, parameter, node (LILV_NS_RDFS "label"), nullptr);
            if (name != nullptr && label == lilv_node_as_string (name))
                result = node (lilv_node_as_uri (parameter));
            lilv_node_free (name);
        }
        lilv_nodes_free (writable);
        return result;
    }

    LilvWorld* world = lilv_world_new();
    const LilvPlugin* plugin = nullptr;
    std::vector<LilvNode*> nodes;
};
} // namespace

TEST_F (Lv2Description, OnlyTheSidechainPortsAreMarkedAndNamedAsSidechain)
{
    struct Case
    {
        const char* symbol;
        bool sidechain;
        const char* name;
    };
    const Case cases[] = { { "audio_in_1", false, "Audio In 1" }, { "audio_in_2", false, "Audio In 2" }, { "audio_in_3", true, "Sidechain Left" }, { "audio_in_4", true, "Sidechain Right" } };
    for (const auto& c : cases)
    {
        LilvNode* symbol = lilv_new_string (world, c.symbol);
        const LilvPort* port = lilv_plugin_get_port_by_symbol (plugin, symbol);
        lilv_node_free (symbol);
        ASSERT_NE (port, nullptr) << c.symbol;
        EXPECT_EQ (lilv_port_has_property (plugin, port, node (LV2_CORE_PREFIX "isSideChain")), c.sidechain) << c.symbol;
        LilvNode* name = lilv_port_get_name (plugin, port);
        EXPECT_STREQ (lilv_node_as_string (name), c.name);
        lilv_node_free (name);
    }
}

TEST_F (Lv2Description, NamesTheMakerAndTheVersionOfTheBuild)
{
    LilvNode* author = lilv_plugin_get_author_name (plugin);
    ASSERT_NE (author, nullptr);
    EXPECT_STREQ (lilv_node_as_string (author), LUMBREL_COMPANY_NAME);
    lilv_node_free (author);

    // An empty mailbox resolves to the description file itself, which hosts show as the author.
    LilvNode* email = lilv_plugin_get_author_email (plugin);
    EXPECT_EQ (email, nullptr) << lilv_node_as_uri (email);
    lilv_node_free (email);

    LilvNodes* releases = lilv_plugin_get_value (plugin, node ("http://usefulinc.com/ns/doap#release"));
    ASSERT_EQ (lilv_nodes_size (releases), 1u);
    LilvNode* revision = lilv_world_get (world, lilv_nodes_get_first (releases), node ("http://usefulinc.com/ns/doap#revision"), nullptr);
    ASSERT_NE (revision, nullptr);
    EXPECT_STREQ (lilv_node_as_string (revision), LUMBREL_VERSION);
    lilv_node_free (revision);
    lilv_nodes_free (releases);
}

TEST_F (Lv2Description, NamesItsClassAndLicence)
{
    EXPECT_TRUE (lilv_world_ask (world, lilv_plugin_get_uri (plugin), node (LILV_NS_RDF "type"), node (LV2_CORE__DynamicsPlugin)));
    LilvNodes* licence = lilv_plugin_get_value (plugin, node ("http://usefulinc.com/ns/doap#license"));
    EXPECT_EQ (lilv_nodes_size (licence), 1u);
    lilv_nodes_free (licence);
}

TEST_F (Lv2Description, OffersNoPresetWithoutAName)
{
    LilvNodes* presets = lilv_plugin_get_related (plugin, node (LV2_PRESETS__Preset));
    LILV_FOREACH (nodes, i, presets)
    {
        const LilvNode* preset = lilv_nodes_get (presets, i);
        lilv_world_load_resource (world, preset);
        LilvNode* label = lilv_world_get (world, preset, node (LILV_NS_RDFS "label"), nullptr);
        EXPECT_TRUE (label != nullptr && std::strlen (lilv_node_as_string (label)) > 0) << lilv_node_as_uri (preset);
        lilv_node_free (label);
    }
    lilv_nodes_free (presets);
}

// Each parameter's range is made of float literals, carries the unit the plug-in shows
// beside its value, and is logarithmic exactly when the middle of its travel is not the
// middle of its range.
TEST_F (Lv2Description, ParametersCarryTheirUnitsAndTheirCurve)
{
    auto vst3 = load (Format::vst3, testRate, testBlockSize);
    ASSERT_NE (vst3, nullptr);

    const std::map<juce::String, const char*> unitForLabel { { "dB", LV2_UNITS__db }, { "Hz", LV2_UNITS__hz }, { "ms", LV2_UNITS__ms }, { "%", LV2_UNITS__pc }, { "oct", LV2_UNITS__oct } };
    for (auto* shown : vst3->getParameters())
    {
        const auto name = shown->getName (100);
        SCOPED_TRACE (name);
        const LilvNode* parameter = parameterLabelled (name);
        ASSERT_NE (parameter, nullptr);

        auto value = [&] (const char* predicate) { return lilv_world_get (world, parameter, node (predicate), nullptr); };
        LilvNode* minimum = value (LV2_CORE__minimum);
        LilvNode* maximum = value (LV2_CORE__maximum);
        LilvNode* unit = value (LV2_UNITS__unit);
        ASSERT_TRUE (minimum != nullptr && maximum != nullptr);
        EXPECT_TRUE (lilv_node_is_float (minimum) && lilv_node_is_float (maximum));

        const auto label = shown->getLabel();
        if (unitForLabel.count (label) != 0)
            EXPECT_TRUE (unit != nullptr && juce::String (lilv_node_as_uri (unit)) == unitForLabel.at (label)) << label;
        else
            EXPECT_EQ (unit, nullptr) << label;

        if (! shown->isDiscrete())
        {
            const auto middle = 0.5f * (lilv_node_as_float (minimum) + lilv_node_as_float (maximum));
            const bool linear = std::abs (shown->getValueForText (juce::String (middle)) - 0.5f) < 0.01f;
            EXPECT_EQ (lilv_world_ask (world, parameter, node (LV2_CORE__portProperty), node (LV2_PORT_PROPS__logarithmic)),
                       ! linear);
        }
        lilv_node_free (minimum);
        lilv_node_free (maximum);
        lilv_node_free (unit);
    }
}
