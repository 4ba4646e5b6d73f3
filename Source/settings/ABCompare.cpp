#include "ABCompare.h"
#include "plugin/Parameters.h"

namespace lumbrel
{
namespace
{
ABCompare::Slot otherThan (ABCompare::Slot s)
{
    return s == ABCompare::Slot::a ? ABCompare::Slot::b : ABCompare::Slot::a;
}
} // namespace

ABCompare::ABCompare (juce::AudioProcessorValueTreeState& p) : parameters (p) {}

ABCompare::Slot ABCompare::active() const
{
    const juce::ScopedLock scope (lock);
    return slots.active;
}

ABCompare::State ABCompare::state() const
{
    const juce::ScopedLock scope (lock);
    return slots;
}

void ABCompare::restore (const State& s)
{
    const juce::ScopedLock scope (lock);
    slots = s;
}

ParameterValues ABCompare::current() const
{
    return ParameterValues::capture (parameters).soundOnly();
}

void ABCompare::switchSlot()
{
    const auto live = current();
    ParameterValues target;
    {
        const juce::ScopedLock scope (lock);
        target = slots.other.value_or (live);
        slots.other = live;
        slots.active = otherThan (slots.active);
    }
    // The host hears these as the user's changes, outside the lock.
    target.applyTo (parameters);
}

void ABCompare::copy (Slot from, Slot to)
{
    if (from == to)
        return;

    std::optional<ParameterValues> intoParameters;
    {
        const juce::ScopedLock scope (lock);
        if (from == slots.active)
            slots.other = current();
        else
            intoParameters = slots.other; // empty: the other slot still follows this one
    }
    if (intoParameters)
        intoParameters->applyTo (parameters);
}

void ABCompare::writeTo (juce::XmlElement& root) const
{
    const juce::ScopedLock scope (lock);

    // Untouched, the comparison adds nothing: the state stays what earlier builds wrote.
    if (slots == State {})
        return;

    auto* child = root.createNewChildElement (tag);
    child->setAttribute ("active", slots.active == Slot::a ? "A" : "B");
    if (slots.other)
        slots.other->writeTo (*child);
}

void ABCompare::readFrom (juce::XmlElement& root)
{
    State restored;

    // Only ours: a state may carry one (or, hand-edited, several); none stays in the tree.
    while (auto* child = root.getChildByName (tag))
    {
        restored = {};
        restored.active = child->getStringAttribute ("active").trim() == "B" ? Slot::b : Slot::a;

        // A slot missing any value, or holding one the reader refuses, is not restored:
        // B then follows A again.
        juce::String whyNot;
        const auto values = ParameterValues::readFrom (*child, whyNot);
        auto slot = values ? values->soundOnly().withFlatCurveWhereMissing() : ParameterValues();
        if (slot.size() == static_cast<size_t> (numSoundParameters))
            restored.other = std::move (slot);
        else
            restored.active = Slot::a;

        root.removeChildElement (child, true);
    }

    const juce::ScopedLock scope (lock);
    slots = restored;
}
} // namespace lumbrel
