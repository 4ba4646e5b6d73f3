// Writes the state fuzzer's seed corpus into the folder given: real saved states (the
// defaults, every factory preset, every parameter moved, a scaled editor, every latency
// mode) and the malformed blocks of the state tests.
#include "plugin/PluginProcessor.h"
#include "settings/FactoryPresets.h"
#include "support/StateSamples.h"

#include <iostream>

using namespace lumbrel;

namespace
{
juce::MemoryBlock saveState (LumbrelProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// Replaces a file of the same name, so a second run into the same folder refreshes the seeds;
// false means the data could not be written.
bool write (const juce::File& folder, const juce::String& name, const juce::MemoryBlock& block)
{
    return folder.getChildFile (name).replaceWithData (block.getData(), block.getSize());
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: lumbrel_state_seeds FOLDER\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    if (! folder.createDirectory())
    {
        std::cerr << "lumbrel_state_seeds: cannot create " << argv[1] << "\n";
        return 1;
    }

    bool ok = true;
    {
        LumbrelProcessor p;
        ok &= write (folder, "defaults", saveState (p));
    }
    for (int item = 1; item <= LumbrelPresets::numPresets; ++item)
    {
        LumbrelProcessor p;
        LumbrelPresets::apply (p.apvts, item);
        ok &= write (folder, "preset-" + juce::String (item), saveState (p));
    }
    {
        LumbrelProcessor p;
        for (auto* parameter : p.getParameters())
            parameter->setValueNotifyingHost (0.77f);
        p.storeUiScale (1.5);
        ok &= write (folder, "everything-moved", saveState (p));
    }
    // Every latency mode, each of which runs the engine at its own frame length.
    {
        LumbrelProcessor probe;
        auto* latency = probe.apvts.getParameter (ParamID::latency);
        for (int mode = 0; mode < latency->getNumSteps(); ++mode)
        {
            LumbrelProcessor p;
            p.apvts.getParameter (ParamID::latency)->setValueNotifyingHost (latency->convertTo0to1 (static_cast<float> (mode)));
            ok &= write (folder, "latency-" + juce::String (mode), saveState (p));
        }
    }
    int n = 0;
    for (const auto& c : lumbrel::test::malformedStates())
        ok &= write (folder, "malformed-" + juce::String (++n), c.block);

    if (! ok)
    {
        std::cerr << "lumbrel_state_seeds: cannot write into " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
