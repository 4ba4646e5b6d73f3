// Key caps, selector boxes, value boxes and tooltips as they come out in pixels.
#include "gui/look/LookAndFeel.h"
#include "gui/look/Theme.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <optional>

using namespace lumbrel;

namespace
{
float tipTextWidth (const juce::String& text)
{
    // Must stay the font the tooltip itself is set in, because the tests compare box widths
    // exactly with widths measured here.
    const auto font = Theme::mono (12.5f);
#if JUCE_MAJOR_VERSION >= 8
    // JUCE 8 deprecates the string width call on Font, so each major version measures through its
    // own API.
    return juce::GlyphArrangement::getStringBounds (font, text).getWidth();
#else
    return font.getStringWidthFloat (text);
#endif
}

// The longest run of words whose tooltip text is no wider than the given width.
juce::String tipTextOfWidth (float pixels)
{
    // The trailing space is what gives the tooltip places to wrap once the pattern repeats.
    const juce::String words ("ring ");
    juce::String text;
    // Tries the text with its next character and appends that character only if the result still
    // fits. Both lookups use the length before appending: at length 5, 5 % 5 = 0 starts again with
    // 'r'. The result can end in the middle of a word, falls short of the asked width by less than
    // one character, and is empty if not even the first letter fits.
    while (tipTextWidth (text + words[text.length() % words.length()]) <= pixels)
        text << juce::String::charToString (words[text.length() % words.length()]);
    return text;
}

// Hue runs round a circle from 0 to 1, so the shorter way round counts: 0.98 and 0.01 differ by
// 0.97 directly but by 0.03 across the wrap. The result never exceeds 0.5, and reds on either side
// of zero compare as neighbours.
float hueDistance (juce::Colour a, juce::Colour b)
{
    const auto d = std::abs (a.getHue() - b.getHue());
    return juce::jmin (d, 1.0f - d);
}

// The most saturated bright pixel of an area: where text or a lamp shows its colour.
juce::Colour mostColourful (const juce::Image& image, juce::Rectangle<int> area)
{
    // Starts as transparent black with a score of zero, which is also what comes back when no
    // pixel qualifies; the callers' hue and saturation checks then judge that colour.
    juce::Colour best;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            // Saturation alone would favour very dark pixels, whose hue is unreliable, hence the
            // brightness floor and the product. Saturation 0.5 at brightness 0.9 scores 0.45 and
            // beats 0.7 at 0.61, which scores 0.43. Greys score zero and are never picked.
            if (c.getBrightness() > 0.6f && c.getSaturation() * c.getBrightness() > best.getSaturation() * best.getBrightness())
                best = c;
        }
    return best;
}

// Finds the undiluted ink of text on a clear background: antialiased edges have lower alpha than
// the inside of a stroke. Among equals the first in row order wins, and an empty or fully clear
// image gives transparent black.
juce::Colour mostOpaque (const juce::Image& image)
{
    juce::Colour best = juce::Colours::transparentBlack;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > best.getAlpha())
                best = image.getPixelAt (x, y);
    return best;
}

bool sameImage (const juce::Image& a, const juce::Image& b)
{
    // Equal bounds come first, since the loops read both images with the coordinates of the first.
    if (a.getBounds() != b.getBounds())
        return false;
    // Compares exactly, with no tolerance, so a single pixel off by one step makes the images
    // differ.
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

juce::Image snapshot (juce::Component& c)
{
    // Scale 1 makes one image pixel equal one component pixel, so the pixel positions in the tests
    // are component coordinates.
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}

// A latching key as the editor makes it, drawn by the panel's look.
struct Key
{
    // The name and the caption are separate on purpose: tests vary one while holding the other
    // fixed to see which of them affects the drawing.
    explicit Key (const juce::String& name, int width = 120, int height = 36, const juce::String& text = "BYPASS")
        : button (name)
    {
        button.setLookAndFeel (&lookAndFeel);
        button.setButtonText (text);
        button.setClickingTogglesState (true);
        button.setBounds (0, 0, width, height);
    }

    // Lets go of the look before any member is destroyed. The look is also declared before the
    // button, so it outlives it; keep that order.
    ~Key() { button.setLookAndFeel (nullptr); }

    // An opaque colour such as 0xFF3DD68C is too large for a signed 32-bit integer, so the
    // property holds it as a 64-bit one and it stays positive.
    void setLed (juce::Colour c) { button.getProperties().set ("led", static_cast<juce::int64> (c.getARGB())); }

    // The middle of the lamp lens, just below its reflection; the lamp rides down with the key.
    juce::Colour lampCentre (bool keyDown)
    {
        // The caller must pass the position that matches the button's state, as it isn't read from
        // the button. For the default height of 36 the half height is (36 - 10) / 2 = 13, so a
        // raised key is sampled at row 17 (3.75 + 13 + 0.5, cut to a whole number) and a lowered
        // one at row 19 (5.5 + 13 + 0.5).
        const auto capTop = keyDown ? 5.5f : 3.75f;
        const auto lampY = capTop + (float) (button.getHeight() - 10) / 2.0f;
        return snapshot (button).getPixelAt (18, (int) (lampY + 0.5f));
    }

    LumbrelLookAndFeel lookAndFeel;
    juce::TextButton button;
};
} // namespace

TEST (Tooltip, BoxHoldsTheTextWithMarginsAndWrapsEvery296Pixels)
{
    LumbrelLookAndFeel lookAndFeel;
    // Large enough that the box is never cut or pushed, so its size depends on the text alone.
    const juce::Rectangle<int> roomy (0, 0, 4000, 4000);

    // Text widths chosen away from the line breaks at 296, 592 and 888 px.
    struct Case
    {
        float textWidth;
        int lines;
    };
    // The line count is the text width divided by 296, rounded up: 280 fits on one line, 320 needs
    // two, 700 needs three and 1000 needs four.
    const Case cases[] = { { 40, 1 }, { 100, 1 }, { 280, 1 }, { 320, 2 }, { 580, 2 }, { 700, 3 }, { 1000, 4 } };

    for (const auto& c : cases)
    {
        const auto text = tipTextOfWidth (c.textWidth);
        // The box has whole pixel sizes, so a fractional text width is rounded up before the
        // margins are added: 99.6 becomes 100 and the box 124.
        const auto measured = (int) std::ceil (tipTextWidth (text));
        const auto box = lookAndFeel.getTooltipBounds (text, { 100, 100 }, roomy);

        // One line: the text plus 12 px either side. Wrapped: 296 px of text per line.
        EXPECT_EQ (box.getWidth(), c.lines == 1 ? measured + 24 : 320) << c.textWidth;
        // The first line takes 30 px with its margins and each further one adds 16, which gives
        // 30, 46, 62 and 78 for one to four lines.
        EXPECT_EQ (box.getHeight(), 30 + 16 * (c.lines - 1)) << c.textWidth;
    }
}

TEST (Tooltip, OpensAwayFromThePointerTowardsTheMiddle)
{
    LumbrelLookAndFeel lookAndFeel;
    const juce::Rectangle<int> parent (0, 0, 1000, 640);
    const auto text = tipTextOfWidth (100);
    // Taken at one pointer position as the reference; the size must stay the same wherever the
    // pointer is.
    const auto size = lookAndFeel.getTooltipBounds (text, { 100, 100 }, parent);

    struct Case
    {
        juce::Point<int> pointer;
        bool toTheLeft;
        bool above;
    };
    // The parent's centre is (500, 320), and a side flips only when the pointer is strictly past
    // it. The gap is 18 px to the right, 12 px to the left and 6 px above or below: a pointer at
    // (800, 150) puts the right edge at 788 and the top at 156.
    const Case cases[] = {
        { { 200, 150 }, false, false }, // upper left quarter
        { { 800, 150 }, true, false },  // upper right
        { { 200, 500 }, false, true },  // lower left
        { { 800, 500 }, true, true },   // lower right
        { { 500, 320 }, false, false }, // the centre itself is neither right nor below
        { { 501, 321 }, true, true },
    };

    for (const auto& c : cases)
    {
        const auto box = lookAndFeel.getTooltipBounds (text, c.pointer, parent);
        const auto where = c.pointer.toString();

        EXPECT_EQ (box.getWidth(), size.getWidth()) << where;
        EXPECT_EQ (box.getHeight(), size.getHeight()) << where;

        if (c.toTheLeft)
            EXPECT_EQ (box.getRight(), c.pointer.x - 12) << where;
        else
            EXPECT_EQ (box.getX(), c.pointer.x + 18) << where;

        if (c.above)
            EXPECT_EQ (box.getBottom(), c.pointer.y - 6) << where;
        else
            EXPECT_EQ (box.getY(), c.pointer.y + 6) << where;
    }
}

TEST (Tooltip, NeverLeavesTheParentArea)
{
    LumbrelLookAndFeel lookAndFeel;
    // The second parent doesn't start at the origin, which exposes a mix-up of sizes and
    // coordinates. The third starts at a negative x and, at 25 px high, is lower than the 30 px of
    // even a one-line tip, so cutting is unavoidable.
    const juce::Rectangle<int> parents[] = { { 0, 0, 1000, 640 }, { 50, 30, 400, 300 }, { -20, 10, 150, 25 } };
    const juce::String texts[] = { "Output gain", tipTextOfWidth (1000) };

    for (const auto& parent : parents)
        for (const auto& text : texts)
        {
            const auto natural = lookAndFeel.getTooltipBounds (text, { 0, 0 }, { 0, 0, 4000, 4000 });

            // Corners, centre and two points 40 px outside. Without a correction, the pointer at
            // (-40, -40) of the first parent would open the box at x = -40 + 18 = -22.
            for (const auto pointer : { parent.getTopLeft(), parent.getTopRight(), parent.getBottomLeft(),
                                        parent.getBottomRight(), parent.getCentre(), parent.getTopLeft() - juce::Point<int> (40, 40),
                                        parent.getBottomRight() + juce::Point<int> (40, 40) })
            {
                const auto box = lookAndFeel.getTooltipBounds (text, pointer, parent);
                const auto where = parent.toString() + " at " + pointer.toString();

                EXPECT_TRUE (parent.contains (box)) << where << ": " << box.toString();
                // Cut to the parent only where it is too small.
                EXPECT_EQ (box.getWidth(), juce::jmin (natural.getWidth(), parent.getWidth())) << where;
                // Together with the containment check this means a box that fits is moved back
                // inside at full size, not shrunk.
                EXPECT_EQ (box.getHeight(), juce::jmin (natural.getHeight(), parent.getHeight())) << where;
            }
        }
}

TEST (Tooltip, DarkRoundedPanelWithWrappedCreamText)
{
    LumbrelLookAndFeel lookAndFeel;
    // Two lines' worth of text, so the box comes out 320 by 46.
    const auto text = tipTextOfWidth (580);
    const auto box = lookAndFeel.getTooltipBounds (text, { 0, 0 }, { 0, 0, 1000, 640 });

    // Cleared to transparent, so every alpha read below comes from the tooltip's own drawing.
    juce::Image image (juce::Image::ARGB, box.getWidth(), box.getHeight(), true);
    {
        juce::Graphics g (image);
        lookAndFeel.drawTooltip (g, text, box.getWidth(), box.getHeight());
    }

    EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), 0x40) << "rounded corner";

    // Column 5 lies inside the 12 px text margin and half-way down is far from the corners, so
    // this pixel shows the bare panel.
    const auto ground = image.getPixelAt (5, box.getHeight() / 2);
    // The panel is slightly see-through. The small tolerances leave room for rounding when colours
    // are stored with their alpha.
    EXPECT_NEAR (ground.getAlpha(), 0xF7, 2);
    EXPECT_NEAR (ground.getRed(), Theme::bleuNuit.getRed(), 3);
    EXPECT_NEAR (ground.getBlue(), Theme::bleuNuit.getBlue(), 3);

    // The text wraps onto further lines inside the 12 px margins rather than being squeezed.
    auto ink = juce::Rectangle<int>();
    // Gathers the bounding box of all bright pixels, leaving out the outer 3 px so that the
    // panel's edge can't count as text.
    for (int y = 3; y < image.getHeight() - 3; ++y)
        for (int x = 3; x < image.getWidth() - 3; ++x)
            if (image.getPixelAt (x, y).getBrightness() > 0.5f)
                ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });

    // One pixel less than the margin, for antialiased glyph edges. If no text was drawn the box
    // stays at zero and this fails too.
    EXPECT_GE (ink.getX(), 11);
    EXPECT_LE (ink.getRight(), image.getWidth() - 11);
    // Lines are 16 px apart, so ink on two of them spans more than 18 px while a single line
    // doesn't.
    EXPECT_GT (ink.getHeight(), 18) << "more than one line";
}

TEST (KeyCaps, LampShowsTheLedPropertyOnlyWhileLatched)
{
    struct Case
    {
        const char* what;
        std::optional<juce::Colour> led;
        juce::Colour expected;
    };
    // Without the property the lamp falls back to amber, so the first case pins that default.
    const Case cases[] = {
        { "no property", std::nullopt, juce::Colour (0xFFF0B548) },
        { "red-orange", Theme::rouilleOrange, Theme::rouilleOrange },
        { "copper", Theme::cuivre, Theme::cuivre },
        { "green", juce::Colour (0xFF3DD68C), juce::Colour (0xFF3DD68C) },
        { "blue", juce::Colour (0xFF3D7BE8), juce::Colour (0xFF3D7BE8) },
    };

    for (const auto& c : cases)
    {
        Key key ("lamp");
        if (c.led)
            key.setLed (*c.led);

        // Sampled before latching, with the property already set: a colour alone must not light
        // the lamp. For the amber case the limit is about 0.4 × 0.94 = 0.38.
        const auto dark = key.lampCentre (false);
        EXPECT_LT (dark.getBrightness(), 0.4f * c.expected.getBrightness()) << c.what;

        key.button.setToggleState (true, juce::dontSendNotification);
        // Latching also lowers the key, so the lamp has to be read at its lower position.
        const auto lit = key.lampCentre (true);
        EXPECT_LT (hueDistance (lit, c.expected), 0.03f) << c.what << ": " << lit.toDisplayString (true);
        // Keeps the hue check meaningful, since a nearly white centre would have a hue that says
        // little.
        EXPECT_GT (lit.getSaturation(), 0.2f) << c.what;
        EXPECT_GE (lit.getBrightness(), c.expected.getBrightness()) << c.what;
    }
}

TEST (KeyCaps, LatchedOrHeldKeysSitLowAndOnlyLatchedOnesLight)
{
    struct Case
    {
        const char* what;
        bool latched;
        juce::Button::ButtonState mouse;
        bool down;
        bool lit;
    };
    // A key is down when it is latched or held, but lit only when latched; the held case without
    // latching tells the two apart.
    const Case cases[] = {
        { "resting", false, juce::Button::buttonNormal, false, false },
        { "under the pointer", false, juce::Button::buttonOver, false, false },
        { "held down", false, juce::Button::buttonDown, true, false },
        { "latched", true, juce::Button::buttonNormal, true, true },
        { "latched and held", true, juce::Button::buttonDown, true, true },
    };

    for (const auto& c : cases)
    {
        // A new key for each case, so no toggle or mouse state carries over.
        Key key ("state");
        key.setLed (Theme::rouilleOrange);
        key.button.setToggleState (c.latched, juce::dontSendNotification);
        key.button.setState (c.mouse);

        // Row 4 is the raised cap's lit top edge; a pushed-in cap leaves the dark slot there.
        const auto topEdge = snapshot (key.button).getPixelAt (60, 4);
        if (c.down)
            EXPECT_LT (topEdge.getBrightness(), 0.2f) << c.what;
        else
            EXPECT_GT (topEdge.getBrightness(), 0.3f) << c.what;

        const auto lamp = key.lampCentre (c.down);
        if (c.lit)
            EXPECT_GT (lamp.getBrightness(), 0.9f) << c.what;
        else
            EXPECT_LT (lamp.getBrightness(), 0.35f) << c.what;
    }

    // Hovering lightens the cap without pressing it.
    Key resting ("hover"), hovered ("hover");
    // Both keys have the same name and therefore the same grain, which leaves the hover as the
    // only difference at the compared pixel.
    hovered.button.setState (juce::Button::buttonOver);
    EXPECT_GT (snapshot (hovered.button).getPixelAt (60, 8).getBrightness(),
               snapshot (resting.button).getPixelAt (60, 8).getBrightness());
}

TEST (KeyCaps, GrainBelongsToTheNameAndStaysOnTheCap)
{
    // All three show the same caption; only the component name differs, so any change in the
    // picture comes from the name.
    Key delta ("delta"), sameName ("delta"), other ("bypass");

    const auto first = snapshot (delta.button);
    // Painting twice must give identical pixels, so the grain can't be drawn from a random source
    // that moves on between paints.
    EXPECT_TRUE (sameImage (first, snapshot (delta.button))) << "repaint";
    EXPECT_TRUE (sameImage (first, snapshot (sameName.button))) << "same name";

    // Another name brushes other streaks, only within the cap's face.
    const auto third = snapshot (other.button);
    int differing = 0;
    for (int y = 0; y < first.getHeight(); ++y)
        for (int x = 0; x < first.getWidth(); ++x)
            if (first.getPixelAt (x, y) != third.getPixelAt (x, y))
            {
                ++differing;
                // The face leaves 8 px on either side of the 120 px key (120 - 16 = 104), covering
                // columns 8 to 111 and rows 5 to 27.
                EXPECT_TRUE (juce::Rectangle<int> (8, 5, 104, 23).contains (x, y)) << x << ", " << y;
            }
    // Without this the test would pass if no grain were drawn at all, as the check in the loop
    // would never run.
    EXPECT_GT (differing, 0);
}

TEST (KeyCaps, NarrowKeysHaveNoGrainAndNoCaption)
{
    // Taking the same 8 px from both sides leaves no face to draw on: -8 px for a width of 8 and 0
    // px for 16.
    for (const int width : { 8, 16 })
    {
        // The second key differs from the first only in name and the third only in caption, so
        // equal pictures show that neither leaves a mark.
        Key a ("delta", width), b ("bypass", width), blank ("delta", width, 36, "");
        const auto image = snapshot (a.button);
        EXPECT_TRUE (sameImage (image, snapshot (b.button))) << width;
        EXPECT_TRUE (sameImage (image, snapshot (blank.button))) << width;
    }
}

TEST (Selectors, RecessedBoxWithBrassArrowAndText)
{
    LumbrelLookAndFeel lookAndFeel;
    juce::ComboBox box;
    box.setLookAndFeel (&lookAndFeel);
    box.addItemList ({ "100%", "120%" }, 1);
    // The item ids start at 1, because a ComboBox uses 0 for no selection.
    box.setSelectedId (1, juce::dontSendNotification);
    box.setBounds (0, 0, 160, 28);

    const auto image = snapshot (box);
    EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), 0x40) << "rounded corner";

    const auto well = image.getPixelAt (100, 20);
    EXPECT_EQ (well.getAlpha(), 0xFF);
    EXPECT_LT (well.getBrightness(), 0.2f);

    // The middle of the arrow's 30 px zone at the right end: 130 + 30 / 2 = 145.
    const auto arrow = image.getPixelAt (145, 13);
    EXPECT_LT (hueDistance (arrow, Theme::laiton), 0.02f);
    EXPECT_GT (arrow.getBrightness(), 0.85f);

    // The area stops at column 101, short of the arrow, whose matching hue would otherwise pass
    // for the text.
    const auto text = mostColourful (image, { 2, 2, 100, 24 });
    EXPECT_LT (hueDistance (text, Theme::laiton), 0.03f) << text.toDisplayString (true);
    EXPECT_GT (text.getSaturation(), 0.4f);

    // The brass rim brightens while the box is held down.
    auto rim = [&] (bool down) {
        juce::Image img (juce::Image::ARGB, 160, 28, true);
        juce::Graphics g (img);
        lookAndFeel.drawComboBox (g, 160, 28, down, 130, 0, 30, 28, box);
        return img.getPixelAt (0, 14).getAlpha();
    };
    EXPECT_GT (rim (true), rim (false) + 0x20);

    box.setLookAndFeel (nullptr);
}

TEST (ValueBoxes, SliderValueShowsOnASmallAmberLcd)
{
    LumbrelLookAndFeel lookAndFeel;
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    slider.setLookAndFeel (&lookAndFeel);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 92, 22);
    slider.setRange (0.0, 1.0, 0.01);
    slider.setValue (0.5);
    slider.setBounds (0, 0, 100, 130);

    // The slider creates its value box itself and offers no getter for it, so it is found as the
    // Label among its children.
    juce::Label* valueBox = nullptr;
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            valueBox = label;
    // Ends the test here if there is no label, before the pointer is used.
    ASSERT_NE (valueBox, nullptr);

    const auto image = snapshot (slider);
    const auto b = valueBox->getBounds();

    // The display is narrower than the label that holds it: 3 px in is still fully clear, while 11
    // px in is already opaque glass.
    EXPECT_EQ (image.getPixelAt (b.getX() + 3, b.getCentreY()).getAlpha(), 0) << "margin beside the display";

    const auto glass = image.getPixelAt (b.getX() + 11, b.getCentreY());
    EXPECT_EQ (glass.getAlpha(), 0xFF);
    EXPECT_LT (glass.getBrightness(), 0.2f);

    const auto digits = mostColourful (image, b);
    EXPECT_LT (hueDistance (digits, Theme::laiton), 0.03f) << digits.toDisplayString (true);
    EXPECT_GT (digits.getSaturation(), 0.4f);

    slider.setLookAndFeel (nullptr);
}

TEST (ValueBoxes, OtherLabelsKeepTheirOwnFontAndCreamText)
{
    LumbrelLookAndFeel lookAndFeel;
    juce::Label caption ("caption", "CAPTION");
    caption.setLookAndFeel (&lookAndFeel);
    caption.setFont (Theme::anton (20.0f));
    caption.setBounds (0, 0, 120, 30);

    const auto image = snapshot (caption);
    // This label belongs to no slider, so its background must stay clear.
    EXPECT_EQ (image.getPixelAt (9, 1).getAlpha(), 0) << "no display drawn";

    // The background is transparent, so the most opaque pixel is one that a glyph covers fully and
    // shows the text colour unmixed. The 20 px font makes strokes thick enough for that.
    const auto ink = mostOpaque (image);
    EXPECT_GT (ink.getAlpha(), 0xF0);
    EXPECT_NEAR (ink.getRed(), Theme::cremeDoux.getRed(), 4);
    EXPECT_NEAR (ink.getGreen(), Theme::cremeDoux.getGreen(), 4);
    EXPECT_NEAR (ink.getBlue(), Theme::cremeDoux.getBlue(), 4);

    caption.setLookAndFeel (nullptr);
}

TEST (ValueBoxes, FontsOfMenusSelectorsAndLabels)
{
    LumbrelLookAndFeel lookAndFeel;
    juce::ComboBox box;
    juce::Slider slider;
    juce::Label own ("own", "x");
    own.setFont (Theme::anton (20.0f));
    slider.setLookAndFeel (&lookAndFeel);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 92, 22);

    juce::Label* valueBox = nullptr;
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            valueBox = label;
    ASSERT_NE (valueBox, nullptr);

    struct Case
    {
        const char* what;
        juce::Font font;
        float height;
        // A plain address that keeps nothing alive. The comparison relies on the theme handing out
        // the same typeface object on each call.
        juce::Typeface* face;
    };
    // The last two rows go through the same method: a slider's value box gets the small mono font,
    // while any other label keeps the one it was given.
    const Case cases[] = {
        { "menu", lookAndFeel.getPopupMenuFont(), 14.0f, Theme::monoTf().get() },
        { "selector", lookAndFeel.getComboBoxFont (box), 12.0f, Theme::monoBoldTf().get() },
        { "value box", lookAndFeel.getLabelFont (*valueBox), 12.0f, Theme::monoTf().get() },
        { "other label", lookAndFeel.getLabelFont (own), 20.0f, Theme::antonTf().get() },
    };

    for (const auto& c : cases)
    {
        EXPECT_FLOAT_EQ (c.font.getHeight(), c.height) << c.what;
        EXPECT_EQ (c.font.getTypefacePtr().get(), c.face) << c.what;
    }

    slider.setLookAndFeel (nullptr);
}

TEST (ValueBoxes, ALongNameIsCutOnOneLineAndATypedValueStandsWhereItsValueIs)
{
    LumbrelLookAndFeel lookAndFeel;

    // The preset selector's width, and a name far longer than it.
    juce::ComboBox box;
    box.setLookAndFeel (&lookAndFeel);
    box.setBounds (0, 0, 166, 30);
    box.addItem ("A preset with a very long name indeed, for the vocal bus", 1);
    box.setSelectedId (1, juce::dontSendNotification);
    const auto image = snapshot (box);

    // The rows the text's light pixels take, inside the box's rim: one line's worth.
    int firstRow = -1, lastRow = -1;
    for (int y = 2; y < image.getHeight() - 2; ++y)
        for (int x = 6; x < 140; ++x)
            if (image.getPixelAt (x, y).getBrightness() > 0.6f)
            {
                firstRow = firstRow < 0 ? y : firstRow;
                lastRow = y;
            }
    // Needed before the next check: with no text both rows would be -1, and their difference of 0
    // would pass as one line.
    ASSERT_GE (firstRow, 0);
    EXPECT_LE (lastRow - firstRow, 14) << "the name was set on two lines";

    // A value being typed stands centred, as the value it replaces is shown.
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    slider.setLookAndFeel (&lookAndFeel);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 92, 22);
    slider.setBounds (0, 0, 100, 130);
    // Opens the editor that the label otherwise doesn't have; its getter returns null while
    // nothing is being edited.
    slider.showTextBox();
    juce::TextEditor* editor = nullptr;
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            editor = label->getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getJustificationType(), juce::Justification (juce::Justification::centred));
    // Closes the editor and discards its contents. The editor is deleted with it, so the pointer
    // must not be used after this.
    slider.hideTextBox (true);

    // Both components drop the look while it still exists, as it is shared and must outlast their
    // use of it.
    slider.setLookAndFeel (nullptr);
    box.setLookAndFeel (nullptr);
}
