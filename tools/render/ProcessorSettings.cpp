/*
 * Turns the state file, preset and parameter texts a user gives into values on a LumbrelProcessor,
 * and describes presets, parameters and current values as text. configure drives the first part:
 * the state goes in, then the preset, then the single values, so a later source overrides an
 * earlier one. findPreset and listPresets share one numbering and have to change together. Bad
 * typing throws UsageError and an unusable file throws Failure, while file values that were
 * clamped or unreadable come back as lines for the caller to show.
 */
#include "ProcessorSettings.h"

#include "plugin/PluginProcessor.h"
#include "settings/FactoryPresets.h"
#include "settings/ParameterValues.h"
#include "settings/SmallFile.h"
#include "plugin/StateBlock.h"
#include "plugin/ValueText.h"

namespace lumbrel::render
{
namespace
{
// A sign, a point or a space makes this false, so "-1" and "1.5" are not whole numbers, and text
// that passes never converts to a negative int.
bool isWholeNumber (const juce::String& text)
{
    return text.isNotEmpty() && text.containsOnly ("0123456789");
}

/** A choice's items, each with its index: "0 Linked", "1 L / R", ... */
juce::StringArray numberedItems (const ParameterRow& row)
{
    juce::StringArray items;
    for (int i = 0; i < row.items.count; ++i)
        items.add (juce::String (i) + " " + row.items.names[static_cast<size_t> (i)]);
    return items;
}

/** A choice by item name (any case) or by index, counted from 0 as the saved state does. */
float choiceValue (const ParameterRow& row, const juce::String& id, const juce::String& text)
{
    const auto t = text.trim();
    // Names are tried before indexes, so an item whose name is itself a number is found by that
    // name.
    for (int i = 0; i < row.items.count; ++i)
        if (t.equalsIgnoreCase (row.items.names[static_cast<size_t> (i)]))
            return static_cast<float> (i);
    // At most five digits are let through, which keeps getIntValue far from overflow. With three
    // items "2" gives index 2, while "3" goes on to the error.
    if (isWholeNumber (t) && t.length() < 6 && t.getIntValue() < row.items.count)
        return static_cast<float> (t.getIntValue());

    throw UsageError ("unknown choice for " + id + ": '" + text + "' (one of: " + numberedItems (row).joinIntoString (", ") + ")");
}

// Case and surrounding spaces do not matter: " ON " gives 1. Other words, "yes" included, are
// refused rather than taken as off.
float switchValue (const juce::String& id, const juce::String& text)
{
    const auto t = text.trim().toLowerCase();
    if (t == "on" || t == "true" || t == "1")
        return 1.0f;
    if (t == "off" || t == "false" || t == "0")
        return 0.0f;
    throw UsageError ("malformed value for " + id + ": '" + text + "' (on or off)");
}

/** A number in the parameter's unit, the unit optional ("6", "6dB", "2k", "2 kHz", "50%").
    A value outside the range is refused rather than clamped: a clamped depth of 24 where
    1000 was typed, or 0 where -5 was, renders something the user did not ask for. */
float numberValue (const juce::RangedAudioParameter& param, const juce::String& id, const juce::String& text)
{
    const auto unit = param.getLabel();
    const auto value = lumbrel::parseValueText (text, unit);
    if (! value.has_value())
        throw UsageError ("malformed value for " + id + ": '" + text + "'" + (unit.isNotEmpty() ? " (a number in " + unit + ")" : juce::String (" (a number)")));

    // Compared as the parameter holds it: the bounds are floats, and 0.1 typed, as the
    // listing prints the bound, is a hair below the float 0.1.
    const auto range = param.getNormalisableRange();
    const auto held = static_cast<float> (*value);
    // Written as a negated "inside the range" so that a NaN, for which both comparisons are false,
    // is refused too.
    if (! (held >= range.start && held <= range.end))
        throw UsageError ("value out of range for " + id + ": '" + text + "' (" + param.getText (0.0f, 32) + " to "
                       + param.getText (1.0f, 32) + ")");
    return static_cast<float> (*value);
}

// Sets one parameter from typed text. The text is converted in full before anything is applied, so
// a bad value throws and leaves the parameter untouched.
void setParameter (LumbrelProcessor& p, const juce::String& id, const juce::String& text)
{
    // The table row tells the kind and the choice items, the processor's own parameter holds the
    // range and the unit; an ID has to be known to both.
    const auto* row = findParameter (id.toRawUTF8());
    auto* param = p.apvts.getParameter (id);
    if (row == nullptr || param == nullptr)
        throw UsageError ("unknown parameter: " + id + " (see --list-params)");

    float value = 0.0f;
    switch (row->kind)
    {
        case ParameterKind::choice: value = choiceValue (*row, id, text); break;
        case ParameterKind::toggle: value = switchValue (id, text); break;
        case ParameterKind::number: value = numberValue (*param, id, text); break;
    }

    // Whatever the kind, the value is one float by now: an item index, 0 or 1 for a switch, or a
    // number in the parameter's unit.
    ParameterValues { { id, value } }.applyTo (p.apvts);
}

/** One line for each value of a file (`whose`: "the state file's") that its parameter did not
    take as written: one out of range, which was clamped, or one that is no number, which
    left the parameter as it was. `written` is the value's text, by parameter ID. */
juce::StringArray valuesNotTaken (LumbrelProcessor& p, const std::vector<std::pair<juce::String, juce::String>>& written,
                                  const juce::String& whose)
{
    // This compares the file's text with what the parameters hold now, so it has to run right
    // after the file is applied: a preset or a single value set in between would look like
    // clamping.
    juce::StringArray lines;
    for (const auto& [id, text] : written)
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (p.apvts.getParameter (id));
        // An ID the processor has no ranged parameter for is passed over without a line.
        if (param == nullptr)
            continue;
        // getValue is normalised to 0..1, so it is converted back to the parameter's unit before
        // it is compared with the written number.
        const auto taken = static_cast<double> (param->convertFrom0to1 (param->getValue()));
        const auto shown = param->getText (param->getValue(), 32);
        const auto value = lumbrel::parseNumber (text.trim());
        // The tolerance absorbs float rounding and grows with the value: 1e-4 for values up to 1,
        // but 2 for a written 20000. A written 30000 held at 20000 differs by 10000 and is
        // reported.
        if (! value)
            lines.add (whose + " " + id + " of '" + text + "' is not a number: it stays at " + shown);
        else if (std::abs (*value - taken) > 1e-4 * std::max (1.0, std::abs (*value)))
            lines.add (whose + " " + id + " of " + juce::String (*value) + " is out of range: " + shown + " is used");
    }
    return lines;
}

/** Loads the state; returns the values it held that the parameters could not take as they
    were, one line each. */
juce::StringArray loadState (LumbrelProcessor& p, const juce::File& file)
{
    juce::String whyNot;
    const auto read = readSmallFile (file, static_cast<size_t> (lumbrel::maxStateTextBytes) + 16, whyNot);
    // Two of the reasons get a sentence of their own; the rest are worded to follow "state file
    // is".
    if (! read)
        throw Failure ((whyNot == "not found"        ? juce::String ("state file not found")
                        : whyNot == "cannot be read" ? juce::String ("cannot read state file")
                                                     : "state file is " + whyNot)
                       + ": " + file.getFullPathName());
    const auto& block = *read;
    // The block is parsed here first because setStateInformation returns nothing: a file that is
    // no state would otherwise go by without an error.
    const auto xml = lumbrel::readStateXml (block.getData(), static_cast<int> (block.getSize()));
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (lumbrel::stateRootTag))
        throw Failure ("not a Lumbrel state file: " + file.getFullPathName());
    p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));

    // The values come from the parsed file and not from the processor, which by now holds them
    // already clamped. Elements without a value attribute are left out.
    std::vector<std::pair<juce::String, juce::String>> written;
    for (const auto* element : xml->getChildIterator())
        if (element->hasAttribute ("value"))
            written.emplace_back (element->getStringAttribute ("id"), element->getStringAttribute ("value"));
    return valuesNotTaken (p, written, "the state file's");
}
} // namespace

// The order of the steps decides who wins: factory name, number, user preset name, then path. A
// number that matches no preset is not an error yet, since a user preset or a file may bear that
// name.
PresetChoice findPreset (const juce::String& nameOrNumber, const UserPresets& userPresets)
{
    const auto text = nameOrNumber.trim();
    // Factory item IDs count from 1, so row 0 gives 1; a factoryItemId of 0 goes with a user
    // preset.
    for (size_t row = 0; row < LumbrelPresets::all.size(); ++row)
        if (text.equalsIgnoreCase (LumbrelPresets::all[row].name))
            return { static_cast<int> (row) + 1, std::nullopt };

    // Numbers first, as --list-presets shows them; user presets come after the factory ones.
    if (isWholeNumber (text) && text.length() < 6)
    {
        const int number = text.getIntValue();
        if (number >= 1 && number <= LumbrelPresets::numPresets)
            return { number, std::nullopt };
        auto users = userPresets.list().presets;
        // User presets are numbered on from the factory ones: with 20 factory presets, 21 gives
        // index 0. A typed 0 gives -21, which the check below rejects.
        const int userIndex = number - LumbrelPresets::numPresets - 1;
        if (userIndex >= 0 && userIndex < static_cast<int> (users.size()))
            return { 0, std::move (users[static_cast<size_t> (userIndex)]) };
    }

    // After the numbers: a user preset named "4" must not hide what --list-presets numbers 4.
    if (auto user = userPresets.find (text))
        return { 0, std::move (user) };

    // A preset file by its path, wherever it is.
    if (text.containsChar ('/') || text.endsWithIgnoreCase (UserPresets::fileExtension))
    {
        // A relative path is taken from the working directory; getChildFile returns an absolute
        // path as it is.
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (text);
        if (! file.exists())
            throw Failure ("preset file not found: " + file.getFullPathName());
        juce::String whyNot;
        if (auto preset = UserPresets::load (file, whyNot))
            return { 0, std::move (preset) };
        throw Failure ("cannot use preset file " + file.getFullPathName() + ": " + whyNot);
    }

    throw UsageError ("unknown preset: '" + nameOrNumber + "' (see --list-presets)");
}

// Gives an empty File for no preset and for a factory one. An unknown preset throws here, which in
// renderFile happens before the input audio is opened.
juce::File presetFileOf (const Settings& s)
{
    if (s.preset.isEmpty())
        return {};
    const auto preset = findPreset (s.preset);
    return preset.user ? preset.user->file : juce::File();
}

juce::StringArray configure (LumbrelProcessor& p, const Settings& s)
{
    juce::StringArray doubts;
    if (s.state != juce::File())
        doubts = loadState (p, s.state);
    if (s.preset.isNotEmpty())
    {
        const auto preset = findPreset (s.preset);
        if (preset.user)
        {
            // Applied before the comparison below, which reads the parameters back to see what was
            // clamped.
            preset.user->values.applyTo (p.apvts);
            std::vector<std::pair<juce::String, juce::String>> written;
            for (const auto& [id, value] : preset.user->values)
                written.emplace_back (id, juce::String (value));
            doubts.addArray (valuesNotTaken (p, written, "the preset file's"));
        }
        else
            LumbrelPresets::apply (p.apvts, preset.factoryItemId);
    }
    // Applied last and in the order typed, so these win over state and preset, and the last of
    // several values for one ID stays. One out of range throws here instead of adding a doubt.
    for (const auto& [id, value] : s.sets)
        setParameter (p, id, value);
    return doubts;
}

// The raw values are in the parameters' own units, so 0 on the gains means 0 dB. Bypass alone is
// enough. The comparisons with 0 are exact: renderFile copies 64-bit samples past the engine on
// this answer, so a depth of 0.01 must not pass.
bool leavesTheSoundUnchanged (LumbrelProcessor& p)
{
    auto value = [&p] (const char* id) { return p.apvts.getRawParameterValue (id)->load(); };
    if (value (ParamID::bypass) >= 0.5f)
        return true;
    return (value (ParamID::depth) == 0.0f || value (ParamID::mix) == 0.0f) && value (ParamID::input) == 0.0f
           && value (ParamID::output) == 0.0f && value (ParamID::delta) < 0.5f;
}

// Equal edges raise no doubt, only a low edge strictly above the high one, such as 5000 over 200.
juce::StringArray doubtsAbout (LumbrelProcessor& p)
{
    juce::StringArray doubts;
    const float low = p.apvts.getRawParameterValue (ParamID::lowFreq)->load();
    const float high = p.apvts.getRawParameterValue (ParamID::highFreq)->load();
    if (low > high)
        doubts.add ("lowFreq (" + juce::String (low, 0) + " Hz) is above highFreq (" + juce::String (high, 0)
                    + " Hz): the band the processor works in is empty");
    return doubts;
}

// Looks only at the single values, with the ID's case as typed. A sidechain switch set by a state
// or a preset does not count, so renderFile still turns it on when a sidechain file is given.
bool setsParameter (const Settings& s, const char* id)
{
    for (const auto& set : s.sets)
        if (set.first == id)
            return true;
    return false;
}

juce::String listPresets (const UserPresets& userPresets)
{
    juce::String text, category;
    int number = 0;
    for (const auto& preset : LumbrelPresets::all)
    {
        // A heading is printed when the category differs from the preset before, so presets of one
        // category have to stand together in the table or the heading repeats.
        if (category != preset.category)
            text << (category = preset.category) << "\n";
        text << juce::String (++number).paddedLeft (' ', 4) << "  " << preset.name << "\n";
    }

    const auto users = userPresets.list();
    if (! users.presets.empty() || ! users.skipped.empty())
        text << "User (" << userPresets.folder().getFullPathName() << ")\n";
    // The count runs on from the factory presets, in the order of list(), which is the order
    // findPreset indexes.
    for (const auto& preset : users.presets)
        text << juce::String (++number).paddedLeft (' ', 4) << "  " << preset.name << "\n";
    // Skipped files get a dash and no number, so they do not shift the numbers findPreset accepts.
    for (const auto& skipped : users.skipped)
        text << "   -  " << skipped.file.getFileName() << " (skipped: " << skipped.reason << ")\n";
    return text;
}

// Builds a processor of its own, since ranges and defaults are read from live parameters. Each
// table row needs a parameter in the processor: the pointer is used unchecked.
juce::String listParameters()
{
    LumbrelProcessor processor;
    juce::String text;
    for (const auto& row : parameterTable)
    {
        const auto* ranged = processor.apvts.getParameter (row.id);
        text << juce::String (row.id).paddedRight (' ', 13);
        switch (row.kind)
        {
            case ParameterKind::choice: text << numberedItems (row).joinIntoString (" | "); break;
            case ParameterKind::toggle: text << "on | off"; break;
            // getText takes a normalised value, so 0 and 1 give the two ends of the range in the
            // parameter's unit.
            case ParameterKind::number: text << ranged->getText (0.0f, 32) << " to " << ranged->getText (1.0f, 32); break;
        }
        text << "   (default " << ranged->getText (ranged->getDefaultValue(), 32) << ")\n";
    }
    return text;
}

juce::String describeState (LumbrelProcessor& p)
{
    juce::String text;
    for (const auto& row : parameterTable)
        text << juce::String (row.id).paddedRight (' ', 13) << p.apvts.getParameter (row.id)->getCurrentValueAsText() << "\n";
    return text;
}
} // namespace lumbrel::render
