#include "UserPresets.h"
#include "FactoryPresets.h"
#include "SmallFile.h"
#include "plugin/Parameters.h"
#include "plugin/StateBlock.h"
#include "plugin/ValueText.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lumbrel
{
namespace
{
constexpr const char* rootTag = "LUMBRELPRESET";
constexpr int maximumNameLength = 64;

// The file's XML read by the rules of a saved state (size, nesting, UTF-8, plain XML), or
// nothing with the reason in `whyNot`. A state saved whole, framed as a host stores it,
// reads as its XML.
std::unique_ptr<juce::XmlElement> readXml (const juce::File& file, juce::String& whyNot)
{
    // Room for the frame of a saved state, or a text editor's byte-order mark.
    const auto bytes = readSmallFile (file, static_cast<size_t> (maxStateTextBytes) + 16, whyNot);
    if (! bytes)
        return {};

    if (auto xml = readStateXml (bytes->getData(), static_cast<int> (bytes->getSize())))
        return xml;

    // A text editor may begin the file with a byte-order mark, which the parser would take
    // for text before the root.
    const char* text = static_cast<const char*> (bytes->getData());
    size_t length = bytes->getSize();
    if (length >= 3 && std::memcmp (text, "\xEF\xBB\xBF", 3) == 0)
    {
        text += 3;
        length -= 3;
    }
    if (auto xml = readStateText (text, length))
        return xml;
    whyNot = "not XML";
    return {};
}

juce::File fileFor (const juce::File& folder, const juce::String& name)
{
    // Characters a file name may not hold are dropped, so two preset names can lead to one file:
    // "Vox: Soft" and "Vox Soft" both give "Vox Soft". Callers must therefore look for a free
    // sibling before writing a new file.
    auto base = juce::File::createLegalFileName (name).trim();
    // A name such as ":" leaves nothing, and a leading dot would hide the file on macOS and Linux;
    // the prefix cures both.
    if (base.isEmpty() || base.startsWithChar ('.'))
        base = "Preset " + base;
    return folder.getChildFile (base + UserPresets::fileExtension);
}

std::unique_ptr<juce::XmlElement> presetXml (const juce::String& name, const juce::AudioProcessorValueTreeState& state)
{
    // Only Latency is left out below. Bypass is written too, and load() drops it again through
    // soundOnly().
    auto xml = std::make_unique<juce::XmlElement> (rootTag);
    xml->setAttribute ("formatVersion", UserPresets::formatVersion);
    xml->setAttribute ("name", name);

    // The same elements and order as the saved state.
    ParameterValues::capture (state).without ({ ParamID::latency }).sortedById().writeTo (*xml);
    return xml;
}

// Writes beside the target and swaps it in, so a failed write never leaves half a preset.
bool writeWhole (const juce::XmlElement& xml, const juce::File& target)
{
    // Creates the folder on the first save; the temporary file needs it to exist. An existing
    // folder counts as success.
    if (! target.getParentDirectory().createDirectory())
        return false;

    // Its destructor deletes the temporary file if it is still there, so a failed write leaves no
    // stray beside the untouched target.
    juce::TemporaryFile temporary (target);
    return xml.writeTo (temporary.getFile()) && temporary.overwriteTargetFileWithTemporary();
}

UserPresets::Result failure (UserPresets::Outcome outcome, const juce::String& message)
{
    return { outcome, message };
}
} // namespace

juce::File UserPresets::defaultFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Lumbrel/Presets");
}

UserPresets::UserPresets (juce::File folder) : presetFolder (std::move (folder)) {}

// `whyNot` has meaning only when nothing is returned.
std::optional<UserPresets::Preset> UserPresets::load (const juce::File& file, juce::String& whyNot)
{
    auto refused = [&whyNot] (const juce::String& reason) {
        whyNot = reason;
        return std::nullopt;
    };

    const auto xml = readXml (file, whyNot);
    if (xml == nullptr)
        return std::nullopt;

    // A saved state's XML, copied into the folder, is a preset too.
    if (! xml->getTagName().equalsIgnoreCase (rootTag) && ! xml->getTagName().equalsIgnoreCase (stateRootTag))
        return refused ("not a Lumbrel preset");

    // Written by hand or copied from a state, a file has none: it is read as this version.
    if (xml->hasAttribute ("formatVersion"))
    {
        const auto text = xml->getStringAttribute ("formatVersion").trim();
        const auto version = parseNumber (text);
        if (! version)
            return refused ("formatVersion: not a number");
        // Tested before the whole-number rule, so a fraction above the current version is reported
        // as newer. Of the rest, 0 and 0.5 fall below 1 and are refused next.
        if (*version > formatVersion)
            return refused ("written by a newer Lumbrel (formatVersion " + text + ")");
        if (*version < 1.0 || *version != std::floor (*version))
            return refused ("formatVersion: not a version number");
    }

    // As in a state restore, a parameter the file leaves out keeps its value, but for the
    // curve, which a file written before it existed had flat.
    const auto values = ParameterValues::readFrom (*xml, whyNot);
    if (! values)
        return std::nullopt;
    if (values->empty())
        return refused ("no PARAM elements");

    Preset preset;
    preset.file = file;
    preset.values = values->soundOnly();
    // Must come before the curve is filled in: a file holding only Bypass has no values left here,
    // but would gain the curve's bands below and pass for a preset.
    if (preset.values.empty())
        return refused ("only a bypass PARAM");
    preset.values = preset.values.withFlatCurveWhereMissing();

    preset.name = xml->getStringAttribute ("name").trim();
    // A name that is missing, too long or already a factory preset's does not refuse the file; the
    // file name stands in for it.
    if (checkName (preset.name).isNotEmpty())
        preset.name = file.getFileNameWithoutExtension();
    return preset;
}

UserPresets::Listing UserPresets::list() const
{
    Listing listing;
    auto files = presetFolder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + fileExtension);
    // Sorting settles which of two files with one name wins: if a and b both hold "Warm", a is
    // listed and b is skipped, whatever order the file system gives.
    files.sort();

    for (const auto& file : files)
    {
        juce::String whyNot;
        if (auto preset = load (file, whyNot))
        {
            // Ignores case as find() does, so a name leads to one preset at most.
            const bool duplicate = std::any_of (listing.presets.begin(), listing.presets.end(),
                                                [&] (const Preset& p) { return p.name.equalsIgnoreCase (preset->name); });
            if (duplicate)
                listing.skipped.push_back ({ file, "same name as another preset" });
            else
                listing.presets.push_back (std::move (*preset));
        }
        else
        {
            listing.skipped.push_back ({ file, whyNot });
        }
    }

    // Natural order puts "Lead 2" before "Lead 10".
    std::sort (listing.presets.begin(), listing.presets.end(),
               [] (const Preset& a, const Preset& b) { return a.name.compareNatural (b.name) < 0; });
    return listing;
}

std::optional<UserPresets::Preset> UserPresets::find (const juce::String& name) const
{
    const auto wanted = name.trim();
    // The loop keeps the temporary Listing alive because `presets` is a direct member of it. Going
    // through an accessor that returns a reference would leave it dangling before C++23.
    for (auto& preset : list().presets)
        if (preset.name.equalsIgnoreCase (wanted))
            return preset;
    return std::nullopt;
}

// Returns an empty string for a usable name, else a sentence to show the user. It judges the
// trimmed name but does not hand it back, so callers trim for themselves.
juce::String UserPresets::checkName (const juce::String& name)
{
    const auto clean = name.trim();
    if (clean.isEmpty())
        return "A preset needs a name.";
    if (clean.containsAnyOf ("/\\"))
        return "A preset name cannot contain / or \\.";
    for (auto c : clean)
        if (c < 0x20 || c == 0x7F)
            return "A preset name cannot contain control characters.";
    // 64 characters pass and 65 do not, counted after trimming.
    if (clean.length() > maximumNameLength)
        return "A preset name has at most " + juce::String (maximumNameLength) + " characters.";
    // Case is ignored here too: "init" is refused because of "Init".
    for (const auto& factory : LumbrelPresets::all)
        if (clean.equalsIgnoreCase (factory.name))
            return "\"" + juce::String (factory.name) + "\" is the name of a factory preset.";
    return {};
}

UserPresets::Result UserPresets::save (const juce::String& name, const juce::AudioProcessorValueTreeState& state,
                                       bool replace) const
{
    const auto clean = name.trim();
    if (const auto problem = checkName (clean); problem.isNotEmpty())
        return failure (Outcome::badName, problem);

    const auto existing = find (clean);
    if (existing && ! replace)
        return failure (Outcome::nameTaken, "A preset named \"" + existing->name + "\" exists already.");

    // Replacing keeps the existing file, even if the new name differs in case. A new preset takes
    // a free file name, since the obvious one may belong to a preset of another name or to a
    // skipped file.
    const auto target = existing ? existing->file : fileFor (presetFolder, clean).getNonexistentSibling (false);
    if (! writeWhole (*presetXml (clean, state), target))
        return failure (Outcome::failed, "Could not write " + target.getFullPathName() + ".");
    return { Outcome::saved, {} };
}

UserPresets::Result UserPresets::rename (const juce::String& oldName, const juce::String& newName) const
{
    const auto clean = newName.trim();
    if (const auto problem = checkName (clean); problem.isNotEmpty())
        return failure (Outcome::badName, problem);

    const auto preset = find (oldName);
    if (! preset)
        return failure (Outcome::failed, "There is no preset named \"" + oldName.trim() + "\".");

    // Finding the preset itself is no clash, which lets "warm" be renamed to "Warm".
    if (const auto other = find (clean); other && other->file != preset->file)
        return failure (Outcome::nameTaken, "A preset named \"" + other->name + "\" exists already.");

    juce::String whyNot;
    // The file's own XML is read again and only its name attribute changed, so its stored values
    // carry over and the current parameters play no part.
    auto xml = readXml (preset->file, whyNot);
    if (xml == nullptr)
        return failure (Outcome::failed, "Could not read " + preset->file.getFileName() + ".");
    xml->setAttribute ("name", clean);

    // A change of case only keeps the file; any other name gets a file named after it.
    const auto wanted = fileFor (presetFolder, clean);
    // Compares file names, not preset names: "Vox Soft" renamed to "Vox: Soft" also stays in its
    // file.
    const bool sameFile = wanted.getFileName().equalsIgnoreCase (preset->file.getFileName());
    const auto target = sameFile ? preset->file : wanted.getNonexistentSibling (false);

    if (! writeWhole (*xml, target))
        return failure (Outcome::failed, "Could not write " + target.getFullPathName() + ".");
    // The old file goes only after the new one is written, so a failed write loses nothing.
    if (! sameFile)
        preset->file.deleteFile();
    return { Outcome::saved, {} };
}

bool UserPresets::remove (const juce::String& name) const
{
    const auto preset = find (name);
    // False if no preset has the name or the file cannot be deleted. A file skipped as a duplicate
    // of this one appears in the next listing.
    return preset && preset->file.deleteFile();
}
} // namespace lumbrel
