// The editor in a real window on the program's own X server, the keyboard and the wheel
// reaching it as the window system hands them over: through the window's peer, to whatever
// holds the focus.
#include "support/EditorTestHelpers.h"
#include "gui/Layout.h"

using namespace lumbrel;
using namespace lumbrel::test;

namespace
{
/** A host's window holding the editor, as the plug-in wrappers hold it: the window, not the
    editor, is what the window system knows. */
class HostWindow : public testing::Test
{
protected:
    void SetUp() override
    {
        editor = open (processor, presetFolder);
        window.setSize (editor->getWidth(), editor->getHeight());
        window.addAndMakeVisible (*editor);
        window.addToDesktop (0);
        window.setVisible (true);

        // The window is mapped asynchronously; a click on the panel puts the keyboard in it.
        for (int i = 0; i < 200 && ! editor->hasKeyboardFocus (true); ++i)
        {
            editor->grabKeyboardFocus();
            settle();
        }
        ASSERT_TRUE (editor->hasKeyboardFocus (true)) << "the window never took the keyboard";

        // The server tells the window it has the focus a moment later; let that pass first.
        for (int i = 0; i < 5; ++i)
            settle();
        editor->grabKeyboardFocus();
        ASSERT_TRUE (editorHasTheKeys());
    }

    void TearDown() override
    {
        editor.reset();
        window.removeFromDesktop();
        presetFolder.deleteRecursively();
    }

    juce::ComponentPeer& peer() { return *window.getPeer(); }

    void press (const juce::KeyPress& key)
    {
        peer().handleKeyPress (key);
        settle();
    }
    void type (const juce::String& text)
    {
        for (auto c : text)
            peer().handleKeyPress (juce::KeyPress (static_cast<int> (c), {}, c));
        settle();
    }
    void undoKey() { press (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 'z')); }
    void redoKey() { press (juce::KeyPress ('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 'Z')); }

    /** A notch of the wheel over `target`'s centre at `milliseconds`. */
    void wheel (juce::Component& target, juce::int64 milliseconds, float deltaY = 0.1f)
    {
        const auto at = window.getLocalPoint (&target, target.getLocalBounds().getCentre()).toFloat();
        juce::MouseWheelDetails details { 0.0f, deltaY, false, false, false };
        peer().handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, at, milliseconds, details);
        settle();
    }

    bool editorHasTheKeys() { return editor->hasKeyboardFocus (false); }

    juce::File presetFolder = uniqueTemporaryFolder ("lumbrel-window-presets");
    LumbrelProcessor processor;
    juce::Component window;
    EditorPtr editor;
};
} // namespace

TEST_F (HostWindow, AQuestionTakesTheKeyboardReturnIsOkEscapeIsCancelAndNoKeyGoesBehindIt)
{
    EditorInspector inspect (*editor);
    auto& presets = inspect.presetBox();

    struct Case
    {
        const char* typed;
        juce::KeyPress answer;
        bool saved;
    };
    const Case cases[] = {
        { "Keyed", juce::KeyPress (juce::KeyPress::returnKey), true },
        { "Dropped", juce::KeyPress (juce::KeyPress::escapeKey), false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        presets.grabKeyboardFocus(); // as the click that opened the menu left it
        presets.setSelectedId (LumbrelEditor::savePreset, juce::sendNotificationSync);
        settle();
        auto* dialog = inspect.dialog();
        ASSERT_NE (dialog, nullptr);
        EXPECT_TRUE (dialog->hasKeyboardFocus (true)) << "typing must go into the field at once";

        type (c.typed);
        EXPECT_EQ (dialog->typedText(), c.typed);
        press (c.answer);
        EXPECT_FALSE (presets.isPopupActive()) << "the key reached the preset selector behind the question";
        EXPECT_FALSE (inspect.dialog() != nullptr && inspect.dialog()->isVisible());
        EXPECT_EQ (processor.session.userPresets.find (c.typed).has_value(), c.saved);
        EXPECT_TRUE (editorHasTheKeys());
    }

    // While a question shows, the undo key undoes nothing behind it.
    param (processor, "depth").beginChangeGesture();
    setValue (processor, "depth", 3.0f);
    param (processor, "depth").endChangeGesture();
    presets.setSelectedId (LumbrelEditor::savePreset, juce::sendNotificationSync);
    settle();
    undoKey();
    EXPECT_FLOAT_EQ (getValue (processor, "depth"), 3.0f);
    press (juce::KeyPress (juce::KeyPress::escapeKey));
    undoKey();
    EXPECT_NE (getValue (processor, "depth"), 3.0f);
}

TEST_F (HostWindow, ARefusedNameKeepsTheQuestionOpenWithTheNameToCorrect)
{
    EditorInspector inspect (*editor);
    inspect.presetBox().setSelectedId (LumbrelEditor::savePreset, juce::sendNotificationSync);
    settle();

    type ("My Test/Preset: 1");
    press (juce::KeyPress (juce::KeyPress::returnKey));
    auto* dialog = inspect.dialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_TRUE (dialog->isVisible());
    EXPECT_EQ (dialog->typedText(), "My Test/Preset: 1");
    EXPECT_TRUE (dialog->refusal().contains ("/")) << dialog->refusal();
    EXPECT_TRUE (dialog->hasKeyboardFocus (true));
    EXPECT_TRUE (processor.session.userPresets.list().presets.empty());

    // Corrected where it stands: the slash and what follows typed again.
    for (int i = 0; i < 10; ++i)
        press (juce::KeyPress (juce::KeyPress::backspaceKey));
    type (" Preset 1");
    EXPECT_EQ (dialog->typedText(), "My Test Preset 1");
    press (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (processor.session.userPresets.find ("My Test Preset 1").has_value());
    EXPECT_FALSE (inspect.dialog() != nullptr && inspect.dialog()->isVisible());
}

TEST_F (HostWindow, UndoWorksAtOnceAfterATypedValueAndAMenuChoice)
{
    EditorInspector inspect (*editor);
    const float depthBefore = getValue (processor, "depth");

    // A value typed into the depth knob's box, then the undo key, with no click in between.
    auto& depth = inspect.knob ("depth")->slider;
    depth.showTextBox();
    settle();
    type ("12");
    press (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_FLOAT_EQ (getValue (processor, "depth"), 12.0f);
    EXPECT_TRUE (editorHasTheKeys());
    undoKey();
    EXPECT_FLOAT_EQ (getValue (processor, "depth"), depthBefore);
    redoKey();
    EXPECT_FLOAT_EQ (getValue (processor, "depth"), 12.0f);

    // A preset picked from the selector: the keys come back to the editor, and Return no
    // longer opens the menu again.
    auto& presets = inspect.presetBox();
    presets.grabKeyboardFocus();
    presets.setSelectedId (4, juce::sendNotificationSync); // "Vox: Sibilance"
    settle();
    EXPECT_FLOAT_EQ (getValue (processor, "lowFreq"), 4500.0f);
    EXPECT_TRUE (editorHasTheKeys());
    undoKey();
    EXPECT_FLOAT_EQ (getValue (processor, "depth"), 12.0f);
    EXPECT_NE (getValue (processor, "lowFreq"), 4500.0f);
    press (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_FALSE (presets.isPopupActive());

    // With the keyboard nowhere (a value box gone), the keys go to the host's window and
    // still reach the editor, which then takes the keyboard back.
    juce::Component::unfocusAllComponents();
    redoKey();
    EXPECT_FLOAT_EQ (getValue (processor, "lowFreq"), 4500.0f);
    EXPECT_TRUE (editorHasTheKeys());
}

TEST_F (HostWindow, WheelNotchesCloseTogetherOnOneControlAreOneUndoStep)
{
    EditorInspector inspect (*editor);
    auto& depth = inspect.knob ("depth")->slider;
    auto& mix = inspect.knob ("mix")->slider;
    const float depthBefore = getValue (processor, "depth"), mixBefore = getValue (processor, "mix");

    struct Case
    {
        juce::int64 gapMs;
        int notches;
        int steps; // undo steps they make
    };
    const Case cases[] = { { 100, 5, 1 }, { 450, 3, 1 }, { 700, 3, 3 } };
    juce::int64 now = juce::Time::currentTimeMillis();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.gapMs);
        for (int i = 0; i < c.notches; ++i)
            wheel (depth, now += c.gapMs, -0.1f);
        ASSERT_NE (getValue (processor, "depth"), depthBefore);

        // Another control between two notches of this one starts a new step.
        wheel (mix, now += 50, -0.1f);
        EXPECT_NE (getValue (processor, "mix"), mixBefore);
        undoKey();
        EXPECT_FLOAT_EQ (getValue (processor, "mix"), mixBefore);

        for (int s = 0; s < c.steps; ++s)
        {
            EXPECT_NE (getValue (processor, "depth"), depthBefore) << "step " << s;
            undoKey();
        }
        EXPECT_FLOAT_EQ (getValue (processor, "depth"), depthBefore);
        EXPECT_FALSE (processor.session.history.canUndo());
        now += 1000;
    }
}
