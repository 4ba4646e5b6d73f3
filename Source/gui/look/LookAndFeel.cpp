/*
 * Hooks JUCE's drawing callbacks up to the panel's own style. The constructor fills the colour
 * table that components fall back on; after that JUCE calls the overrides while painting. Buttons
 * and rotary sliders are handed straight to KeyCapArt and KnobArt, while combo boxes, labels,
 * tooltips and the corner resizer are painted here. Some overrides have to agree: getTooltipBounds
 * measures with the font and margins that drawTooltip paints with, and createSliderTextBox makes
 * the label that drawLabel later recognises by its Slider parent.
 */
#include "LookAndFeel.h"

#include "KeyCapArt.h"
#include "KnobArt.h"
#include "Theme.h"

#include <cmath>

namespace lumbrel
{
namespace
{
// Shared by getTooltipBounds and drawTooltip, so the width measured is the width drawn; a
// different font in just one of them would upset the wrapping.
juce::Font tooltipFont()
{
    return Theme::mono (12.5f);
}

// Width in pixels of the text laid out without wrapping. JUCE 8 deprecates the Font method, hence
// the two branches.
float singleLineWidth (const juce::Font& font, const juce::String& text)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::GlyphArrangement::getStringBounds (font, text).getWidth();
#else
    return font.getStringWidthFloat (text);
#endif
}

// Looks at the direct parent only, so it is false for a label that has not been added to its
// slider yet.
bool isSliderValueBox (const juce::Label& label)
{
    return dynamic_cast<const juce::Slider*> (label.getParentComponent()) != nullptr;
}
} // namespace

// The LookAndFeel_V4 constructor has already set its own scheme, which these calls override in
// part. They are fallbacks: a colour set on a component itself still wins.
// Slider::rotarySliderFillColourId is not among them, so a knob whose slider sets no such colour
// lights its LED arc in the V4 default.
LumbrelLookAndFeel::LumbrelLookAndFeel()
{
    setColour (juce::ResizableWindow::backgroundColourId, Theme::bleuMarine);
    setColour (juce::Slider::textBoxTextColourId, Theme::laiton);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::Slider::textBoxHighlightColourId, Theme::laiton.withAlpha ((juce::uint8) 0x66));
    setColour (juce::Label::textColourId, Theme::cremeDoux);
    setColour (juce::TextEditor::textColourId, Theme::laiton);
    setColour (juce::TextEditor::backgroundColourId, Theme::ferNoirci);
    setColour (juce::TextEditor::highlightColourId, Theme::laiton.withAlpha ((juce::uint8) 0x59));
    setColour (juce::CaretComponent::caretColourId, Theme::laiton);
    setColour (juce::PopupMenu::backgroundColourId, Theme::bleuMarine);
    setColour (juce::PopupMenu::textColourId, Theme::creme);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, Theme::laiton);
    setColour (juce::PopupMenu::highlightedTextColourId, Theme::bleuMarine);
    setColour (juce::TooltipWindow::textColourId, Theme::creme);
    setColour (juce::ComboBox::textColourId, Theme::laiton);
    setColour (juce::ComboBox::arrowColourId, Theme::laiton);
    setColour (juce::AlertWindow::backgroundColourId, Theme::bleuMarine);
    setColour (juce::AlertWindow::textColourId, Theme::creme);
    setColour (juce::AlertWindow::outlineColourId, Theme::laiton.withAlpha ((juce::uint8) 0x8C));
    setColour (juce::TextEditor::outlineColourId, Theme::laiton.withAlpha ((juce::uint8) 0x59));
    setColour (juce::TextEditor::focusedOutlineColourId, Theme::laiton);

    // Any text drawn without an explicit font is set in the panel's monospace.
    setDefaultSansSerifTypeface (Theme::monoTf());
}

// The background colour JUCE passes in is ignored: the cap has fixed art, and its lamp takes its
// colour from the button property "led".
void LumbrelLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    KeyCapArt::drawKey (g, button, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
}

void LumbrelLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool shouldDrawButtonAsDown)
{
    KeyCapArt::drawLegend (g, button, shouldDrawButtonAsDown);
}

juce::Font LumbrelLookAndFeel::getPopupMenuFont()
{
    return Theme::mono (14.0f);
}

void LumbrelLookAndFeel::drawCornerResizer (juce::Graphics& g, int w, int h, bool isMouseOver, bool isMouseDragging)
{
    const auto size = (float) juce::jmin (w, h);
    const auto right = (float) w, bottom = (float) h;
    const auto ink = Theme::laiton.withAlpha ((juce::uint8) (isMouseOver || isMouseDragging ? 0xB2 : 0x66));

    // k takes the values 0.3, 0.6 and 0.9, which gives the three grooves. In a 20 px corner they
    // start about 6, 12 and 18 px from the right edge and climb to the same distance above the
    // bottom.
    for (float k = 0.3f; k < 1.0f; k += 0.3f)
    {
        const auto reach = size * k;
        g.setColour (juce::Colour (0xB2000000));
        g.drawLine (right - reach, bottom - 1.0f, right - 1.0f, bottom - reach, 1.5f);
        // The brass line lies one pixel nearer the corner than the dark one and is drawn after it,
        // so it reads as the lit edge of the groove.
        g.setColour (ink);
        g.drawLine (right - reach + 1.0f, bottom - 1.0f, right - 1.0f, bottom - reach + 1.0f, 1.0f);
    }
}

namespace
{
// Dark glass sunk into the panel: a shadow under its top edge fading out over `shadowDepth`.
void fillRecessed (juce::Graphics& g, juce::Rectangle<float> area, float corner, float shadowDepth)
{
    g.setColour (Theme::ferNoirci);
    g.fillRoundedRectangle (area, corner);
    // Both gradient points share x = 0, so the shade varies only vertically. Below the shadow
    // depth the gradient stays at its transparent end colour and leaves the glass as filled above.
    // Filling the same rounded shape keeps the shadow inside the corners.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xCC000000), 0.0f, area.getY(),
                                             juce::Colours::transparentBlack, 0.0f, area.getY() + shadowDepth, false));
    g.fillRoundedRectangle (area, corner);
}
} // namespace

void LumbrelLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown,
                                       int /*buttonX*/, int /*buttonY*/, int /*buttonW*/, int /*buttonH*/,
                                       juce::ComboBox&)
{
    const auto w = (float) width;
    const auto h = (float) height;
    // Inset by one pixel so that the rim, stroked half inside and half outside this outline, is
    // not clipped. The size is held at zero or more for a tiny box.
    const juce::Rectangle<float> box (1.0f, 1.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 2.0f));

    // A recessed well with an inset shadow under its top edge.
    fillRecessed (g, box, 5.0f, 7.0f);

    // The brass rim brightens while the box is held down.
    g.setColour (Theme::laiton.withAlpha ((juce::uint8) (isButtonDown ? 0xB2 : 0x59)));
    g.drawRoundedRectangle (box, 5.0f, 1.0f);

    juce::Path arrow;
    // Nine pixels wide and centred 15 px from the right edge: in a 120 by 24 box the top corners
    // are at x 100.5 and 109.5, and the tip is at (105, 15).
    arrow.addTriangle (w - 19.5f, h / 2.0f - 2.5f, w - 10.5f, h / 2.0f - 2.5f, w - 15.0f, h / 2.0f + 3.0f);
    g.setColour (Theme::laiton);
    g.fillPath (arrow);
}

// LookAndFeel_V4 sets this font on the box's text label when it positions it; drawLabel then gets
// it back through getLabelFont.
juce::Font LumbrelLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return Theme::mono (12.0f, true);
}

void LumbrelLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // While a combo box's text is being edited this branch is skipped, and the label takes the
    // plain path below, which leaves the text to the editor.
    if (dynamic_cast<const juce::ComboBox*> (label.getParentComponent()) != nullptr && ! label.isBeingEdited())
    {
        // A long preset name is cut with an ellipsis on its one line, never shrunk onto two.
        g.setFont (getLabelFont (label));
        g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (label.isEnabled() ? 1.0f : 0.5f));
        g.drawText (label.getText(), label.getBorderSize().subtractedFrom (label.getLocalBounds()), label.getJustificationType(), true);
        return;
    }
    if (! isSliderValueBox (label))
    {
        juce::LookAndFeel_V2::drawLabel (g, label);
        return;
    }

    const auto w = (float) label.getWidth();
    const auto h = (float) label.getHeight();
    // Eight pixels are left free at either side, and the half pixel at top and bottom keeps the
    // one-pixel outline within the label's height.
    const juce::Rectangle<float> lcd (8.0f, 0.5f, juce::jmax (0.0f, w - 16.0f), juce::jmax (0.0f, h - 1.0f));

    // A small recessed display: dark glass, shadowed under the top edge, a lit lower lip.
    fillRecessed (g, lcd, 3.0f, 5.0f);

    if (w - 10.0f > 10.0f)
    {
        g.setColour (juce::Colour (0x1AFFFFFF));
        g.drawLine (10.0f, h, w - 10.0f, h, 1.0f);
    }

    g.setColour (juce::Colours::black);
    g.drawRoundedRectangle (lcd, 3.0f, 1.0f);

    // While the value is typed in, the text editor shows it instead.
    if (label.isBeingEdited())
        return;

    // Amber digits with a faint bloom half a pixel wider on every side.
    const auto text = label.getText();
    g.setFont (getLabelFont (label));
    g.setColour (Theme::laiton.withAlpha ((juce::uint8) 0x40));
    g.drawText (text, juce::Rectangle<float> (7.5f, 0.5f, juce::jmax (0.0f, w - 15.0f), juce::jmax (0.0f, h)),
                juce::Justification::centred, true);
    g.setColour (Theme::laiton);
    g.drawText (text, lcd, juce::Justification::centred, true);
}

// A value box has a fixed font whatever the label carries. JUCE also asks here when it opens a
// label's editor, so the digits keep their size while being typed.
juce::Font LumbrelLookAndFeel::getLabelFont (juce::Label& label)
{
    return isSliderValueBox (label) ? Theme::mono (12.0f) : label.getFont();
}

// sliderPos is the proportion of the travel, 0 to 1, which drawKnob turns into an angle: 0.25 on a
// range from -2 to 2 radians points to -1.
void LumbrelLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    KnobArt::drawKnob (g, slider, { x, y, width, height }, sliderPos, rotaryStartAngle, rotaryEndAngle);
}

juce::Label* LumbrelLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    // The base class allocates the label and the calling Slider takes ownership, so it must not be
    // kept or deleted here. The settings below replace what the base copied from the slider, so a
    // slider's own text box text colour has no effect.
    auto* label = juce::LookAndFeel_V4::createSliderTextBox (slider);

    label->setJustificationType (juce::Justification::centred);
    label->setFont (Theme::mono (12.0f));
    label->setColour (juce::Label::textColourId, Theme::laiton);
    // The value box draws its own recessed display; the label itself stays invisible.
    label->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    label->setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    label->setColour (juce::Label::textWhenEditingColourId, Theme::laiton);
    label->setColour (juce::Label::outlineWhenEditingColourId, Theme::laiton);
    // One stateless listener serves the value boxes of all sliders. The label keeps a bare pointer
    // to this member, so the look-and-feel must outlive the labels it creates.
    label->addListener (&centredEditing);

    return label;
}

juce::Rectangle<int> LumbrelLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                           juce::Rectangle<int> parentArea)
{
    // At most 296 px of text per line, 12 px of margin either side; a longer text wraps,
    // one more 16 px line for every 296 px.
    const auto textWidth = (int) std::ceil (singleLineWidth (tooltipFont(), tipText));
    // A 200 px text gives a box of 224 by 30; a 700 px text gives 320 by 62, as 700 / 296 is 2 in
    // whole numbers and adds two lines.
    const auto width = juce::jmin (textWidth, 296) + 24;
    const auto height = 16 * (textWidth / 296) + 30;

    // Open towards the middle of the parent, away from the pointer.
    const auto x = screenPos.x > parentArea.getCentreX() ? screenPos.x - (width + 12) : screenPos.x + 18;
    // The side is chosen per axis. In a parent from 0 to 1000, a 224 px wide tip for a pointer at
    // x 800 starts at 564 and ends 12 px short of it; for a pointer at 100 it starts at 118.
    const auto y = screenPos.y > parentArea.getCentreY() ? screenPos.y - (height + 6) : screenPos.y + 6;

    // The size is cut to the parent before the position is limited; otherwise an oversized tip
    // would give jlimit an upper bound below its lower one.
    const auto w = juce::jmin (width, parentArea.getWidth());
    const auto h = juce::jmin (height, parentArea.getHeight());
    return { juce::jlimit (parentArea.getX(), parentArea.getRight() - w, x),
             juce::jlimit (parentArea.getY(), parentArea.getBottom() - h, y), w, h };
}

void LumbrelLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const auto w = (float) width;
    const auto h = (float) height;

    g.setColour (Theme::bleuNuit.withAlpha ((juce::uint8) 0xF7));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 6.0f);
    g.setColour (Theme::laiton.withAlpha ((juce::uint8) 0x8C));
    // The half-pixel inset keeps the one-pixel border wholly inside the window.
    g.drawRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f, 6.0f, 1.0f);

    // Wrapped rather than squeezed: the box was sized for the wrapped text.
    g.setColour (Theme::creme);
    g.setFont (tooltipFont());
    // The side margins of 12 px are the 24 px that getTooltipBounds adds to the width. The text
    // may take up to six lines, and the minimum scale of 1.0 forbids narrowing the glyphs.
    g.drawFittedText (text, { 12, 6, juce::jmax (0, width - 24), juce::jmax (0, height - 12) },
                      juce::Justification::centredLeft, 6, 1.0f);
}
} // namespace lumbrel
