/*
 * Builds the plug-in window and keeps its controls in step with the processor. Sliders and buttons
 * follow their parameters through attachments, while the preset box, the selector's enabled state
 * and the sidechain warning are polled by a timer that acts only on a difference. The controls sit
 * on one canvas in base coordinates, so a resize changes the canvas transform and not their
 * bounds. Code that updates a combo box sends no notification, because the onChange handlers would
 * apply a preset or resize the window.
 */
#include "PluginEditor.h"
#include "Backdrop.h"
#include "Layout.h"
#include "PluginProcessor.h"
#include "Presets.h"
#include "Theme.h"

#include <cmath>

namespace
{
// Nearest integer, ties to even, as the window sizes are rounded.
int roundEven (double v)
{
    // nearbyint follows the current rounding mode, which by default sends 2.5 to 2 and 3.5 to 4.
    return static_cast<int> (std::nearbyint (v));
}

// Maps a window scale to its scaleBox item id, which is the index in scalePresets plus one. The
// tolerance absorbs rounded window sizes: 1.195 is within 0.01 of 1.2 and gives 2.
int scaleItemFor (float scale)
{
    for (int id = 4; id >= 1; --id)
        if (std::abs (scale - static_cast<float> (LumbrelEditor::scalePresets[static_cast<size_t> (id - 1)])) < 0.01f)
            return id;
    // Zero is the combo box's "nothing selected", so an in-between size shows the SIZE text.
    return 0;
}
} // namespace

LumbrelEditor::LumbrelEditor (LumbrelProcessor& p)
    : juce::AudioProcessorEditor (p),
      processor (p),
      spectrum (p),
      channelBadge ([&p] { return static_cast<tnk::ChannelState> (p.channelState.load()); })
{
    // The limits match the 750 and 2000 pixel widths allowed below; a state without the property
    // opens at 1.0.
    const double initialScale = juce::jlimit (0.75, 2.0, static_cast<double> (p.apvts.state.getProperty ("uiScale", 1.0)));

    setLookAndFeel (&lookAndFeel);
    tooltipWindow.setOpaque (false);   // the tip box has rounded, translucent corners
    addAndMakeVisible (canvas);
    canvas.setBounds (0, 0, L::baseWidth, L::baseHeight);
    canvas.addAndMakeVisible (spectrum);
    spectrum.setBounds (L::screen);

    setupKnob (depthKnob, "depth", "brass", Theme::laiton, "Maximum reduction applied to resonances (dB)");
    setupKnob (sharpnessKnob, "sharpness", "brass", Theme::laiton,
               "Width of the reductions: high = narrow, surgical notches; low = broad, smooth dips");
    setupKnob (selectivityKnob, "selectivity", "brass", Theme::laiton,
               "How far a peak must rise above the spectral envelope to be treated: high = only the most prominent resonances");
    setupKnob (attackKnob, "attack", "bakelite", Theme::cuivre, "How fast reductions engage");
    setupKnob (releaseKnob, "release", "bakelite", Theme::cuivre, "How fast reductions recover");
    setupKnob (lowFreqKnob, "lowFreq", "bakelite", Theme::cuivre, "Lower edge of the processed range (also draggable on the screen)");
    setupKnob (highFreqKnob, "highFreq", "bakelite", Theme::cuivre, "Upper edge of the processed range (also draggable on the screen)");
    setupKnob (inputKnob, "input", "bakelite", Theme::creme, "Input gain: level sent into the detector and the processing");
    setupKnob (tiltKnob, "tilt", "bakelite", Theme::cuivre,
               "Sensitivity tilt around 1 kHz: + = more processing on highs, - = more on lows");
    setupKnob (mixKnob, "mix", "bakelite", Theme::creme, "Dry / processed balance");
    setupKnob (outputKnob, "output", "bakelite", Theme::creme, "Output gain");
    setupKnob (stereoKnob, "stereo", "selector", Theme::laiton, "Stereo processing: linked, left/right independent, or mid/side");

    // The order has to follow L::captions, since the two are paired by index. The stereo selector
    // is left out because it takes its bounds from L::selector.
    Knob* captioned[] = { &depthKnob, &sharpnessKnob, &selectivityKnob, &attackKnob, &releaseKnob, &lowFreqKnob,
                          &highFreqKnob, &inputKnob, &tiltKnob, &mixKnob, &outputKnob };
    for (size_t i = 0; i < std::size (captioned); ++i)
        captioned[i]->slider.setBounds (L::captions[i].area);

    // Three positions, 1.05 rad either side of straight up, 60 px of drag apart.
    auto& selector = stereoKnob.slider;
    // Replaces the text box that setupKnob gave it.
    selector.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    selector.getProperties().set ("labels", "LINK|L/R|M/S");
    // The added full turn keeps both angles positive and the end above the start: about 5.23 to
    // 7.33 rad, with straight up at 6.28.
    selector.setRotaryParameters (juce::MathConstants<float>::twoPi - 1.05f, juce::MathConstants<float>::twoPi + 1.05f, true);
    selector.setMouseDragSensitivity (120);
    selector.setBounds (L::selector);

    canvas.addAndMakeVisible (channelBadge);
    channelBadge.setBounds (L::badge);

    auto setupButton = [this] (juce::TextButton& button, juce::Colour led, const juce::String& tooltip, juce::Rectangle<int> bounds)
    {
        button.setClickingTogglesState (true);
        // Held as int64 because an opaque colour's ARGB value, with alpha 0xFF in the top byte,
        // does not fit a signed 32-bit int.
        button.getProperties().set ("led", static_cast<juce::int64> (led.getARGB()));
        button.setTooltip (tooltip);
        button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        canvas.addAndMakeVisible (button);
        button.setBounds (bounds);
    };
    setupButton (modeButton, Theme::rouilleOrange,
                 "Released = Soft: gradual, transparent curve. Pressed = Hard: steeper, more assertive", L::modeButton);
    setupButton (deltaButton, Theme::laiton, "Listen only to what is being removed", L::delta);
    setupButton (sidechainButton, Theme::cuivre, "Detect resonances on the external sidechain input", L::sidechain);
    setupButton (bypassButton, Theme::rouilleOrange, "Bypass (latency compensated)", L::bypass);

    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    // The attachments come after setClickingTogglesState, and each sets its button to the
    // parameter's current value. They are declared after the buttons, so they are destroyed before
    // them.
    modeAttachment = std::make_unique<ButtonAttachment> (p.apvts, "mode", modeButton);
    deltaAttachment = std::make_unique<ButtonAttachment> (p.apvts, "delta", deltaButton);
    sidechainAttachment = std::make_unique<ButtonAttachment> (p.apvts, "sidechain", sidechainButton);
    bypassAttachment = std::make_unique<ButtonAttachment> (p.apvts, "bypass", bypassButton);

    // Presets under a heading per category.
    for (size_t row = 0; row < LumbrelPresets::all.size(); ++row)
    {
        const auto& preset = LumbrelPresets::all[row];
        // A heading appears wherever the category differs from the row before, so presets of one
        // category must be adjacent in the table or the heading repeats. Testing row 0 first keeps
        // row - 1 inside the array.
        if (row == 0 || juce::String (preset.category) != LumbrelPresets::all[row - 1].category)
        {
            if (row > 0)
                presetBox.addSeparator();
            presetBox.addSectionHeading (preset.category);
        }
        // Ids start at 1 because a combo box reserves 0 for no selection; timerCallback adds the
        // same 1.
        presetBox.addItem (preset.name, static_cast<int> (row) + 1);
    }
    presetBox.setTextWhenNothingSelected ("PRESET");
    presetBox.setTooltip ("Factory presets for harshness problems. Input, Output, Delta, Sidechain and Bypass are left untouched.");
    presetBox.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    canvas.addAndMakeVisible (presetBox);
    presetBox.setBounds (L::presetBox);
    presetBox.onChange = [this] { LumbrelPresets::apply (processor.apvts, presetBox.getSelectedId()); };

    // Ids 1 to 4 have to stay in the order of scalePresets, which is indexed with id - 1.
    scaleBox.addItemList ({ "100%", "120%", "150%", "200%" }, 1);
    scaleBox.setTextWhenNothingSelected ("SIZE");
    scaleBox.setTooltip ("Interface size");
    scaleBox.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    canvas.addAndMakeVisible (scaleBox);
    scaleBox.setBounds (L::scaleBox);
    scaleBox.onChange = [this]
    {
        const int id = scaleBox.getSelectedId();
        // Id 0, no selection, would index before the start of the array.
        if (id >= 1 && id <= 4)
            setEditorScale (scalePresets[static_cast<size_t> (id - 1)]);
    };

    // The sliders made their value boxes before they joined the canvas, with the default
    // look; let every child pick up ours.
    canvas.sendLookAndFeelChange();

    setResizable (true, true);
    // 1000 / 640 is 1.5625, the same ratio as both size limits below, so the limits never fight
    // the fixed aspect.
    getConstrainer()->setFixedAspectRatio (static_cast<double> (L::baseWidth) / L::baseHeight);
    setResizeLimits (750, 480, 2000, 1280);
    // Runs resized() at once, so the canvas and scaleBox must be ready by now, and constructing
    // must still be true to keep this first size out of the state.
    setSize (roundEven (L::baseWidth * initialScale), roundEven (L::baseHeight * initialScale));
    constructing = false;

    startTimerHz (8);
}

LumbrelEditor::~LumbrelEditor()
{
    stopTimer();
    // lookAndFeel is a member and dies before the Component base class, which must not be left
    // pointing at it.
    setLookAndFeel (nullptr);
}

// Configures one slider and binds it to its parameter. parameterID must name a parameter in apvts,
// since the pointer found is dereferenced here.
void LumbrelEditor::setupKnob (Knob& knob, const char* parameterID, const char* style, juce::Colour colour,
                               const juce::String& tooltip)
{
    auto* parameter = processor.apvts.getParameter (parameterID);
    auto& slider = knob.slider;

    slider.getProperties().set ("style", style);
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 92, 22);
    slider.setColour (juce::Slider::rotarySliderFillColourId, colour);
    slider.setTooltip (tooltip);
    slider.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // getDefaultValue() is normalised to 0..1, while the slider works in the parameter's own
    // units.
    slider.setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()));
    canvas.addAndMakeVisible (slider);
    // The attachment gives the slider the parameter's range and current value, then carries
    // changes both ways.
    knob.attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processor.apvts, parameterID, slider);
}

// Only sets the size, 1200 x 768 for 1.2; resized() then does the scaling and the storing.
void LumbrelEditor::setEditorScale (double scale)
{
    setSize (roundEven (L::baseWidth * scale), roundEven (L::baseHeight * scale));
}

// Selects the item from the real window width, not from the last choice. The timer calls it too,
// so a choice that left the size unchanged is put back.
void LumbrelEditor::showScaleItem()
{
    const int id = scaleItemFor (static_cast<float> (getWidth()) / static_cast<float> (L::baseWidth));
    // With a notification, dragging to a width of 1195 would select 120% and snap the window to
    // 1200.
    if (id != scaleBox.getSelectedId())
        scaleBox.setSelectedId (id, juce::dontSendNotification);
}

void LumbrelEditor::resized()
{
    const int w = getWidth();
    // A zero width would give a transform that cannot be inverted.
    if (w < 1)
        return;

    const float scale = static_cast<float> (w) / static_cast<float> (L::baseWidth);
    canvas.setTransform (juce::AffineTransform::scale (scale));

    // Opening the editor never writes the state; a resize afterwards does.
    if (! constructing)
        processor.storeUiScale (static_cast<double> (scale));

    showScaleItem();
}

void LumbrelEditor::timerCallback()
{
    showScaleItem();

    auto& selector = stereoKnob.slider;
    const bool stereoTrack = processor.channelState.load() != static_cast<int> (tnk::ChannelState::Mono);
    if (selector.isEnabled() != stereoTrack)
    {
        selector.setEnabled (stereoTrack);
        selector.setAlpha (stereoTrack ? 1.0f : 0.35f);
    }

    // -1 stands for settings that match no preset and becomes id 0, which shows the PRESET text.
    // lastPresetIndex starts at -2, so the first tick sets the box even then.
    const int presetIndex = LumbrelPresets::currentRow (processor.apvts).value_or (-1);
    if (presetIndex != lastPresetIndex)
    {
        lastPresetIndex = presetIndex;
        presetBox.setSelectedId (presetIndex + 1, juce::dontSendNotification);
    }

    const bool warningDue = sidechainButton.getToggleState() && ! processor.sidechainPresent.load();
    if (warningDue != sidechainWarningShown)
    {
        sidechainWarningShown = warningDue;
        canvas.warningText = warningDue ? "NO SIDECHAIN SIGNAL" : "";
        // Repaints the warning strip alone; the text rectangle in Canvas::paint has to stay inside
        // L::warning or old text would remain.
        canvas.repaint (L::warning.getIntersection (canvas.getLocalBounds()));
    }
}

void LumbrelEditor::Canvas::paint (juce::Graphics& g)
{
    // The artwork is static: render it once per pixel density, then only copy it.
    const float density = juce::jlimit (1.0f, 4.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    if (! backdrop.isValid() || std::abs (density - backdropScale) > 0.05f)
    {
        backdropScale = density;
        backdrop = juce::Image (juce::Image::ARGB, roundEven (L::baseWidth * density), roundEven (L::baseHeight * density), true);
        juce::Graphics artwork (backdrop);
        artwork.addTransform (juce::AffineTransform::scale (density));
        Backdrop::paintArtwork (artwork);
    }

    // Scales by the image's actual size because that was rounded. A density of 1.333 gives 1333 x
    // 853 pixels, and separate x and y factors bring them back to exactly 1000 x 640.
    g.drawImageTransformed (backdrop, juce::AffineTransform::scale (static_cast<float> (L::baseWidth) / static_cast<float> (backdrop.getWidth()),
                                                                    static_cast<float> (L::baseHeight) / static_cast<float> (backdrop.getHeight())));

    if (warningText.isNotEmpty())
    {
        g.setColour (Theme::rouilleOrange);
        g.setFont (Theme::mono (10.5f, true));
        g.drawText (warningText, juce::Rectangle<float> (750.0f, 603.0f, 220.0f, 14.0f), juce::Justification::centred, true);
    }
}
