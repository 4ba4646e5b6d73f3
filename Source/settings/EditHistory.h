#pragma once

#include "ABCompare.h"
#include "ParameterValues.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <optional>
#include <vector>

namespace lumbrel
{
/** Undo and redo of the user's edits. A step is one gesture: from the first begun change
    gesture to the last one ended, with the values each touched parameter had before and
    after. Host automation and state restores change parameters without a gesture of ours,
    so they never become steps; a step undone sets only the parameters it touched.
    Compound edits (a preset, an A/B switch) hold a Transaction open, so their many
    parameter gestures make one step, together with the A/B slots they changed.

    Message thread only, except forgetAll(). */
class EditHistory : private juce::AudioProcessorParameter::Listener
{
public:
    EditHistory (juce::AudioProcessorValueTreeState&, ABCompare&);
    ~EditHistory() override;

    bool canUndo() const;
    bool canRedo() const;

    /** Each returns false when there is nothing to do, or while a gesture is still open. */
    bool undo();
    bool redo();

    /** Everything done while one of these lives is one step. */
    class Transaction
    {
    public:
        explicit Transaction (EditHistory& h) : history (h) { history.open(); }
        ~Transaction() { history.close(); }

    private:
        EditHistory& history;
        JUCE_DECLARE_NON_COPYABLE (Transaction)
    };

    /** Called after each notch of the mouse wheel, with its time in milliseconds: the step
        that notch recorded, if any, joins the one before it when that came from the wheel
        too, on the same parameters, less than `wheelPause` earlier. Rolling a knob through
        five notches is one edit, undone at once. */
    void joinWheelNotch (double milliseconds);

    static constexpr double wheelPause = 500.0; // ms

    /** Drops every step; safe from any thread (a state restore calls it), done on the
        message thread at the next use. */
    void forgetAll() noexcept { forgetPending = true; }

    static constexpr size_t maximumSteps = 200;

private:
    struct Step
    {
        ParameterValues before, after;                                        // of the parameters the step changed
        std::optional<std::pair<ABCompare::State, ABCompare::State>> compare; // before, after
        std::optional<double> wheelTime;                                      // of the last notch it holds, while another may join it
        double recordedAt = 0.0;                                              // ms, by the message thread's clock
    };

    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    void open();
    void close();
    void forgetIfAsked() const;
    void apply (const Step&, bool backwards);
    float plainValue (const juce::RangedAudioParameter&) const;

    juce::AudioProcessorValueTreeState& parameters;
    ABCompare& compare;
    std::vector<juce::RangedAudioParameter*> listened;

    mutable std::vector<Step> done, undone;
    mutable std::atomic<bool> forgetPending { false };

    // The step being gathered.
    int depth = 0;
    struct Before
    {
        float normalised, plain;
    };
    std::vector<std::pair<juce::RangedAudioParameter*, Before>> touched; // with its value before
    ABCompare::State compareAtOpen;
    bool applying = false;
    size_t recorded = 0, recordedAtLastNotch = 0; // steps ever recorded
    static constexpr double sameEvent = 20.0;     // ms: a step this recent is the notch's own
};
} // namespace lumbrel
