// The LV2 binary's entry points: JUCE's own (renamed in cmake/JuceModuleCorrections.cmake)
// with each instance's parameter ports around them. The wrapper declares no port for a
// parameter and drops a host's connection to one, so these take those connections, and
// before each block set the parameters whose ports moved.
//
// The host holds our handle. Everything of JUCE's that takes a handle gets JUCE's back: the
// plug-in's functions, its state interface, and its editor, which reaches the plug-in
// through the instance-access feature. While an editor is open, what it moves is written to
// the parameters' ports for the host (PortEcho).
#include "JuceLv2Corrections.h"
#include "Lv2InstanceEnd.h"
#include "Lv2ParameterPorts.h"

#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace juce::lv2_client
{
const LV2_Descriptor* juceLv2Descriptor (uint32_t index);
const LV2UI_Descriptor* juceLv2UiDescriptor (uint32_t index);
} // namespace juce::lv2_client

namespace lumbrel::lv2
{
namespace
{
// What JUCE's build helper asks the binary for, to write the description; it takes no handle.
constexpr const char* turtleRecallUri = "https://lv2-extensions.juce.com/turtle_recall";

const LV2_Descriptor& juceDescriptor() { return *juce::lv2_client::juceLv2Descriptor (0); }

const LV2_State_Interface& juceState()
{
    return *static_cast<const LV2_State_Interface*> (juceDescriptor().extension_data (LV2_STATE__interface));
}

struct Instance
{
    LV2_Handle juce;
    std::unique_ptr<ParameterPorts> ports;
};

Instance& instanceOf (LV2_Handle handle) { return *static_cast<Instance*> (handle); }

// One instance made at a time, so the processor taken is the one this call made.
std::mutex creating;

LV2_Handle instantiate (const LV2_Descriptor*, double rate, const char* bundle, const LV2_Feature* const* features)
{
    const std::scoped_lock lock (creating);
    takeCreatedProcessor();
    LV2_Handle made = juceDescriptor().instantiate (&juceDescriptor(), rate, bundle, features);
    if (made == nullptr)
        return nullptr;
    auto* processor = takeCreatedProcessor();
    if (processor == nullptr)
    {
        juceDescriptor().cleanup (made);
        return nullptr;
    }
    const auto firstPort = static_cast<uint32_t> (processor->getTotalNumInputChannels() + processor->getTotalNumOutputChannels()
                                                  + juceLv2::wrapperPortsAfterAudio);
    return new Instance { made, std::make_unique<ParameterPorts> (*processor, firstPort) };
}

void connectPort (LV2_Handle handle, uint32_t port, void* data)
{
    auto& instance = instanceOf (handle);
    if (! instance.ports->connect (port, data))
        juceDescriptor().connect_port (instance.juce, port, data);
}

void activate (LV2_Handle handle) { juceDescriptor().activate (instanceOf (handle).juce); }

void run (LV2_Handle handle, uint32_t numSamples)
{
    auto& instance = instanceOf (handle);
    instance.ports->applyChanges();
    juceDescriptor().run (instance.juce, numSamples);
}

void deactivate (LV2_Handle handle) { juceDescriptor().deactivate (instanceOf (handle).juce); }

void cleanup (LV2_Handle handle)
{
    auto* instance = &instanceOf (handle);
    endWhereItsTimersRun ([instance] {
        juceDescriptor().cleanup (instance->juce);
        delete instance;
    });
}

LV2_State_Status saveState (LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, uint32_t flags, const LV2_Feature* const* features)
{
    return juceState().save (instanceOf (handle).juce, store, state, flags, features);
}

LV2_State_Status restoreState (LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state, uint32_t flags, const LV2_Feature* const* features)
{
    auto& instance = instanceOf (handle);
    const auto status = juceState().restore (instance.juce, retrieve, state, flags, features);
    instance.ports->takeValuesAsSeen();
    return status;
}

const void* extensionData (const char* uri)
{
    static const LV2_State_Interface state { saveState, restoreState };
    if (std::strcmp (uri, LV2_STATE__interface) == 0)
        return &state;
    // Only what takes no handle passes through: JUCE's would be given ours.
    if (std::strcmp (uri, turtleRecallUri) == 0)
        return juceDescriptor().extension_data (uri);
    return nullptr;
}

const LV2UI_Descriptor& juceUiDescriptor() { return *juce::lv2_client::juceLv2UiDescriptor (0); }

// Each open editor's echo of the parameters to their ports, by JUCE's handle of the editor.
std::mutex echoesLock;
std::map<LV2UI_Handle, std::unique_ptr<PortEcho>> echoes;

LV2UI_Handle instantiateUi (const LV2UI_Descriptor*, const char* pluginUri, const char* bundle, LV2UI_Write_Function write,
                            LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features)
{
    // The same features, with the plug-in instance JUCE's editor expects in place of ours.
    std::vector<LV2_Feature> copies;
    Instance* plugin = nullptr;
    for (auto* f = features; f != nullptr && *f != nullptr; ++f)
    {
        copies.push_back (**f);
        if (std::strcmp ((*f)->URI, LV2_INSTANCE_ACCESS_URI) == 0 && (*f)->data != nullptr)
        {
            plugin = &instanceOf ((*f)->data);
            copies.back().data = plugin->juce;
        }
    }
    std::vector<const LV2_Feature*> pointers;
    for (auto& f : copies)
        pointers.push_back (&f);
    pointers.push_back (nullptr);

    const auto& ui = juceUiDescriptor();
    LV2UI_Handle made = ui.instantiate (&ui, pluginUri, bundle, write, controller, widget, pointers.data());
    if (made != nullptr && plugin != nullptr)
    {
        const std::scoped_lock lock (echoesLock);
        echoes[made] = std::make_unique<PortEcho> (*plugin->ports, [write, controller] (uint32_t port, float value)
                                                   { write (controller, port, sizeof (float), 0, &value); });
    }
    return made;
}

void cleanupUi (LV2UI_Handle ui)
{
    {
        const std::scoped_lock lock (echoesLock);
        echoes.erase (ui);
    }
    juceUiDescriptor().cleanup (ui);
}

void uiPortEvent (LV2UI_Handle ui, uint32_t port, uint32_t size, uint32_t format, const void* value)
{
    {
        const std::scoped_lock lock (echoesLock);
        if (const auto found = echoes.find (ui); found != echoes.end())
            found->second->hostWrote (port, size, format, value);
    }
    juceUiDescriptor().port_event (ui, port, size, format, value);
}
} // namespace
} // namespace lumbrel::lv2

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    using namespace lumbrel::lv2;
    if (juce::lv2_client::juceLv2Descriptor (index) == nullptr)
        return nullptr;
    static const LV2_Descriptor descriptor { juceDescriptor().URI, instantiate, connectPort, activate, run, deactivate, cleanup, extensionData };
    return &descriptor;
}

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    const auto* ui = juce::lv2_client::juceLv2UiDescriptor (index);
    if (ui == nullptr)
        return nullptr;
    static const LV2UI_Descriptor descriptor { ui->URI, lumbrel::lv2::instantiateUi, lumbrel::lv2::cleanupUi, lumbrel::lv2::uiPortEvent, ui->extension_data };
    return &descriptor;
}
