#include "support/TestHelpers.h"

#include <array>
#include <cmath>
#include <cstring>
#include <functional>

using namespace lumbrel;
using namespace lumbrel::test;

namespace
{
using Bytes = std::array<bool, sizeof (EngineSettings)>;

/** The bytes of the settings that a row writes: written into storage filled with zeros and
    into storage filled with ones, they are the bytes the two then share. */
Bytes bytesWrittenBy (const ParameterRow& row, float value)
{
    alignas (EngineSettings) unsigned char zeros[sizeof (EngineSettings)], ones[sizeof (EngineSettings)];
    std::memset (zeros, 0x00, sizeof zeros);
    std::memset (ones, 0xff, sizeof ones);
    row.write (*reinterpret_cast<EngineSettings*> (zeros), value);
    row.write (*reinterpret_cast<EngineSettings*> (ones), value);
    Bytes written {};
    for (size_t i = 0; i < written.size(); ++i)
        written[i] = zeros[i] == ones[i];
    return written;
}

/** A plain value of the row's other than its default, as the parameter holds it. */
float otherThanDefault (LumbrelProcessor& p, const ParameterRow& row)
{
    if (row.kind != ParameterKind::number)
        return static_cast<float> ((static_cast<int> (row.defaultValue) + 1) % (row.kind == ParameterKind::toggle ? 2 : row.items.count));
    auto& parameter = param (p, row.id);
    const float wanted = parameter.convertFrom0to1 (parameter.getDefaultValue() < 0.5f ? 0.63f : 0.37f);
    return parameter.convertFrom0to1 (parameter.convertTo0to1 (wanted));
}
} // namespace

TEST (Settings, EngineReadsEveryParameterByItsId)
{
    Bytes parameterBytes {};
    for (const auto& row : parameterTable)
    {
        SCOPED_TRACE (row.id);
        const auto written = bytesWrittenBy (row, row.maximum);
        EXPECT_NE (std::count (written.begin(), written.end(), true), 0) << "the engine takes nothing from it";
        for (size_t i = 0; i < written.size(); ++i)
        {
            EXPECT_FALSE (written[i] && parameterBytes[i]) << "it writes where another parameter writes, at byte " << i;
            parameterBytes[i] = parameterBytes[i] || written[i];
        }
    }

    // One parameter at a time, set as a host sets it: the engine must see it, through its own
    // handle, and every other one at its default.
    for (const auto& row : parameterTable)
    {
        LumbrelProcessor p;
        const float value = otherThanDefault (p, row);
        setValue (p, row.id, value);
        p.prepareToPlay (48000.0, 512);

        // Every parameter as the host interface holds it: a default on a logarithmic range
        // may sit a hair off the table's round figure.
        EngineSettings expected;
        for (const auto& any : parameterTable)
            any.write (expected, getValue (p, any.id));
        ASSERT_FLOAT_EQ (getValue (p, row.id), value) << row.id;
        const auto* seen = reinterpret_cast<const unsigned char*> (&p.engines.settings);
        const auto* wanted = reinterpret_cast<const unsigned char*> (&expected);
        for (size_t i = 0; i < parameterBytes.size(); ++i)
            if (parameterBytes[i] && seen[i] != wanted[i])
            {
                ADD_FAILURE() << "after setting " << row.id << " to " << value << ", the engine's settings differ at byte " << i;
                break;
            }
    }
}

TEST (Settings, EngineTakesEachValueInItsOwnUnit)
{
    // Where the engine's unit or type is not the parameter's.
    using Settings = EngineSettings;
    struct Case
    {
        const char* id;
        float value;
        std::function<bool (const Settings&)> holds;
    };
    const Case cases[] = {
        { ParamID::mix, 42.5f, [] (const Settings& s) { return std::abs (s.mix - 0.425f) < 1e-6f; } },
        { ParamID::mode, 1.0f, [] (const Settings& s) { return s.mode == ReductionMode::hard; } },
        { ParamID::stereo, 1.0f, [] (const Settings& s) { return s.stereoMode == StereoMode::leftRight; } },
        { ParamID::stereo, 2.0f, [] (const Settings& s) { return s.stereoMode == StereoMode::midSide; } },
        { ParamID::latency, 0.0f, [] (const Settings& s) { return s.latency == LatencyMode::live; } },
        { ParamID::latency, 3.0f, [] (const Settings& s) { return s.latency == LatencyMode::high; } },
        { ParamID::band2Width, 0.5f, [] (const Settings& s) { return std::abs (s.sensitivity[1].widthOctaves - 0.5f) < 1e-4f; } },
    };
    for (const auto& c : cases)
    {
        LumbrelProcessor p;
        setValue (p, c.id, c.value);
        p.prepareToPlay (48000.0, 512);
        EXPECT_TRUE (c.holds (p.engines.settings)) << c.id << " = " << c.value;
    }
}
