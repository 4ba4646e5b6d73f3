/*
 * Loads one LV2 bundle through lilv, connects the plug-in's ports to buffers that stay in place,
 * and runs it block by block. A parameter reaches the plug-in either as the value in its control
 * port or as a pending message that the next run() writes into the input sequence; what the
 * plug-in sends back can be read until the run after. One URI table serves the plug-in, the forge
 * and the state calls, so their numbers agree. The constructor can stop early, so isReady() must
 * hold before anything is run, saved or restored.
 */
#include "BareLv2Host.h"
#include "HostedTestSignal.h"
#include "support/RealtimeGuard.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <lv2/atom/util.h>
#include <lv2/patch/patch.h>

#include <algorithm>
#include <cstring>
#include <optional>

namespace lumbrel::test
{
BareLv2Host::BareLv2Host (const float* enabledPort, BlockLengthOption blockLength)
{
    // lilv takes a bundle as the URI of its directory, with the slash at the end. No other bundle
    // is loaded, so an installed copy of the plug-in cannot be picked up instead.
    const auto bundleUri = juce::String ("file://") + LUMBREL_LV2_BUNDLE + "/";
    LilvNode* bundle = lilv_new_uri (world, bundleUri.toRawUTF8());
    lilv_world_load_bundle (world, bundle);
    lilv_node_free (bundle);

    LilvNode* uri = lilv_new_uri (world, LUMBREL_LV2_URI);
    plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
    lilv_node_free (uri);
    if (plugin == nullptr)
        return;

    // The value as a host that stores it wider than its type leaves it: little-endian,
    // so the type's own bytes come first.
    if (blockLength.type != nullptr && std::strcmp (blockLength.type, LV2_ATOM__Long) == 0)
        std::memcpy (maxBlock, &maxBlockSize64, sizeof (maxBlockSize64));
    else
        std::memcpy (maxBlock, &maxBlockSize32, sizeof (maxBlockSize32));
    // The second entry stays zero and ends the list. Without a type the first stays zero too, so
    // the plug-in gets an empty list. The size is passed as given, even where it is not the
    // type's.
    if (blockLength.type != nullptr)
        optionArray[0] = { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), blockLength.size, map (blockLength.type), maxBlock };

    const LV2_Feature* features[] = { &mapFeature, &optionsFeature, &boundedFeature, nullptr };
    instance = lilv_plugin_instantiate (plugin, testRate, features);
    if (instance == nullptr)
        return;

    lv2_atom_forge_init (&forge, &uridMap);
    for (int i = 0; i < 4; ++i)
        connect (("audio_in_" + std::to_string (i + 1)).c_str(), inputs[(size_t) i].data());
    for (int i = 0; i < 2; ++i)
        connect (("audio_out_" + std::to_string (i + 1)).c_str(), outputs[(size_t) i].data());
    connect ("in", atomIn.data());
    connect ("out", atomOut.data());
    connect ("latency", &latency);
    connect ("freeWheeling", &freeWheeling);
    // The caller's own variable is connected, not a copy, so it must outlive the host's last run.
    connect ("enabled", const_cast<float*> (enabledPort));

    // Every other control input is a parameter's, held at its default until a test moves it.
    const auto numPorts = lilv_plugin_get_num_ports (plugin);
    std::vector<float> minimum (numPorts), maximum (numPorts), defaults (numPorts);
    lilv_plugin_get_port_ranges_float (plugin, minimum.data(), maximum.data(), defaults.data());
    LilvNode* controlClass = lilv_new_uri (world, LV2_CORE__ControlPort);
    LilvNode* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);
    // Each port is connected to the address of its value inside this vector, so growing it must
    // not reallocate; the count of all ports is an upper bound.
    controlPorts.reserve (numPorts);
    for (uint32_t i = 0; i < numPorts; ++i)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
        const std::string symbol = lilv_node_as_string (lilv_port_get_symbol (plugin, port));
        if (lilv_port_is_a (plugin, port, controlClass) && lilv_port_is_a (plugin, port, inputClass) && symbol != "freeWheeling" && symbol != "enabled")
        {
            controlPorts.push_back ({ symbol, i, defaults[i], minimum[i], maximum[i] });
            lilv_instance_connect_port (instance, i, &controlPorts.back().value);
        }
    }
    lilv_node_free (controlClass);
    lilv_node_free (inputClass);
    lilv_instance_activate (instance);
}

// The world goes last, as it owns the plug-in's data that the instance came from.
BareLv2Host::~BareLv2Host()
{
    if (instance != nullptr)
    {
        lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
    }
    lilv_world_free (world);
}

// There is one pending slot, so a second call before the next run replaces the first.
void BareLv2Host::set (const char* parameterId, float value)
{
    pendingParameter = map ((juce::String (LUMBREL_LV2_URI ":") + parameterId).toRawUTF8());
    pendingValue = value;
}

// The port buffers hold maxBlockSize samples, so numSamples must be at most 512.
void BareLv2Host::run (const float* const* in, float* const* out, int numSamples, bool countAllocations)
{
    for (int ch = 0; ch < 4; ++ch)
        std::copy (in[ch], in[ch] + numSamples, inputs[(size_t) ch].data());
    writeInputSequence();
    // The plug-in reads its room from this size and then overwrites it with what it wrote, so it
    // is set again for each block: 8192 * 8 bytes less the 8 of the header, 65528.
    reinterpret_cast<LV2_Atom*> (atomOut.data())->size = static_cast<uint32_t> (atomOut.size() * 8 - sizeof (LV2_Atom));

    {
        // The scope closes right after the plug-in's run, which keeps the host's own copying and
        // message writing out of the count.
        std::optional<AudioThreadScope> audioThread;
        if (countAllocations)
            audioThread.emplace();
        lilv_instance_run (instance, static_cast<uint32_t> (numSamples));
    }

    for (int ch = 0; ch < 2; ++ch)
        std::copy (outputs[(size_t) ch].data(), outputs[(size_t) ch].data() + numSamples, out[ch]);
}

// An unknown symbol changes nothing, and the value is stored as given, without clamping to the
// port's range.
void BareLv2Host::setPort (const char* symbol, float value)
{
    for (auto& port : controlPorts)
        if (port.symbol == symbol)
            port.value = value;
}

std::vector<std::pair<std::string, float>> BareLv2Host::parameterChangesSent()
{
    std::vector<std::pair<std::string, float>> sent;
    const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*> (atomOut.data());
    LV2_ATOM_SEQUENCE_FOREACH (sequence, event)
    {
        if (event->body.type != map (LV2_ATOM__Object))
            continue;
        const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
        if (object->body.otype != map (LV2_PATCH__Set))
            continue;
        const LV2_Atom* property = nullptr;
        const LV2_Atom* value = nullptr;
        // A key that is absent leaves its pointer null. The types are checked before the casts,
        // and URID n is found at index n - 1, the reverse of map().
        lv2_atom_object_get (object, map (LV2_PATCH__property), &property, map (LV2_PATCH__value), &value, 0);
        if (property != nullptr && value != nullptr && property->type == map (LV2_ATOM__URID) && value->type == map (LV2_ATOM__Float))
            sent.emplace_back (uris[reinterpret_cast<const LV2_Atom_URID*> (property)->body - 1], reinterpret_cast<const LV2_Atom_Float*> (value)->body);
    }
    return sent;
}

BareLv2Host::State BareLv2Host::saveState()
{
    // lilv calls this back with the host as its data pointer. A port not in controlPorts, such as
    // enabled, gives null and so stays out of the state.
    auto portValue = [] (const char* symbol, void* host, uint32_t* size, uint32_t* type) -> const void*
    {
        auto& self = *static_cast<BareLv2Host*> (host);
        for (auto& port : self.controlPorts)
            if (port.symbol == symbol)
            {
                *size = sizeof (float);
                *type = self.map (LV2_ATOM__Float);
                return &port.value;
            }
        return nullptr;
    };
    const LV2_Feature* features[] = { &mapFeature, nullptr };
    return { lilv_state_new_from_instance (plugin, instance, &uridMap, nullptr, nullptr, nullptr, nullptr, portValue, this, 0, features), lilv_state_free };
}

void BareLv2Host::restoreState (const LilvState& state)
{
    auto setPortValue = [] (const char* symbol, void* host, const void* value, uint32_t size, uint32_t type)
    {
        auto& self = *static_cast<BareLv2Host*> (host);
        // Only floats are taken; they land in the connected values, so the plug-in sees them at
        // its next run.
        if (size == sizeof (float) && type == self.map (LV2_ATOM__Float))
            self.setPort (symbol, *static_cast<const float*> (value));
    };
    const LV2_Feature* features[] = { &mapFeature, nullptr };
    lilv_state_restore (&state, instance, setPortValue, this, 0, features);
}

// A URI's number is its position plus one, which keeps 0 free to mean none. Entries are not
// removed or moved, so a number holds for the host's life. By default the maximum block length
// option gets 1, its type 2, and asking again gives the same.
LV2_URID BareLv2Host::map (const char* uri)
{
    for (size_t i = 0; i < uris.size(); ++i)
        if (uris[i] == uri)
            return static_cast<LV2_URID> (i + 1);
    uris.emplace_back (uri);
    return static_cast<LV2_URID> (uris.size());
}

void BareLv2Host::connect (const char* symbol, void* data)
{
    LilvNode* node = lilv_new_string (world, symbol);
    const LilvPort* port = lilv_plugin_get_port_by_symbol (plugin, node);
    lilv_node_free (node);
    // A failed assertion returns from connect() only: the test is marked failed while the
    // constructor goes on to the next port.
    ASSERT_NE (port, nullptr) << "no port " << symbol;
    lilv_instance_connect_port (instance, lilv_port_get_index (plugin, port), data);
}

void BareLv2Host::writeInputSequence()
{
    // Starts the buffer afresh each block, so with nothing pending the plug-in gets an empty
    // sequence.
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (atomIn.data()), atomIn.size() * 8);
    LV2_Atom_Forge_Frame sequence;
    lv2_atom_forge_sequence_head (&forge, &sequence, 0);
    if (pendingParameter != 0)
    {
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &object, 0, map (LV2_PATCH__Set));
        lv2_atom_forge_key (&forge, map (LV2_PATCH__property));
        lv2_atom_forge_urid (&forge, pendingParameter);
        lv2_atom_forge_key (&forge, map (LV2_PATCH__value));
        lv2_atom_forge_float (&forge, pendingValue);
        // Frames close innermost first, the object before the sequence that holds it.
        lv2_atom_forge_pop (&forge, &object);
        // Cleared so that the value is sent in one block only.
        pendingParameter = 0;
    }
    lv2_atom_forge_pop (&forge, &sequence);
}
} // namespace lumbrel::test
