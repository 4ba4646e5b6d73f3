#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Small questions asked inside the editor's canvas: a plate over a darkened panel, with
    key-cap answers. They scale with the canvas and open no window of their own in the
    host (nor need a display to exist, as the tests run without one). One at a time:
    `holder` owns the one showing, and a new question replaces it. The answer is handed
    over asynchronously, once the question has gone out of sight.

    A question takes the keyboard while it shows (its text field, if it has one): Return
    answers OK, Escape cancels, and no key reaches the controls behind it. */
namespace lumbrel::EditorDialogs
{
class Dialog : public juce::Component
{
public:
    /** Why a typed answer cannot be taken, or an empty string when it can. */
    using Check = std::function<juce::String (const juce::String&)>;

    Dialog (const juce::String& title, const juce::String& message, bool asksForText, const juce::String& initialText,
            const juce::String& okText, const juce::String& cancelText, std::function<void (juce::String)> onOk,
            Check check = nullptr);

    const juce::String& title() const noexcept { return titleText; }
    void setText (const juce::String&);
    juce::String typedText() const;

    /** The user's answer, as the keys give it. An answer its check refuses leaves the
        question open with the text as typed and the reason under it. */
    void answer (bool ok);

    /** The reason shown for the last refused answer, or an empty string. */
    const juce::String& refusal() const noexcept { return refusalText; }

    /** Puts the keyboard in the text field, or on the question itself. */
    void takeKeyboard();

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;

private:
    juce::Rectangle<int> plate() const;
    void deliver (bool ok);

    juce::String titleText, messageText, refusalText;
    std::unique_ptr<juce::TextEditor> text;
    juce::TextButton okButton, cancelButton;
    std::function<void (juce::String)> onOk;
    Check check;
    bool answered = false;
};

using Holder = std::unique_ptr<Dialog>;

/** Asks for a line of text; `onOk` gets it when the user confirms a text `check` takes. */
void askForText (juce::Component& parent, Holder& holder, const juce::String& title, const juce::String& message,
                 const juce::String& initialText, const juce::String& okText, std::function<void (juce::String)> onOk,
                 Dialog::Check check = nullptr);

/** Asks a yes/no question; `onOk` runs on yes. */
void askToConfirm (juce::Component& parent, Holder& holder, const juce::String& title, const juce::String& message,
                   const juce::String& okText, std::function<void()> onOk);

/** Tells the user something that went wrong. */
void tell (juce::Component& parent, Holder& holder, const juce::String& title, const juce::String& message);
} // namespace lumbrel::EditorDialogs
