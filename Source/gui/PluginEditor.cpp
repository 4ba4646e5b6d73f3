/*
 * Builds the plugin's control panel, binds its controls to the processor's parameters and keeps
 * the panel in step with changes made elsewhere. Controls sit on a canvas of fixed 1000 x 640 base
 * units; resizing only changes the canvas's transform, so no child is laid out twice. Edits go out
 * through parameter attachments or the session's history and A/B slots, and a timer polls back
 * what the processor, the host or the user changed. Undo keys can arrive at the editor itself or
 * at the host's window, and both ways end in the same handler. Keyboard focus returns to an open
 * question first, otherwise to the editor.
 */
#include "PluginEditor.h"
#include "gui/look/Backdrop.h"
#include "gui/look/KnobArt.h"
#include "Layout.h"
#include "ProcessedRange.h"
#include "plugin/PluginProcessor.h"
#include "gui/look/Theme.h"

#include <cmath>

namespace lumbrel
{
namespace
{
// Nearest integer, ties to even, as the window sizes are rounded.
int roundEven (double v)
{
    // The tie rule is that of the floating-point rounding mode in force, to nearest even by
    // default: 2.5 gives 2 and 3.5 gives 4.
    return static_cast<int> (std::nearbyint (v));
}

// Gives the size selector's item id for a scale, or 0, which a ComboBox reads as nothing selected.
// The tolerance of 0.01 accepts a width less than 10 px away from a preset's at the 1000-unit base
// width.
int scaleItemFor (float scale)
{
    for (int id = 4; id >= 1; --id)
        if (std::abs (scale - static_cast<float> (LumbrelEditor::scalePresets[static_cast<size_t> (id - 1)])) < 0.01f)
            return id;
    return 0;
}

/** The latency modes as the selector names them, in the parameter's order: "LIVE", "LOW", ... */
juce::StringArray latencyModeNames()
{
    // The order must stay the parameter's: the position of a name here is both the item id less
    // one and the LatencyMode that showLatencyTexts() casts it to.
    const auto& items = findParameter (ParamID::latency)->items;
    juce::StringArray names;
    for (int i = 0; i < items.count; ++i)
        names.add (juce::String (items.names[static_cast<size_t> (i)]).toUpperCase());
    return names;
}
} // namespace

LumbrelEditor::LumbrelEditor (LumbrelProcessor& p)
    : juce::AudioProcessorEditor (p),
      processor (p),
      spectrum (p),
      channelBadge ([&p] { return static_cast<ChannelState> (p.channelState.load()); })
{
    // The limits match the 750 to 2000 px width range set further down; a state without the
    // property opens at 1.0.
    const double initialScale = juce::jlimit (0.75, 2.0, static_cast<double> (p.apvts.state.getProperty ("uiScale", 1.0)));

    setLookAndFeel (&lookAndFeel);
    tooltipWindow.setOpaque (false); // the tip box has rounded, translucent corners
    addAndMakeVisible (canvas);
    canvas.setBounds (0, 0, L::baseWidth, L::baseHeight);
    canvas.addAndMakeVisible (spectrum);
    spectrum.setBounds (L::screen);
    // Hands over the cached artwork alone, without the warning text that Canvas::paint() adds.
    spectrum.paintBehind = [this] (juce::Graphics& g) { canvas.paintBackdrop (g); };
    // The typed text passes through setTypedValues() twice: with false as the dialog's check,
    // whose returned string is the reason for a refusal, then with true once the answer is
    // accepted. Bands count from 0, so band 0 is titled "BAND 1".
    spectrum.onTypeBandValues = [this] (int band) {
        auto& nodes = spectrum.sensitivityNodes();
        EditorDialogs::askForText (
            canvas, dialog, "BAND " + juce::String (band + 1), "Its values, as the knobs take them:", nodes.typeableValues (band), "SET",
            [this, band] (juce::String text) {
                spectrum.sensitivityNodes().setTypedValues (band, text, true);
                showEditState();
            },
            [this, band] (const juce::String& text) { return spectrum.sensitivityNodes().setTypedValues (band, text, false); });
    };

    setupKnob (depthKnob, ParamID::depth, "brass", Theme::laiton, "Maximum reduction applied to resonances (dB)");
    setupKnob (sharpnessKnob, ParamID::sharpness, "brass", Theme::laiton,
               "Width of the reductions: high = narrow, surgical notches; low = broad, smooth dips");
    setupKnob (selectivityKnob, ParamID::selectivity, "brass", Theme::laiton,
               "How far a peak must rise above the spectral envelope to be treated: high = only the most prominent resonances");
    setupKnob (attackKnob, ParamID::attack, "bakelite", Theme::cuivre, "How fast reductions engage");
    setupKnob (releaseKnob, ParamID::release, "bakelite", Theme::cuivre, "How fast reductions recover");
    setupKnob (lowFreqKnob, ParamID::lowFreq, "bakelite", Theme::cuivre, "Lower edge of the processed range (also draggable on the screen)");
    setupKnob (highFreqKnob, ParamID::highFreq, "bakelite", Theme::cuivre, "Upper edge of the processed range (also draggable on the screen)");
    setupKnob (inputKnob, ParamID::input, "bakelite", Theme::creme, "Input gain: level sent into the detector and the processing");
    setupKnob (tiltKnob, ParamID::tilt, "bakelite", Theme::cuivre,
               "Sensitivity tilt around 1 kHz: + = more processing on highs, - = more on lows");
    setupKnob (mixKnob, ParamID::mix, "bakelite", Theme::creme, "Dry / processed balance");
    setupKnob (outputKnob, ParamID::output, "bakelite", Theme::creme, "Output gain");
    setupKnob (stereoKnob, ParamID::stereo, "selector", Theme::laiton, "Stereo processing: linked, left/right independent, or mid/side");

    // The knobs and typed values of the range keep the rule the handles on the screen keep.
    auto plainOf = [&p] (const char* id) {
        // The parameter holds a normalised 0 to 1 value; the range rule works in plain units, so
        // it is converted here.
        auto* param = p.apvts.getParameter (id);
        return param->convertFrom0to1 (param->getValue());
    };
    // Each limit reads the other edge's parameter when it is called, not when it is set up, so it
    // follows moves made by the screen handles, the host or an undo.
    lowFreqKnob.slider.limit = [plainOf] (double hz) {
        return std::min (hz, static_cast<double> (ProcessedRange::highestLow (plainOf (ParamID::highFreq))));
    };
    highFreqKnob.slider.limit = [plainOf] (double hz) {
        return std::max (hz, static_cast<double> (ProcessedRange::lowestHigh (plainOf (ParamID::lowFreq))));
    };

    // The order must match L::captions, because each knob takes the rectangle at its own index. A
    // knob added here needs a caption at the same position, or the ones after it land under the
    // wrong names.
    Knob* captioned[] = { &depthKnob, &sharpnessKnob, &selectivityKnob, &attackKnob, &releaseKnob, &lowFreqKnob,
                          &highFreqKnob, &inputKnob, &tiltKnob, &mixKnob, &outputKnob };
    for (size_t i = 0; i < std::size (captioned); ++i)
        captioned[i]->slider.setBounds (L::captions[i].area);

    // Three positions, 1.05 rad either side of straight up, 60 px of drag apart.
    auto& selector = stereoKnob.slider;
    // Takes away the value box that setupKnob() gave this slider, since the position names already
    // show the value.
    selector.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // positionNamedAt() splits this on the bar, and a name's index becomes the number of steps
    // above the minimum, so the order must be that of the parameter's choices.
    selector.getProperties().set ("labels", "LINK|L/R|M/S");
    // Straight up is written as a full turn rather than 0, since JUCE wants rotary angles that are
    // not negative: the range runs from about 5.23 to 7.33 rad.
    selector.setRotaryParameters (juce::MathConstants<float>::twoPi - 1.05f, juce::MathConstants<float>::twoPi + 1.05f, true);
    // The sensitivity is the drag for the whole range, and three positions are two steps: 120 / 2
    // = 60 px each.
    selector.setMouseDragSensitivity (120);
    selector.setBounds (L::selector);

    canvas.addAndMakeVisible (channelBadge);
    channelBadge.setBounds (L::badge);

    auto setupButton = [this] (juce::TextButton& button, juce::Colour led, const juce::String& tooltip, juce::Rectangle<int> bounds) {
        button.setClickingTogglesState (true);
        // Stored as 64 bits because an opaque ARGB value, 0xff000000 and up, does not fit a signed
        // 32-bit integer.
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
    // Attaching also copies the parameter's current value into the button, so the panel opens
    // showing the processor's state.
    modeAttachment = std::make_unique<ButtonAttachment> (p.apvts, ParamID::mode, modeButton);
    deltaAttachment = std::make_unique<ButtonAttachment> (p.apvts, ParamID::delta, deltaButton);
    sidechainAttachment = std::make_unique<ButtonAttachment> (p.apvts, ParamID::sidechain, sidechainButton);
    bypassAttachment = std::make_unique<ButtonAttachment> (p.apvts, ParamID::bypass, bypassButton);

    canvas.addAndMakeVisible (presetMenu.box());
    presetMenu.box().setBounds (L::presetBox);
    presetMenu.afterChoice = [this] {
        showEditState();
        takeKeyboardBack();
    };

    // Ids start at 1 because 0 means no selection. Id minus 1 indexes scalePresets, so labels and
    // presets must keep the same order.
    scaleBox.addItemList ({ "100%", "120%", "150%", "200%" }, 1);
    // Seen when scaleItemFor() finds no preset, as after dragging the window to a size in between.
    scaleBox.setTextWhenNothingSelected ("SIZE");
    scaleBox.setTooltip ("Interface size");
    scaleBox.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    canvas.addAndMakeVisible (scaleBox);
    scaleBox.setBounds (L::scaleBox);
    scaleBox.onChange = [this] {
        const int id = scaleBox.getSelectedId();
        if (id >= 1 && id <= 4)
            setEditorScale (scalePresets[static_cast<size_t> (id - 1)]);
        // Needed even though resized() does the same: setSize() to the size already in place
        // triggers no resized(), and the box would keep an item that does not match the window.
        showScaleItem (true); // whatever the host made of it
        takeKeyboardBack();
    };

    // Each mode with the delay it gives at the host's rate; the items follow the parameter's.
    for (const auto& name : latencyModeNames())
        latencyBox.addItem (name, latencyBox.getNumItems() + 1);
    latencyBox.setTooltip ("Latency: Live adds none, and its cuts reach a resonance about 11 ms after it begins; Low, "
                           "Standard and High delay the sound by a frame each, for finer frequency resolution");
    latencyBox.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    canvas.addAndMakeVisible (latencyBox);
    latencyBox.setBounds (L::latency);
    // Must follow the filling of the box: the attachment selects by item position, scaled by the
    // number of items, so a missing item would shift the choice.
    latencyAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (p.apvts, ParamID::latency, latencyBox);
    latencyBox.onChange = [this] { takeKeyboardBack(); };
    // Adds the delays to the plain names; needs the items to exist.
    showLatencyTexts();

    // The edit keys: undo, redo, the A/B switch and its copy menu.
    auto setupEditKey = [this] (juce::TextButton& key, const char* glyph, const juce::String& tooltip, juce::Rectangle<int> bounds) {
        // The compare key passes no glyph; its text comes from showEditState().
        if (glyph != nullptr)
            key.getProperties().set ("glyph", glyph);
        key.setTooltip (tooltip);
        key.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        canvas.addAndMakeVisible (key);
        key.setBounds (bounds);
    };
    setupEditKey (undoButton, "undo", "Undo the last edit (Ctrl/Cmd+Z)", L::undo);
    setupEditKey (redoButton, "redo", "Redo (Ctrl/Cmd+Shift+Z)", L::redo);
    setupEditKey (compareButton, nullptr, "Compare two settings: switches every control but Bypass between A and B. "
                                          "The key names both, the slot you hear lit; its lamp is lit on B.",
                  L::compare);
    setupEditKey (copyButton, "copy", "Copy A to B, or B to A", L::copy);
    // This key is not set to toggle on a click. Its lamp follows the active slot through
    // showEditState(), so an undo that changes the slot moves it too.
    compareButton.getProperties().set ("led", static_cast<juce::int64> (Theme::laiton.getARGB()));
    compareButton.getProperties().set ("slots", "A|B"); // both named, the one heard lit
    undoButton.onClick = [this] { undo(); };
    redoButton.onClick = [this] { redo(); };
    compareButton.onClick = [this] { switchCompare(); };
    copyButton.onClick = [this] {
        juce::PopupMenu menu;
        menu.setLookAndFeel (&lookAndFeel); // the panel's menu, as the selectors' are
        menu.addItem (1, "Copy A to B");
        menu.addItem (2, "Copy B to A");
        // The menu answers later, and the editor may have been closed by then; the safe pointer
        // turns null in that case.
        juce::Component::SafePointer<LumbrelEditor> safe (this);
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (copyButton), [safe] (int result) {
            if (safe == nullptr)
                return;
            // A result of 0 means the menu was dismissed without a choice: nothing is copied, but
            // the keyboard still comes back.
            if (result != 0)
                safe->copyCompare (result == 1);
            safe->takeKeyboardBack();
        });
    };
    showEditState();

    // The sliders made their value boxes before they joined the canvas, with the default
    // look; let every child pick up ours.
    canvas.sendLookAndFeelChange();

    setResizable (true, true);
    getConstrainer()->setFixedAspectRatio (static_cast<double> (L::baseWidth) / L::baseHeight);
    setResizeLimits (750, 480, 2000, 1280);
    // Runs resized() at once, while `constructing` is still set, so the opening size is not
    // written to the state. Clearing the flag any earlier would store it.
    setSize (roundEven (L::baseWidth * initialScale), roundEven (L::baseHeight * initialScale));
    constructing = false;

    // Undo and redo keys reach the editor once it has been clicked; it never takes the
    // keyboard away from the host by itself.
    setWantsKeyboardFocus (true);
    juce::Desktop::getInstance().addFocusChangeListener (this);

    // Registered with true for nested children, so it hears the mouse over every control on the
    // canvas; the destructor takes it off again.
    wheelSteps = std::make_unique<WheelSteps> (p.session.history);
    canvas.addMouseListener (wheelSteps.get(), true);

    // A tick every 125 ms; see timerCallback().
    startTimerHz (8);
}

// Callbacks are cut off before anything they use goes away: first the timer, then the focus, key
// and mouse listeners, then any open question. The look and feel is detached last, so that the
// component does not keep pointing at it.
LumbrelEditor::~LumbrelEditor()
{
    stopTimer();
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    // keyWindow turns null if the host has already destroyed its window, so a dead window is not
    // touched.
    if (keyWindow != nullptr)
        keyWindow->removeKeyListener (this);
    canvas.removeMouseListener (wheelSteps.get());
    dialog.reset();
    setLookAndFeel (nullptr);
}

LumbrelEditor::Knob::~Knob()
{
    // The window may close in the middle of a knob drag: release the knob while its
    // attachment can still tell the host that the gesture ended.
    if (slider.getThumbBeingDragged() >= 0 && attachment != nullptr)
    {
        // A made-up release at the knob's centre, with no buttons held and no movement. It takes
        // the normal mouseUp() path, which ends the drag and lets the attachment close the
        // gesture.
        const auto here = slider.getLocalBounds().getCentre().toFloat();
        const auto now = juce::Time::getCurrentTime();
        slider.mouseUp ({ juce::Desktop::getInstance().getMainMouseSource(), here, juce::ModifierKeys(),
                          juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &slider, &slider, now,
                          here, now, 1, false });
    }
}

// Index of the position name under the point, or -1. Knobs without a "labels" property have no
// names to test, so they get -1 and drag as usual.
int LumbrelEditor::KnobSlider::positionNamedAt (juce::Point<float> point) const
{
    juce::StringArray names;
    names.addTokens (getProperties()["labels"].toString(), "|", "");
    const auto rotary = getRotaryParameters();
    for (int i = 0; i < names.size(); ++i)
        if (KnobArt::selectorLabelArea (getLocalBounds().toFloat(), i, names.size(), rotary.startAngleRadians, rotary.endAngleRadians)
                .contains (point))
            return i;
    return -1;
}

void LumbrelEditor::KnobSlider::mouseDown (const juce::MouseEvent& e)
{
    // A click on a name chooses that position, as one gesture, and starts no drag.
    const int named = isEnabled() ? positionNamedAt (e.position) : -1;
    // Remembered until the release, because juce::Slider must not get a drag or an up for a press
    // it never saw.
    choseByName = named >= 0;
    if (! choseByName)
    {
        juce::Slider::mouseDown (e);
        return;
    }
    // Sends drag start now and drag end when the scope closes, so the host sees the change inside
    // one complete gesture.
    const ScopedDragNotification gesture (*this);
    // Index to value: on a range of 0 to 2 in steps of 1, the third name has index 2 and gives 0 +
    // 2 * 1 = 2. The notification is synchronous so that the change arrives before the gesture
    // closes.
    setValue (getMinimum() + named * getInterval(), juce::sendNotificationSync);
}

void LumbrelEditor::KnobSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (! choseByName)
        juce::Slider::mouseDrag (e);
}

void LumbrelEditor::KnobSlider::mouseUp (const juce::MouseEvent& e)
{
    if (! choseByName)
        juce::Slider::mouseUp (e);
    choseByName = false;
}

void LumbrelEditor::paint (juce::Graphics& g)
{
    // A host that forces a taller shape than the panel's leaves a strip below the canvas.
    const int canvasBottom = static_cast<int> (std::floor (static_cast<float> (getWidth()) * L::baseHeight / L::baseWidth));
    // In a 1000 x 700 window the canvas ends at 640 and the lowest 60 px are filled. Rounding down
    // makes the strip include a pixel row the canvas covers only in part.
    if (canvasBottom < getHeight())
    {
        g.setColour (Theme::bleuNuit);
        g.fillRect (getLocalBounds().withTrimmedTop (canvasBottom));
    }
}

// Gives a knob its look and behaviour, then ties it to its parameter. No range is set by hand: the
// attachment brings the parameter's range, steps and value text.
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
    // The default is stored normalised, while the slider works in plain units.
    slider.setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()));
    canvas.addAndMakeVisible (slider);
    knob.attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processor.apvts, parameterID, slider);
}

void LumbrelEditor::setEditorScale (double scale)
{
    setSize (roundEven (L::baseWidth * scale), roundEven (L::baseHeight * scale));
}

// Shows the item that fits the present width. shownScaleId is what was last put there, so a
// different selection means a pick not yet delivered: at 100% (id 1), picking 150% (id 3) makes a
// tick passing false return early, and the change handler still reads 3.
void LumbrelEditor::showScaleItem (bool overAPendingChoice)
{
    // The selector delivers a choice asynchronously; until it arrives, the item the user
    // picked is left showing, so that the change handler reads the choice and not the
    // size it replaces.
    if (! overAPendingChoice && scaleBox.getSelectedId() != shownScaleId)
        return;

    shownScaleId = scaleItemFor (static_cast<float> (getWidth()) / static_cast<float> (L::baseWidth));
    // Silent, or the box's change handler would resize the window again.
    if (shownScaleId != scaleBox.getSelectedId())
        scaleBox.setSelectedId (shownScaleId, juce::dontSendNotification);
}

// Writes each mode's delay behind its name. Called on every tick, it does work only when the
// sample rate differs from the one the texts were made for; 48 kHz stands in until the processor
// has a rate.
void LumbrelEditor::showLatencyTexts()
{
    const double rate = processor.getSampleRate() > 0.0 ? processor.getSampleRate() : 48000.0;
    if (rate == latencyTextsRate)
        return;
    latencyTextsRate = rate;

    const int shown = latencyBox.getSelectedId(); // 0 once its item's text has changed
    const auto names = latencyModeNames();
    for (int mode = 0; mode < names.size(); ++mode)
    {
        // Samples to milliseconds: a delay of 2048 samples at 48000 Hz is 42.67, shown as 43 ms.
        const auto ms = juce::roundToInt (1000.0 * latencyFor (rate, static_cast<LatencyMode> (mode)) / rate);
        latencyBox.changeItemText (mode + 1, names[mode] + " " + juce::String (ms) + " ms");
    }
    // Without notification, since only the text has changed and the parameter must not be written.
    if (shown != 0)
        latencyBox.setSelectedId (shown, juce::dontSendNotification); // with its new text
}

void LumbrelEditor::resized()
{
    const int w = getWidth();
    if (w < 1)
        return;

    const float scale = static_cast<float> (w) / static_cast<float> (L::baseWidth);
    // The scale comes from the width alone. The canvas keeps its 1000 x 640 bounds, so the
    // rectangles in L stay valid at any size.
    canvas.setTransform (juce::AffineTransform::scale (scale));

    // Opening the editor never writes the state; a resize afterwards does.
    if (! constructing)
        processor.storeUiScale (static_cast<double> (scale));

    showScaleItem (true);
}

// Stops the periodic updates so that runTimers() can make them one at a time, on demand.
void LumbrelEditor::stopTimers()
{
    stopTimer();
    spectrum.takeTicksByHand();
    channelBadge.stopPolling();
}

// One tick of everything by hand, with the editor last.
void LumbrelEditor::runTimers()
{
    spectrum.timerCallback();
    channelBadge.timerCallback();
    timerCallback();
}

// Polls what can change without a call to the editor. Each part compares with what is shown first,
// so an idle panel is not repainted eight times a second.
void LumbrelEditor::timerCallback()
{
    showScaleItem (false);
    showLatencyTexts();

    auto& selector = stereoKnob.slider;
    // A mono channel has no stereo choice to make: the selector is dimmed, and once disabled it
    // also ignores clicks on its names.
    const bool stereoTrack = processor.channelState.load() != static_cast<int> (ChannelState::Mono);
    if (selector.isEnabled() != stereoTrack)
    {
        selector.setEnabled (stereoTrack);
        selector.setAlpha (stereoTrack ? 1.0f : 0.35f);
    }

    presetMenu.refresh();

    const bool warningDue = sidechainButton.getToggleState() && ! processor.sidechainPresent.load();
    if (warningDue != sidechainWarningShown)
    {
        sidechainWarningShown = warningDue;
        canvas.warningText = warningDue ? "NO SIDECHAIN SIGNAL" : "";
        // Only the warning's strip is redrawn, and the artwork under it comes from the cached
        // image.
        canvas.repaint (L::warning.getIntersection (canvas.getLocalBounds()));
    }

    showEditState();
}

bool LumbrelEditor::keyPressed (const juce::KeyPress& key)
{
    return editKey (key);
}

void LumbrelEditor::parentHierarchyChanged()
{
    // A key pressed while nothing of ours has the focus goes to the host's window, at the top
    // of the hierarchy we sit in: we listen there too, so that undo never depends on a click.
    auto* window = getTopLevelComponent();
    // With no window above us, keys already come through our own keyPressed(); listening to
    // ourselves would handle them twice.
    if (window == this)
        window = nullptr;
    if (window == keyWindow.getComponent())
        return;
    if (keyWindow != nullptr)
        keyWindow->removeKeyListener (this);
    keyWindow = window;
    if (window != nullptr)
        window->addKeyListener (this);
}

bool LumbrelEditor::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // The key went up through the host's window without passing us: nothing of ours had it.
    if (dialogShowing())
    {
        // A question is open but has lost the keyboard, so it gets it back. No undo runs behind
        // it, and false lets the key travel on to the host.
        dialog->takeKeyboard();
        return false;
    }
    return editKey (key);
}

// Existence is not enough: an answered question is hidden before its answer is handed over, and
// may still be held at that point.
bool LumbrelEditor::dialogShowing() const
{
    return dialog != nullptr && dialog->isVisible();
}

void LumbrelEditor::globalFocusChanged (juce::Component* now)
{
    // A value box that closes, a menu that goes, a question answered: the focus falls to
    // nothing, and the keys with it. While our window has the keyboard, it comes back here.
    const bool wasOurs = focusWasOurs;
    // Updated on every change, before any return. Focus moving from one of our value boxes to
    // nothing finds wasOurs true; if it went to a foreign component first, the later drop to
    // nothing is not ours to act on.
    focusWasOurs = now != nullptr && (now == this || isParentOf (now));
    if (now != nullptr || ! wasOurs)
        return;
    // The window itself must still have the keyboard, otherwise switching to another application
    // would pull the focus back.
    auto* peer = getPeer();
    if (isShowing() && peer != nullptr && peer->isFocused())
        takeKeyboardBack();
}

void LumbrelEditor::takeKeyboardBack()
{
    // After the menu that called us has put the focus back where it found it.
    juce::Component::SafePointer<LumbrelEditor> safe (this);
    juce::MessageManager::callAsync ([safe] {
        if (safe == nullptr || ! safe->isShowing())
            return;
        // An open question comes first. Otherwise the editor takes the focus even from one of its
        // own children, as false asks about the editor alone.
        if (safe->dialogShowing())
            safe->dialog->takeKeyboard();
        else if (! safe->hasKeyboardFocus (false))
            safe->grabKeyboardFocus();
    });
}

bool LumbrelEditor::editKey (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // The key code may be that of the upper or the lower case letter, so both are accepted.
    const bool z = juce::CharacterFunctions::toLowerCase (static_cast<juce::juce_wchar> (key.getKeyCode())) == 'z';
    // The command modifier is Cmd on macOS and Ctrl elsewhere. Alt is excluded, which also leaves
    // AltGr combinations alone where they arrive as Ctrl+Alt.
    if (! z || ! mods.isCommandDown() || mods.isAltDown())
        return false;

    if (mods.isShiftDown())
        redo();
    else
        undo();
    // Reported as used even when the history had nothing to step to, so the key does not go on to
    // the host.
    return true;
}

//==============================================================================
void LumbrelEditor::switchCompare()
{
    {
        // The inner block ends the transaction before showEditState() reads the history, so the
        // undo key reflects this step.
        EditHistory::Transaction step (processor.session.history);
        processor.session.compare.switchSlot();
    }
    showEditState();
}

void LumbrelEditor::copyCompare (bool aToB)
{
    using Slot = ABCompare::Slot;
    {
        EditHistory::Transaction step (processor.session.history);
        processor.session.compare.copy (aToB ? Slot::a : Slot::b, aToB ? Slot::b : Slot::a);
    }
    showEditState();
}

void LumbrelEditor::undo()
{
    processor.session.history.undo();
    showEditState();
}

void LumbrelEditor::redo()
{
    processor.session.history.redo();
    showEditState();
}

// Brings the undo, redo and A/B keys in line with the session. Called after each edit made here
// for an immediate answer, and on every tick for edits made elsewhere.
void LumbrelEditor::showEditState()
{
    const auto& history = processor.session.history;
    if (undoButton.isEnabled() != history.canUndo())
        undoButton.setEnabled (history.canUndo());
    if (redoButton.isEnabled() != history.canRedo())
        redoButton.setEnabled (history.canRedo());

    const bool onB = processor.session.compare.active() == ABCompare::Slot::b;
    // The button's own text serves as the record of the slot last shown, so text and lamp change
    // together.
    if (compareButton.getButtonText() != (onB ? "B" : "A"))
    {
        compareButton.setButtonText (onB ? "B" : "A");
        compareButton.setToggleState (onB, juce::dontSendNotification);
    }
}

void LumbrelEditor::Canvas::paint (juce::Graphics& g)
{
    paintBackdrop (g);

    if (warningText.isNotEmpty())
    {
        g.setColour (Theme::rouilleOrange);
        g.setFont (Theme::mono (10.5f, true));
        g.drawText (warningText, L::warning.toFloat(), juce::Justification::centred, true);
    }
}

void LumbrelEditor::Canvas::paintBackdrop (juce::Graphics& g)
{
    // The artwork is static: render it once per pixel density, then only copy it.
    const float density = juce::jlimit (1.0f, 4.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    // The density includes the window's scale: at 1.5 on a display with 2 pixels per point it is
    // 3, giving a 3000 x 1920 image. The clamp at 4 bounds the image to 4000 x 2560, and the 0.05
    // margin avoids a new rendering for tiny changes.
    if (! backdrop.isValid() || std::abs (density - backdropScale) > 0.05f)
    {
        backdropScale = density;
        backdrop = juce::Image (juce::Image::ARGB, roundEven (L::baseWidth * density), roundEven (L::baseHeight * density), true);
        juce::Graphics artwork (backdrop);
        // Lets the artwork be drawn in base units whatever the image's size.
        artwork.addTransform (juce::AffineTransform::scale (density));
        Backdrop::paintArtwork (artwork);
    }

    // Maps the image back onto 1000 x 640 units using its real pixel size, which takes in
    // rounding: an image 3000 px wide is scaled by one third.
    g.drawImageTransformed (backdrop, juce::AffineTransform::scale (static_cast<float> (L::baseWidth) / static_cast<float> (backdrop.getWidth()),
                                                                    static_cast<float> (L::baseHeight) / static_cast<float> (backdrop.getHeight())));
}
} // namespace lumbrel
