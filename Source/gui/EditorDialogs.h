#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Small questions asked inside the editor's canvas: a plate over a darkened panel, with
    key-cap answers. They scale with the canvas and open no window of their own in the
    host (nor need a display to exist, as the tests run without one). One at a time:
    `holder` owns the one showing, and a new question replaces it. The answer is handed
    over asynchronously, once the question has gone out of sight. */
namespace lumbrel::EditorDialogs
{
class Dialog : public juce::Component
{
public:
    Dialog (const juce::String& title, const juce::String& message, bool asksForText, const juce::String& initialText,
            const juce::String& okText, const juce::String& cancelText, std::function<void (juce::String)> onOk);

    const juce::String& title() const noexcept { return titleText; }
    void setText (const juce::String&);

    /** The user's answer, as the keys give it. */
    void answer (bool ok);

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;

private:
    juce::Rectangle<int> plate() const;
    void deliver (bool ok);

    juce::String titleText, messageText;
    std::unique_ptr<juce::TextEditor> text;
    juce::TextButton okButton, cancelButton;
    std::function<void (juce::String)> onOk;
    bool answered = false;
};

using Holder = std::unique_ptr<Dialog>;

/** Asks for a line of text; `onOk` gets it when the user confirms. */
void askForText (juce::Component& parent, Holder& holder, const juce::String& title, const juce::String& message,
                 const juce::String& initialText, const juce::String& okText, std::function<void (juce::String)> onOk);

/** Asks a yes/no question; `onOk` runs on yes. */
void askToConfirm (juce::Component& parent, Holder& holder, const juce::String& title, const juce::String& message,
                   const juce::String& okText, std::function<void()> onOk);

/** Tells the user something that went wrong. */
void tell (juce::Component& parent, Holder& holder, const juce::String& title, const juce::String& message);
} // namespace lumbrel::EditorDialogs
