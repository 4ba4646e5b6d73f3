// The values a preset, an A/B slot and an undo step hold: how they match the parameters.
#include "settings/ParameterValues.h"
#include "support/TestHelpers.h"

using namespace lumbrel;
using namespace lumbrel::test;

TEST (ParameterValues, AParameterHoldsAValueOnlyWithinItsOwnStepOrANudgeOfItsKnob)
{
    struct Case
    {
        const char* id;
        float stored, set;
        bool holds;
    };
    const Case cases[] = {
        { "depth", 6.0f, 6.07f, true }, // less than a pixel of the knob's drag
        { "depth", 6.0f, 6.08f, false },
        { "depth", 30.0f, 24.0f, true },  // stored out of range: the parameter holds it clamped
        { "release", 5.0f, 5.1f, false }, // one step where the skewed knob is coarsest
        { "release", 5.04f, 5.0f, true }, // nearer than half a step: the same setting
        { "release", 500.0f, 499.9f, true },
        { "attack", 0.5f, 0.51f, false },
        { "lowFreq", 40.0f, 40.5f, true },
        { "lowFreq", 40.0f, 45.0f, false },
        { "highFreq", 20000.0f, 19900.0f, true },
        { "stereo", 1.0f, 1.0f, true },
        { "stereo", 1.0f, 2.0f, false },
        { "stereo", 1.0f, 0.0f, false },
        { "mode", 1.0f, 0.0f, false },
        { "sidechain", 0.0f, 0.0f, true },
    };

    LumbrelProcessor p;
    for (const auto& c : cases)
    {
        setValue (p, c.id, c.set);
        EXPECT_EQ (ParameterValues ({ { c.id, c.stored } }).matches (p.apvts), c.holds) << c.id << " " << c.stored << " at " << c.set;
    }
}
