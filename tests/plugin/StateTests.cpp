/*
 * Saves and restores the plug-in's state and checks what comes through, both for blocks it wrote
 * itself and for damaged, partial or older ones. A typical case builds a processor, moves
 * parameters off their defaults, passes a block to restore, then reads the parameters or saves
 * again and parses the XML. Values set before the restore tell a parameter that was kept from one
 * that was reset. Cases written by hand go through frame, which turns XML text into a block.
 */
#include "support/StateSamples.h"
#include "support/TestHelpers.h"

#include <optional>
#include <string>

using namespace lumbrel;
using namespace lumbrel::test;

namespace
{
void restore (LumbrelProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}

// Every parameter moved away from its default, to a legal value.
void setNonDefaults (LumbrelProcessor& p)
{
    const std::pair<const char*, float> values[] = {
        { "depth", 13.5f },
        { "sharpness", 7.25f },
        { "selectivity", 1.5f },
        { "attack", 22.0f },
        { "release", 250.0f },
        { "mode", 1.0f },
        { "delta", 1.0f },
        { "mix", 42.5f },
        { "input", -3.5f },
        { "output", 4.25f },
        { "lowFreq", 123.0f },
        { "highFreq", 9876.0f },
        { "tilt", -2.5f },
        { "sidechain", 1.0f },
        { "stereo", 2.0f },
        { "bypass", 1.0f },
        { "band1Freq", 70.0f },
        { "band2Gain", -4.5f },
        { "band3Width", 2.5f },
        { "band4Freq", 2200.0f },
        { "band4Gain", 9.0f },
        { "band6Gain", -12.0f },
    };
    for (auto [id, v] : values)
        setValue (p, id, v);
}

// Values are normalised to 0..1 and stand in getParameters order, so the vectors of two processors
// can be compared element by element.
std::vector<float> allValues (LumbrelProcessor& p)
{
    std::vector<float> v;
    for (auto* param : p.getParameters())
        v.push_back (param->getValue());
    return v;
}

const std::string& header = xmlHeader;

juce::MemoryBlock frame (const std::string& text, std::optional<int32_t> lengthField = {})
{
    return frameState (text, lengthField);
}
} // namespace

TEST (State, BlockIsFramedSingleLineXml)
{
    LumbrelProcessor p;
    const auto block = saveState (p);
    const auto* bytes = static_cast<const uint8_t*> (block.getData());

    // Nine bytes are the frame alone: two 32-bit words in front and a zero at the end. With no
    // more than that, there would be no text to read below.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    // The length counts neither the 8 bytes in front nor the closing zero, so a 109-byte block
    // says 100.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const juce::String text (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (bytes + 8)));
    EXPECT_TRUE (text.startsWith (juce::String (header + "<LUMBREL>"))) << text;
    EXPECT_FALSE (text.containsChar ('\n'));
    // From scratch the children stand in byte order of their IDs.
    EXPECT_LT (text.indexOf ("\"attack\""), text.indexOf ("\"bypass\""));
    EXPECT_LT (text.indexOf ("\"stereo\""), text.indexOf ("\"tilt\""));
}

TEST (State, RoundTripKeepsEveryParameterAndScale)
{
    LumbrelProcessor source;
    setNonDefaults (source);
    // The scale is a property of the state tree and not a parameter, so allValues misses it and it
    // needs its own check.
    source.apvts.state.setProperty ("uiScale", 1.5, nullptr);

    LumbrelProcessor restored;
    restore (restored, saveState (source));

    EXPECT_EQ (allValues (restored), allValues (source));
    EXPECT_DOUBLE_EQ (static_cast<double> (restored.apvts.state.getProperty ("uiScale")), 1.5);
    // Comparing the bytes also catches a changed order of children or a number written
    // differently.
    EXPECT_EQ (saveState (restored), saveState (source));
}

TEST (State, MalformedBlocksChangeNothing)
{
    for (const auto& c : malformedStates())
    {
        LumbrelProcessor p;
        // With defaults in place, a restore that reset the parameters would go unseen.
        setNonDefaults (p);
        p.apvts.state.setProperty ("uiScale", 1.2, nullptr);
        const auto before = saveState (p);

        restore (p, c.block);
        EXPECT_EQ (saveState (p), before) << c.what;
    }
}

TEST (State, DeepNestingInAStateThatIsOtherwiseFineIsRefused)
{
    // Comments, attribute values and entities may hold angle brackets without nesting;
    // real elements count whatever hides between them.
    struct Case
    {
        const char* what;
        std::string body;
        bool read;
    };
    // The body already stands inside LUMBREL, so seven nested elements make eight levels, the
    // deepest that is read. In the last row a double quote sits inside single quotes: a scan that
    // took it for the start of a value would skip real elements.
    const Case cases[] = {
        { "brackets in comments", "<!-- <a><a><a><a><a><a><a><a><a><a> -->", true },
        { "brackets in values", "<PARAM id=\"x\" value=\"&lt;a&gt;<a><a><a><a><a><a><a><a><a>\"/>", true },
        { "eight levels", repeat ("<a>", 7) + repeat ("</a>", 7), true },
        { "nine levels", repeat ("<a>", 8) + repeat ("</a>", 8), false },
        { "quotes hiding nothing", repeat ("<a v='\"'>", 20) + repeat ("</a>", 20), false },
    };

    for (const auto& c : cases)
    {
        LumbrelProcessor p;
        restore (p, frame (header + "<LUMBREL><PARAM id=\"depth\" value=\"20\"/>" + c.body + "</LUMBREL>"));
        // 6 is the default of the fresh processor. The depth element comes before the nested body,
        // so a value applied before the nesting was noticed would show as 20.
        EXPECT_FLOAT_EQ (getValue (p, "depth"), c.read ? 20.0f : 6.0f) << c.what;
    }
}

TEST (State, LengthBeyondTheDataReadsToTheEnd)
{
    LumbrelProcessor p;
    // The frame claims 1073741824 bytes; the reader has to stop at the size it was given.
    restore (p, frame (header + "<LUMBREL><PARAM id=\"depth\" value=\"20\"/></LUMBREL>", 1 << 30));
    EXPECT_FLOAT_EQ (getValue (p, "depth"), 20.0f);
}

TEST (State, TolerantRestore)
{
    LumbrelProcessor p;
    // Tilt's default is 0, so 3 tells a kept value from a reset one.
    setValue (p, "tilt", 3.0f);
    setValue (p, "depth", 1.0f);

    // Root tag in another case, tilt missing, depth out of range, mix without a value,
    // an unknown child and an unknown root attribute.
    restore (p, frame (header + "<lumbrel uiScale=\"2.0\" future=\"x\">"
                                "<PARAM id=\"depth\" value=\"30\"/>"
                                "<PARAM id=\"mix\"/>"
                                "<PARAM id=\"release\" value=\"1\"/>"
                                "<PARAM id=\"futureKnob\" value=\"7\"/>"
                                "</lumbrel>"));

    EXPECT_FLOAT_EQ (getValue (p, "depth"), 24.0f);  // clamped
    EXPECT_FLOAT_EQ (getValue (p, "release"), 5.0f); // clamped
    EXPECT_FLOAT_EQ (getValue (p, "mix"), 100.0f);   // no value: default
    EXPECT_FLOAT_EQ (getValue (p, "tilt"), 3.0f);    // no child: kept

    const auto saved = saveState (p);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), static_cast<int> (saved.getSize()));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "LUMBREL"); // saved back under its own name
    // Saved back as the parameters hold them, not as they came.
    EXPECT_DOUBLE_EQ (xml->getChildByAttribute ("id", "depth")->getDoubleAttribute ("value"), 24.0);
    // The -1.0 fallback would show if the element were saved without a value again.
    EXPECT_DOUBLE_EQ (xml->getChildByAttribute ("id", "mix")->getDoubleAttribute ("value", -1.0), 100.0);
    EXPECT_NE (xml->getChildByAttribute ("id", "futureKnob"), nullptr);
    EXPECT_NE (xml->getChildByAttribute ("id", "tilt"), nullptr);
    EXPECT_EQ (xml->getStringAttribute ("future"), "x");
    EXPECT_DOUBLE_EQ (xml->getDoubleAttribute ("uiScale"), 2.0);
}

TEST (State, NonFiniteValuesAreIgnored)
{
    LumbrelProcessor p;
    setValue (p, "depth", 9.0f);
    setValue (p, "output", -6.0f);

    // Tilt carries a good value to show that the bad ones are skipped one by one and the rest of
    // the state still applies.
    restore (p, frame (header + "<LUMBREL>"
                                "<PARAM id=\"depth\" value=\"nan\"/>"
                                "<PARAM id=\"output\" value=\"inf\"/>"
                                "<PARAM id=\"tilt\" value=\"2\"/>"
                                "</LUMBREL>"));

    EXPECT_FLOAT_EQ (getValue (p, "depth"), 9.0f);
    EXPECT_FLOAT_EQ (getValue (p, "output"), -6.0f);
    EXPECT_FLOAT_EQ (getValue (p, "tilt"), 2.0f);
    for (auto* v : p.getParameters())
        EXPECT_TRUE (std::isfinite (v->getValue()));
}

TEST (State, ValuesThatAreNotFiniteNumbersAreIgnored)
{
    // Mix is restored from each text; one that is not a number leaves it at 50 % and is
    // not written back by the next save.
    struct Case
    {
        const char* text;
        float expected;
    };
    // Blanks around a number are accepted, but text after it refuses the whole value: 12abc does
    // not become 12. 1e-05 passes as 0 because it lies within the 1e-4 tolerance, and 1e999 is
    // beyond what a double can hold.
    const Case cases[] = {
        { "25", 25.0f },
        { "25.5", 25.5f },
        { "-0.0", 0.0f },
        { "+7", 7.0f },
        { "2.5e1", 25.0f },
        { " 30.0 ", 30.0f },
        { ".5", 0.5f },
        { "1e-05", 0.0f },
        { "abc", 50.0f },
        { "", 50.0f },
        { " ", 50.0f },
        { "nan", 50.0f },
        { "inf", 50.0f },
        { "-inf", 50.0f },
        { "1e999", 50.0f },
        { "12abc", 50.0f },
        { "1,5", 50.0f },
        { "0x10", 50.0f },
        { "e5", 50.0f },
        { "-", 50.0f },
    };

    for (const auto& c : cases)
    {
        LumbrelProcessor p;
        // 50 is neither the default of 100 nor a value that an accepted row expects, so it marks a
        // value that was left alone.
        setValue (p, "mix", 50.0f);
        restore (p, frame (header + "<LUMBREL><PARAM id=\"mix\" value=\"" + c.text + "\"/>"
                                                                                     "<PARAM id=\"tilt\" value=\"2\"/></LUMBREL>"));

        EXPECT_NEAR (getValue (p, "mix"), c.expected, 1e-4f) << '"' << c.text << '"';
        EXPECT_FLOAT_EQ (getValue (p, "tilt"), 2.0f) << '"' << c.text << '"';

        const auto saved = saveState (p);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), static_cast<int> (saved.getSize()));
        ASSERT_NE (xml, nullptr);
        // Had the save kept the text abc, it would parse as 0 here.
        EXPECT_NEAR (xml->getChildByAttribute ("id", "mix")->getDoubleAttribute ("value"), c.expected, 1e-4)
            << '"' << c.text << '"';
    }
}

TEST (State, AScaleThatIsNotANumberKeepsTheCurrentScale)
{
    struct Case
    {
        const char* text;
        double expected;
    };
    const Case cases[] = { { "1.5", 1.5 }, { "nan", 1.2 }, { "abc", 1.2 }, { "", 1.2 }, { "inf", 1.2 } };

    for (const auto& c : cases)
    {
        LumbrelProcessor p;
        p.apvts.state.setProperty ("uiScale", 1.2, nullptr);
        restore (p, frame (header + "<LUMBREL uiScale=\"" + c.text + "\"><PARAM id=\"tilt\" value=\"2\"/></LUMBREL>"));

        EXPECT_FLOAT_EQ (getValue (p, "tilt"), 2.0f) << c.text;
        EXPECT_DOUBLE_EQ (static_cast<double> (p.apvts.state.getProperty ("uiScale")), c.expected) << c.text;
    }
}

// A session saved before the curve existed ran with it flat; restored into a plug-in whose
// curve is drawn, it must sound as it did. Parameters it names keep their saved values.
TEST (State, AStateFromBeforeTheCurveRestoresItFlat)
{
    LumbrelProcessor saver;
    setValue (saver, "depth", 11.0f);
    // Both temporary blocks live until the end of the statement, so the data pointer stays valid
    // during the call, and saver does not change between the two saves.
    auto xml = juce::AudioProcessor::getXmlFromBinary (saveState (saver).getData(), static_cast<int> (saveState (saver).getSize()));
    ASSERT_NE (xml, nullptr);
    // A band may have no width parameter; its id is then null and is passed over.
    for (const auto& band : sensitivityBandIds)
        for (auto* id : { band.freq, band.gain, band.width })
            if (id != nullptr)
                xml->removeChildElement (xml->getChildByAttribute ("id", id), true);
    juce::MemoryBlock older;
    juce::AudioProcessor::copyXmlToBinary (*xml, older);

    LumbrelProcessor p;
    // The curve is drawn first, so a flat result must come from the restore.
    setNonDefaults (p);
    restore (p, older);
    EXPECT_FLOAT_EQ (getValue (p, "depth"), 11.0f);
    for (size_t b = 0; b < std::size (sensitivityBandIds); ++b)
    {
        EXPECT_EQ (getValue (p, sensitivityBandIds[b].gain), 0.0f) << b;
        // Frequencies and widths return to their defaults too: setNonDefaults had put band1Freq at
        // 70 and band3Width at 2.5.
        EXPECT_NEAR (getValue (p, sensitivityBandIds[b].freq), defaultSensitivityBands[b].hz, 0.01f) << b;
        if (sensitivityBandIds[b].width != nullptr)
        {
            EXPECT_NEAR (getValue (p, sensitivityBandIds[b].width), 1.0f, 1e-4f) << b;
        }
    }
}
