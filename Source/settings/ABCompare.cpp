#include "ABCompare.h"
#include "plugin/Parameters.h"

#include <cmath>

namespace lumbrel
{
namespace
{
bool compared (const char* id)
{
    return juce::String (id) != ParamID::bypass;
}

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

ABCompare::Values ABCompare::current() const
{
    Values values;
    for (auto* id : parameterOrder)
        if (compared (id))
            values.emplace_back (id, parameters.getRawParameterValue (id)->load());
    return values;
}

void ABCompare::applyToParameters (const Values& values)
{
    for (const auto& [id, value] : values)
    {
        if (auto* param = parameters.getParameter (id))
        {
            param->beginChangeGesture();
            param->setValueNotifyingHost (param->convertTo0to1 (value));
            param->endChangeGesture();
        }
    }
}

void ABCompare::switchSlot()
{
    const auto live = current();
    Values target;
    {
        const juce::ScopedLock scope (lock);
        target = slots.other.value_or (live);
        slots.other = live;
        slots.active = otherThan (slots.active);
    }
    // The host hears these as the user's changes, outside the lock.
    applyToParameters (target);
}

void ABCompare::copy (Slot from, Slot to)
{
    if (from == to)
        return;

    std::optional<Values> intoParameters;
    {
        const juce::ScopedLock scope (lock);
        if (from == slots.active)
            slots.other = current();
        else
            intoParameters = slots.other; // empty: the other slot still follows this one
    }
    if (intoParameters)
        applyToParameters (*intoParameters);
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
    {
        for (const auto& [id, value] : *slots.other)
        {
            auto* param = child->createNewChildElement ("PARAM");
            param->setAttribute ("id", id);
            param->setAttribute ("value", static_cast<double> (value));
        }
    }
}

void ABCompare::readFrom (juce::XmlElement& root)
{
    State restored;

    // Only ours: a state may carry one (or, hand-edited, several); none stays in the tree.
    while (auto* child = root.getChildByName (tag))
    {
        restored = {};
        restored.active = child->getStringAttribute ("active").trim() == "B" ? Slot::b : Slot::a;

        Values values;
        for (auto* id : parameterOrder)
        {
            if (! compared (id))
                continue;
            const auto* param = child->getChildByAttribute ("id", id);
            const auto text = param != nullptr ? param->getStringAttribute ("value").trim() : juce::String();
            const double value = text.getDoubleValue();
            if (text.isEmpty() || ! text.containsOnly ("0123456789+-.eE") || ! std::isfinite (value))
                break;
            values.emplace_back (id, static_cast<float> (value));
        }
        // A slot missing any value is not restored: B then follows A again.
        if (values.size() == static_cast<size_t> (numParameters - 1))
            restored.other = std::move (values);
        else
            restored.active = Slot::a;

        root.removeChildElement (child, true);
    }

    const juce::ScopedLock scope (lock);
    slots = restored;
}
} // namespace lumbrel
