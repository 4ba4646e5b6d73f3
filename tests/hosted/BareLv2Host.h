#pragma once

// A bare LV2 host over lilv, for what JUCE's LV2 hosting cannot do (leave a port unconnected,
// count what the plug-in's own run allocates): the built bundle only, every port connected by
// symbol except those a test leaves unconnected, parameters sent as patch:Set messages as
// hosts' generic interfaces do, or written into their control ports, which start at their
// defaults as a host leaves them.
#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace lumbrel::test
{
// How a host passes the maximum block length: the atom's type (none: not passed at all)
// and its size, which hosts do not always make the size of the type.
struct BlockLengthOption
{
    const char* type = LV2_ATOM__Int;
    uint32_t size = sizeof (int32_t);
};

class BareLv2Host
{
public:
    /** `enabledPort`: the value of the host's lv2:enabled port, unconnected when null. */
    explicit BareLv2Host (const float* enabledPort, BlockLengthOption blockLength = {});
    ~BareLv2Host();

    bool isReady() const { return instance != nullptr; }
    /** The plug-in instance, as a host hands it to the plug-in's own interface. */
    LV2_Handle handle() const { return lilv_instance_get_handle (instance); }
    const LV2_Feature& uridMapFeature() const { return mapFeature; }
    float reportedLatency() const { return latency; }

    /** Sends one parameter value, in its own unit, with the next block. */
    void set (const char* parameterId, float value);

    /** A parameter's control port, by its symbol, as the host keeps it. */
    struct ControlPort
    {
        std::string symbol;
        uint32_t index;
        float value, minimum, maximum;
    };
    std::vector<ControlPort>& parameterPorts() { return controlPorts; }
    void setPort (const char* symbol, float value);

    /** The patch:Set messages the plug-in sent in the last block: property URI and value. */
    std::vector<std::pair<std::string, float>> parameterChangesSent();

    /** The plug-in's state as a host saves it (with its ports' values), and a restore of one,
        which sets the ports to the values it holds as a host does. */
    using State = std::unique_ptr<LilvState, void (*) (LilvState*)>;
    State saveState();
    void restoreState (const LilvState&);

    /** Runs one block of `numSamples` from `in` (two main channels, then the sidechain's) into `out`. */
    void run (const float* const* in, float* const* out, int numSamples, bool countAllocations = false);

    static constexpr int maxBlockSize = 512;

private:
    LV2_URID map (const char* uri);
    void connect (const char* symbol, void* data);
    void writeInputSequence();

    LilvWorld* world = lilv_world_new();
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;

    std::vector<std::string> uris;
    LV2_URID_Map uridMap { this, [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<BareLv2Host*> (h)->map (uri); } };
    LV2_Feature mapFeature { LV2_URID__map, &uridMap };
    static constexpr int32_t maxBlockSize32 = maxBlockSize;
    static constexpr int64_t maxBlockSize64 = maxBlockSize;
    alignas (8) unsigned char maxBlock[16] {};
    LV2_Options_Option optionArray[2] {};
    LV2_Feature optionsFeature { LV2_OPTIONS__options, optionArray };
    LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };

    std::array<std::array<float, maxBlockSize>, 4> inputs {};
    std::array<std::array<float, maxBlockSize>, 2> outputs {};
    std::vector<uint64_t> atomIn = std::vector<uint64_t> (8192), atomOut = std::vector<uint64_t> (8192);
    std::vector<ControlPort> controlPorts;
    float latency = 0.0f, freeWheeling = 0.0f;
    LV2_Atom_Forge forge {};
    LV2_URID pendingParameter = 0;
    float pendingValue = 0.0f;
};
} // namespace lumbrel::test
