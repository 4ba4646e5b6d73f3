#include "UserPresets.h"
#include "plugin/Parameters.h"
#include "plugin/ValueText.h"
#include "FactoryPresets.h"

#include <algorithm>
#include <cmath>

namespace lumbrel
{
namespace
{
constexpr const char* rootTag = "LUMBRELPRESET";
constexpr int maximumNameLength = 64;

// A preset file is a few hundred bytes; anything far larger is not one of ours.
constexpr juce::int64 maximumFileSize = 64 * 1024;

juce::File fileFor (const juce::File& folder, const juce::String& name)
{
    auto base = juce::File::createLegalFileName (name).trim();
    if (base.isEmpty() || base.startsWithChar ('.'))
        base = "Preset " + base;
    return folder.getChildFile (base + UserPresets::fileExtension);
}

std::unique_ptr<juce::XmlElement> presetXml (const juce::String& name, const juce::AudioProcessorValueTreeState& state)
{
    auto xml = std::make_unique<juce::XmlElement> (rootTag);
    xml->setAttribute ("formatVersion", UserPresets::formatVersion);
    xml->setAttribute ("name", name);

    // The same elements and order as the saved state.
    ParameterValues::capture (state).sortedById().writeTo (*xml);
    return xml;
}

// Writes beside the target and swaps it in, so a failed write never leaves half a preset.
bool writeWhole (const juce::XmlElement& xml, const juce::File& target)
{
    if (! target.getParentDirectory().createDirectory())
        return false;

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

std::optional<UserPresets::Preset> UserPresets::load (const juce::File& file, juce::String& whyNot)
{
    if (! file.existsAsFile() || file.getSize() > maximumFileSize)
    {
        whyNot = "damaged";
        return std::nullopt;
    }

    const auto xml = juce::XmlDocument::parse (file);
    if (xml == nullptr || ! xml->hasTagName (rootTag))
    {
        whyNot = "damaged";
        return std::nullopt;
    }

    const auto version = parseNumber (xml->getStringAttribute ("formatVersion"));
    if (! version || *version < 1.0 || *version != std::floor (*version))
    {
        whyNot = "damaged";
        return std::nullopt;
    }
    if (*version > formatVersion)
    {
        whyNot = "made by a newer version of Lumbrel";
        return std::nullopt;
    }

    Preset preset;
    preset.file = file;
    preset.name = xml->getStringAttribute ("name").trim();
    if (checkName (preset.name).isNotEmpty())
        preset.name = file.getFileNameWithoutExtension();

    ParameterValues values;
    for (auto* id : parameterOrder)
    {
        const auto* child = xml->getChildByAttribute ("id", id);
        const auto value = child != nullptr && child->hasTagName ("PARAM") ? parseNumber (child->getStringAttribute ("value"))
                                                                           : std::nullopt;
        if (! value)
        {
            whyNot = "damaged";
            return std::nullopt;
        }
        values.set (id, static_cast<float> (*value));
    }
    preset.values = values.withoutBypass();
    return preset;
}

UserPresets::Listing UserPresets::list() const
{
    Listing listing;
    auto files = presetFolder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + fileExtension);
    files.sort();

    for (const auto& file : files)
    {
        juce::String whyNot;
        if (auto preset = load (file, whyNot))
        {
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

    std::sort (listing.presets.begin(), listing.presets.end(),
               [] (const Preset& a, const Preset& b) { return a.name.compareNatural (b.name) < 0; });
    return listing;
}

std::optional<UserPresets::Preset> UserPresets::find (const juce::String& name) const
{
    const auto wanted = name.trim();
    for (auto& preset : list().presets)
        if (preset.name.equalsIgnoreCase (wanted))
            return preset;
    return std::nullopt;
}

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
    if (clean.length() > maximumNameLength)
        return "A preset name has at most " + juce::String (maximumNameLength) + " characters.";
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

    if (const auto other = find (clean); other && other->file != preset->file)
        return failure (Outcome::nameTaken, "A preset named \"" + other->name + "\" exists already.");

    auto xml = juce::XmlDocument::parse (preset->file);
    if (xml == nullptr)
        return failure (Outcome::failed, "Could not read " + preset->file.getFileName() + ".");
    xml->setAttribute ("name", clean);

    // A change of case only keeps the file; any other name gets a file named after it.
    const auto wanted = fileFor (presetFolder, clean);
    const bool sameFile = wanted.getFileName().equalsIgnoreCase (preset->file.getFileName());
    const auto target = sameFile ? preset->file : wanted.getNonexistentSibling (false);

    if (! writeWhole (*xml, target))
        return failure (Outcome::failed, "Could not write " + target.getFullPathName() + ".");
    if (! sameFile)
        preset->file.deleteFile();
    return { Outcome::saved, {} };
}

bool UserPresets::remove (const juce::String& name) const
{
    const auto preset = find (name);
    return preset && preset->file.deleteFile();
}
} // namespace lumbrel
