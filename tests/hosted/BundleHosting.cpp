#include "BundleHosting.h"

#include <cstdlib>

namespace lumbrel::test
{
namespace
{
// JUCE's LV2 hosting loads ~/.lv2, /usr/lib/lv2 and /usr/local/lib/lv2 before the folder it
// is given, and lilv keeps the first bundle it meets for a URI: a copy of Lumbrel installed
// earlier would stand in for the one just built. The tests run with an empty home, and a
// system-wide copy stops them with a clear message.
void useAnEmptyHome()
{
    struct EmptyHome
    {
        juce::TemporaryFile folder { "lumbrel-host-tests-home" };
        EmptyHome()
        {
            folder.getFile().createDirectory();
            setenv ("HOME", folder.getFile().getFullPathName().toRawUTF8(), 1);
        }
        ~EmptyHome() { folder.getFile().deleteRecursively(); }
    };
    static EmptyHome home;
}

juce::String installedCopyOfLumbrel()
{
    for (auto* folder : { "/usr/lib/lv2", "/usr/local/lib/lv2", "/usr/lib64/lv2", "/usr/local/lib64/lv2" })
        for (const auto& bundle : juce::File (folder).findChildFiles (juce::File::findDirectories, false, "*.lv2"))
            if (bundle.getChildFile ("manifest.ttl").loadFileAsString().contains ("<" LUMBREL_LV2_URI ">"))
                return bundle.getFullPathName();
    return {};
}
} // namespace

std::string formatName (const testing::TestParamInfo<Format>& info)
{
    return info.param == Format::vst3 ? "VST3" : "LV2";
}

std::unique_ptr<juce::AudioPluginInstance> load (Format format, double rate, int blockSize)
{
    juce::OwnedArray<juce::PluginDescription> types;
    std::unique_ptr<juce::AudioPluginFormat> host;

    if (format == Format::vst3)
    {
        host = std::make_unique<juce::VST3PluginFormat>();
        host->findAllTypesForFile (types, LUMBREL_VST3_BUNDLE);
        if (types.isEmpty())
        {
            ADD_FAILURE() << "no plug-in in " << LUMBREL_VST3_BUNDLE;
            return nullptr;
        }
    }
    else
    {
        useAnEmptyHome();
        if (const auto copy = installedCopyOfLumbrel(); copy.isNotEmpty())
        {
            ADD_FAILURE() << copy << " would be loaded instead of the built bundle: remove it";
            return nullptr;
        }

        host = std::make_unique<juce::LV2PluginFormat>();
        const auto folder = juce::File (LUMBREL_LV2_BUNDLE).getParentDirectory().getFullPathName();
        host->searchPathsForPlugins (juce::FileSearchPath (folder), true, false);
        host->findAllTypesForFile (types, LUMBREL_LV2_URI);
        if (types.isEmpty())
        {
            ADD_FAILURE() << "no LV2 plug-in <" LUMBREL_LV2_URI "> in " << folder;
            return nullptr;
        }
    }

    juce::String error;
    auto instance = host->createInstanceFromDescription (*types[0], rate, blockSize, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}

juce::AudioProcessor::BusesLayout layoutOf (juce::AudioChannelSet main, juce::AudioChannelSet sidechain)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (main);
    layout.inputBuses.add (sidechain);
    layout.outputBuses.add (main);
    return layout;
}
} // namespace lumbrel::test
