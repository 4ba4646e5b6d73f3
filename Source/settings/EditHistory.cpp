#include "EditHistory.h"
#include "plugin/Parameters.h"

#include <algorithm>

namespace lumbrel
{
EditHistory::EditHistory (juce::AudioProcessorValueTreeState& p, ABCompare& c) : parameters (p), compare (c)
{
    for (const auto& row : parameterTable)
    {
        if (auto* param = parameters.getParameter (row.id))
        {
            param->addListener (this);
            listened.push_back (param);
        }
    }
}

EditHistory::~EditHistory()
{
    for (auto* param : listened)
        param->removeListener (this);
}

void EditHistory::forgetIfAsked() const
{
    if (forgetPending.exchange (false))
    {
        done.clear();
        undone.clear();
    }
}

bool EditHistory::canUndo() const
{
    forgetIfAsked();
    return ! done.empty();
}

bool EditHistory::canRedo() const
{
    forgetIfAsked();
    return ! undone.empty();
}

void EditHistory::parameterGestureChanged (int parameterIndex, bool starting)
{
    if (applying)
        return;

    auto found = std::find_if (listened.begin(), listened.end(),
                               [parameterIndex] (auto* p) { return p->getParameterIndex() == parameterIndex; });
    if (found == listened.end())
        return;

    if (! starting)
    {
        // An end without a begin we saw (a gesture open before we listened) closes nothing.
        if (depth > 0)
            close();
        return;
    }

    open();
    auto* param = *found;
    const bool seen = std::any_of (touched.begin(), touched.end(), [param] (const auto& t) { return t.first == param; });
    if (! seen)
        touched.push_back ({ param, { param->getValue(), plainValue (*param) } });
}

float EditHistory::plainValue (const juce::RangedAudioParameter& param) const
{
    // The tree's copy is the value exactly as the parameter holds it; converting the
    // normalised value back could land a frequency a rounding away, and undo would not
    // return the very value the user left.
    return parameters.getRawParameterValue (param.paramID)->load();
}

void EditHistory::open()
{
    if (depth++ == 0)
    {
        forgetIfAsked();
        touched.clear();
        compareAtOpen = compare.state();
    }
}

void EditHistory::close()
{
    if (depth == 0 || --depth > 0)
        return;

    Step step;
    for (const auto& [param, before] : touched)
    {
        if (param->getValue() != before.normalised)
        {
            step.before.set (param->paramID, before.plain);
            step.after.set (param->paramID, plainValue (*param));
        }
    }

    if (const auto compareNow = compare.state(); compareNow != compareAtOpen)
        step.compare.emplace (compareAtOpen, compareNow);

    touched.clear();
    if (step.after.empty() && ! step.compare)
        return;

    step.recordedAt = juce::Time::getMillisecondCounterHiRes();
    done.push_back (std::move (step));
    ++recorded;
    if (done.size() > maximumSteps)
        done.erase (done.begin());
    undone.clear();
}

void EditHistory::joinWheelNotch (double milliseconds)
{
    forgetIfAsked();
    const bool notchRecorded = recorded != recordedAtLastNotch;
    recordedAtLastNotch = recorded;
    if (! notchRecorded || done.empty() || depth > 0)
        return;

    // Only the step the notch itself just recorded, not a drag's that came before it.
    auto& notch = done.back();
    if (notch.compare || juce::Time::getMillisecondCounterHiRes() - notch.recordedAt > sameEvent)
        return;
    notch.wheelTime = milliseconds;
    if (done.size() < 2)
        return;

    auto& previous = done[done.size() - 2];
    const bool sameParameters = previous.after.size() == notch.after.size()
                                && std::all_of (notch.after.begin(), notch.after.end(),
                                                [&previous] (const auto& value) { return previous.after.get (value.first).has_value(); });
    if (! previous.wheelTime || milliseconds - *previous.wheelTime >= wheelPause || ! sameParameters)
        return;

    previous.after = notch.after;
    previous.wheelTime = milliseconds;
    done.pop_back();
}

void EditHistory::apply (const Step& step, bool backwards)
{
    // The host still hears a gesture per parameter, as for any edit of the user's.
    const juce::ScopedValueSetter<bool> notRecorded (applying, true);
    (backwards ? step.before : step.after).applyTo (parameters);
    if (step.compare)
        compare.restore (backwards ? step.compare->first : step.compare->second);
}

bool EditHistory::undo()
{
    if (depth > 0 || ! canUndo())
        return false;

    auto step = std::move (done.back());
    done.pop_back();
    step.wheelTime.reset();
    if (! done.empty())
        done.back().wheelTime.reset(); // a notch after an undo starts a step of its own
    apply (step, true);
    undone.push_back (std::move (step));
    return true;
}

bool EditHistory::redo()
{
    if (depth > 0 || ! canRedo())
        return false;

    auto step = std::move (undone.back());
    undone.pop_back();
    step.wheelTime.reset();
    apply (step, false);
    done.push_back (std::move (step));
    return true;
}
} // namespace lumbrel
