// Undo and redo of the user's edits in the real editor, with host automation in between.
#include "support/EditorTestHelpers.h"

using namespace lumbrel;
using namespace lumbrel::test;

namespace
{
const juce::KeyPress undoKey ('z', juce::ModifierKeys::commandModifier, 0);
const juce::KeyPress redoKey ('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0);

// Drags a knob vertically by `dy` pixels, as the pointer would.
void dragKnob (juce::Slider& knob, float dy)
{
    const auto centre = knob.getLocalBounds().getCentre().toFloat();
    knob.mouseDown (mouseAt (knob, centre));
    for (int step = 1; step <= 5; ++step)
        knob.mouseDrag (mouseAt (knob, centre.translated (0.0f, dy * static_cast<float> (step) / 5.0f)));
    knob.mouseUp (mouseAt (knob, centre.translated (0.0f, dy)));
}

// What the user hears and sees after each step.
struct Snapshot
{
    float depth, lowFreq, sharpness, delta;
    ABCompare::Slot slot;
};

Snapshot snapshotOf (LumbrelProcessor& p)
{
    return { getValue (p, "depth"), getValue (p, "lowFreq"), getValue (p, "sharpness"), getValue (p, "delta"),
             p.session.compare.active() };
}

void expectSame (const Snapshot& a, const Snapshot& b, const char* when)
{
    EXPECT_FLOAT_EQ (a.depth, b.depth) << when;
    EXPECT_FLOAT_EQ (a.lowFreq, b.lowFreq) << when;
    EXPECT_FLOAT_EQ (a.sharpness, b.sharpness) << when;
    EXPECT_FLOAT_EQ (a.delta, b.delta) << when;
    EXPECT_EQ (a.slot, b.slot) << when;
}
} // namespace

TEST (Undo, EachGestureIsOneStepAndAutomationNeverEntersTheHistory)
{
    LumbrelProcessor p;
    auto editor = open (p);
    EditorInspector inspect (*editor);
    inspect.tick();
    EXPECT_FALSE (inspect.undoKey().isEnabled());
    EXPECT_FALSE (inspect.redoKey().isEnabled());

    std::vector<Snapshot> states { snapshotOf (p) };
    auto automate = [&p] (float output, float input) {
        setValue (p, "output", output); // as host automation does: no gesture
        setValue (p, "input", input);
        settle();
    };

    // The user's gestures, automation playing between them.
    dragKnob (inspect.knob ("depth")->slider, -60.0f);
    states.push_back (snapshotOf (p));
    automate (-4.0f, 2.0f);

    auto& screen = inspect.spectrum();
    const float xLow = screen.plot().xForFrequency (getValue (p, "lowFreq"));
    screen.mouseDown (mouseAt (screen, { xLow, 90.0f }));
    screen.mouseDrag (mouseAt (screen, { xLow + 100.0f, 90.0f }));
    screen.mouseDrag (mouseAt (screen, { xLow + 150.0f, 90.0f }));
    screen.mouseUp (mouseAt (screen, { xLow + 150.0f, 90.0f }));
    states.push_back (snapshotOf (p));

    inspect.buttons()[1].second->triggerClick(); // delta
    settle();
    states.push_back (snapshotOf (p));
    automate (-8.0f, 5.0f);

    inspect.presetBox().setSelectedId (4, juce::sendNotificationSync); // eleven parameters, one step
    settle();
    states.push_back (snapshotOf (p));

    inspect.compareKey().triggerClick(); // to B: one step, though nothing audible moves
    settle();
    states.push_back (snapshotOf (p));
    dragKnob (inspect.knob ("sharpness")->slider, 40.0f);
    states.push_back (snapshotOf (p));
    automate (-2.0f, 1.0f);
    inspect.compareKey().triggerClick(); // back to A: fifteen parameters, one step
    settle();
    states.push_back (snapshotOf (p));

    inspect.tick();
    EXPECT_TRUE (inspect.undoKey().isEnabled());

    // Back through every step, with keys and buttons alternately; automation stays.
    for (size_t n = states.size() - 1; n > 0; --n)
    {
        if (n % 2 == 0)
            editor->keyPressed (undoKey);
        else
            inspect.undoKey().triggerClick();
        settle();
        expectSame (snapshotOf (p), states[n - 1], ("undo to state " + std::to_string (n - 1)).c_str());
    }
    EXPECT_FALSE (p.session.history.canUndo());
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress ('z', {}, 'z')));
    EXPECT_FLOAT_EQ (getValue (p, "output"), -2.0f);
    EXPECT_FLOAT_EQ (getValue (p, "input"), 1.0f);
    inspect.tick();
    EXPECT_FALSE (inspect.undoKey().isEnabled());
    EXPECT_TRUE (inspect.redoKey().isEnabled());

    // And forward again to where the user was.
    while (p.session.history.canRedo())
        editor->keyPressed (redoKey);
    settle();
    expectSame (snapshotOf (p), states.back(), "after redoing everything");
    EXPECT_FLOAT_EQ (getValue (p, "output"), -8.0f); // slot A's, brought back by the last switch
}

TEST (Undo, UndoneStepsAreHeardByTheHostAsGestures)
{
    LumbrelProcessor p;
    auto editor = open (p);
    EditorInspector inspect (*editor);
    dragKnob (inspect.knob ("depth")->slider, -60.0f);

    GestureCounter gestures (param (p, "depth"));
    editor->keyPressed (undoKey);
    EXPECT_FLOAT_EQ (getValue (p, "depth"), 6.0f);
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);
    EXPECT_TRUE (p.session.history.canRedo()); // undoing is not a new step

    // A new edit drops what could be redone.
    inspect.buttons()[0].second->triggerClick();
    settle();
    EXPECT_FALSE (p.session.history.canRedo());
}

TEST (Undo, StateRestoresNeverEnterTheHistory)
{
    LumbrelProcessor p;
    auto editor = open (p);
    EditorInspector inspect (*editor);

    LumbrelProcessor other;
    setValue (other, "depth", 20.0f);
    const auto block = saveState (other);

    dragKnob (inspect.knob ("depth")->slider, -60.0f);
    p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    settle();
    EXPECT_FLOAT_EQ (getValue (p, "depth"), 20.0f);

    // The restore replaced the settings the user had edited: there is nothing to undo
    // into them, and no restore to undo.
    EXPECT_FALSE (editor->keyPressed (undoKey) && getValue (p, "depth") != 20.0f);
    EXPECT_FALSE (p.session.history.canUndo());
    EXPECT_FLOAT_EQ (getValue (p, "depth"), 20.0f);
}

TEST (Undo, CopyingBetweenTheSlotsIsOneStep)
{
    LumbrelProcessor p;
    auto editor = open (p);
    EditorInspector inspect (*editor);
    setValue (p, "depth", 9.0f);
    inspect.compareKey().triggerClick(); // B, a copy of A
    settle();
    setValue (p, "depth", 3.0f); // B differs (automation: no step)

    inspect.copyCompare (true); // A into the B being heard
    EXPECT_FLOAT_EQ (getValue (p, "depth"), 9.0f);
    editor->keyPressed (undoKey);
    EXPECT_FLOAT_EQ (getValue (p, "depth"), 3.0f);
    EXPECT_EQ (p.session.compare.active(), ABCompare::Slot::b);

    editor->keyPressed (undoKey); // the switch to B
    EXPECT_EQ (p.session.compare.active(), ABCompare::Slot::a);
    EXPECT_FALSE (p.session.history.canUndo());
}
