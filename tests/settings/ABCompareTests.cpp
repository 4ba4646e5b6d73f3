// The two settings slots: switching, copying, and how they travel with the saved state.
#include "support/EditorTestHelpers.h"

using namespace lumbrel;
using namespace lumbrel::test;

namespace
{
using Slot = ABCompare::Slot;

// One parameter with a value for each of the two settings. set() writes a column and
// expectSetting() reads the same column back, so a new row is covered by the tests that use this
// pair.
struct Setting
{
    const char* id;
    // The two must lie further apart than the tolerance in expectSetting(), or a switch that did
    // nothing would pass.
    float a, b;
};

// Two clearly different settings over all kinds of parameter.
const Setting settings[] = {
    { "depth", 9.0f, 3.0f },
    { "sharpness", 7.0f, 2.0f },
    { "attack", 2.0f, 30.0f },
    { "mode", 1.0f, 0.0f },
    { "delta", 0.0f, 1.0f },
    { "mix", 80.0f, 50.0f },
    { "input", 3.0f, -6.0f },
    { "output", -2.0f, 4.0f },
    { "lowFreq", 200.0f, 1500.0f },
    { "highFreq", 9000.0f, 16000.0f },
    { "tilt", -2.0f, 3.0f },
    { "sidechain", 1.0f, 0.0f },
    { "stereo", 2.0f, 1.0f },
    { "band2Freq", 250.0f, 800.0f },
    { "band4Gain", 6.0f, -9.0f },
    { "band5Width", 0.5f, 3.0f },
};

// True picks column b, false column a. Bypass is not in the table, so this leaves it alone.
void set (LumbrelProcessor& p, bool b)
{
    for (const auto& s : settings)
        setValue (p, s.id, b ? s.b : s.a);
}

void expectSetting (LumbrelProcessor& p, bool b, const char* when)
{
    // The tolerance grows with a, even when b is expected: depth (a = 9) gets 0.01, highFreq (a =
    // 9000) about 9, and delta (a = 0) 0.001.
    for (const auto& s : settings)
        EXPECT_NEAR (getValue (p, s.id), b ? s.b : s.a, 1e-3f * (1.0f + std::abs (s.a))) << s.id << " " << when;
}

// Saves the state and unpacks the binary block into XML that a test can inspect or edit. The
// caller owns the tree.
std::unique_ptr<juce::XmlElement> stateXml (LumbrelProcessor& p)
{
    const auto block = saveState (p);
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
}

// Packs an edited tree into the binary form again, so that it can go through setStateInformation()
// as a host's block does.
juce::MemoryBlock blockOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}
} // namespace

TEST (ABCompare, SwitchingFlipsEverySettingButBypass)
{
    LumbrelProcessor p;
    auto& compare = p.session.compare;
    set (p, false);

    // B starts as a copy of A: the first switch changes nothing audible.
    compare.switchSlot();
    EXPECT_EQ (compare.active(), Slot::b);
    expectSetting (p, false, "on first switch");

    // B is live here, so these edits belong to B and A's values have to come from the slot kept
    // aside. Bypass is turned on in B and must stay on through both switches.
    set (p, true);
    setValue (p, "bypass", 1.0f);
    compare.switchSlot();
    EXPECT_EQ (compare.active(), Slot::a);
    expectSetting (p, false, "back on A");
    EXPECT_EQ (getValue (p, "bypass"), 1.0f);

    // Going back once more proves that B's edits were stored when it was left.
    compare.switchSlot();
    expectSetting (p, true, "on B again");
    EXPECT_EQ (getValue (p, "bypass"), 1.0f);
}

TEST (ABCompare, CopiesEitherWay)
{
    LumbrelProcessor p;
    auto& compare = p.session.compare;
    set (p, false);
    compare.switchSlot();
    set (p, true); // A kept aside, B live

    // Source first, then destination. B's depth goes from 3 to A's 9.
    compare.copy (Slot::a, Slot::b); // into the live slot: the parameters move
    expectSetting (p, false, "after copying A to B");
    // The source must come through the copy unchanged.
    compare.switchSlot();
    expectSetting (p, false, "A after copying A to B");

    setValue (p, "depth", 20.0f);    // A live now
    // The copy has to take A's live depth of 20, not the 9 that A held when it was last switched
    // to.
    compare.copy (Slot::a, Slot::b); // into the slot kept aside: nothing audible moves
    EXPECT_FLOAT_EQ (getValue (p, "depth"), 20.0f);
    compare.switchSlot();
    EXPECT_FLOAT_EQ (getValue (p, "depth"), 20.0f);

    setValue (p, "depth", 1.0f); // B live
    // The other direction: A holds 20 aside and must show B's 1 after the switch.
    compare.copy (Slot::b, Slot::a);
    compare.switchSlot();
    EXPECT_FLOAT_EQ (getValue (p, "depth"), 1.0f);
}

TEST (ABCompare, BothSlotsSurviveTheStateRoundTrip)
{
    LumbrelProcessor saved;
    set (saved, false);
    saved.session.compare.switchSlot();
    set (saved, true);
    const auto block = saveState (saved);

    LumbrelProcessor restored;
    restored.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    EXPECT_EQ (restored.session.compare.active(), Slot::b);
    expectSetting (restored, true, "restored");
    // Saving straight after a restore gives the same bytes, so repeated saving and loading does
    // not drift.
    EXPECT_EQ (saveState (restored), block);

    restored.session.compare.switchSlot();
    expectSetting (restored, false, "restored, switched to A");

    // The slots are a child of the root that a build without them keeps as it is and
    // whose parameters it restores unchanged.
    const auto xml = stateXml (saved);
    ASSERT_NE (xml->getChildByName (ABCompare::tag), nullptr);
    LumbrelProcessor older;
    // Replacing the parameter tree directly goes round setStateInformation(), so nothing here
    // reads the slots. The root's own parameters are those of the live slot, B.
    older.apvts.replaceState (juce::ValueTree::fromXml (*xml));
    expectSetting (older, true, "in an older build");
}

TEST (ABCompare, AnUnusedComparisonLeavesTheStateAsItWas)
{
    LumbrelProcessor p;
    set (p, true);
    EXPECT_EQ (stateXml (p)->getChildByName (ABCompare::tag), nullptr);
    EXPECT_EQ (stateXml (p)->getNumChildElements(), lumbrel::numParameters);

    // One switch is enough for the slots to be written, although A and B still hold equal values.
    p.session.compare.switchSlot();
    EXPECT_NE (stateXml (p)->getChildByName (ABCompare::tag), nullptr);
}

TEST (ABCompare, AStateWithoutTheSlotsRestoresAsBefore)
{
    LumbrelProcessor source;
    set (source, true);
    auto xml = stateXml (source);
    xml->deleteAllChildElementsWithTagName (ABCompare::tag);

    struct Case
    {
        const char* what;
        std::function<void (juce::XmlElement&)> change;
    };
    // Whatever is wrong with the slots, the outcome must be the same: they are dropped as a whole
    // and the root's parameters are still restored.
    const Case cases[] = {
        { "no slots", [] (juce::XmlElement&) {} },
        { "damaged slots", [] (juce::XmlElement& x) { x.createNewChildElement (ABCompare::tag)->setAttribute ("active", "B"); } },
        { "slots with a bad value", [] (juce::XmlElement& x) {
             auto* c = x.createNewChildElement (ABCompare::tag);
             c->setAttribute ("active", "B");
             c->createNewChildElement ("PARAM")->setAttribute ("value", "1e999");
         } },
        // Every value there, but depth's "1-2" is no number: it once read as 1.
        { "slots with a value that is two numbers", [] (juce::XmlElement& x) {
             auto* c = x.createNewChildElement (ABCompare::tag);
             c->setAttribute ("active", "B");
             // Every parameter gets a row, so a missing one cannot be the reason the slots are
             // refused.
             for (const auto& row : lumbrel::parameterTable)
             {
                 auto* param = c->createNewChildElement ("PARAM");
                 param->setAttribute ("id", row.id);
                 param->setAttribute ("value", juce::String (row.id) == "depth" ? "1-2" : "1");
             }
         } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::XmlElement changed (*xml);
        c.change (changed);

        LumbrelProcessor p;
        set (p, false);
        // B is live and both slots hold the first setting. If anything of this comparison outlived
        // the restore, the checks below would find B active or the first setting after the switch.
        p.session.compare.switchSlot(); // a comparison going on before the restore
        const auto block = blockOf (changed);
        p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));

        EXPECT_EQ (p.session.compare.active(), Slot::a);
        expectSetting (p, true, "restored");
        p.session.compare.switchSlot(); // B follows A again
        expectSetting (p, true, "switched after the restore");
    }
}

// Slots saved before the curve existed held settings made with it flat: B comes back so.
TEST (ABCompare, ASlotFromBeforeTheCurveComesBackWithItFlat)
{
    LumbrelProcessor saved;
    set (saved, false);
    saved.session.compare.switchSlot();
    set (saved, true);
    saved.session.compare.switchSlot(); // A showing, B in its slot
    auto xml = stateXml (saved);
    auto* slot = xml->getChildByName (ABCompare::tag);
    ASSERT_NE (slot, nullptr);
    // Only the slot loses its band elements; the root keeps its own. A band may lack one of the
    // three ids, hence the null check.
    for (const auto& band : sensitivityBandIds)
        for (auto* id : { band.freq, band.gain, band.width })
            if (id != nullptr)
                slot->removeChildElement (slot->getChildByAttribute ("id", id), true);

    LumbrelProcessor restored;
    const auto block = blockOf (*xml);
    restored.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    restored.session.compare.switchSlot();
    EXPECT_EQ (restored.session.compare.active(), Slot::b) << "the slot is restored, not dropped";
    EXPECT_NEAR (getValue (restored, "depth"), 3.0f, 1e-3f);
    // B was saved with a gain of -9, a band2Freq of 800 and a band5Width of 3. With those elements
    // gone the values become 0, 300 and 1, neither B's old ones nor those A was showing.
    EXPECT_EQ (getValue (restored, "band4Gain"), 0.0f);
    EXPECT_NEAR (getValue (restored, "band2Freq"), 300.0f, 0.01f);
    EXPECT_NEAR (getValue (restored, "band5Width"), 1.0f, 1e-4f);
}
