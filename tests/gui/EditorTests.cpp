// The real editor, headless: JUCE builds and paints components without a display.
#include "support/EditorTestHelpers.h"
#include "gui/Layout.h"
#include "gui/look/Backdrop.h"
#include "gui/look/KnobArt.h"
#include "settings/FactoryPresets.h"
#include "gui/look/Theme.h"

#include <map>

using namespace lumbrel;
using namespace lumbrel::test;

// Each case gets a fresh processor, because the saved scale lives in its state tree and would
// carry over from one case to the next.
TEST (EditorScale, OpensAtTheSavedScaleAndWritesNothingOnOpening)
{
    struct Case
    {
        // Left empty when the property has never been stored, which must open at 100%.
        std::optional<double> saved;
        int width, height;
        const char* shown;
    };
    // The base size is 1000 by 640. A saved 0.5 opens at 750 by 480, so the scale is held at 0.75
    // from below, and 3.0 opens at 2000 by 1280, so it is held at 2.0 from above. The selector
    // reads "SIZE" where the scale matches none of its entries, as at 0.75 and 1.1.
    const Case cases[] = { { {}, 1000, 640, "100%" }, { 0.5, 750, 480, "SIZE" }, { 3.0, 2000, 1280, "200%" }, { 1.2, 1200, 768, "120%" }, { 1.1, 1100, 704, "SIZE" } };

    for (const auto& c : cases)
    {
        LumbrelProcessor p;
        if (c.saved)
            p.apvts.state.setProperty ("uiScale", *c.saved, nullptr);
        // Taken after the property is set and before the editor exists, so the comparison below
        // covers opening alone. An out-of-range 0.5 must therefore still be saved as 0.5, although
        // the editor shows 0.75.
        const auto before = saveState (p);

        auto editor = open (p);
        EditorInspector inspect (*editor);
        EXPECT_EQ (editor->getWidth(), c.width);
        EXPECT_EQ (editor->getHeight(), c.height);
        EXPECT_EQ (shownText (inspect.scaleBox()), c.shown);
        EXPECT_EQ (saveState (p), before) << "opening wrote the state";
    }
}

TEST (EditorScale, SizeSelectorStoresTheScaleForTheNextEditor)
{
    // The processor outlives the inner scope and the editor does not, so whatever the second
    // editor opens with must have come through the processor's state.
    LumbrelProcessor p;
    {
        auto editor = open (p);
        // Item 3 is the 150% entry. The synchronous notification makes the resize happen inside
        // this call, so the size can be read on the next line.
        EditorInspector (*editor).scaleBox().setSelectedId (3, juce::sendNotificationSync);
        EXPECT_EQ (editor->getWidth(), 1500);
        EXPECT_EQ (editor->getHeight(), 960);
    }
    EXPECT_NEAR (static_cast<double> (p.apvts.state.getProperty ("uiScale")), 1.5, 1e-6);

    auto editor = open (p);
    EXPECT_EQ (editor->getWidth(), 1500);
    EXPECT_EQ (editor->getHeight(), 960);

    // A host resize stores its own scale; the selector shows a preset only within 0.01 of it.
    EditorInspector inspect (*editor);
    // The width gives the scale: 1205 / 1000 = 1.205, which is 0.005 from 1.2 and so still reads
    // "120%". The next resize gives 1.215, which is 0.015 away and reads "SIZE".
    editor->setSize (1205, 771);
    EXPECT_EQ (shownText (inspect.scaleBox()), "120%");
    EXPECT_NEAR (static_cast<double> (p.apvts.state.getProperty ("uiScale")), 1.205, 1e-6);
    editor->setSize (1215, 778);
    EXPECT_EQ (shownText (inspect.scaleBox()), "SIZE");
    // The canvas is drawn at the exact scale of the window, not at the nearest preset.
    EXPECT_EQ (inspect.canvas().getTransform(), juce::AffineTransform::scale (1.215f));
}

TEST (EditorScale, ASizeChosenJustBeforeARefreshTickStillTakesEffect)
{
    LumbrelProcessor p;
    auto editor = open (p);
    EditorInspector inspect (*editor);

    // The menu hands the choice over asynchronously; the 8 Hz tick runs in between.
    struct Case
    {
        int item;
        int width;
    };
    // The editor opens on item 1, and each choice differs from the one before it. Choosing the
    // item already selected would send no change and test nothing.
    const Case cases[] = { { 3, 1500 }, { 2, 1200 }, { 4, 2000 }, { 1, 1000 } };
    for (const auto& c : cases)
    {
        inspect.scaleBox().setSelectedId (c.item, juce::sendNotificationAsync);
        // The tick also writes the selector from the current size. If it did so while a choice was
        // still on its way, it would put the old item back and the choice would be lost.
        inspect.tick();
        settle();
        EXPECT_EQ (editor->getWidth(), c.width) << c.item;
        // Once the choice has been handed over, the size and the selector agree, so a further tick
        // must leave the item alone.
        inspect.tick();
        EXPECT_EQ (inspect.scaleBox().getSelectedId(), c.item);
    }

    // A host resize between ticks is still shown by the tick.
    editor->setSize (1100, 704);
    inspect.tick();
    EXPECT_EQ (shownText (inspect.scaleBox()), "SIZE");
}

TEST (EditorRefresh, PresetIndicationFollowsTheParametersWithoutApplying)
{
    LumbrelProcessor p;
    auto editor = open (p);
    EditorInspector inspect (*editor);
    auto& presets = inspect.presetBox();

    inspect.tick();
    EXPECT_EQ (presets.getSelectedId(), 1); // the defaults are "Init"

    // Choosing an item applies the preset, which the lowFreq check below confirms. The tick that
    // follows compares the parameters with the presets and must arrive at the same item.
    presets.setSelectedId (4, juce::sendNotificationSync); // "Vox: Sibilance"
    settle();
    inspect.tick();
    EXPECT_EQ (presets.getSelectedId(), 4);
    EXPECT_FLOAT_EQ (getValue (p, "lowFreq"), 4500.0f);

    // The preset's own depth is 7.0, so this is a change of 1%. A small deviation such as rounding
    // by a host must not drop the preset's name.
    setValue (p, "depth", 7.07f); // within the tolerance
    inspect.tick();
    EXPECT_EQ (presets.getSelectedId(), 4);

    setValue (p, "depth", 9.0f);
    inspect.tick();
    // A ComboBox uses id 0 for no selection, so it shows its placeholder text "PRESET" instead of
    // an item.
    EXPECT_EQ (presets.getSelectedId(), 0);
    EXPECT_EQ (shownText (presets), "PRESET");
    EXPECT_FLOAT_EQ (getValue (p, "depth"), 9.0f); // showing never re-applies

    // Setting the value back by hand is enough to bring the name back, because the indication is
    // worked out from the parameter values and not from the last menu choice.
    setValue (p, "depth", 7.0f);
    inspect.tick();
    EXPECT_EQ (presets.getSelectedId(), 4);
}

TEST (EditorRefresh, StereoSelectorFollowsTheChannelState)
{
    LumbrelProcessor p;
    auto editor = open (p);
    EditorInspector inspect (*editor);
    auto& selector = inspect.knob ("stereo")->slider;

    // The state is written straight into the processor, so no audio has to run. The editor picks
    // it up at its next tick.
    p.channelState = static_cast<int> (lumbrel::ChannelState::Mono);
    inspect.tick();
    EXPECT_FALSE (selector.isEnabled());
    // A component keeps its alpha in 8 bits, so 0.35 comes back as a nearby step of 1/255 and
    // needs the tolerance.
    EXPECT_NEAR (selector.getAlpha(), 0.35f, 0.005f);

    // A track with L = R still has two channels, so the selector must come back to full strength
    // after the mono state.
    p.channelState = static_cast<int> (lumbrel::ChannelState::StereoIdentical);
    inspect.tick();
    EXPECT_TRUE (selector.isEnabled());
    EXPECT_FLOAT_EQ (selector.getAlpha(), 1.0f);
}

TEST (EditorRefresh, MissingSidechainWarning)
{
    LumbrelProcessor p;
    auto editor = open (p);
    EditorInspector inspect (*editor);

    inspect.tick();
    EXPECT_TRUE (inspect.canvas().warningText.isEmpty());

    // The warning needs both conditions: the sidechain switched on and no sidechain signal
    // present. Nothing has set sidechainPresent yet, so switching on is enough here.
    setValue (p, "sidechain", 1.0f);
    settle();
    inspect.tick();
    EXPECT_EQ (inspect.canvas().warningText, "NO SIDECHAIN SIGNAL");

    p.sidechainPresent = true;
    inspect.tick();
    EXPECT_TRUE (inspect.canvas().warningText.isEmpty());

    p.sidechainPresent = false;
    // This tick runs with the sidechain on and the signal gone, the same conditions that raised
    // the warning above. Without it the text would still be empty from the previous step, and the
    // last check would not show that switching off clears it.
    inspect.tick();
    setValue (p, "sidechain", 0.0f);
    settle();
    inspect.tick();
    EXPECT_TRUE (inspect.canvas().warningText.isEmpty());
}

TEST (EditorRefresh, TheSidechainWarningIsDrawnWithinTheAreaTheEditorRepaints)
{
    LumbrelProcessor p;
    auto editor = open (p);
    // The reference stays usable after the temporary inspector is gone, because the canvas belongs
    // to the editor.
    auto& canvas = EditorInspector (*editor).canvas();

    // Repainting only the warning's rectangle must leave no letter half drawn or half erased.
    const auto without = canvas.createComponentSnapshot (canvas.getLocalBounds(), true, 1.0f);
    // The text is set directly and no tick runs between the two snapshots, so the pixels that
    // differ are those of the warning.
    canvas.warningText = "NO SIDECHAIN SIGNAL";
    const auto with = canvas.createComponentSnapshot (canvas.getLocalBounds(), true, 1.0f);

    // Grows into the smallest rectangle around every differing pixel. Differences at (10, 5) and
    // (14, 9) alone would give x 10, y 5, width 5, height 5.
    juce::Rectangle<int> changed;
    for (int y = 0; y < with.getHeight(); ++y)
        for (int x = 0; x < with.getWidth(); ++x)
            if (with.getPixelAt (x, y) != without.getPixelAt (x, y))
                changed = changed.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : changed.getUnion ({ x, y, 1, 1 });

    // If nothing differed, the warning was not drawn and the containment check below would say
    // nothing about it.
    ASSERT_FALSE (changed.isEmpty());
    EXPECT_TRUE (L::warning.contains (changed)) << changed.toString() << " outside " << L::warning.toString();
}

TEST (EditorControls, EveryControlDrivesAndFollowsItsParameter)
{
    LumbrelProcessor p;
    auto editor = open (p);
    EditorInspector inspect (*editor);

    for (auto [id, knob] : inspect.knobs())
    {
        SCOPED_TRACE (id);
        auto& param = *p.apvts.getParameter (id);
        auto& slider = knob->slider;

        // First direction, control to parameter: the slider's maximum must land on the normalised
        // value 1, whatever its own range is.
        slider.setValue (slider.getMaximum(), juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (param.getValue(), 1.0f);

        // Second direction, parameter to control, as when a host automates it. The slider is read
        // after settle() so that a queued update has arrived.
        param.setValueNotifyingHost (0.0f);
        settle();
        EXPECT_EQ (slider.getValue(), slider.getMinimum());

        // Away from the default, then a double-click brings it back.
        param.setValueNotifyingHost (param.getDefaultValue() < 0.5f ? 1.0f : 0.0f);
        settle();
        // Created after the parameter was moved away, so it counts the double-click alone. The
        // reset must reach the host as one complete gesture, one begin and one end.
        GestureCounter gestures (param);
        slider.mouseDoubleClick (mouseAt (slider, slider.getLocalBounds().getCentre().toFloat(), 2));
        EXPECT_FLOAT_EQ (param.getValue(), param.getDefaultValue());
        EXPECT_EQ (gestures.begins, 1);
        EXPECT_EQ (gestures.ends, 1);
    }

    // Each value box is made by our look: brass text in the mono face.
    for (auto [id, knob] : inspect.knobs())
    {
        // The stereo selector is left out, as it shows named positions instead of a value in a
        // box.
        if (juce::String (id) == "stereo")
            continue;
        // The value box is expected as the slider's first child. The cast gives null for any other
        // component, and the assertion stops the test before the pointer is used.
        auto* box = dynamic_cast<juce::Label*> (knob->slider.getChildComponent (0));
        ASSERT_NE (box, nullptr) << id;
        EXPECT_EQ (box->findColour (juce::Label::textColourId), Theme::laiton) << id;
        EXPECT_EQ (box->getFont().getTypefacePtr().get(), Theme::monoTf().get()) << id;
    }

    for (auto [id, button] : inspect.buttons())
    {
        SCOPED_TRACE (id);
        auto& param = *p.apvts.getParameter (id);
        // triggerClick() posts the click as a message, so the parameter changes only once settle()
        // has let it through. One click must give 1, which also means that each button starts
        // switched off.
        button->triggerClick();
        settle();
        EXPECT_EQ (param.getValue(), 1.0f);

        param.setValueNotifyingHost (0.0f);
        settle();
        EXPECT_FALSE (button->getToggleState());
    }
}

TEST (EditorControls, LatencySelectorShowsEachModeWithItsDelayAtTheHostsRate)
{
    struct Case
    {
        double rate;
        const char* items[4];
    };
    // The figures at 48 and 44.1 kHz fit one sample count per mode: 1024 samples are 21.3 ms at 48
    // kHz and 23.2 ms at 44.1 kHz. At 96 kHz the times equal those at 48 kHz, so the count in
    // samples must double there.
    const Case cases[] = {
        { 48000.0, { "LIVE 0 ms", "LOW 21 ms", "STANDARD 43 ms", "HIGH 85 ms" } },
        { 44100.0, { "LIVE 0 ms", "LOW 23 ms", "STANDARD 46 ms", "HIGH 93 ms" } },
        { 96000.0, { "LIVE 0 ms", "LOW 21 ms", "STANDARD 43 ms", "HIGH 85 ms" } },
    };

    LumbrelProcessor p;
    auto editor = open (p);
    EditorInspector inspect (*editor);
    auto& box = inspect.latencyBox();
    auto& param = *p.apvts.getParameter ("latency");
    for (const auto& c : cases)
    {
        // prepareToPlay() is called directly here, without a host. This call is what makes
        // getSampleRate() report the rate, so it has to come first.
        p.setRateAndBufferSizeDetails (c.rate, 512);
        p.prepareToPlay (c.rate, 512);
        // The item texts are rebuilt by the refresh tick, and the selection must survive that, as
        // the check on the shown mode confirms.
        inspect.tick();
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (box.getItemText (i), c.items[i]) << c.rate;
        EXPECT_EQ (box.getText(), c.items[2]) << "the mode shown";
    }

    // Picking an item sets the mode in one gesture; the parameter moves the selector.
    GestureCounter gestures (param);
    box.setSelectedItemIndex (0, juce::sendNotificationSync);
    EXPECT_EQ (p.latencyMode(), LatencyMode::live);
    EXPECT_EQ (gestures.begins, 1);
    // The normalised value 1 is the last of the four modes. The delay shown is the one at 96 kHz,
    // the last rate prepared in the loop above.
    param.setValueNotifyingHost (1.0f);
    settle();
    EXPECT_EQ (box.getText(), "HIGH 85 ms");
}

TEST (EditorControls, PresetMenuHasFiveCategorySubmenusAndFifteenFactoryItems)
{
    LumbrelProcessor p;
    auto editor = open (p);
    auto& box = EditorInspector (*editor).presetBox();

    // The fifteen factory presets come first; then only the command to save one's own.
    ASSERT_EQ (box.getNumItems(), 16);
    EXPECT_EQ (box.getItemId (15), LumbrelEditor::savePreset);
    for (int i = 0; i < 15; ++i)
    {
        // Item ids are the preset index plus one, because a ComboBox reserves id 0 for no
        // selection. Code that goes from an id back to the table has to subtract one.
        EXPECT_EQ (box.getItemId (i), i + 1);
        EXPECT_EQ (box.getItemText (i), LumbrelPresets::all[(size_t) i].name);
    }

    // Each category is a submenu holding its own presets, so the menu stays short.
    juce::StringArray categories;
    // The outer iterator stays on the top level, where an entry with a submenu is a category. The
    // save command has no submenu and is passed over.
    for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
        if (auto* sub = it.getItem().subMenu.get())
        {
            categories.add (it.getItem().text);
            for (juce::PopupMenu::MenuItemIterator item (*sub); item.next();)
                EXPECT_EQ (juce::String (LumbrelPresets::all[(size_t) item.getItem().itemID - 1].category), it.getItem().text);
        }
    // Comparing the whole array checks the order as well, and fails on a missing or repeated
    // category.
    EXPECT_EQ (categories, juce::StringArray ({ "INIT", "VOCAL", "ELECTRIC GUITAR", "CYMBALS", "OTHER" }));
}

TEST (EditorControls, APresetsRowDoesNotRepeatItsHeadingWhileTheBoxShowsItsWholeName)
{
    LumbrelProcessor p;
    auto editor = open (p);
    EditorInspector inspect (*editor);
    auto& box = inspect.presetBox();
    box.setSelectedId (4, juce::sendNotificationSync); // "Vox: Sibilance"
    settle();
    inspect.tick();

    // The rows as the menu opens, under their headings, and whether each is ticked.
    struct Row
    {
        juce::String heading, text;
        bool ticked;
    };
    // Keyed by item id, so a case can find its row whichever submenu holds it.
    std::map<int, Row> rows;
    const auto menu = inspect.presetMenuAsShown();
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (auto* sub = it.getItem().subMenu.get())
            for (juce::PopupMenu::MenuItemIterator item (*sub); item.next();)
                rows[item.getItem().itemID] = { it.getItem().text, item.getItem().text, item.getItem().isTicked };

    struct Case
    {
        int itemId;
        const char* heading;
        const char* row;
    };
    // A prefix is dropped only where the heading already says the same: "Vox: Sibilance" under
    // VOCAL becomes "Sibilance", while "A.Gtr: Zing" under OTHER keeps its prefix because the
    // heading does not name the instrument.
    const Case cases[] = {
        { 1, "INIT", "Init" },
        { 2, "VOCAL", "Harshness" },
        { 4, "VOCAL", "Sibilance" },
        { 6, "ELECTRIC GUITAR", "Ice Pick" },
        { 9, "CYMBALS", "Tame" },
        { 11, "CYMBALS", "Hats: Smooth" }, // a prefix that says more than the heading stays
        { 12, "OTHER", "A.Gtr: Zing" },
    };
    for (const auto& c : cases)
    {
        // Must come before the lookups below, since operator[] on a map would insert a blank row
        // for an id that is not there.
        ASSERT_EQ (rows.count (c.itemId), 1u) << c.itemId;
        EXPECT_EQ (rows[c.itemId].heading, c.heading);
        EXPECT_EQ (rows[c.itemId].text, c.row);
        EXPECT_EQ (rows[c.itemId].ticked, c.itemId == 4) << c.row;
    }

    // The box, and every name kept, say the whole name.
    EXPECT_EQ (box.getText(), "Vox: Sibilance");
    EXPECT_EQ (box.getSelectedId(), 4);
    // The shortening belongs to the menu as it opens. The item held by the box must keep the full
    // name, or the closed box would show a shortened one.
    EXPECT_EQ (box.getItemText (box.indexOfItemId (4)), "Vox: Sibilance");
}

TEST (EditorControls, StereoSelectorStepsEverySixtyPixelsAndNeverWraps)
{
    LumbrelProcessor p;
    auto editor = open (p);
    auto& slider = EditorInspector (*editor).knob ("stereo")->slider;
    auto& param = *p.apvts.getParameter ("stereo");

    // Plays a full press, drag and release from the centre and returns the resulting position,
    // converted from the normalised value to 0, 1 or 2.
    auto drag = [&] (float dx, float dy) {
        const auto start = slider.getLocalBounds().getCentre().toFloat();
        slider.mouseDown (mouseAt (slider, start));
        slider.mouseDrag (mouseAt (slider, start + juce::Point<float> (dx, dy)));
        slider.mouseUp (mouseAt (slider, start + juce::Point<float> (dx, dy)));
        settle();
        return static_cast<int> (param.convertFrom0to1 (param.getValue()));
    };

    // The calls build on each other, since each drag starts from the position the last one left:
    // 0, 1, 2, 2, 1, 0. Right and up both step forward, and up is a negative y.
    EXPECT_EQ (drag (60.0f, 0.0f), 1);
    EXPECT_EQ (drag (0.0f, -60.0f), 2);
    EXPECT_EQ (drag (200.0f, 0.0f), 2); // stops at the last position
    // One step back from the last position is enough, so the excess of the 200 pixel drag was not
    // stored up.
    EXPECT_EQ (drag (-60.0f, 0.0f), 1);
    EXPECT_EQ (drag (-500.0f, 0.0f), 0); // and at the first
}

TEST (ChannelBadge, ShowsTheThreeStatesAndRepaintsOnlyOnChange)
{
    struct Case
    {
        lumbrel::ChannelState state;
        const char* text;
        juce::Colour colour;
        const char* tooltip;
    };
    const Case cases[] = {
        { lumbrel::ChannelState::Mono, "MONO", Theme::cuivre, "Mono track: one channel. The stereo modes do not apply." },
        { lumbrel::ChannelState::Stereo, "STEREO", Theme::laiton, "Stereo track." },
        { lumbrel::ChannelState::StereoIdentical, "STEREO  L = R", Theme::laiton, "Stereo track carrying a mono signal (L = R)." },
    };

    // Captured by reference, so the badge sees each later assignment the next time it asks for the
    // state.
    auto current = lumbrel::ChannelState::Stereo;
    ChannelBadge badge ([&] { return current; });
    badge.setBounds (0, 0, 116, 20);
    // Checked before any poll, so the badge must read the state when it is constructed.
    EXPECT_EQ (badge.getTooltip(), "Stereo track.");

    for (const auto& c : cases)
    {
        current = c.state;
        // Called by hand in place of the timer, which keeps the test independent of elapsed time.
        badge.timerCallback();
        EXPECT_EQ (badge.shownState(), c.state);
        EXPECT_EQ (ChannelBadge::textFor (c.state), c.text);
        EXPECT_EQ (ChannelBadge::colourFor (c.state), c.colour);
        EXPECT_EQ (badge.getTooltip(), c.tooltip);

        // The lamp at (11.5, 10) is lit in the state's colour.
        const auto image = badge.createComponentSnapshot (badge.getLocalBounds(), true, 1.0f);
        EXPECT_EQ (image.getPixelAt (11, 10).getRed(), c.colour.getRed()) << c.text;
    }

    // Stable state: the poll changes nothing.
    const auto before = badge.getTooltip();
    badge.timerCallback();
    EXPECT_EQ (badge.getTooltip(), before);
    // A value outside the enumeration falls back to "STEREO" instead of giving an empty label.
    EXPECT_EQ (ChannelBadge::textFor (static_cast<lumbrel::ChannelState> (7)), "STEREO");
}

TEST (Fonts, EmbeddedTypefacesLoadAndAreShared)
{
    // Typefaces are compared by pointer. Two calls must return the same object, so the font data
    // is not loaded again for each use.
    EXPECT_EQ (Theme::monoTf().get(), Theme::monoTf().get());
    EXPECT_EQ (Theme::monoTf()->getName(), "IBM Plex Mono");
    EXPECT_EQ (Theme::antonTf()->getName(), "Anton");
    EXPECT_EQ (Theme::cinzelTf()->getName(), "Cinzel Decorative");
    EXPECT_NE (Theme::monoBoldTf().get(), Theme::monoTf().get());

    // The flag must select the separate bold typeface, not a thickened regular one, and must leave
    // the height as asked.
    const auto regular = Theme::mono (11.0f, false), bold = Theme::mono (11.0f, true);
    EXPECT_EQ (regular.getTypefacePtr().get(), Theme::monoTf().get());
    EXPECT_EQ (bold.getTypefacePtr().get(), Theme::monoBoldTf().get());
    EXPECT_FLOAT_EQ (regular.getHeight(), 11.0f);
    EXPECT_FLOAT_EQ (bold.getHeight(), 11.0f);
    EXPECT_FLOAT_EQ (regular.getExtraKerningFactor(), 0.12f);

    // Text drawn without an explicit font comes out in IBM Plex Mono Regular.
    LumbrelLookAndFeel lookAndFeel;
    EXPECT_EQ (lookAndFeel.getTypefaceForFont (juce::Font (12.0f)).get(), Theme::monoTf().get());
}

TEST (EditorLifetime, ClosingInTheMiddleOfADragEndsEveryGesture)
{
    LumbrelProcessor p;
    // Declared outside the editor's scope so that they are still listening while the editor is
    // destroyed, which is when the missing ends have to arrive.
    GestureCounter depth (param (p, "depth")), lowFreq (param (p, "lowFreq"));
    {
        auto editor = open (p);
        EditorInspector inspect (*editor);
        auto& knob = inspect.knob ("depth")->slider;
        const auto centre = knob.getLocalBounds().getCentre().toFloat();

        // A second press without a release, as a lost mouse-up gives.
        knob.mouseDown (mouseAt (knob, centre));
        knob.mouseDrag (mouseAt (knob, centre.translated (0.0f, -20.0f)));
        // The knob must close the gesture left open by the first press before it begins another.
        // That gives the two begins and one end counted below; the second end is still owed.
        knob.mouseDown (mouseAt (knob, centre));
        knob.mouseDrag (mouseAt (knob, centre.translated (0.0f, -40.0f)));

        auto& screen = inspect.spectrum();
        // The press has to land on the handle of the low edge, so its x is computed from the
        // parameter's current value by the plot's own mapping.
        const float xLow = screen.plot().xForFrequency (getValue (p, "lowFreq"));
        screen.mouseDown (mouseAt (screen, { xLow, 100.0f }));
        screen.mouseDrag (mouseAt (screen, { xLow + 50.0f, 100.0f }));
        EXPECT_EQ (depth.begins, 2);
        EXPECT_EQ (depth.ends, 1);
        EXPECT_EQ (lowFreq.begins, 1);
    } // closed with both drags open

    // Closing supplies the one end still owed to each parameter. A host that never receives it
    // could go on treating the parameter as being held by the user.
    EXPECT_EQ (depth.ends, depth.begins);
    EXPECT_EQ (lowFreq.ends, lowFreq.begins);
}

TEST (EditorFrame, AShapeForcedByTheHostIsPaintedAndTheCornerIsThePanels)
{
    LumbrelProcessor p;
    auto editor = open (p);
    editor->setSize (1000, 700); // taller than 1000 : 640
    // At a width of 1000 the panel takes 640 rows, which leaves 60 for the editor to fill itself.
    // Had the editor corrected its height, row 670 below would lie outside the image.
    ASSERT_EQ (editor->getHeight(), 700);
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);

    for (int x = 10; x < 1000; x += 97)
        EXPECT_EQ (image.getPixelAt (x, 670), Theme::bleuNuit) << x;

    // The resize grip: brass on the dark ground, nothing of the default light grey.
    int grey = 0, brass = 0;
    for (int y = 700 - 18; y < 700; ++y)
        for (int x = 1000 - 18; x < 1000; ++x)
        {
            const auto c = image.getPixelAt (x, y);
            // Grey means bright with red and blue close together: (200, 200, 200) counts. Brass
            // means red well above blue: (200, 160, 90) counts there and not here.
            grey += c.getRed() > 150 && std::abs (c.getRed() - c.getBlue()) < 20 ? 1 : 0;
            brass += c.getRed() > c.getBlue() + 40 ? 1 : 0;
        }
    EXPECT_EQ (grey, 0);
    EXPECT_GT (brass, 6);
}

TEST (EditorControls, EditKeysSitInTheHeaderAndEveryOtherControlStaysPut)
{
    LumbrelProcessor p;
    auto editor = open (p);
    EditorInspector inspect (*editor);

    // Pairs each control with its rectangle in the layout. The buttons are taken by index, so this
    // list depends on the order in which the inspector returns them.
    std::vector<std::pair<juce::Component*, juce::Rectangle<int>>> placed = {
        { &inspect.presetBox(), L::presetBox }, { &inspect.scaleBox(), L::scaleBox }, { inspect.buttons()[3].second, L::bypass }, { inspect.buttons()[0].second, L::modeButton }, { inspect.buttons()[1].second, L::delta }, { inspect.buttons()[2].second, L::sidechain }, { &inspect.knob ("stereo")->slider, L::selector }, { &inspect.badge(), L::badge }, { &inspect.spectrum(), L::screen }
    };
    // Relies on knobs() and L::captions having the same order. Reordering one without the other
    // makes the comparison below fail.
    for (size_t i = 0; i < std::size (L::captions); ++i)
        placed.push_back ({ &inspect.knobs()[i].second->slider, L::captions[i].area });
    for (auto [component, bounds] : placed)
        EXPECT_EQ (component->getBounds(), bounds) << component->getName();

    for (auto* key : { &inspect.undoKey(), &inspect.redoKey(), &inspect.compareKey(), &inspect.copyKey() })
    {
        EXPECT_TRUE (L::header.contains (key->getBounds())) << key->getName();
        // The keys must be direct children of the canvas, otherwise their bounds would be in
        // another coordinate system and the overlap checks would mean nothing.
        EXPECT_EQ (key->getParentComponent(), &inspect.canvas());
        for (auto [component, bounds] : placed)
            EXPECT_FALSE (key->getBounds().intersects (bounds)) << key->getName() << " over " << component->getName();
        // A rectangle intersects itself, so the key is excused from the comparison with itself.
        for (auto* other : { &inspect.undoKey(), &inspect.redoKey(), &inspect.compareKey(), &inspect.copyKey() })
            EXPECT_TRUE (other == key || ! key->getBounds().intersects (other->getBounds()));
    }
}

TEST (Backdrop, EngravesTheMakerAndTheVersionOfTheBuild)
{
    // The panel's words come from the build's own name and version, as every format's do.
    EXPECT_EQ (Backdrop::makerName(), "TARNEK STUDIO");
    // The expected label is written out, so this line has to be changed when the major or minor
    // version of the build changes.
    EXPECT_EQ (Backdrop::versionLabel (JucePlugin_VersionString), "V1.1");

    struct Case
    {
        const char* version;
        const char* label;
    };
    // The label keeps the first two numbers whole, so "10.12.1" gives "V10.12", and it fills in a
    // missing minor number with 0.
    const Case cases[] = { { "1.1.0", "V1.1" }, { "2.0.13", "V2.0" }, { "10.12.1", "V10.12" }, { "3", "V3.0" } };
    for (const auto& c : cases)
        EXPECT_EQ (Backdrop::versionLabel (c.version), c.label) << c.version;
}

TEST (Backdrop, RenderedOncePerDensityAndTheSameInEveryInstance)
{
    LumbrelProcessor p;
    auto editor = open (p);
    auto& canvas = EditorInspector (*editor).canvas();

    // Paints the canvas at a given pixel density and returns the identity of the cached backdrop
    // image. An equal result means that the same image was reused, not merely that the pixels look
    // alike.
    auto paintAt = [&canvas] (float density) {
        juce::Image target (juce::Image::ARGB, 1000, 640, true);
        juce::Graphics g (target);
        // The canvas learns the density from the scale of the graphics context. At 2.0 the target
        // shows just a quarter of the panel, but the cached backdrop must still be 2000 wide.
        g.addTransform (juce::AffineTransform::scale (density));
        canvas.paintEntireComponent (g, false);
        return canvas.backdrop.getPixelData();
    };

    const auto first = paintAt (1.0f);
    EXPECT_EQ (paintAt (1.0f), first); // the second paint only copies
    EXPECT_EQ (canvas.backdrop.getWidth(), 1000);
    EXPECT_NE (paintAt (2.0f), first); // a new density renders once more
    EXPECT_EQ (canvas.backdrop.getWidth(), 2000);
    EXPECT_FLOAT_EQ (canvas.backdropScale, 2.0f);

    LumbrelProcessor other;
    auto second = open (other);
    // The first editor has been painted at density 2 by now and the second has not, so equal
    // snapshots also show that the earlier density leaves no trace.
    const auto a = editor->createComponentSnapshot (editor->getLocalBounds());
    const auto b = second->createComponentSnapshot (second->getLocalBounds());
    int differing = 0;
    for (int y = 60; y < 640; y += 7) // below the header, where no control state differs
        for (int x = 0; x < 1000; x += 7)
            differing += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    EXPECT_EQ (differing, 0);
}

TEST (EditorControls, TheRangeKnobsKeepTheRuleTheHandlesKeepAndAnEmptyRangeIsShown)
{
    LumbrelProcessor p;
    auto editor = open (p);
    EditorInspector inspect (*editor);

    // Typed, wheeled or turned, an edge stops a factor 1.2 short of the other one.
    auto typeInto = [] (juce::Slider& slider, const char* text) {
        auto* box = dynamic_cast<juce::Label*> (slider.getChildComponent (0));
        ASSERT_NE (box, nullptr);
        box->setText (text, juce::sendNotificationSync);
    };
    auto wheelUp = [] (juce::Slider& slider, int notches) {
        for (int i = 0; i < notches; ++i)
            slider.mouseWheelMove (mouseAt (slider, slider.getLocalBounds().getCentre().toFloat()),
                                   { 0.0f, 0.5f, false, false, false });
    };
    auto dragDown = [] (juce::Slider& slider, float pixels) {
        const auto start = slider.getLocalBounds().getCentre().toFloat();
        slider.mouseDown (mouseAt (slider, start));
        slider.mouseDrag (mouseAt (slider, start.translated (0.0f, pixels)));
        slider.mouseUp (mouseAt (slider, start.translated (0.0f, pixels)));
    };
    struct Case
    {
        const char* moved;
        float low, high;
        std::function<void (juce::Slider&)> edit;
        const char* kept; // the edge that holds still
        float expected;   // where the moved edge ends
    };
    // The limits follow from the edge that holds still: 3000 * 1.2 = 3600 for the high edge and
    // 8000 / 1.2 = 6667 for the low one. In the third case 6000 / 1.2 = 5000, so the low edge
    // already stands at its limit and twenty notches must not move it.
    const Case cases[] = {
        { "highFreq", 3000.0f, 8000.0f, [&] (juce::Slider& s) { typeInto (s, "1 kHz"); }, "lowFreq", 3600.0f },
        { "lowFreq", 3000.0f, 8000.0f, [&] (juce::Slider& s) { typeInto (s, "12k"); }, "highFreq", 8000.0f / 1.2f },
        { "lowFreq", 5000.0f, 6000.0f, [&] (juce::Slider& s) { wheelUp (s, 20); }, "highFreq", 5000.0f },
        { "highFreq", 3000.0f, 3700.0f, [&] (juce::Slider& s) { dragDown (s, 400.0f); }, "lowFreq", 3600.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.moved);
        setValue (p, "lowFreq", c.low);
        setValue (p, "highFreq", c.high);
        settle();
        c.edit (inspect.knob (c.moved)->slider);
        settle();
        // The tolerance is 0.2%, about 7 Hz at 3600 Hz, which leaves room for the slider's own
        // rounding. The edge that holds still is checked exactly.
        EXPECT_NEAR (getValue (p, c.moved), c.expected, c.expected * 0.002f);
        EXPECT_FLOAT_EQ (getValue (p, c.kept), std::string (c.kept) == "lowFreq" ? c.low : c.high);
        EXPECT_TRUE (inspect.spectrum().rangeWarning().isEmpty());
    }

    // A host or a preset may still set an empty range: the screen says so in words.
    setValue (p, "lowFreq", 3000.0f);
    // Written to the parameter directly, past the rule that the knobs keep, so the high edge ends
    // up below the low one.
    setValue (p, "highFreq", 1000.0f);
    EXPECT_TRUE (inspect.spectrum().rangeWarning().contains ("EMPTY RANGE")) << inspect.spectrum().rangeWarning();
    const auto warned = inspect.spectrum().createComponentSnapshot (inspect.spectrum().getLocalBounds());
    setValue (p, "highFreq", 8000.0f);
    EXPECT_TRUE (inspect.spectrum().rangeWarning().isEmpty());
    const auto plain = inspect.spectrum().createComponentSnapshot (inspect.spectrum().getLocalBounds());
    int orange = 0;
    for (int y = 0; y < warned.getHeight(); ++y)
        for (int x = 0; x < warned.getWidth(); ++x)
        {
            const auto c = warned.getPixelAt (x, y);
            // Counts strongly red pixels that differ from the same screen without the warning, so
            // orange that belongs to the normal picture is left out.
            orange += c.getRed() > 180 && c.getGreen() < 120 && plain.getPixelAt (x, y) != c ? 1 : 0;
        }
    EXPECT_GT (orange, 100) << "the words are drawn";
}

TEST (EditorControls, AClickOnAStereoPositionsNameChoosesItInOneStep)
{
    LumbrelProcessor p;
    auto editor = open (p);
    auto& slider = EditorInspector (*editor).knob ("stereo")->slider;
    auto& param = *p.apvts.getParameter ("stereo");
    const auto rotary = slider.getRotaryParameters();

    struct Case
    {
        const char* name;
        int position;
    };
    // The selector starts at LINK, so M/S comes first: each click has to change something, and
    // going from 2 to 0 shows that a name is reached directly and not through the position
    // between.
    const Case cases[] = { { "M/S", 2 }, { "LINK", 0 }, { "L/R", 1 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The point comes from the function that lays out the labels, fed with the slider's own
        // angles, so the click follows the names if the drawing changes. The 3 is the number of
        // positions.
        const auto at = KnobArt::selectorLabelArea (slider.getLocalBounds().toFloat(), c.position, 3, rotary.startAngleRadians,
                                                    rotary.endAngleRadians)
                            .getCentre();
        EXPECT_EQ (slider.positionNamedAt (at), c.position);
        GestureCounter gestures (param);
        slider.mouseDown (mouseAt (slider, at));
        slider.mouseDrag (mouseAt (slider, at.translated (30.0f, 0.0f))); // a slip of the hand moves nothing
        slider.mouseUp (mouseAt (slider, at.translated (30.0f, 0.0f)));
        settle();
        EXPECT_EQ (static_cast<int> (param.convertFrom0to1 (param.getValue())), c.position);
        EXPECT_EQ (gestures.begins, 1);
        EXPECT_EQ (gestures.ends, 1);
    }

    // The knob itself still turns by dragging.
    EXPECT_EQ (slider.positionNamedAt (slider.getLocalBounds().getCentre().toFloat().translated (0.0f, 12.0f)), -1);
}

TEST (EditorControls, TheCompareKeyNamesBothSlotsAndLightsTheOneHeard)
{
    LumbrelProcessor p;
    auto editor = open (p);
    EditorInspector inspect (*editor);
    auto& key = inspect.compareKey();

    // How many pixels of each half of the legend, right of the lamp, are lit like ink.
    auto halves = [&key] {
        const auto image = key.createComponentSnapshot (key.getLocalBounds(), true, 1.0f);
        // The margins keep the lamp and the key's border out of the count. For a key 72 pixels
        // wide the columns run from 27 to 66 and split at 47.
        const int from = 27, to = key.getWidth() - 5, middle = (from + to) / 2;
        float left = 0.0f, right = 0.0f;
        for (int y = 6; y < key.getHeight() - 6; ++y)
            for (int x = from; x < to; ++x)
                (x < middle ? left : right) += image.getPixelAt (x, y).getBrightness() > 0.7f ? 1.0f : 0.0f;
        return std::pair (left, right);
    };
    struct Case
    {
        const char* heard;
        bool leftLit;
    };
    const Case cases[] = { { "A", true }, { "B", false }, { "A", true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.heard);
        // The key already reads "A" in the first case, so a click there would move to the wrong
        // slot. The later cases need one click each.
        if (key.getButtonText() != c.heard)
            key.triggerClick();
        settle();
        ASSERT_EQ (key.getButtonText(), c.heard);
        const auto [left, right] = halves();
        // One half must exceed the other by more than a fifth: 70 against 50 counts as lit, 60
        // against 50 does not. A legend with both halves alike fails one of these two checks,
        // whichever slot is heard.
        EXPECT_EQ (left > right * 1.2f, c.leftLit) << left << " / " << right;
        EXPECT_EQ (right > left * 1.2f, ! c.leftLit) << left << " / " << right;
    }
}

TEST (EditorControls, ABandsValuesCanBeTypedFromItsNodeAsOneStep)
{
    LumbrelProcessor p;
    auto editor = open (p);
    EditorInspector inspect (*editor);
    auto& screen = inspect.spectrum();
    // Nodes are counted from 0, so this one belongs to "BAND 3" and the band3 parameters.
    const auto node = screen.nodePosition (2);

    // A right-click on the node asks for its values, as they are now.
    screen.mouseDown (mouseAt (screen, node, 1, juce::ModifierKeys::rightButtonModifier));
    screen.mouseUp (mouseAt (screen, node, 1, juce::ModifierKeys::rightButtonModifier));
    auto* dialog = inspect.dialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->title(), "BAND 3");
    EXPECT_EQ (dialog->typedText(), "1.00 kHz, 0.0 dB, 1.00 oct");

    struct Case
    {
        const char* typed;
        bool taken;
        float freq, gain, width;
    };
    // The refused entries come first, because the accepted one closes the dialog. Both contain a
    // valid frequency, yet the band must stay at 1000 Hz: an entry is applied as a whole or not at
    // all.
    const Case cases[] = {
        { "2.5k, 40 dB, 2", false, 1000.0f, 0.0f, 1.0f }, // a gain past its range
        { "2.5k, -3", false, 1000.0f, 0.0f, 1.0f },       // the width left out
        { "2.5k, -3 dB, 2 oct", true, 2500.0f, -3.0f, 2.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        ASSERT_NE (inspect.dialog(), nullptr);
        inspect.dialog()->setText (c.typed);
        inspect.dialog()->answer (true);
        settle();
        // After a refusal the dialog stays open with its reason shown, which is why the next case
        // can type into it again.
        EXPECT_EQ (inspect.dialog()->isVisible(), ! c.taken);
        EXPECT_EQ (inspect.dialog()->refusal().isEmpty(), c.taken) << inspect.dialog()->refusal();
        EXPECT_NEAR (getValue (p, "band3Freq"), c.freq, c.freq * 1e-3f);
        EXPECT_NEAR (getValue (p, "band3Gain"), c.gain, 0.01f);
        EXPECT_NEAR (getValue (p, "band3Width"), c.width, 0.01f);
    }

    // One undo puts the whole band back.
    EXPECT_TRUE (p.session.history.undo());
    EXPECT_NEAR (getValue (p, "band3Freq"), 1000.0f, 1.0f);
    EXPECT_NEAR (getValue (p, "band3Gain"), 0.0f, 0.01f);
    EXPECT_NEAR (getValue (p, "band3Width"), 1.0f, 0.01f);
    // Nothing is left to undo after one step, so the three values were recorded together and the
    // two refused entries added nothing to the history.
    EXPECT_FALSE (p.session.history.canUndo());
}
