// The user's presets, in a temporary folder: files, names, and the editor's preset menu.
#include "support/EditorTestHelpers.h"
#include "settings/FactoryPresets.h"
#include "settings/UserPresets.h"

#include <clocale>
#include <sys/stat.h>

using namespace lumbrel;
using namespace lumbrel::test;

namespace
{
// Gives each test a folder of its own and a UserPresets working on it, so no test sees another's
// files or the user's real presets.
struct PresetFolder : testing::Test
{
    PresetFolder() { folder.createDirectory(); }
    // Runs after a failed ASSERT too, so the folder goes whatever the test left in it.
    ~PresetFolder() override { folder.deleteRecursively(); }

    // Puts arbitrary text into the folder without going through UserPresets, for files that save()
    // would not write.
    juce::File write (const juce::String& fileName, const juce::String& text)
    {
        auto file = folder.getChildFile (fileName);
        file.replaceWithText (text);
        return file;
    }

    // Counts every file directly in the folder whatever its extension, so a stray or leftover file
    // shows up as well.
    int filesInFolder() const { return folder.getNumberOfChildFiles (juce::File::findFiles); }

    // Must stay declared before presets, which is initialised from it: members are built in the
    // order of their declaration.
    juce::File folder = lumbrel::test::uniqueTemporaryFolder ("lumbrel-presets");
    UserPresets presets { folder };
};

// The text of a preset file as the plug-in writes it, with one attribute or child changed.
juce::String presetText (LumbrelProcessor& p, const juce::String& from, const juce::String& to)
{
    // A separate folder keeps the model file out of the fixture's listing and file counts.
    const auto folder = lumbrel::test::uniqueTemporaryFolder ("lumbrel-one");
    UserPresets one (folder);
    EXPECT_EQ (one.save ("Model", p.apvts, false).outcome, UserPresets::Outcome::saved);
    const auto text = one.list().presets.at (0).file.loadFileAsString();
    folder.deleteRecursively();
    // If the searched text were missing, the replacement would change nothing and the case would
    // quietly test an intact file.
    EXPECT_TRUE (from.isEmpty() || text.contains (from)) << from;
    // Every occurrence is replaced. Changing the root's name therefore alters the opening and the
    // closing tag, and the file stays well-formed XML.
    return from.isEmpty() ? text : text.replace (from, to);
}

// Switches the C library's locale to one that writes and reads "3,5", as some hosts do,
// and back at the end of the scope.
struct CommaDecimalLocale
{
    // A null name only asks for the current locale. The answer is copied into a string because
    // later setlocale() calls may overwrite the library's buffer.
    CommaDecimalLocale() : saved (std::setlocale (LC_ALL, nullptr))
    {
        // Stops at the first name that is installed. If none is, the locale stays as it was and
        // active() says false.
        for (const char* name : { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8" })
            if (std::setlocale (LC_ALL, name) != nullptr)
                return;
    }
    ~CommaDecimalLocale() { std::setlocale (LC_ALL, saved.c_str()); }

    // Asks the C library for the decimal point actually in force, so a locale that could not be
    // set is noticed.
    bool active() const { return std::localeconv()->decimal_point[0] == ','; }

    const std::string saved;
};
} // namespace

TEST_F (PresetFolder, SaveListApplyRenameAndDeleteRoundTrip)
{
    LumbrelProcessor source;
    setValue (source, "depth", 9.0f);
    setValue (source, "output", -3.0f);
    setValue (source, "lowFreq", 300.0f);
    setValue (source, "delta", 1.0f);
    // On in the source and off in the target, so that the check after applying can tell that
    // Bypass was left out.
    setValue (source, "bypass", 1.0f);

    ASSERT_EQ (presets.save ("Vox: Mine", source.apvts, false).outcome, UserPresets::Outcome::saved);
    auto listing = presets.list();
    ASSERT_EQ (listing.presets.size(), 1u);
    EXPECT_TRUE (listing.skipped.empty());
    // A copy, because listing is filled anew after the rename while the old file and values are
    // still compared.
    const auto saved = listing.presets[0];
    EXPECT_EQ (saved.name, "Vox: Mine");
    EXPECT_TRUE (saved.file.hasFileExtension (UserPresets::fileExtension));
    EXPECT_TRUE (saved.file.isAChildOf (folder));

    // Readable XML with the state's elements: one PARAM per parameter but Latency, which is
    // the session's, and no interface scale.
    const auto xml = juce::XmlDocument::parse (saved.file);
    ASSERT_NE (xml, nullptr);
    // Bypass still has its element in the file; it is left out only when the preset is applied.
    EXPECT_EQ (xml->getNumChildElements(), lumbrel::numParameters - 1);
    EXPECT_EQ (xml->getChildByAttribute ("id", "latency"), nullptr);
    EXPECT_FALSE (xml->hasAttribute ("uiScale"));
    EXPECT_DOUBLE_EQ (xml->getChildByAttribute ("id", "depth")->getDoubleAttribute ("value"), 9.0);

    // Applied elsewhere: every parameter follows but Bypass.
    LumbrelProcessor target;
    saved.values.applyTo (target.apvts);
    for (const auto& row : lumbrel::parameterTable)
        if (row.soundOnly)
        {
            EXPECT_FLOAT_EQ (getValue (target, row.id), getValue (source, row.id)) << row.id;
        }
    EXPECT_EQ (getValue (target, "bypass"), 0.0f);
    // Holds although Bypass differs between the two: it does not count in the comparison.
    EXPECT_TRUE (saved.values.matches (target.apvts));
    setValue (target, "output", -2.0f);
    EXPECT_FALSE (saved.values.matches (target.apvts));

    // The preset is found by its name in any letter case. Its file moves with the name, so the old
    // path must be gone afterwards.
    ASSERT_EQ (presets.rename ("vox: mine", "Vox Airy").outcome, UserPresets::Outcome::saved);
    listing = presets.list();
    ASSERT_EQ (listing.presets.size(), 1u);
    EXPECT_EQ (listing.presets[0].name, "Vox Airy");
    EXPECT_FALSE (saved.file.exists());
    EXPECT_FALSE (presets.find ("Vox: Mine").has_value());
    ASSERT_TRUE (presets.find ("VOX AIRY").has_value());
    EXPECT_EQ (presets.find ("Vox Airy")->values, saved.values);

    EXPECT_TRUE (presets.remove ("Vox Airy"));
    EXPECT_TRUE (presets.list().presets.empty());
    EXPECT_EQ (filesInFolder(), 0);
    // Removing a preset that is no longer there reports false.
    EXPECT_FALSE (presets.remove ("Vox Airy"));
}

TEST_F (PresetFolder, DamagedAndNewerFilesAreSkippedAndReported)
{
    LumbrelProcessor p;
    // One unreadable file: its name without the extension, its content, and the exact reason the
    // listing must give.
    struct Case
    {
        const char* file;
        juce::String text;
        const char* reason;
    };
    // Some of these are well-formed and still refused: a hundred nested elements, a document type,
    // or 20000 comments of 16 characters, 320000 in all. The cases made with presetText() start
    // from a file that reads correctly, so the one change is what causes the reason.
    const Case cases[] = {
        { "empty", "", "not XML" },
        { "not xml", "depth = 6", "not XML" },
        { "cut short", presetText (p, {}, {}).substring (0, 200), "not XML" },
        { "nested deep", "<LUMBRELPRESET>" + juce::String::repeatedString ("<a>", 100) + juce::String::repeatedString ("</a>", 100) + "</LUMBRELPRESET>", "not XML" },
        { "with a DTD", "<!DOCTYPE LUMBRELPRESET [<!ENTITY e \"<PARAM id='depth' value='20'/>\">]><LUMBRELPRESET>&e;</LUMBRELPRESET>", "not XML" },
        { "too large", "<LUMBRELPRESET>" + juce::String::repeatedString ("<!-- padding -->", 20000) + "</LUMBRELPRESET>", "too large" },
        { "other root", presetText (p, "LUMBRELPRESET", "SOMETHING"), "not a Lumbrel preset" },
        { "word version", presetText (p, "formatVersion=\"1\"", "formatVersion=\"one\""), "formatVersion: not a number" },
        { "no params", "<LUMBRELPRESET formatVersion=\"1\" name=\"Empty\"/>", "no PARAM elements" },
        { "only bypass", "<LUMBRELPRESET><PARAM id=\"bypass\" value=\"1\"/></LUMBRELPRESET>", "only a bypass PARAM" },
        { "word value", presetText (p, "value=\"6.0\"", "value=\"six\""), "depth: not a number" },
        { "nan value", presetText (p, "value=\"6.0\"", "value=\"nan\""), "depth: not a number" },
        { "no value", "<LUMBRELPRESET><PARAM id=\"depth\"/></LUMBRELPRESET>", "depth: not a number" },
        { "misspelt param", presetText (p, "id=\"tilt\"", "id=\"tlit\""), "tlit: unknown parameter" },
        { "param twice", "<LUMBRELPRESET><PARAM id=\"mix\" value=\"50\"/><PARAM id=\"mix\" value=\"60\"/></LUMBRELPRESET>", "mix: given twice" },
        { "newer", presetText (p, "formatVersion=\"1\"", "formatVersion=\"2\""), "written by a newer Lumbrel (formatVersion 2)" },
    };
    // The file names must differ from each other, since the reasons are looked up by name below.
    for (const auto& c : cases)
        write (juce::String (c.file) + UserPresets::fileExtension, c.text);
    // One intact file among the damaged ones shows that a bad file does not end the listing.
    write ("Good" + juce::String (UserPresets::fileExtension), presetText (p, "name=\"Model\"", "name=\"Good\""));
    write ("unrelated.txt", "not a preset and not reported");
    // A pipe with no writer would hold the message thread in open() for good.
    const auto pipe = presets.folder().getChildFile (juce::String ("pipe") + UserPresets::fileExtension);
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0644), 0);

    const auto listing = presets.list();
    ASSERT_EQ (listing.presets.size(), 1u);
    EXPECT_EQ (listing.presets[0].name, "Good");
    // The 16 cases and the pipe make 17. The text file has another extension and appears in
    // neither list.
    ASSERT_EQ (listing.skipped.size(), std::size (cases) + 1);
    EXPECT_TRUE (std::any_of (listing.skipped.begin(), listing.skipped.end(),
                              [&] (const auto& s) { return s.file == pipe && s.reason == "not a regular file"; }));
    // Taken away before the count at the end, which covers just the files written as text.
    pipe.deleteFile();
    for (const auto& c : cases)
    {
        // Looked up by file name, so the test does not depend on the order in which the folder is
        // read.
        const auto skipped = std::find_if (listing.skipped.begin(), listing.skipped.end(), [&] (const auto& s) { return s.file.getFileNameWithoutExtension() == c.file; });
        ASSERT_NE (skipped, listing.skipped.end()) << c.file;
        EXPECT_EQ (skipped->reason, c.reason) << c.file;
    }
    // The 16 cases, the good preset and the text file: 18.
    EXPECT_EQ (filesInFolder(), static_cast<int> (std::size (cases)) + 2); // nothing deleted or rewritten
}

TEST_F (PresetFolder, FilesAreReadByTheStatesRules)
{
    // Settings of another session, whose saved state is copied into the folder.
    LumbrelProcessor source;
    setValue (source, "depth", 11.0f);
    setValue (source, "mix", 80.0f);
    setValue (source, "highFreq", 9000.0f);
    setValue (source, "bypass", 1.0f);
    // With B live, the state holds a slots element besides the parameters, and the interface scale
    // set next is in it too. Neither may keep the file from being read as a preset.
    source.session.compare.switchSlot(); // the state carries the A/B slots too
    source.storeUiScale (1.5);
    const auto block = saveState (source);
    // The state as plain XML text, without the binary header a host's block has.
    const auto stateText = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()))->toString();

    struct Case
    {
        const char* file;
        juce::String text;
        // The name in the file's root if it has one, as with "Three"; otherwise the file's own
        // name without its extension.
        const char* name;
        // Lists parameters the file leaves out as well, to show which keep the target's value and
        // which are reset.
        std::vector<std::pair<const char*, float>> expected; // after applying it to the settings below
    };
    // With "three values", tilt, output and highFreq are absent and keep the target's 2, -3 and
    // 12000, while band4Gain goes from 5 to 0. A copied state holds every parameter, so there tilt
    // and output become 0. Spaces around a number are accepted: " 75.5 " reads as 75.5.
    const Case cases[] = {
        { "copied state", stateText, "copied state", { { "depth", 11.0f }, { "mix", 80.0f }, { "highFreq", 9000.0f }, { "tilt", 0.0f }, { "output", 0.0f }, { "bypass", 0.0f } } },
        { "state in lower case", stateText.replace ("LUMBREL", "lumbrel"), "state in lower case", { { "depth", 11.0f }, { "bypass", 0.0f } } },
        { "three values", "<LUMBRELPRESET name=\"Three\"><PARAM id=\"depth\" value=\"8\"/><PARAM id=\"lowFreq\" value=\"300\"/>"
                          "<PARAM id=\"mix\" value=\" 75.5 \"/></LUMBRELPRESET>",
          "Three",
          { { "depth", 8.0f }, { "lowFreq", 300.0f }, { "mix", 75.5f }, { "tilt", 2.0f }, { "output", -3.0f }, { "highFreq", 12000.0f }, { "band4Gain", 0.0f } } },
        { "one band", "<LUMBRELPRESET><PARAM id=\"band2Gain\" value=\"-6\"/></LUMBRELPRESET>", "one band", { { "band2Gain", -6.0f }, { "band4Gain", 0.0f }, { "depth", 9.0f } } },
        { "bypass ignored", "<LUMBRELPRESET formatVersion=\"1\"><PARAM id=\"bypass\" value=\"1\"/><PARAM id=\"depth\" value=\"4\"/></LUMBRELPRESET>", "bypass ignored", { { "depth", 4.0f }, { "bypass", 0.0f }, { "tilt", 2.0f } } },
        { "byte-order mark", juce::String (juce::CharPointer_UTF8 ("\xef\xbb\xbf")) + "<LUMBRELPRESET><PARAM id=\"tilt\" value=\"-1.5\"/></LUMBRELPRESET>", "byte-order mark", { { "tilt", -1.5f }, { "depth", 9.0f } } },
        { "other children", "<LUMBRELPRESET><NOTE text=\"for the snare\"/><PARAM id=\"stereo\" value=\"2\"/></LUMBRELPRESET>", "other children", { { "stereo", 2.0f }, { "depth", 9.0f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        const auto file = write (juce::String (c.file) + UserPresets::fileExtension, c.text);
        // The bytes before and after, compared at the end of the case.
        juce::MemoryBlock written, afterwards;
        file.loadFileAsData (written);
        juce::String whyNot;
        const auto preset = UserPresets::load (file, whyNot);
        ASSERT_TRUE (preset.has_value()) << whyNot;
        EXPECT_EQ (preset->name, c.name);
        // Bypass is dropped on loading, even from the files that give it a value.
        EXPECT_FALSE (preset->values.get ("bypass").has_value());

        // These values differ from those the files carry, so a parameter that was not applied
        // cannot pass by chance.
        LumbrelProcessor target;
        setValue (target, "depth", 9.0f);
        setValue (target, "tilt", 2.0f);
        setValue (target, "output", -3.0f);
        setValue (target, "highFreq", 12000.0f);
        setValue (target, "band4Gain", 5.0f); // a file without the curve had it flat
        preset->values.applyTo (target.apvts);
        for (const auto& [id, value] : c.expected)
            EXPECT_FLOAT_EQ (getValue (target, id), value) << id;
        EXPECT_TRUE (preset->values.matches (target.apvts));
        file.loadFileAsData (afterwards);
        EXPECT_TRUE (afterwards == written); // read, never rewritten
    }
}

TEST_F (PresetFolder, NamesAreChecked)
{
    // A name as the user might type it, and whether it may be used.
    struct Case
    {
        juce::String name;
        bool usable;
    };
    // The length limit lies between 64 and 65 characters. Character 9 is a tab, refused inside a
    // name, while spaces around one are allowed. Two dots are a usable name, which is why the loop
    // at the end checks where each file went.
    const Case cases[] = {
        { "", false },
        { "   ", false },
        { "Drums/Room", false },
        { "Drums\\Room", false },
        { "Init", false },
        { "vox: sibilance", false },
        { juce::String::repeatedString ("x", 65), false },
        { juce::String ("Tab") + juce::String::charToString (9) + "Name", false },
        { "Vox: Mine", true },
        { "  Padded  ", true },
        { juce::String::repeatedString ("x", 64), true },
        { juce::String (juce::CharPointer_UTF8 ("Z\xc3\xbcrich <1>?")), true },
        { "..", true },
    };
    LumbrelProcessor p;
    for (const auto& c : cases)
    {
        // An empty message means the name is usable. save() must come to the same verdict as
        // checkName().
        EXPECT_EQ (UserPresets::checkName (c.name).isEmpty(), c.usable) << c.name;
        const auto result = presets.save (c.name, p.apvts, false);
        EXPECT_EQ (result.outcome == UserPresets::Outcome::saved, c.usable) << c.name << ": " << result.message;
        if (c.usable)
        {
            // The name is looked up as typed, so the padded one must be found with its spaces.
            EXPECT_TRUE (presets.find (c.name).has_value()) << c.name;
        }
    }
    // Every file stayed inside the folder.
    for (const auto& preset : presets.list().presets)
        EXPECT_EQ (preset.file.getParentDirectory(), folder) << preset.name;
}

TEST_F (PresetFolder, ANameClashNeverOverwritesUnasked)
{
    LumbrelProcessor p;
    setValue (p, "depth", 9.0f);
    ASSERT_EQ (presets.save ("Mine", p.apvts, false).outcome, UserPresets::Outcome::saved);

    setValue (p, "depth", 3.0f);
    // Spaces at the ends and letter case do not make a name different: "  mine " clashes with
    // "Mine".
    const auto clash = presets.save ("  mine ", p.apvts, false);
    EXPECT_EQ (clash.outcome, UserPresets::Outcome::nameTaken);
    EXPECT_TRUE (clash.message.contains ("Mine"));
    // The first value of a saved preset is depth. It still has to be 9, although the processor now
    // holds 3.
    EXPECT_FLOAT_EQ (presets.find ("Mine")->values[0].second, 9.0f);

    // The last argument permits replacing. The folder must then hold one file, not a second one
    // beside the first.
    EXPECT_EQ (presets.save ("mine", p.apvts, true).outcome, UserPresets::Outcome::saved);
    EXPECT_EQ (filesInFolder(), 1);
    EXPECT_FLOAT_EQ (presets.find ("Mine")->values[0].second, 3.0f);

    // Renaming onto another preset's name is refused and leaves both.
    ASSERT_EQ (presets.save ("Other", p.apvts, false).outcome, UserPresets::Outcome::saved);
    // rename() takes no permission to replace, so a taken name is always refused.
    EXPECT_EQ (presets.rename ("Other", "MINE").outcome, UserPresets::Outcome::nameTaken);
    EXPECT_EQ (presets.list().presets.size(), 2u);
}

TEST_F (PresetFolder, TheEditorListsMatchesAndSavesThemWithAQuestionBeforeReplacing)
{
    LumbrelProcessor p;
    setValue (p, "depth", 11.0f);
    ASSERT_EQ (presets.save ("Wide", p.apvts, false).outcome, UserPresets::Outcome::saved);
    write ("Broken" + juce::String (UserPresets::fileExtension), "<LUMBRELPRESET");

    // Moved away from the preset's 11, so that choosing it later visibly changes something.
    setValue (p, "depth", 6.0f);
    auto editor = open (p, folder);
    EditorInspector inspect (*editor);
    auto& box = inspect.presetBox();

    // Their own submenu after the factory ones; the damaged file is named, disabled, in a
    // submenu of its own.
    juce::StringArray submenus, disabled;
    // Without a second argument the iterator stays on the first level, which gives the submenus in
    // their order.
    for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
        if (it.getItem().subMenu != nullptr)
            submenus.add (it.getItem().text);
    // The second argument makes it enter the submenus. Disabled submenus are left out, so only
    // single entries are collected.
    for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu(), true); it.next();)
        if (! it.getItem().isEnabled && it.getItem().subMenu == nullptr)
            disabled.add (it.getItem().text);
    EXPECT_EQ (submenus.joinIntoString (","), "INIT,VOCAL,ELECTRIC GUITAR,CYMBALS,OTHER,USER,SKIPPED FILES");
    ASSERT_EQ (disabled.size(), 1);
    EXPECT_TRUE (disabled[0].contains ("Broken") && disabled[0].contains ("not XML")) << disabled[0];
    EXPECT_TRUE (box.getTooltip().endsWith (" Skipped: Broken.lumbrelpreset (not XML).")) << box.getTooltip();

    // Chosen, it applies and is shown as the current preset, like a factory one.
    box.setSelectedId (LumbrelEditor::firstUserPreset, juce::sendNotificationSync);
    settle();
    inspect.tick();
    EXPECT_FLOAT_EQ (getValue (p, "depth"), 11.0f);
    EXPECT_EQ (shownText (box), "Wide");

    // Saving under a taken name asks first; cancelling keeps the file as it was.
    setValue (p, "depth", 2.0f);
    // Chooses the save command, types the name and confirms. A further question, or a refusal, is
    // left open for the caller to examine.
    auto saveAs = [&] (const juce::String& name) {
        box.setSelectedId (LumbrelEditor::savePreset, juce::sendNotificationSync);
        settle();
        // A failed ASSERT leaves only this lambda, not the test, so the callers that go on to look
        // at the dialog check it again.
        ASSERT_NE (inspect.dialog(), nullptr);
        inspect.dialog()->setText (name);
        inspect.dialog()->answer (true);
        settle();
    };
    // Differs from "Wide" in letter case alone, which is enough to be asked about replacing it.
    saveAs ("wide");
    ASSERT_NE (inspect.dialog(), nullptr);
    EXPECT_TRUE (inspect.dialog()->isVisible());
    EXPECT_EQ (inspect.dialog()->title(), "REPLACE PRESET");
    inspect.dialog()->answer (false);
    settle();
    // Read from the file: it keeps 11 while the live depth is 2.
    EXPECT_FLOAT_EQ (presets.find ("Wide")->values[0].second, 11.0f);

    saveAs ("Wide");
    inspect.dialog()->answer (true); // replace
    settle();
    EXPECT_FLOAT_EQ (presets.find ("Wide")->values[0].second, 2.0f);
    inspect.tick();
    EXPECT_EQ (shownText (box), "Wide");

    // A bad name is refused with its reason, and nothing is written: the question stays
    // open with the name as typed, to be corrected.
    saveAs ("My Test/Preset: 1");
    ASSERT_NE (inspect.dialog(), nullptr);
    EXPECT_TRUE (inspect.dialog()->isVisible());
    EXPECT_EQ (inspect.dialog()->title(), "SAVE PRESET");
    // Compared with the message for another name containing a slash, so the test does not fix its
    // wording.
    EXPECT_EQ (inspect.dialog()->refusal(), UserPresets::checkName ("a/b"));
    EXPECT_EQ (inspect.dialog()->typedText(), "My Test/Preset: 1");
    // Broken counts as skipped, so Wide is still the one preset listed.
    EXPECT_EQ (presets.list().presets.size(), 1u);

    // Answers the dialog that stayed open; the save command is not chosen again.
    inspect.dialog()->setText ("My Test Preset 1");
    inspect.dialog()->answer (true);
    settle();
    EXPECT_TRUE (presets.find ("My Test Preset 1").has_value());
}

TEST_F (PresetFolder, TheEditorRenamesAndDeletesTheShownPresetAfterAsking)
{
    LumbrelProcessor p;
    // The settings equal the saved preset when the editor opens, so Bright is shown without having
    // been chosen.
    setValue (p, "depth", 13.0f);
    ASSERT_EQ (presets.save ("Bright", p.apvts, false).outcome, UserPresets::Outcome::saved);
    auto editor = open (p, folder);
    EditorInspector inspect (*editor);
    auto& box = inspect.presetBox();

    // Rename and Delete are offered for the user preset being shown, and only then.
    auto commands = [&] {
        // The menu is opened first, so the texts are those the user would see at that moment.
        inspect.openPresetMenu();
        juce::StringArray texts;
        // Commands are told from presets by their ids: savePreset must remain the lowest command
        // id and lie above the ids of all presets.
        for (int i = 0; i < box.getNumItems(); ++i)
            if (box.getItemId (i) >= LumbrelEditor::savePreset)
                texts.add (box.getItemText (i));
        return texts.joinIntoString ("|");
    };
    EXPECT_EQ (commands(), "Save preset...|Rename \"Bright\"...|Delete \"Bright\"");

    // Chooses a command, fills in the dialog and confirms or cancels it. Delete needs no text and
    // is given an empty one.
    auto choose = [&] (int item, const juce::String& text, bool ok) {
        box.setSelectedId (item, juce::sendNotificationSync);
        settle();
        ASSERT_NE (inspect.dialog(), nullptr);
        inspect.dialog()->setText (text);
        inspect.dialog()->answer (ok);
        settle();
    };
    choose (LumbrelEditor::renamePreset, "Brighter", true);
    EXPECT_FALSE (presets.find ("Bright").has_value());
    ASSERT_TRUE (presets.find ("Brighter").has_value());
    inspect.tick();
    EXPECT_EQ (shownText (box), "Brighter");

    choose (LumbrelEditor::deletePreset, {}, false); // asked, then declined
    EXPECT_TRUE (presets.find ("Brighter").has_value());
    choose (LumbrelEditor::deletePreset, {}, true);
    EXPECT_TRUE (presets.list().presets.empty());
    EXPECT_FLOAT_EQ (getValue (p, "depth"), 13.0f); // the settings stay
    inspect.tick();
    // Depth is still 13 and no remaining preset matches, so the box falls back to its plain title.
    EXPECT_EQ (shownText (box), "PRESET");

    setValue (p, "depth", 6.0f);
    inspect.tick();
    EXPECT_EQ (commands(), "Save preset..."); // a factory preset is shown: nothing to rename
}

TEST_F (PresetFolder, ValuesAreReadWithAPointWhateverTheHostsLocale)
{
    struct Case
    {
        const char* id;
        float value;
    };
    // The fractions are what matters: a reader that expects a comma would stop at the point and
    // turn 3.5 into 3 or 137.5 into 137.
    const Case cases[] = { { "selectivity", 3.5f }, { "tilt", -1.25f }, { "attack", 12.5f }, { "release", 137.5f }, { "highFreq", 2500.0f } };

    LumbrelProcessor p;
    for (const auto& c : cases)
        setValue (p, c.id, c.value);
    // Saved and listed once before the locale changes, so a failure further down can only come
    // from reading with a comma locale.
    ASSERT_EQ (presets.save ("Halves", p.apvts, false).outcome, UserPresets::Outcome::saved);
    ASSERT_TRUE (presets.list().skipped.empty());

    // Declared outside the block, so the listing can be examined after the old locale is back.
    UserPresets::Listing listing;
    {
        const CommaDecimalLocale comma;
        if (! comma.active())
            GTEST_SKIP() << "no comma-decimal locale installed (scripts/install-deps.sh makes de_DE.UTF-8)";
        // The one call made under the comma locale.
        listing = presets.list();
    }

    ASSERT_EQ (listing.presets.size(), 1u);
    // The streamed part is evaluated only if the check fails, so at (0) is not reached with an
    // empty list.
    EXPECT_TRUE (listing.skipped.empty()) << listing.skipped.at (0).reason;
    for (const auto& c : cases)
    {
        const auto found = std::find_if (listing.presets[0].values.begin(), listing.presets[0].values.end(), [&] (const auto& v) { return v.first == c.id; });
        ASSERT_NE (found, listing.presets[0].values.end()) << c.id;
        // Compared with what the parameter holds, not with the table's value, since a parameter
        // may round to its own step.
        EXPECT_FLOAT_EQ (found->second, getValue (p, c.id)) << c.id;
    }
}

TEST_F (PresetFolder, TheMenuStaysAScreenfulHoweverManyPresetsAndBrokenFiles)
{
    LumbrelProcessor p;
    for (int i = 0; i < 40; ++i)
    {
        // Depth runs from 0 to 19 twice, so "Mine 0" and "Mine 20" hold the same settings. Presets
        // that sound alike must still be listed separately.
        setValue (p, "depth", static_cast<float> (i % 20));
        ASSERT_EQ (presets.save ("Mine " + juce::String (i), p.apvts, false).outcome, UserPresets::Outcome::saved);
    }
    // These names are far longer than the 20 characters allowed on the first level, so the test
    // fails if one of them is listed there.
    for (int i = 0; i < 12; ++i)
        write ("A file with a long name that will not read number " + juce::String (i) + juce::String (UserPresets::fileExtension),
               "<LUMBRELPRESET");

    auto editor = open (p, folder);
    // The inspector is only a temporary here; the box belongs to the editor, which has to stay
    // open for the rest of the test.
    auto& box = EditorInspector (*editor).presetBox();

    // The first level: the categories, the user's, the skipped files', and the commands.
    int rows = 0, widest = 0;
    for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
    {
        // Separators are counted too, as they also take up height.
        ++rows;
        widest = std::max (widest, it.getItem().text.length());
    }
    // Seven submenus and three commands make ten, which leaves two rows for separators. Listing
    // the 40 presets directly would go far beyond this.
    EXPECT_LE (rows, 12);
    EXPECT_LE (widest, 20) << "a row that widens the menu";
    // Every one still there, a level down; and Save, Rename and Delete for the one shown.
    EXPECT_EQ (box.getNumItems(), 15 + 40 + 12 + 3);
}
