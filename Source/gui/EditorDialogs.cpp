#include "EditorDialogs.h"
#include "gui/look/Theme.h"

namespace lumbrel
{
namespace EditorDialogs
{
namespace
{
constexpr int plateWidth = 380;

void show (juce::Component& parent, Holder& holder, std::unique_ptr<Dialog> dialog)
{
    holder = std::move (dialog);
    parent.addAndMakeVisible (*holder);
    holder->setBounds (parent.getLocalBounds());
    holder->toFront (false);
    holder->takeKeyboard();
}
} // namespace

Dialog::Dialog (const juce::String& title, const juce::String& message, bool asksForText, const juce::String& initialText,
                const juce::String& okText, const juce::String& cancelText, std::function<void (juce::String)> ok, Check c)
    : titleText (title), messageText (message), okButton (okText), cancelButton (cancelText), onOk (std::move (ok)),
      check (std::move (c))
{
    setWantsKeyboardFocus (true);
    // The keys answer the question; none of them may land on a control behind it.
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);

    if (asksForText)
    {
        text = std::make_unique<juce::TextEditor>();
        text->setFont (Theme::mono (14.0f));
        text->setText (initialText, false);
        text->setIndents (8, 6);
        text->onReturnKey = [this] { answer (true); };
        text->onEscapeKey = [this] { answer (false); };
        text->onTextChange = [this] {
            if (refusalText.isNotEmpty())
            {
                refusalText.clear();
                repaint();
            }
        };
        addAndMakeVisible (*text);
    }

    for (auto* key : { &okButton, &cancelButton })
    {
        key->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        key->setWantsKeyboardFocus (false); // Return stays OK whichever key was clicked
        if (key->getButtonText().isNotEmpty())
            addAndMakeVisible (*key);
    }
    okButton.getProperties().set ("led", static_cast<juce::int64> (Theme::laiton.getARGB()));
    okButton.onClick = [this] { answer (true); };
    cancelButton.onClick = [this] { answer (false); };
}

void Dialog::setText (const juce::String& newText)
{
    if (text != nullptr)
        text->setText (newText, false);
}

juce::String Dialog::typedText() const
{
    return text != nullptr ? text->getText() : juce::String();
}

void Dialog::takeKeyboard()
{
    if (! isShowing())
        return;
    if (text != nullptr)
    {
        text->grabKeyboardFocus();
        text->selectAll();
    }
    else
        grabKeyboardFocus();
}

void Dialog::answer (bool ok)
{
    if (answered)
        return;

    if (ok && check != nullptr && text != nullptr)
    {
        refusalText = check (text->getText());
        if (refusalText.isNotEmpty())
        {
            // The name stays as typed, the caret at its end, to be corrected.
            repaint();
            takeKeyboard();
            text->moveCaretToEnd();
            return;
        }
    }

    answered = true;

    // The keyboard goes back to the window the question was asked in; hidden with it, the
    // focus would fall to whichever control of the panel comes first.
    if (hasKeyboardFocus (true))
        for (auto* owner = getParentComponent(); owner != nullptr; owner = owner->getParentComponent())
            if (owner->getWantsKeyboardFocus())
            {
                owner->grabKeyboardFocus();
                break;
            }
    setVisible (false);

    // The answer may replace this dialog with the next one: deliver it from the message
    // loop, not from inside the key that was pressed.
    juce::Component::SafePointer<Dialog> safe (this);
    juce::MessageManager::callAsync ([safe, ok] {
        if (safe != nullptr)
            safe->deliver (ok);
    });
}

void Dialog::deliver (bool ok)
{
    auto callback = std::move (onOk);
    const auto answerText = typedText();
    if (ok && callback != nullptr)
        callback (answerText); // may delete this dialog: nothing of it is touched after
}

juce::Rectangle<int> Dialog::plate() const
{
    const int height = text != nullptr ? 196 : 150; // room under the field for a refusal
    return getLocalBounds().withSizeKeepingCentre (plateWidth, height);
}

void Dialog::paint (juce::Graphics& g)
{
    // The panel dims behind the question; the question sits on a small dark plate.
    g.fillAll (juce::Colour (0x99050A19));

    const auto area = plate().toFloat();
    juce::DropShadow (juce::Colour (0xCC050A19), 14, { 0, 6 }).drawForRectangle (g, plate());
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF24304E), 0.0f, area.getY(), Theme::bleuNuit, 0.0f, area.getBottom(), false));
    g.fillRoundedRectangle (area, 8.0f);
    g.setColour (Theme::laiton.withAlpha ((juce::uint8) 0x73));
    g.drawRoundedRectangle (area.reduced (0.5f), 8.0f, 1.0f);

    auto inner = plate().reduced (20, 14);
    g.setFont (Theme::mono (12.0f, true));
    g.setColour (Theme::laiton);
    g.drawText (titleText, inner.removeFromTop (18), juce::Justification::centredLeft, true);

    g.setFont (Theme::mono (12.5f));
    g.setColour (Theme::creme);
    g.drawFittedText (messageText, inner.removeFromTop (40), juce::Justification::centredLeft, 3, 1.0f);

    if (refusalText.isNotEmpty() && text != nullptr)
    {
        // Between the field and the keys: why the name was not taken.
        g.setFont (Theme::mono (11.0f));
        g.setColour (Theme::rouilleOrange);
        const auto field = text->getBounds();
        g.drawFittedText (refusalText, field.getX(), field.getBottom() + 3, field.getWidth(), okButton.getY() - field.getBottom() - 4,
                          juce::Justification::centredLeft, 2, 1.0f);
    }
}

void Dialog::resized()
{
    auto inner = plate().reduced (20, 14);
    // The title and message heights that paint uses, plus a 6 px gap; a change to either must be
    // made in both methods.
    inner.removeFromTop (18 + 40 + 6);
    if (text != nullptr)
        text->setBounds (inner.removeFromTop (30));

    auto keys = inner.removeFromBottom (38);
    if (cancelButton.isVisible())
        cancelButton.setBounds (keys.removeFromRight (110));
    keys.removeFromRight (8);
    okButton.setBounds (keys.removeFromRight (120));
}

bool Dialog::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::returnKey || key == juce::KeyPress::escapeKey)
        answer (key == juce::KeyPress::returnKey);
    return true; // every key belongs to the question while it shows
}

void askForText (juce::Component& parent, Holder& holder, const juce::String& title, const juce::String& message,
                 const juce::String& initialText, const juce::String& okText, std::function<void (juce::String)> onOk,
                 Dialog::Check check)
{
    show (parent, holder,
          std::make_unique<Dialog> (title, message, true, initialText, okText, "CANCEL", std::move (onOk), std::move (check)));
}

void askToConfirm (juce::Component& parent, Holder& holder, const juce::String& title, const juce::String& message,
                   const juce::String& okText, std::function<void()> onOk)
{
    // The wrapper drops the empty text that deliver passes. It is itself never null, so deliver's
    // null test says nothing about onOk, which must be callable.
    show (parent, holder, std::make_unique<Dialog> (title, message, false, juce::String(), okText, "CANCEL", [onOk = std::move (onOk)] (juce::String) { onOk(); }));
}

void tell (juce::Component& parent, Holder& holder, const juce::String& title, const juce::String& message)
{
    // With no callback and no cancel text, either answer merely hides the plate.
    show (parent, holder, std::make_unique<Dialog> (title, message, false, juce::String(), "OK", juce::String(), nullptr));
}
} // namespace EditorDialogs
} // namespace lumbrel
