/*
 * Sets one parameter at a time on a fresh processor, prepares it, and checks that the matching
 * engine setting took the value while the settings read by the other rows still hold what a
 * default EngineSettings holds.
 */
#include "support/TestHelpers.h"

#include <cmath>
#include <functional>

using namespace lumbrel;
using namespace lumbrel::test;

TEST (Settings, EngineReadsEveryParameterByItsId)
{
    // Each parameter set to a value that no other one shares, so a crossed wire shows.
    using Settings = lumbrel::EngineSettings;
    struct Case
    {
        const char* id;
        float value;
        std::function<float (const Settings&)> read;
        float expected;
    };
    // Mix is the one row where the two numbers differ: the parameter is in percent and the engine
    // takes a fraction, so 42.5 becomes 0.425. Switches are read as 0 or 1 and the stereo choice
    // as its index.
    const Case cases[] = {
        { "depth", 13.5f, [] (const Settings& s) { return s.depth; }, 13.5f },
        { "sharpness", 7.25f, [] (const Settings& s) { return s.sharpness; }, 7.25f },
        { "selectivity", 1.75f, [] (const Settings& s) { return s.selectivity; }, 1.75f },
        { "attack", 22.0f, [] (const Settings& s) { return s.attackMs; }, 22.0f },
        { "release", 250.0f, [] (const Settings& s) { return s.releaseMs; }, 250.0f },
        { "mode", 1.0f, [] (const Settings& s) { return s.hard ? 1.0f : 0.0f; }, 1.0f },
        { "delta", 1.0f, [] (const Settings& s) { return s.delta ? 1.0f : 0.0f; }, 1.0f },
        { "mix", 42.5f, [] (const Settings& s) { return s.mix; }, 0.425f },
        { "input", -3.5f, [] (const Settings& s) { return s.inputDb; }, -3.5f },
        { "output", 4.25f, [] (const Settings& s) { return s.outputDb; }, 4.25f },
        { "lowFreq", 123.0f, [] (const Settings& s) { return s.lowFreq; }, 123.0f },
        { "highFreq", 9876.0f, [] (const Settings& s) { return s.highFreq; }, 9876.0f },
        { "tilt", -2.5f, [] (const Settings& s) { return s.tilt; }, -2.5f },
        { "sidechain", 1.0f, [] (const Settings& s) { return s.sidechain ? 1.0f : 0.0f; }, 1.0f },
        { "stereo", 2.0f, [] (const Settings& s) { return static_cast<float> (s.stereoMode); }, 2.0f },
        { "bypass", 1.0f, [] (const Settings& s) { return s.bypass ? 1.0f : 0.0f; }, 1.0f },
    };

    // One parameter at a time, so a switch read from another switch's handle fails too.
    for (const auto& c : cases)
    {
        LumbrelProcessor p;
        setValue (p, c.id, c.value);
        p.prepareToPlay (48000.0, 512);

        for (const auto& other : cases)
        {
            // This compares pointers, not text. Both come from the same table, so they are equal
            // just when c and other are the same row.
            const float expected = other.id == c.id ? other.expected : other.read (lumbrel::EngineSettings {});
            // The tolerance grows with the value: 0.0001 around 0, about 0.99 around 9876.
            EXPECT_NEAR (other.read (p.engines.settings), expected, 1e-4f * (1.0f + std::abs (expected)))
                << "after setting " << c.id
                << ", reading " << other.id;
        }
    }
}
