/*
 * Compares the processor's parameters with a table written out by hand, then checks how their
 * values turn into text and back. The table's order is the parameter order, so a parameter that is
 * added, moved or renamed needs the same change here. The text tests go through the normalised 0
 * to 1 value, as a host does, and convert to real units at both ends. The last test changes the
 * locale of the whole process and must put it back before it checks anything.
 */
#include "support/TestHelpers.h"

#include <clocale>
#include <cmath>
#include <locale>

using namespace lumbrel;
using lumbrel::test::param;

namespace
{
// All numbers are in the parameter's own unit, the default included. Frequencies and widths have
// an interval of 0, which means continuous, and a skew of 1, because the logarithmic curve of a
// frequency is not expressed as a skew.
struct ParamSpec
{
    const char* id;
    const char* name;
    float min, max, interval, skew, defaultValue;
    const char* label;
};

// Choices and switches: their range is the index range, with an interval of 1.
const ParamSpec expected[] = {
    { "depth", "Depth", 0.0f, 24.0f, 0.01f, 1.0f, 6.0f, "dB" },
    { "sharpness", "Sharpness", 0.0f, 10.0f, 0.01f, 1.0f, 4.0f, "" },
    { "selectivity", "Selectivity", 0.0f, 10.0f, 0.01f, 1.0f, 3.5f, "" },
    { "attack", "Attack", 0.5f, 100.0f, 0.01f, 0.26811564f, 5.0f, "ms" },
    { "release", "Release", 5.0f, 500.0f, 0.1f, 0.31546488f, 60.0f, "ms" },
    { "mode", "Mode", 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, "" },
    { "delta", "Delta", 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, "" },
    { "mix", "Mix", 0.0f, 100.0f, 0.1f, 1.0f, 100.0f, "%" },
    { "input", "Input", -24.0f, 24.0f, 0.01f, 1.0f, 0.0f, "dB" },
    { "output", "Output", -24.0f, 24.0f, 0.01f, 1.0f, 0.0f, "dB" },
    { "lowFreq", "Low Freq", 20.0f, 20000.0f, 0.0f, 1.0f, 40.0f, "Hz" },
    { "highFreq", "High Freq", 20.0f, 20000.0f, 0.0f, 1.0f, 20000.0f, "Hz" },
    { "tilt", "Tilt", -6.0f, 6.0f, 0.01f, 1.0f, 0.0f, "dB" },
    { "sidechain", "Sidechain", 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, "" },
    { "stereo", "Stereo", 0.0f, 2.0f, 1.0f, 1.0f, 0.0f, "" },
    { "bypass", "Bypass", 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, "" },
    { "latency", "Latency", 0.0f, 3.0f, 1.0f, 1.0f, 2.0f, "" },
    { "band1Freq", "Band 1 Frequency", 20.0f, 20000.0f, 0.0f, 1.0f, 100.0f, "Hz" },
    { "band1Gain", "Band 1 Gain", -12.0f, 12.0f, 0.01f, 1.0f, 0.0f, "dB" },
    { "band2Freq", "Band 2 Frequency", 20.0f, 20000.0f, 0.0f, 1.0f, 300.0f, "Hz" },
    { "band2Gain", "Band 2 Gain", -12.0f, 12.0f, 0.01f, 1.0f, 0.0f, "dB" },
    { "band2Width", "Band 2 Width", 0.1f, 4.0f, 0.0f, 1.0f, 1.0f, "oct" },
    { "band3Freq", "Band 3 Frequency", 20.0f, 20000.0f, 0.0f, 1.0f, 1000.0f, "Hz" },
    { "band3Gain", "Band 3 Gain", -12.0f, 12.0f, 0.01f, 1.0f, 0.0f, "dB" },
    { "band3Width", "Band 3 Width", 0.1f, 4.0f, 0.0f, 1.0f, 1.0f, "oct" },
    { "band4Freq", "Band 4 Frequency", 20.0f, 20000.0f, 0.0f, 1.0f, 3000.0f, "Hz" },
    { "band4Gain", "Band 4 Gain", -12.0f, 12.0f, 0.01f, 1.0f, 0.0f, "dB" },
    { "band4Width", "Band 4 Width", 0.1f, 4.0f, 0.0f, 1.0f, 1.0f, "oct" },
    { "band5Freq", "Band 5 Frequency", 20.0f, 20000.0f, 0.0f, 1.0f, 7000.0f, "Hz" },
    { "band5Gain", "Band 5 Gain", -12.0f, 12.0f, 0.01f, 1.0f, 0.0f, "dB" },
    { "band5Width", "Band 5 Width", 0.1f, 4.0f, 0.0f, 1.0f, 1.0f, "oct" },
    { "band6Freq", "Band 6 Frequency", 20.0f, 20000.0f, 0.0f, 1.0f, 12000.0f, "Hz" },
    { "band6Gain", "Band 6 Gain", -12.0f, 12.0f, 0.01f, 1.0f, 0.0f, "dB" },
};
} // namespace

TEST (Parameters, OrderIdsNamesRangesAndDefaults)
{
    LumbrelProcessor processor;
    const auto& params = processor.getParameters();
    // Stops the test on a different count, since the loop below would otherwise read past the end
    // of the table.
    ASSERT_EQ (params.size(), static_cast<int> (std::size (expected)));

    for (int i = 0; i < params.size(); ++i)
    {
        const auto& e = expected[i];
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        // The cast must succeed before the range can be read; a plain parameter has none.
        ASSERT_NE (p, nullptr);
        SCOPED_TRACE (e.id);

        EXPECT_EQ (p->getParameterID(), e.id);
        EXPECT_EQ (p->getName (100), e.name);
        EXPECT_EQ (p->getLabel(), e.label);
        // A latency that moves during playback is more than hosts handle well.
        EXPECT_EQ (p->isAutomatable(), juce::String (e.id) != "latency");
        EXPECT_FALSE (p->isMetaParameter());
        EXPECT_EQ (p->getVersionHint(), 1);

        const auto& range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, e.min);
        EXPECT_FLOAT_EQ (range.end, e.max);
        EXPECT_FLOAT_EQ (range.interval, e.interval);
        EXPECT_FLOAT_EQ (range.skew, e.skew);
        EXPECT_FALSE (range.symmetricSkew);
        // The parameter gives its default normalised, so it is converted before it is compared
        // with the table.
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getDefaultValue()), e.defaultValue);
    }

    // The fixed positions 14, 5 and 16 are those of the table above. The order of the texts
    // matters as much as their wording, because a choice's value is its index: swapping two would
    // change what an existing value means.
    auto* stereo = dynamic_cast<juce::AudioParameterChoice*> (params[14]);
    ASSERT_NE (stereo, nullptr);
    EXPECT_EQ (stereo->choices, juce::StringArray ({ "Linked", "L / R", "Mid / Side" }));
    auto* mode = dynamic_cast<juce::AudioParameterChoice*> (params[5]);
    ASSERT_NE (mode, nullptr);
    EXPECT_EQ (mode->choices, juce::StringArray ({ "Soft", "Hard" }));
    auto* latency = dynamic_cast<juce::AudioParameterChoice*> (params[16]);
    ASSERT_NE (latency, nullptr);
    EXPECT_EQ (latency->choices, juce::StringArray ({ "Live", "Low", "Standard", "High" }));
}

// With a skew the middle lies at min + (max - min) x 0.5^(1/skew). For attack that is 0.5 + 99.5 x
// 0.0754 = 8 ms, for release 5 + 495 / 9 = 60 ms. The logarithmic frequency range has its middle
// at the geometric mean, the root of 20 x 20000, or 632.46 Hz.
TEST (Parameters, SkewsPutTheDesignedValueMidTravel)
{
    LumbrelProcessor processor;
    EXPECT_NEAR (param (processor, "attack").convertFrom0to1 (0.5f), 8.0f, 0.01f);
    EXPECT_NEAR (param (processor, "release").convertFrom0to1 (0.5f), 60.0f, 0.1f);
    EXPECT_NEAR (param (processor, "lowFreq").convertFrom0to1 (0.5f), 632.46f, 0.01f);
}

TEST (Parameters, ValueTexts)
{
    struct Case
    {
        const char* id;
        float value;
        const char* text;
    };
    // The number of decimals belongs to the parameter: one for depth, two for sharpness, none for
    // mix, so 0.3 shows as 0. The general form of release writes a decimal where there is one and
    // drops it from 60.
    const Case cases[] = {
        { "depth", 6.0f, "6.0 dB" },
        { "tilt", -0.04f, "0.0 dB" }, // never "-0.0"
        { "mix", 0.3f, "0 %" },
        { "mix", 100.0f, "100 %" },
        { "release", 137.5f, "137.5 ms" }, // general form
        { "release", 60.0f, "60 ms" },
        { "sharpness", 4.0f, "4.00" }, // no label, no space
        { "selectivity", 3.5f, "3.50" },
        { "attack", 5.0f, "5.0 ms" },
        { "lowFreq", 40.0f, "40 Hz" },
        { "lowFreq", 1000.0f, "1.00 kHz" },
        { "lowFreq", 1500.0f, "1.50 kHz" },
        { "highFreq", 20000.0f, "20.0 kHz" },
        { "mode", 1.0f, "Hard" },
        { "stereo", 2.0f, "Mid / Side" },
        { "delta", 1.0f, "On" },
        { "bypass", 0.0f, "Off" },
    };

    LumbrelProcessor processor;
    for (const auto& c : cases)
    {
        auto& p = param (processor, c.id);
        // getText expects the normalised value; the 100 is a length limit that none of these texts
        // reaches.
        EXPECT_EQ (p.getText (p.convertTo0to1 (c.value), 100), c.text) << c.id << " at " << c.value;
    }
}

// The form is chosen by the value before it is rounded. 999.5 is still below 1000 and gives 1000
// Hz, not 1.00 kHz; 9999 is still below 10000 and keeps two decimals, which makes it 10.00 kHz.
TEST (Parameters, HzToTextSwitchesOverAtOneAndTenKilohertz)
{
    EXPECT_EQ (lumbrel::hzToText (999.4f, 0), "999 Hz");
    EXPECT_EQ (lumbrel::hzToText (999.5f, 0), "1000 Hz");
    EXPECT_EQ (lumbrel::hzToText (1000.0f, 0), "1.00 kHz");
    EXPECT_EQ (lumbrel::hzToText (9999.0f, 0), "10.00 kHz");
    EXPECT_EQ (lumbrel::hzToText (10000.0f, 0), "10.0 kHz");
    // Halves round to even.
    EXPECT_EQ (lumbrel::hzToText (40.5f, 0), "40 Hz");
    // Both halves are exact in binary, so the rule for ties decides: rounding halves up would give
    // 41 for 40.5 and the same 42 here.
    EXPECT_EQ (lumbrel::hzToText (41.5f, 0), "42 Hz");
}

TEST (Parameters, FrequencyRangeMapping)
{
    LumbrelProcessor processor;
    auto& low = param (processor, "lowFreq");
    auto& high = param (processor, "highFreq");

    EXPECT_FLOAT_EQ (high.getDefaultValue(), 1.0f);
    // The position of 40 Hz: log (40 / 20) / log (20000 / 20), about 0.1.
    EXPECT_NEAR (low.getDefaultValue(), std::log (2.0) / std::log (1000.0), 1e-6);

    const auto range = lumbrel::logarithmicRange (20.0f, 20000.0f);
    EXPECT_FLOAT_EQ (range.snapToLegalValue (5.0f), 20.0f);
    EXPECT_FLOAT_EQ (range.snapToLegalValue (30000.0f), 20000.0f);
    EXPECT_FLOAT_EQ (range.snapToLegalValue (1234.5f), 1234.5f); // continuous
    // Without clamping, 10 Hz would land at about -0.1 and 40 kHz at about 1.1, outside what a
    // normalised value may be.
    EXPECT_FLOAT_EQ (range.convertTo0to1 (10.0f), 0.0f);
    EXPECT_FLOAT_EQ (range.convertTo0to1 (40000.0f), 1.0f);
}

TEST (Parameters, ValueBoxesReadWhatTheyShowAndTheUsualWaysOfWritingIt)
{
    struct Case
    {
        const char* id;
        const char* text;
        float expected; // NAN: the value stays where it was
    };
    // Units are read without regard to case, and the space before them is optional. A number
    // beyond the range is limited to it, as 30 kHz to 20000 and 99 dB to 24, whereas a text that
    // cannot be read is not turned into a limit or a zero.
    const Case cases[] = {
        { "highFreq", "6.00 kHz", 6000.0f },
        { "highFreq", "6 kHz", 6000.0f },
        { "highFreq", "6k", 6000.0f },
        { "highFreq", "6000", 6000.0f },
        { "highFreq", "6000 Hz", 6000.0f },
        { "highFreq", "6 KHZ", 6000.0f },
        { "lowFreq", "2 kHz", 2000.0f },
        { "lowFreq", "40 Hz", 40.0f },
        { "lowFreq", "30 kHz", 20000.0f },
        { "output", "-3 dB", -3.0f },
        { "output", "-3", -3.0f },
        { "output", "-3dB", -3.0f },
        { "output", "+4.5 dB", 4.5f },
        { "depth", "99", 24.0f },
        { "attack", "12.5 ms", 12.5f },
        { "attack", "0.02 s", 20.0f },
        { "release", "137.5 ms", 137.5f },
        { "mix", "70 %", 70.0f },
        { "mix", "70%", 70.0f },
        { "sharpness", "4.5", 4.5f },
        // Not a number, or not this parameter's unit: nothing changes.
        { "mix", "", NAN },
        { "mix", "abc", NAN },
        { "mix", "1-2", NAN },
        { "mix", "1.2.3", NAN },
        { "mix", "--3", NAN },
        { "mix", "+-3", NAN },
        { "output", "3 Hz", NAN },
        { "sharpness", "4.5 dB", NAN },
        { "highFreq", "6 kdB", NAN },
        { "depth", "nan", NAN },
        { "depth", "inf", NAN },
    };

    LumbrelProcessor processor;
    for (const auto& c : cases)
    {
        auto& p = param (processor, c.id);
        // Starts at a place that is neither an end of the range nor the default, so a refused text
        // cannot pass by chance. The way there and back through real units puts the start on a
        // legal step, for example 37 % for mix.
        p.setValueNotifyingHost (p.convertTo0to1 (p.convertFrom0to1 (0.37f)));
        const float before = p.convertFrom0to1 (p.getValue());
        // Reads the text without setting the parameter, so a refusal shows as the current value
        // being returned.
        const float read = p.convertFrom0to1 (p.getValueForText (c.text));
        // NaN equals nothing, itself included, hence isnan instead of a comparison.
        const float expected = std::isnan (c.expected) ? before : c.expected;
        // The tolerance is a thousandth of the value, but at least 0.001: 6 Hz at 6000 Hz, 0.07 at
        // 70 %.
        EXPECT_NEAR (read, expected, 1e-3f * std::max (1.0f, std::abs (expected))) << c.id << " '" << c.text << "'";
    }
}

TEST (Parameters, EveryFloatValueTextReadsBackToTheValueItShows)
{
    LumbrelProcessor processor;
    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::AudioParameterFloat*> (p);
        // Choices and switches are of other types and are skipped.
        if (ranged == nullptr)
            continue;
        for (const float normalised : { 0.0f, 0.13f, 0.5f, 0.77f, 1.0f })
        {
            const auto text = p->getText (normalised, 100);
            const auto again = p->getText (p->getValueForText (text), 100);
            EXPECT_EQ (again, text) << ranged->paramID;
        }
    }
}

namespace
{
// A number format that differs from the standard one just in its decimal point.
struct CommaDecimal : std::numpunct<char>
{
    char do_decimal_point() const override { return ','; }
};
} // namespace

TEST (Parameters, ValueTextsIgnoreACommaDecimalLocale)
{
    // A host may run with a comma as its decimal separator, in C and in C++. Any of these
    // locales that this machine has is switched on as well as a C++ one made here.
    const std::string savedC = std::setlocale (LC_NUMERIC, nullptr);
    // setlocale returns null and changes nothing for a locale the machine lacks. If none of the
    // four exists, the C side keeps its own and the C++ one below is tested alone.
    for (const char* name : { "de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "fr_FR" })
        if (std::setlocale (LC_NUMERIC, name) != nullptr)
            break;
    // The locale takes ownership of the facet, so there is no delete. With a facet of its own it
    // has no name, and making it global leaves the C locale chosen above as it is.
    const auto savedCpp = std::locale::global (std::locale (std::locale::classic(), new CommaDecimal));

    // Built after the switch, so that its construction runs under the comma too.
    LumbrelProcessor processor;
    auto& release = param (processor, "release");
    auto& low = param (processor, "lowFreq");
    const auto releaseText = release.getText (release.convertTo0to1 (137.5f), 100);
    const auto lowText = low.getText (low.convertTo0to1 (1500.0f), 100);
    const float releaseBack = release.convertFrom0to1 (release.getValueForText (releaseText));
    const float mixRead = param (processor, "mix").convertFrom0to1 (param (processor, "mix").getValueForText ("62.5 %"));

    // C++ first, then C: making a named locale global also sets the C locale, which would undo the
    // second line if the order were reversed. Both come before the checks, so neither their
    // messages nor later tests see the comma.
    std::locale::global (savedCpp);
    std::setlocale (LC_NUMERIC, savedC.c_str());

    EXPECT_EQ (releaseText, "137.5 ms");
    EXPECT_EQ (lowText, "1.50 kHz");
    EXPECT_FLOAT_EQ (releaseBack, 137.5f);
    // The mix moves in steps of 0.1, so half a step is allowed. Reading that stopped at the point
    // would give 62 and fail.
    EXPECT_NEAR (mixRead, 62.5f, 0.05f);
}
