#pragma once

#include "EditorDialogs.h"
#include "settings/UserPresets.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace lumbrel
{
class LumbrelProcessor;

/** The preset selector: a submenu of factory presets per category, then the user's own in
    theirs, the files that were skipped (and why) in theirs, then the commands to save,
    rename and delete one. It shows the preset the parameters match, never a command; choosing a
    preset is one undo step. Its combo box is placed by the editor; questions are asked
    on the editor's canvas, in the editor's one dialog. Message thread. */
class PresetMenu
{
public:
    /** Item IDs beyond the factory presets' 1 to 15. */
    enum Item
    {
        firstUserPreset = 1001,
        savePreset = 2001,
        renamePreset = 2002,
        deletePreset = 2003,
        firstSkippedFile = 3001
    };

    PresetMenu (LumbrelProcessor&, juce::Component& canvas, EditorDialogs::Holder& dialog);

    juce::ComboBox& box() noexcept { return presetBox; }

    /** Reads the user's folder again and rebuilds the menu, as opening it does: another
        instance or the file manager may have changed the folder since. */
    void readFolder();

    /** Shows the preset the parameters now match; the editor's timer calls this. */
    void refresh();

    /** Called after each choice, presets and commands alike, once its edit is done. */
    std::function<void()> afterChoice;

    /** The menu as it opens: the box's items, the one shown ticked, and each factory preset
        under its heading without the prefix that says the heading again. */
    juce::PopupMenu menuToShow() { return presetBox.menuToShow(); }

private:
    /** A selector that lets its owner rebuild the menu just before it opens, and whose menu
        may name an item shorter than the box does once it is chosen. */
    struct MenuBox : juce::ComboBox
    {
        void showPopup() override;
        juce::PopupMenu menuToShow();
        std::function<void()> beforePopup;
        std::function<juce::String (int itemId)> rowText; // an empty text keeps the item's own
    };

    int currentPresetId() const;
    const UserPresets::Preset* shownUserPreset() const;
    void rebuild();
    void chosen (int itemId);
    void askToSave();
    void save (const juce::String& name, bool replace);
    void askToRename (const juce::String& name);
    void askToDelete (const juce::String& name);

    LumbrelProcessor& processor;
    juce::Component& canvas;
    EditorDialogs::Holder& dialog;

    MenuBox presetBox;
    UserPresets::Listing userPresets;
    int32_t lastPresetId = -2; // preset item last shown; -2 forces the first update

    JUCE_DECLARE_NON_COPYABLE (PresetMenu)
};
} // namespace lumbrel
