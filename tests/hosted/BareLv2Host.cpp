#include "BareLv2Host.h"
#include "HostedTestSignal.h"
#include "support/RealtimeGuard.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <lv2/patch/patch.h>

#include <algorithm>
#include <cstring>
#include <optional>

namespace lumbrel::test
{
BareLv2Host::BareLv2Host (const float* enabledPort, BlockLengthOption blockLength)
{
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
    connect ("enabled", const_cast<float*> (enabledPort));
    lilv_instance_activate (instance);
}

BareLv2Host::~BareLv2Host()
{
    if (instance != nullptr)
    {
        lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
    }
    lilv_world_free (world);
}

void BareLv2Host::set (const char* parameterId, float value)
{
    pendingParameter = map ((juce::String (LUMBREL_LV2_URI ":") + parameterId).toRawUTF8());
    pendingValue = value;
}

void BareLv2Host::run (const float* const* in, float* const* out, int numSamples, bool countAllocations)
{
    for (int ch = 0; ch < 4; ++ch)
        std::copy (in[ch], in[ch] + numSamples, inputs[(size_t) ch].data());
    writeInputSequence();
    reinterpret_cast<LV2_Atom*> (atomOut.data())->size = static_cast<uint32_t> (atomOut.size() * 8 - sizeof (LV2_Atom));

    {
        std::optional<AudioThreadScope> audioThread;
        if (countAllocations)
            audioThread.emplace();
        lilv_instance_run (instance, static_cast<uint32_t> (numSamples));
    }

    for (int ch = 0; ch < 2; ++ch)
        std::copy (outputs[(size_t) ch].data(), outputs[(size_t) ch].data() + numSamples, out[ch]);
}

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
    ASSERT_NE (port, nullptr) << "no port " << symbol;
    lilv_instance_connect_port (instance, lilv_port_get_index (plugin, port), data);
}

void BareLv2Host::writeInputSequence()
{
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
        lv2_atom_forge_pop (&forge, &object);
        pendingParameter = 0;
    }
    lv2_atom_forge_pop (&forge, &sequence);
}
} // namespace lumbrel::test
