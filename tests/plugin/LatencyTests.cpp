// The latency the host is told: the frame length of the mode chosen, reported on every
// preparation and on every change of mode, announced only when it changes; and the mode as
// a setting of the session.
#include "settings/FactoryPresets.h"
#include "support/TestHelpers.h"

#include <limits>
#include <thread>

using namespace lumbrel;
using namespace lumbrel::test;

// In the default mode, Standard, the frame doubles above 50 kHz and again above 100 kHz, both
// limits still belonging to the shorter frame. That keeps its duration alike: 2048 at 48 kHz, 4096
// at 96 kHz and 8192 at 192 kHz all last 42.7 ms. Zero, negative and NaN rates get the shortest of
// the three.
TEST (Preparation, HostIsToldTheFrameLengthAsLatency)
{
    struct Case
    {
        double rate;
        int n;
    };
    const Case cases[] = {
        { 44100.0, 2048 },
        { 48000.0, 2048 },
        { 50000.0, 2048 },
        { 50001.0, 4096 },
        { 96000.0, 4096 },
        { 100000.0, 4096 },
        { 100001.0, 8192 },
        { 192000.0, 8192 },
        { 0.0, 2048 },
        { -44100.0, 2048 },
        { std::numeric_limits<double>::quiet_NaN(), 2048 },
    };

    for (const auto& c : cases)
    {
        // A new processor for each rate, so no latency is left over from the case before.
        LumbrelProcessor p;
        p.prepareToPlay (c.rate, 512);
        EXPECT_EQ (p.getLatencySamples(), c.n) << c.rate;
    }
}

TEST (Preparation, LatencyChangeIsNotifiedOnceAndOnlyOnChange)
{
    struct LatencyListener : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& d) override { latencyChanges += d.latencyChanged ? 1 : 0; }
        int latencyChanges = 0;
    };

    struct Step
    {
        double rate;
        int expectedTotal;
    };
    // Reported from construction for 48 kHz, so the first preparation at 44.1 or 48 kHz
    // changes nothing.
    const Step steps[] = { { 48000.0, 0 }, { 48000.0, 0 }, { 44100.0, 0 }, { 96000.0, 1 }, { 88200.0, 1 }, { 192000.0, 2 }, { 44100.0, 3 } };

    LumbrelProcessor p;
    LatencyListener listener;
    p.addListener (&listener);
    for (auto s : steps)
    {
        p.prepareToPlay (s.rate, 256);
        EXPECT_EQ (listener.latencyChanges, s.expectedTotal) << s.rate;
    }
    p.removeListener (&listener);
}

namespace
{
struct LatencyListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    // Other changes come through the same callback; they carry no latency flag and add nothing.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& d) override { latencyChanges += d.latencyChanged ? 1 : 0; }
    int latencyChanges = 0;
};

// The largest step between neighbouring output samples over `blocks` blocks of a 100 Hz sine
// at -6 dBFS, whose own steps stay under 0.007: a click stands far above that.
float largestStep (LumbrelProcessor& p, int blocks, int64_t& t, float& last)
{
    // The caller keeps t and last between calls: the sine goes on without a jump in phase, and the
    // first sample of a call is compared with the last one of the call before, so a click on the
    // seam is measured too.
    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;
    float largest = 0.0f;
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < 256; ++i, ++t)
            for (int ch = 0; ch < 2; ++ch)
                block.setSample (ch, i, 0.5f * std::sin (2.0f * juce::MathConstants<float>::pi * 100.0f * static_cast<float> (t) / 48000.0f));
        p.processBlock (block, midi);
        for (int i = 0; i < 256; ++i)
        {
            largest = std::max (largest, std::abs (block.getSample (0, i) - last));
            last = block.getSample (0, i);
        }
    }
    return largest;
}
} // namespace

TEST (Preparation, HostKnowsTheLatencyBeforeItPrepares)
{
    // A VST3 host reads the latency on activation; one that changes later reaches it as a
    // restart request, and Ardour then activates the plug-in again mid-playback. A restored
    // mode is reported at once, from whatever thread the host restores on.
    struct Case
    {
        const char* mode;
        float index;
        int latency;
    };
    const Case cases[] = { { "Standard", 2.0f, 2048 }, { "Live", 0.0f, 0 }, { "Low", 1.0f, 1024 }, { "High", 3.0f, 4096 } };

    for (const auto& c : cases)
    {
        LumbrelProcessor saver;
        setValue (saver, "latency", c.index);
        const auto state = saveState (saver);

        LumbrelProcessor p;
        EXPECT_EQ (p.getLatencySamples(), 2048) << "as constructed";
        std::thread ([&] { p.setStateInformation (state.getData(), static_cast<int> (state.getSize())); }).join();
        EXPECT_EQ (p.getLatencySamples(), c.latency) << c.mode << ", restored before preparation";

        LatencyListener listener;
        p.addListener (&listener);
        p.prepareToPlay (44100.0, 512);
        EXPECT_EQ (listener.latencyChanges, 0) << c.mode << ": nothing left to tell at preparation";
        p.removeListener (&listener);
    }
}

TEST (LatencyMode, AChangeTellsTheHostAtOnceAndCrossesOverWithoutAClick)
{
    struct Step
    {
        const char* to;
        float index;
        int latency;
    };
    // Each step differs in latency from the one before, starting from 2048 in Standard, so each
    // must add exactly one notification.
    const Step steps[] = { { "Live", 0.0f, 0 }, { "High", 3.0f, 4096 }, { "Low", 1.0f, 1024 }, { "Live", 0.0f, 0 }, { "Standard", 2.0f, 2048 } };

    LumbrelProcessor p;
    p.prepareToPlay (48000.0, 256);
    // Added after the preparation, whose own notification is therefore not counted.
    LatencyListener listener;
    p.addListener (&listener);
    int64_t t = 0;
    float last = 0.0f;
    largestStep (p, 200, t, last); // settled, and past the first silence

    int changes = 0;
    for (const auto& s : steps)
    {
        setValue (p, "latency", s.index); // as the editor does, on the message thread
        // Read before another block is processed: the new latency must not wait for the audio.
        EXPECT_EQ (p.getLatencySamples(), s.latency) << s.to;
        EXPECT_EQ (listener.latencyChanges, ++changes) << s.to;
        // 100 blocks are 25600 samples, more than six of the longest frames here, so the whole
        // crossover should fall inside the measurement. The limit of 0.01 leaves a little room
        // above the sine's own steps of about 0.0065.
        EXPECT_LT (largestStep (p, 100, t, last), 0.01f) << "into " << s.to;
    }
    p.removeListener (&listener);
}

TEST (LatencyMode, BelongsToTheSessionNotToPresetsOrTheSlots)
{
    LumbrelProcessor p;
    // Not the default, so a reset to Standard would show up in the checks below as well.
    setValue (p, "latency", 0.0f); // Live

    LumbrelPresets::apply (p.apvts, 4);
    EXPECT_EQ (getValue (p, "latency"), 0.0f) << "a factory preset";

    p.session.compare.switchSlot();
    setValue (p, "depth", 3.0f);
    p.session.compare.switchSlot();
    EXPECT_EQ (getValue (p, "latency"), 0.0f) << "the A/B slots";

    juce::String whyNot;
    const auto file = juce::parseXML ("<LumbrelPreset><PARAM id=\"latency\" value=\"3\"/><PARAM id=\"depth\" value=\"9\"/></LumbrelPreset>");
    const auto values = ParameterValues::readFrom (*file, whyNot);
    ASSERT_TRUE (values.has_value()) << whyNot;
    // soundOnly drops the latency the file names, while the depth of 9 checked below proves that
    // the rest was applied.
    values->soundOnly().applyTo (p.apvts);
    EXPECT_EQ (getValue (p, "latency"), 0.0f) << "a preset file that names it";
    EXPECT_EQ (getValue (p, "depth"), 9.0f);

    // A change by hand is one undo step.
    auto& latency = param (p, "latency");
    latency.beginChangeGesture();
    // This call takes the normalised value: 1.0 is the last choice, High, not index 1.
    latency.setValueNotifyingHost (1.0f);
    latency.endChangeGesture();
    ASSERT_TRUE (p.session.history.canUndo());
    p.session.history.undo();
    EXPECT_EQ (getValue (p, "latency"), 0.0f);
}

TEST (LatencyMode, AStateSavedWithoutItRestoresAsStandard)
{
    LumbrelProcessor saver;
    setValue (saver, "latency", 0.0f);
    const auto live = saveState (saver);
    auto xml = juce::AudioProcessor::getXmlFromBinary (live.getData(), static_cast<int> (live.getSize()));
    ASSERT_NE (xml, nullptr);
    // The true deletes the removed element as well; what remains is a state that lacks this one
    // parameter.
    xml->removeChildElement (xml->getChildByAttribute ("id", "latency"), true);
    juce::MemoryBlock older;
    juce::AudioProcessor::copyXmlToBinary (*xml, older);

    LumbrelProcessor p;
    // Three different values keep the outcomes apart: 3 is set by hand, 0 comes from the full
    // state, and 2 can come neither from what was there before nor from the file, just from the
    // default.
    setValue (p, "latency", 3.0f);
    p.setStateInformation (live.getData(), static_cast<int> (live.getSize()));
    EXPECT_EQ (getValue (p, "latency"), 0.0f) << "a state that names it";
    p.setStateInformation (older.getData(), static_cast<int> (older.getSize()));
    EXPECT_EQ (getValue (p, "latency"), 2.0f) << "a state from before it existed";
}
