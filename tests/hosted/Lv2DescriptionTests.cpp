// What a host reads from the bundle's description, checked with lilv against what the
// plug-in itself shows through the VST3.
#include "BundleHosting.h"
#include "HostedTestSignal.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <lilv/lilv.h>
#include <lv2/patch/patch.h>
#include <lv2/port-props/port-props.h>
#include <lv2/presets/presets.h>
#include <lv2/units/units.h>

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

using namespace lumbrel::test;

namespace
{
// Loads the built bundle into a fresh lilv world for each test and compares what its RDF says with
// build constants and with the parameters of the loaded VST3. SetUp fills the world and finds the
// plug-in; the tests then query the plug-in, its ports or the graph with URIs made by node().
// Parameters are matched between the two formats by display name, through parameterLabelled. Nodes
// that a query hands over are freed where they are used, while those from node() stay in a shared
// list until TearDown.
class Lv2Description : public testing::Test
{
protected:
    void SetUp() override
    {
        // lilv wants the bundle's directory as a URI with its trailing slash, since relative names
        // such as manifest.ttl are resolved against it.
        const auto bundleUri = juce::String ("file://") + LUMBREL_LV2_BUNDLE + "/";
        LilvNode* bundle = lilv_new_uri (world, bundleUri.toRawUTF8());
        lilv_world_load_bundle (world, bundle);
        lilv_node_free (bundle);
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), node (LUMBREL_LV2_URI));
        // A fatal failure here makes GoogleTest skip the test body, so the tests use plugin
        // without checking it; TearDown still runs.
        ASSERT_NE (plugin, nullptr) << "no <" LUMBREL_LV2_URI "> in " << LUMBREL_LV2_BUNDLE;
        // Queries on the world itself search only what is already loaded, so a test that begins
        // with lilv_world_ask depends on this call.
        lilv_plugin_get_num_ports (plugin); // reads dsp.ttl, which lilv loads on demand
    }

    void TearDown() override
    {
        // Nodes belong to the world that made them, so they have to go before lilv_world_free.
        for (auto* n : nodes)
            lilv_node_free (n);
        lilv_world_free (world);
    }

    // Makes a new node on each call and keeps ownership of it, so callers must not free the
    // result. The pointer stays valid as the vector grows, because the vector holds pointers and
    // not the nodes themselves.
    const LilvNode* node (const char* uri)
    {
        nodes.push_back (lilv_new_uri (world, uri));
        return nodes.back();
    }

    // The parameter a host lists under this name (the plug-in's patch:writable properties).
    const LilvNode* parameterLabelled (const juce::String& label)
    {
        LilvNodes* writable = lilv_plugin_get_value (plugin, node (LV2_PATCH__writable));
        const LilvNode* result = nullptr;
        LILV_FOREACH (nodes, i, writable)
        {
            const LilvNode* parameter = lilv_nodes_get (writable, i);
            LilvNode* name = lilv_world_get (world, parameter, node (LILV_NS_RDFS "label"), nullptr);
            // The match is copied through node() because `parameter` belongs to `writable`, which
            // is freed below. The loop runs on after a match, so of two equal labels the last
            // wins; with no match the result stays null.
            if (name != nullptr && label == lilv_node_as_string (name))
                result = node (lilv_node_as_uri (parameter));
            lilv_node_free (name);
        }
        lilv_nodes_free (writable);
        return result;
    }

    LilvWorld* world = lilv_world_new();
    const LilvPlugin* plugin = nullptr;
    std::vector<LilvNode*> nodes;
};
} // namespace

// Checks the mark in both directions: the main inputs must lack it just as the sidechain inputs
// must have it, so marking every input would fail.
TEST_F (Lv2Description, OnlyTheSidechainPortsAreMarkedAndNamedAsSidechain)
{
    struct Case
    {
        const char* symbol;
        bool sidechain;
        const char* name;
    };
    const Case cases[] = { { "audio_in_1", false, "Audio In 1" }, { "audio_in_2", false, "Audio In 2" }, { "audio_in_3", true, "Sidechain Left" }, { "audio_in_4", true, "Sidechain Right" } };
    for (const auto& c : cases)
    {
        LilvNode* symbol = lilv_new_string (world, c.symbol);
        const LilvPort* port = lilv_plugin_get_port_by_symbol (plugin, symbol);
        // The symbol node serves only the lookup. The port belongs to the plug-in and is not freed
        // here.
        lilv_node_free (symbol);
        ASSERT_NE (port, nullptr) << c.symbol;
        EXPECT_EQ (lilv_port_has_property (plugin, port, node (LV2_CORE_PREFIX "isSideChain")), c.sidechain) << c.symbol;
        LilvNode* name = lilv_port_get_name (plugin, port);
        EXPECT_STREQ (lilv_node_as_string (name), c.name);
        lilv_node_free (name);
    }
}

TEST_F (Lv2Description, NamesTheMakerAndTheVersionOfTheBuild)
{
    LilvNode* author = lilv_plugin_get_author_name (plugin);
    ASSERT_NE (author, nullptr);
    EXPECT_STREQ (lilv_node_as_string (author), LUMBREL_COMPANY_NAME);
    lilv_node_free (author);

    // An empty mailbox resolves to the description file itself, which hosts show as the author.
    LilvNode* email = lilv_plugin_get_author_email (plugin);
    // The streamed message is evaluated only when the check fails, and then email is not null.
    EXPECT_EQ (email, nullptr) << lilv_node_as_uri (email);
    lilv_node_free (email);

    LilvNodes* releases = lilv_plugin_get_value (plugin, node ("http://usefulinc.com/ns/doap#release"));
    // Exactly one release is required before the first is read, so the revision compared below
    // cannot be one of several.
    ASSERT_EQ (lilv_nodes_size (releases), 1u);
    LilvNode* revision = lilv_world_get (world, lilv_nodes_get_first (releases), node ("http://usefulinc.com/ns/doap#revision"), nullptr);
    ASSERT_NE (revision, nullptr);
    EXPECT_STREQ (lilv_node_as_string (revision), LUMBREL_VERSION);
    lilv_node_free (revision);
    lilv_nodes_free (releases);
}

TEST_F (Lv2Description, NamesItsClassAndLicence)
{
    EXPECT_TRUE (lilv_world_ask (world, lilv_plugin_get_uri (plugin), node (LILV_NS_RDF "type"), node (LV2_CORE__DynamicsPlugin)));
    LilvNodes* licence = lilv_plugin_get_value (plugin, node ("http://usefulinc.com/ns/doap#license"));
    // Only the number of licences is checked, not which one it is.
    EXPECT_EQ (lilv_nodes_size (licence), 1u);
    lilv_nodes_free (licence);
}

// Passes as well when the bundle has no presets, since the loop then has nothing to check.
TEST_F (Lv2Description, OffersNoPresetWithoutAName)
{
    LilvNodes* presets = lilv_plugin_get_related (plugin, node (LV2_PRESETS__Preset));
    LILV_FOREACH (nodes, i, presets)
    {
        const LilvNode* preset = lilv_nodes_get (presets, i);
        // A preset's own data may sit in a separate file that the manifest only points to, so it
        // is loaded before its label is asked for.
        lilv_world_load_resource (world, preset);
        LilvNode* label = lilv_world_get (world, preset, node (LILV_NS_RDFS "label"), nullptr);
        // The null test comes first so that strlen never sees a missing label.
        EXPECT_TRUE (label != nullptr && std::strlen (lilv_node_as_string (label)) > 0) << lilv_node_as_uri (preset);
        lilv_node_free (label);
    }
    lilv_nodes_free (presets);
}

// Each parameter's range is made of float literals, carries the unit the plug-in shows
// beside its value, and is logarithmic exactly when the middle of its travel is not the
// middle of its range.
TEST_F (Lv2Description, ParametersCarryTheirUnitsAndTheirCurve)
{
    auto vst3 = load (Format::vst3, testRate, testBlockSize);
    ASSERT_NE (vst3, nullptr);

    // A label that is not a key here must have no unit in the description at all, so a new unit in
    // the plug-in needs an entry here too.
    const std::map<juce::String, const char*> unitForLabel { { "dB", LV2_UNITS__db }, { "Hz", LV2_UNITS__hz }, { "ms", LV2_UNITS__ms }, { "%", LV2_UNITS__pc }, { "oct", LV2_UNITS__oct } };
    for (auto* shown : vst3->getParameters())
    {
        const auto name = shown->getName (100);
        SCOPED_TRACE (name);
        const LilvNode* parameter = parameterLabelled (name);
        ASSERT_NE (parameter, nullptr);

        auto value = [&] (const char* predicate) { return lilv_world_get (world, parameter, node (predicate), nullptr); };
        LilvNode* minimum = value (LV2_CORE__minimum);
        LilvNode* maximum = value (LV2_CORE__maximum);
        LilvNode* unit = value (LV2_UNITS__unit);
        ASSERT_TRUE (minimum != nullptr && maximum != nullptr);
        // lilv_node_as_float would also convert an integer, so the literal's type is checked by
        // itself: 20.0 in Turtle passes, 20 does not.
        EXPECT_TRUE (lilv_node_is_float (minimum) && lilv_node_is_float (maximum));

        const auto label = shown->getLabel();
        if (unitForLabel.count (label) != 0)
            EXPECT_TRUE (unit != nullptr && juce::String (lilv_node_as_uri (unit)) == unitForLabel.at (label)) << label;
        else
            EXPECT_EQ (unit, nullptr) << label;

        if (! shown->isDiscrete())
        {
            // The plug-in's own text conversion tells the curve. For a range of 20 to 20000 the
            // middle is 10010: a linear parameter puts it at 0.5, a logarithmic one at ln(500.5) /
            // ln(1000), about 0.90. The tolerance of 0.01 leaves room for rounding in the text.
            const auto middle = 0.5f * (lilv_node_as_float (minimum) + lilv_node_as_float (maximum));
            const bool linear = std::abs (shown->getValueForText (juce::String (middle)) - 0.5f) < 0.01f;
            EXPECT_EQ (lilv_world_ask (world, parameter, node (LV2_CORE__portProperty), node (LV2_PORT_PROPS__logarithmic)),
                       ! linear);
        }
        lilv_node_free (minimum);
        lilv_node_free (maximum);
        lilv_node_free (unit);
    }
}

// Each parameter is also a control input port, for hosts whose generic interfaces read
// ports only: named, ranged and scaled as its property, set by the parameter's ID as its
// symbol, hidden from interfaces that show the properties, and not automatable where the
// parameter is not.
TEST_F (Lv2Description, EachParameterIsAlsoAControlPortLikeItsProperty)
{
    auto vst3 = load (Format::vst3, testRate, testBlockSize);
    ASSERT_NE (vst3, nullptr);

    // Keyed by value, so the order in which lilv returns the points does not matter, and points
    // that share a value collapse into the last one.
    auto scalePointsOf = [&] (auto&& points)
    {
        std::map<float, juce::String> result;
        for (const auto& [value, label] : points)
            result[value] = label;
        return result;
    };

    for (auto* shown : vst3->getParameters())
    {
        const auto name = shown->getName (100);
        SCOPED_TRACE (name);
        const LilvNode* parameter = parameterLabelled (name);
        ASSERT_NE (parameter, nullptr);
        // The ID is what follows the last colon of the property's URI, so a URI ending in ":depth"
        // gives "depth".
        const auto id = juce::String (lilv_node_as_uri (parameter)).fromLastOccurrenceOf (":", false, false);

        // The symbol is the ID itself, except that the parameter "latency" has its port under
        // "latencyMode".
        LilvNode* symbol = lilv_new_string (world, (id == "latency" ? juce::String ("latencyMode") : id).toRawUTF8());
        const LilvPort* port = lilv_plugin_get_port_by_symbol (plugin, symbol);
        lilv_node_free (symbol);
        ASSERT_NE (port, nullptr);
        EXPECT_TRUE (lilv_port_is_a (plugin, port, node (LV2_CORE__InputPort)) && lilv_port_is_a (plugin, port, node (LV2_CORE__ControlPort)));
        LilvNode* portName = lilv_port_get_name (plugin, port);
        EXPECT_EQ (juce::String (lilv_node_as_string (portName)), name);
        lilv_node_free (portName);

        auto propertyValue = [&] (const char* predicate) { return lilv_world_get (world, parameter, node (predicate), nullptr); };
        // A value the property lacks must be missing from the port too: without a unit on the
        // property, the port must return no nodes for it.
        for (const char* predicate : { LV2_CORE__default, LV2_CORE__minimum, LV2_CORE__maximum, LV2_UNITS__unit })
        {
            LilvNode* expected = propertyValue (predicate);
            LilvNodes* got = lilv_port_get_value (plugin, port, node (predicate));
            EXPECT_EQ (lilv_nodes_size (got), expected != nullptr ? 1u : 0u) << predicate;
            // The size is tested again because EXPECT_EQ lets the test go on after a mismatch, and
            // an empty collection has no first node to compare.
            if (expected != nullptr && lilv_nodes_size (got) == 1)
            {
                // Node equality includes the type, so an integer 12 on one side and a decimal 12.0
                // on the other would not match.
                EXPECT_TRUE (lilv_node_equals (lilv_nodes_get_first (got), expected)) << predicate;
            }
            lilv_nodes_free (got);
            lilv_node_free (expected);
        }
        // Either answer is accepted as long as port and property agree.
        for (const char* property : { LV2_CORE__enumeration, LV2_CORE__toggled, LV2_PORT_PROPS__logarithmic })
            EXPECT_EQ (lilv_port_has_property (plugin, port, node (property)),
                       lilv_world_ask (world, parameter, node (LV2_CORE__portProperty), node (property)))
                << property;
        EXPECT_TRUE (lilv_port_has_property (plugin, port, node (LV2_PORT_PROPS__notOnGUI)));
        EXPECT_EQ (lilv_port_has_property (plugin, port, node (LV2_PORT_PROPS__notAutomatic)), ! shown->isAutomatable());

        std::vector<std::pair<float, juce::String>> portPoints, propertyPoints;
        LilvScalePoints* points = lilv_port_get_scale_points (plugin, port);
        LILV_FOREACH (scale_points, i, points)
        {
            const auto* point = lilv_scale_points_get (points, i);
            portPoints.emplace_back (lilv_node_as_float (lilv_scale_point_get_value (point)), lilv_node_as_string (lilv_scale_point_get_label (point)));
        }
        lilv_scale_points_free (points);
        // lilv's scale point calls work on ports only, so the property's points are read from the
        // graph, each a node with an rdf:value and an rdfs:label.
        LilvNodes* propertyScale = lilv_world_find_nodes (world, parameter, node (LV2_CORE__scalePoint), nullptr);
        LILV_FOREACH (nodes, i, propertyScale)
        {
            const auto* point = lilv_nodes_get (propertyScale, i);
            LilvNode* value = lilv_world_get (world, point, node (LILV_NS_RDF "value"), nullptr);
            LilvNode* label = lilv_world_get (world, point, node (LILV_NS_RDFS "label"), nullptr);
            // The label is copied into a juce::String here, before its node is freed.
            propertyPoints.emplace_back (lilv_node_as_float (value), lilv_node_as_string (label));
            lilv_node_free (value);
            lilv_node_free (label);
        }
        lilv_nodes_free (propertyScale);
        // A parameter without scale points gives two empty maps, which match.
        EXPECT_EQ (scalePointsOf (portPoints), scalePointsOf (propertyPoints));
    }
}
