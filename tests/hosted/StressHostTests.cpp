// What hosts do to a plug-in, all at once, through the built bundles: an audio thread that
// never stops asking for blocks of any length, with and without the host's own bypass, and
// automates every parameter as it goes; a message thread that saves and restores the state
// meanwhile, and now and then, between two blocks, releases the plug-in, changes its buses
// and prepares it again, itself or from a third thread. The scripts run it under
// AddressSanitizer and UndefinedBehaviorSanitizer, and under ThreadSanitizer.
#include "BundleHosting.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <deque>
#include <thread>
#include <vector>

using namespace lumbrel::test;

namespace
{
class StressHost : public testing::TestWithParam<Format>
{
};

// The audio thread's side of "between two blocks": it stops when asked, says so, and waits.
class BlockGate
{
public:
    // Audio thread, before each block: false while the message thread holds the gate.
    bool open()
    {
        if (! wanted.load())
            return true;
        held.store (true);
        while (wanted.load())
            std::this_thread::yield();
        held.store (false);
        return false;
    }

    // Message thread: runs `change` with no block in progress.
    template <typename Change>
    void betweenBlocks (Change&& change)
    {
        wanted.store (true);
        while (! held.load())
            std::this_thread::yield();
        change();
        wanted.store (false);
    }

private:
    std::atomic<bool> wanted { false }, held { false };
};

struct Layout
{
    juce::AudioChannelSet main, sidechain;
};

const Layout layouts[] = {
    { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::disabled() },
    { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo() },
    { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono() },
    { juce::AudioChannelSet::mono(), juce::AudioChannelSet::disabled() },
    { juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono() },
    { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo() },
};

const double rates[] = { 44100.0, 48000.0, 96000.0 };
} // namespace

TEST_P (StressHost, SurvivesWhatHostsDoToAPluginAtOnce)
{
    constexpr int largestBlock = 1024;
    auto plugin = load (GetParam(), 48000.0, largestBlock);
    ASSERT_NE (plugin, nullptr) << "could not load the built bundle";
    plugin->prepareToPlay (48000.0, largestBlock);

    // What the message thread changes between blocks, for the audio thread to read.
    std::atomic<int> preparedBlock { largestBlock }, channels { 0 };
    auto countChannels = [&] { channels.store (juce::jmax (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels())); };
    countChannels();

    // The settings it starts with, before any automation: a random state may hold Delta or
    // no output at all, which would silence the sine at the end.
    juce::MemoryBlock initial;
    plugin->getStateInformation (initial);

    BlockGate gate;
    std::atomic<bool> stopping { false };
    std::atomic<int64_t> blocks { 0 }, bypassedBlocks { 0 }, notFinite { 0 };
    auto& parameters = plugin->getParameters();

    std::thread audio ([&] {
        juce::Random random (7);
        juce::AudioBuffer<float> buffer (8, largestBlock);
        juce::MidiBuffer midi;
        int64_t t = 0;
        while (true)
        {
            if (! gate.open())
                continue; // the message thread changed things meanwhile
            if (stopping.load())
                break;

            const int length = 1 + random.nextInt (preparedBlock.load());
            buffer.setSize (channels.load(), length, false, false, true);
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < length; ++i)
                    buffer.setSample (ch, i, 0.3f * std::sin (0.031f * static_cast<float> (t + i) * static_cast<float> (ch + 1)) + 0.05f * (random.nextFloat() - 0.5f));
            t += length;

            // Automation: a parameter or two moves before most blocks, the latency mode and
            // the plug-in's own bypass among them.
            for (int moves = random.nextInt (3); --moves >= 0;)
                parameters[random.nextInt (parameters.size())]->setValue (random.nextFloat());

            if (random.nextInt (6) == 0)
            {
                plugin->processBlockBypassed (buffer, midi);
                ++bypassedBlocks;
            }
            else
            {
                plugin->processBlock (buffer, midi);
            }

            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < length; ++i)
                    if (! std::isfinite (buffer.getSample (ch, i)))
                        ++notFinite;
            ++blocks;
        }
    });

    juce::Random random (11);
    std::vector<juce::MemoryBlock> states;
    for (int round = 0; round < 120; ++round)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        states.push_back (state);
        if (random.nextBool())
        {
            const auto& restored = states[static_cast<size_t> (random.nextInt (static_cast<int> (states.size())))];
            plugin->setStateInformation (restored.getData(), static_cast<int> (restored.getSize()));
        }

        if (round % 10 == 9)
            gate.betweenBlocks ([&] {
                auto reprepare = [&] {
                    plugin->releaseResources();
                    const auto& layout = layouts[random.nextInt (std::size (layouts))];
                    plugin->setBusesLayout (layoutOf (layout.main, layout.sidechain)); // refused layouts leave the old one
                    const int block = 1 + random.nextInt (largestBlock);
                    plugin->prepareToPlay (rates[random.nextInt (std::size (rates))], block);
                    preparedBlock.store (block);
                    countChannels();
                };
                if (random.nextBool())
                {
                    reprepare();
                    return;
                }
                // JUCE's VST3 hosting takes the message thread's lock to prepare, so the
                // message thread goes on dispatching while the other thread works.
                std::atomic<bool> done { false };
                std::thread other ([&] { reprepare(); done.store (true); });
                while (! done.load())
                    juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
                other.join();
            });
    }

    gate.betweenBlocks ([&] { stopping.store (true); });
    audio.join();

    EXPECT_GT (blocks.load(), 120) << "the audio thread hardly ran";
    EXPECT_GT (bypassedBlocks.load(), 0);
    EXPECT_EQ (notFinite.load(), 0) << "samples that are not numbers";

    // Still itself afterwards: a state restores, and a sine comes through.
    plugin->setStateInformation (initial.getData(), static_cast<int> (initial.getSize()));
    plugin->releaseResources();
    plugin->setBusesLayout (layoutOf (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::disabled()));
    plugin->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> block (juce::jmax (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels()), 512);
    juce::MidiBuffer midi;
    float peak = 0.0f;
    for (int b = 0; b < 40; ++b)
    {
        for (int ch = 0; ch < block.getNumChannels(); ++ch)
            for (int i = 0; i < 512; ++i)
                block.setSample (ch, i, 0.25f * std::sin (0.05f * static_cast<float> (b * 512 + i)));
        plugin->processBlock (block, midi);
        peak = juce::jmax (peak, block.getMagnitude (0, 0, 512));
    }
    EXPECT_TRUE (std::isfinite (peak));
    EXPECT_GT (peak, 0.01f) << "silent after the stress";
}

INSTANTIATE_TEST_SUITE_P (Bundles, StressHost, testing::Values (Format::vst3, Format::lv2), formatName);

// A session closing track by track, or a host making an instance anew to prepare it again (as
// JUCE's own LV2 hosting does): instances end while others live on and their timers run. In
// LV2 those timers run on a message thread of the plug-in's own, and one must never be inside
// its callback as its instance is destroyed.
TEST (StressHostInstances, EndWhileTheTimersOfEveryInstanceRun)
{
    constexpr int living = 12, ended = 360, block = 256;
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
    for (int i = 0; i < living; ++i)
    {
        instances.push_back (load (Format::lv2, 48000.0, block));
        ASSERT_NE (instances.back(), nullptr) << "could not load the built bundle";
        instances.back()->prepareToPlay (48000.0, block);
    }

    juce::Random random (3);
    juce::MidiBuffer midi;
    for (int i = 0; i < ended; ++i)
    {
        // Parameters move in each, so that each one's parameter tree has work on its timer.
        for (auto& instance : instances)
        {
            auto& parameters = instance->getParameters();
            for (int moves = 0; moves < 8; ++moves)
                parameters[random.nextInt (parameters.size())]->setValue (random.nextFloat());
            juce::AudioBuffer<float> buffer (juce::jmax (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels()), block);
            buffer.clear();
            instance->processBlock (buffer, midi);
        }
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1 + random.nextInt (4));

        // The oldest instance, by now well into its timers, ends and is made anew.
        auto& oldest = *instances[static_cast<size_t> (i % living)];
        oldest.releaseResources();
        oldest.prepareToPlay (48000.0, block);
    }
}
