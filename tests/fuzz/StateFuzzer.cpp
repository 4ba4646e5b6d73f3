// Any bytes as a saved state: restoring them must never crash, hang or leave a parameter
// that is not a finite number; what is saved afterwards must restore to itself; and one
// processed block must stay finite.
#include "plugin/PluginProcessor.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

using namespace lumbrel;

namespace
{
void fail (const char* what)
{
    std::fprintf (stderr, "state fuzzer: %s\n", what);
    std::abort();
}

juce::MemoryBlock saveState (LumbrelProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

struct Processors
{
    LumbrelProcessor restored, reloaded;
    const juce::MemoryBlock defaults = saveState (restored);
};

Processors* processors = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Parameter trees start timers, so JUCE's message manager must exist for the whole run.
    // libFuzzer ends with exit(), after which JUCE's statics are gone: the initialiser is
    // never destroyed, and stays reachable so that no leak is reported.
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juce);
    processors = new Processors();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > static_cast<size_t> (std::numeric_limits<int>::max()))
        return 0;

    // Every input starts from the defaults: a full state with all sixteen values, and
    // prepareToPlay clears the engine's history.
    auto& p = processors->restored;
    p.setStateInformation (processors->defaults.getData(), static_cast<int> (processors->defaults.getSize()));
    p.setStateInformation (data, static_cast<int> (size));

    for (auto* parameter : p.getParameters())
        if (! std::isfinite (parameter->getValue()))
            fail ("a restored parameter is not finite");

    // A full state replaces everything a previous one set, so one reloading processor serves.
    const auto saved = saveState (p);
    auto& q = processors->reloaded;
    q.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    for (int i = 0; i < p.getParameters().size(); ++i)
        if (std::abs (p.getParameters()[i]->getValue() - q.getParameters()[i]->getValue()) > 1.0e-5f)
            fail ("a saved state does not restore the parameters it was saved from");
    if (q.apvts.state.getProperty ("uiScale") != p.apvts.state.getProperty ("uiScale")
        || q.apvts.state.getNumChildren() != p.apvts.state.getNumChildren())
        fail ("a saved state does not restore the scale and children it was saved from");

    p.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> block (2, 256);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < block.getNumSamples(); ++i)
            block.setSample (ch, i, 0.5f * std::sin (0.37f * static_cast<float> (i + 11 * ch)));
    juce::MidiBuffer midi;
    p.processBlock (block, midi);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < block.getNumSamples(); ++i)
            if (! std::isfinite (block.getSample (ch, i)))
                fail ("a block processed after the restore is not finite");

    return 0;
}
