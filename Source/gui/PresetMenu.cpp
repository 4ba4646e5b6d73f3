/*
 * Fills a combo box with factory presets, the user's presets and the commands on them, and carries
 * out what is picked. A user preset's item ID is its index in `userPresets` plus an offset, so the
 * listing and the menu have to change together, which `readFolder` does. A choice travels from
 * `showPopup` through `onChange` to `chosen`, which either applies values inside an undo
 * transaction or opens a dialog whose callback does the work. `lastPresetId` holds the item the
 * parameters matched when last compared, and rename and delete take their target from it.
 */
#include "PresetMenu.h"
#include "plugin/PluginProcessor.h"
#include "settings/FactoryPresets.h"

namespace lumbrel
{
namespace
{
constexpr const char* tooltip = "Factory presets for harshness problems, then your own. Factory presets leave Input, Output, "
                                "Delta, Sidechain and Bypass untouched; yours set every value they hold but Bypass.";

// Skipped files named beyond these would no longer fit the tooltip's box; the menu lists them all.
constexpr size_t skippedFilesNamed = 3;
} // namespace

PresetMenu::PresetMenu (LumbrelProcessor& p, juce::Component& c, EditorDialogs::Holder& d)
    : processor (p), canvas (c), dialog (d)
{
    // Shown whenever the parameters match no preset: `currentPresetId` then gives 0, which JUCE
    // takes as no selection.
    presetBox.setTextWhenNothingSelected ("PRESET");
    presetBox.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    userPresets = processor.session.userPresets.list();
    rebuild();
    presetBox.beforePopup = [this] { readFolder(); };
    // Factory item IDs are the table's rows counted from 1, so item 1 reads `all[0]`. Other items
    // get an empty text and keep their own.
    presetBox.rowText = [this] (int itemId) {
        return itemId >= 1 && itemId <= LumbrelPresets::numPresets
                   ? LumbrelPresets::nameUnderHeading (LumbrelPresets::all[static_cast<size_t> (itemId - 1)])
                   : juce::String();
    };
    presetBox.onChange = [this] { chosen (presetBox.getSelectedId()); };
}

// JUCE's own popup shows the items' texts, which are also what the box shows once one is
// chosen; this one is the same menu (JUCE 7's showPopup, step for step) with the rows'
// texts of its owner's choosing.
void PresetMenu::MenuBox::showPopup()
{
    // Has to come before `menuToShow`, which copies the root menu: a rebuild after that copy would
    // not reach the popup.
    if (beforePopup != nullptr)
        beforePopup();

    auto menu = menuToShow();
    auto& lf = getLookAndFeel();
    menu.setLookAndFeel (&lf);
    juce::Label* shownText = nullptr;
    // The box keeps its text label to itself, but the look-and-feel's popup options need it, so it
    // is looked up among the children by type.
    for (auto* child : getChildren())
        if (auto* l = dynamic_cast<juce::Label*> (child))
            shownText = l;
    jassert (shownText != nullptr);
    // The menu outlives this call, and the window may close while it is open, so the callback
    // holds a SafePointer instead of a bare `this`.
    menu.showMenuAsync (lf.getOptionsForComboBoxPopupMenu (*this, *shownText),
                        [safe = juce::Component::SafePointer<MenuBox> (this)] (int result) {
                            if (safe == nullptr)
                                return;
                            safe->hidePopup(); // the box may open again
                            // A result of 0 means the menu was dismissed. Any other goes through
                            // `setSelectedId` with its default notification, which is what leads
                            // to `onChange` and so to `chosen`.
                            if (result != 0)
                                safe->setSelectedId (result);
                        });
}

juce::PopupMenu PresetMenu::MenuBox::menuToShow()
{
    // A copy, so ticks and shortened row texts stay in the popup, while the box goes on showing
    // the full name from its own menu.
    auto menu = *getRootMenu();
    const int selected = getSelectedId();
    // `true` makes the iterator enter the submenus, where the presets are.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
    {
        auto& item = it.getItem();
        // Separators and submenu headings carry ID 0. With nothing selected `selected` is 0 too,
        // and without this test they would be ticked.
        if (item.itemID == 0)
            continue;
        item.isTicked = item.itemID == selected;
        if (const auto text = rowText != nullptr ? rowText (item.itemID) : juce::String(); text.isNotEmpty())
            item.text = text;
    }
    return menu;
}

void PresetMenu::readFolder()
{
    userPresets = processor.session.userPresets.list();
    rebuild();
}

// Touches the box only when the match changes, and without notification, so following the
// parameters never applies a preset. The rename and delete rows stay as they were until the next
// `rebuild`.
void PresetMenu::refresh()
{
    const int presetId = currentPresetId();
    if (presetId != lastPresetId)
    {
        lastPresetId = presetId;
        presetBox.setSelectedId (presetId, juce::dontSendNotification);
    }
}

int PresetMenu::currentPresetId() const
{
    // Factory presets are tried first, then the user's in listing order, and the first match wins.
    // The third user preset, index 2, gives 1001 + 2 = 1003.
    if (const auto row = LumbrelPresets::currentRow (processor.apvts))
        return *row + 1;

    for (size_t i = 0; i < userPresets.presets.size(); ++i)
        if (userPresets.presets[i].values.matches (processor.apvts))
            return firstUserPreset + static_cast<int> (i);
    return 0;
}

// The pointer leads into `userPresets`, so it holds only until the next `readFolder`. A factory ID
// such as 5 gives index -996 and therefore null, as does 0.
const UserPresets::Preset* PresetMenu::shownUserPreset() const
{
    const int index = lastPresetId - firstUserPreset;
    return index >= 0 && index < static_cast<int> (userPresets.presets.size()) ? &userPresets.presets[static_cast<size_t> (index)]
                                                                               : nullptr;
}

void PresetMenu::rebuild()
{
    presetBox.clear (juce::dontSendNotification);
    // Submenus are added to the root menu directly, as the box's own `addItem` makes flat rows.
    // JUCE finds IDs inside submenus too, so their items can still be selected.
    auto& root = *presetBox.getRootMenu();

    // A submenu per category of the factory presets, then the user's own in theirs, and the
    // files that could not be read in theirs, named with the reason: the menu stays a dozen
    // rows, however many presets and files there are.
    for (size_t row = 0; row < LumbrelPresets::all.size();)
    {
        // Both loops advance the same `row`: the inner one eats a run of equal categories, the
        // outer one starts at the next. Rows of one category must be adjacent in the table, or its
        // heading appears twice.
        const juce::String category (LumbrelPresets::all[row].category);
        juce::PopupMenu presets;
        for (; row < LumbrelPresets::all.size() && category == LumbrelPresets::all[row].category; ++row)
            presets.addItem (static_cast<int> (row) + 1, LumbrelPresets::all[row].name);
        root.addSubMenu (category, presets);
    }

    if (! userPresets.presets.empty())
    {
        juce::PopupMenu own;
        for (size_t i = 0; i < userPresets.presets.size(); ++i)
            own.addItem (firstUserPreset + static_cast<int> (i), userPresets.presets[i].name);
        root.addSubMenu ("USER", own);
    }

    if (! userPresets.skipped.empty())
    {
        juce::PopupMenu skippedFiles;
        for (size_t i = 0; i < userPresets.skipped.size(); ++i)
        {
            const auto& skipped = userPresets.skipped[i];
            // Added disabled, so the row can be read but not picked; `chosen` has no branch for
            // these IDs.
            skippedFiles.addItem (firstSkippedFile + static_cast<int> (i), skipped.file.getFileName() + ": " + skipped.reason, false);
        }
        root.addSubMenu ("SKIPPED FILES", skippedFiles);
    }

    // The tooltip names them too, so that a user who wrote a file by hand reads why it is
    // left out without opening the menu.
    juce::String tip (tooltip);
    if (! userPresets.skipped.empty())
    {
        juce::StringArray named;
        for (size_t i = 0; i < userPresets.skipped.size() && i < skippedFilesNamed; ++i)
            named.add (userPresets.skipped[i].file.getFileName() + " (" + userPresets.skipped[i].reason + ")");
        tip << " Skipped: " << named.joinIntoString ("; ");
        // With five skipped files, three are named and the tip ends in "; 2 more in the menu".
        if (userPresets.skipped.size() > skippedFilesNamed)
            tip << "; " << static_cast<int> (userPresets.skipped.size() - skippedFilesNamed) << " more in the menu";
        tip << ".";
    }
    presetBox.setTooltip (tip);

    presetBox.addSeparator();
    presetBox.addItem ("Save preset...", savePreset);
    // Must be set before the rows below are added, because `shownUserPreset` works from it.
    lastPresetId = currentPresetId();
    if (const auto* shown = shownUserPreset())
    {
        presetBox.addItem ("Rename \"" + shown->name + "\"...", renamePreset);
        presetBox.addItem ("Delete \"" + shown->name + "\"", deletePreset);
    }
    presetBox.setSelectedId (lastPresetId, juce::dontSendNotification);
}

void PresetMenu::chosen (int itemId)
{
    // The name is copied, since the dialogs keep it after the listing it came from may have been
    // replaced.
    const auto* shown = shownUserPreset();
    const auto shownName = shown != nullptr ? shown->name : juce::String();

    if (itemId >= 1 && itemId <= LumbrelPresets::numPresets)
    {
        // Lives to the end of the block, so all the values the preset sets fall within one
        // transaction.
        EditHistory::Transaction step (processor.session.history);
        LumbrelPresets::apply (processor.apvts, itemId);
    }
    else if (const int index = itemId - firstUserPreset; index >= 0 && index < static_cast<int> (userPresets.presets.size()))
    {
        EditHistory::Transaction step (processor.session.history);
        userPresets.presets[static_cast<size_t> (index)].values.applyTo (processor.apvts);
    }
    else if (itemId == savePreset)
        askToSave();
    else if (itemId == renamePreset && shownName.isNotEmpty())
        askToRename (shownName);
    else if (itemId == deletePreset && shownName.isNotEmpty())
        askToDelete (shownName);

    // The selector shows what the parameters match, never a command.
    lastPresetId = currentPresetId();
    // Also lets the same command be picked twice running: JUCE reports a selection only when it
    // changes, so a command left selected would not reach `onChange` again.
    presetBox.setSelectedId (lastPresetId, juce::dontSendNotification);
    if (afterChoice != nullptr)
        afterChoice();
}

void PresetMenu::askToSave()
{
    // The shown preset's name is offered as the default. Accepting it leads to the replace
    // question, as the first `save` never overwrites.
    const auto* shown = shownUserPreset();
    EditorDialogs::askForText (
        canvas, dialog, "SAVE PRESET", "Name of the preset:", shown != nullptr ? shown->name : juce::String(),
        "SAVE", [this] (juce::String name) { save (name, false); }, &UserPresets::checkName);
}

void PresetMenu::save (const juce::String& name, bool replace)
{
    const auto result = processor.session.userPresets.save (name, processor.apvts, replace);
    // The confirmed second call passes `replace` as true and reads the folder itself, hence the
    // early return.
    if (result.outcome == UserPresets::Outcome::nameTaken)
    {
        EditorDialogs::askToConfirm (canvas, dialog, "REPLACE PRESET", result.message + " Replace it?", "REPLACE",
                                     [this, name] { save (name, true); });
        return;
    }
    if (result.outcome != UserPresets::Outcome::saved)
        EditorDialogs::tell (canvas, dialog, "PRESET NOT SAVED", result.message);

    // Read after a failure as well, so the menu follows what the folder really holds.
    readFolder();
}

void PresetMenu::askToRename (const juce::String& name)
{
    // A name another preset has is refused as a bad one is: the question stays, to correct it.
    auto check = [this, name] (const juce::String& newName) {
        if (auto problem = UserPresets::checkName (newName); problem.isNotEmpty())
            return problem;
        const auto& presets = processor.session.userPresets;
        const auto other = presets.find (newName), self = presets.find (name);
        // Files are compared so that a name leading back to this same preset is not refused as
        // taken. If the preset itself is gone, every taken name is refused.
        if (other && (! self || other->file != self->file))
            return "A preset named \"" + other->name + "\" exists already.";
        return juce::String();
    };
    EditorDialogs::askForText (
        canvas, dialog, "RENAME PRESET", "New name of \"" + name + "\":", name, "RENAME",
        [this, name] (juce::String newName) {
            // Tested even though `check` passed, as the folder can change between the two.
            const auto result = processor.session.userPresets.rename (name, newName);
            if (result.outcome != UserPresets::Outcome::saved)
                EditorDialogs::tell (canvas, dialog, "PRESET NOT RENAMED", result.message);
            readFolder();
        },
        check);
}

void PresetMenu::askToDelete (const juce::String& name)
{
    // Works by name, not by item ID, because an ID may stand for another preset once the folder
    // has been read again.
    EditorDialogs::askToConfirm (canvas, dialog, "DELETE PRESET", "Delete the preset \"" + name + "\"?", "DELETE", [this, name] {
        if (! processor.session.userPresets.remove (name))
            EditorDialogs::tell (canvas, dialog, "PRESET NOT DELETED", "Could not delete \"" + name + "\".");
        readFolder();
    });
}
} // namespace lumbrel
