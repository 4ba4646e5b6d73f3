#pragma once

#include "ParameterValues.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace lumbrel
{
/** Two settings slots to compare. The parameters always hold the active slot; the other
    one is kept here. Both cover every parameter but Bypass, which stays the host's switch.
    The inactive slot starts empty and then follows the active one, so the first switch
    changes nothing audible.

    Message thread, except writeTo/readFrom, which the state save and restore call on a
    host thread; a lock keeps the two apart. */
class ABCompare
{
public:
    enum class Slot
    {
        a,
        b
    };

    /** What the comparison holds besides the parameters; kept whole by the undo history. */
    struct State
    {
        Slot active = Slot::a;
        std::optional<ParameterValues> other;
        bool operator== (const State& s) const { return active == s.active && other == s.other; }
        bool operator!= (const State& s) const { return ! operator== (s); }
    };

    explicit ABCompare (juce::AudioProcessorValueTreeState&);

    Slot active() const;

    /** Makes the other slot active: its settings move into the parameters, the current
        ones are kept for the way back. */
    void switchSlot();

    /** Copies one slot's settings into the other; copying into the active slot moves
        the parameters. */
    void copy (Slot from, Slot to);

    State state() const;
    void restore (const State&);

    /** Adds the comparison to a saved state as a child that older builds keep untouched;
        nothing while slot A is active and B has never been used. */
    void writeTo (juce::XmlElement& stateRoot) const;

    /** Takes the comparison out of a state being restored; a state without one (or with a
        damaged one) leaves slot A active and B empty. */
    void readFrom (juce::XmlElement& stateRoot);

    static constexpr const char* tag = "COMPARE";

private:
    ParameterValues current() const;

    juce::AudioProcessorValueTreeState& parameters;
    mutable juce::CriticalSection lock;
    State slots;
};
} // namespace lumbrel
