#pragma once

#include "dsp/EngineSettings.h"

#include <array>
#include <cstddef>
#include <string_view>

// Every parameter, once: what the host lists, how the engine reads it, what presets and the
// A/B slots carry, how a state saved before it existed restores it, and what the LV2
// description says of it. The layout, the engine's settings (and their defaults), the
// presets, the description, the renderer and the tests all walk this table. Plain C++, so
// the engine and the build's own tools can read it without JUCE.
namespace lumbrel
{
// The IDs, by which saved projects, presets and automation refer to the parameters: never
// rename one.
namespace ParamID
{
inline constexpr const char* depth = "depth";
inline constexpr const char* sharpness = "sharpness";
inline constexpr const char* selectivity = "selectivity";
inline constexpr const char* attack = "attack";
inline constexpr const char* release = "release";
inline constexpr const char* mode = "mode";
inline constexpr const char* delta = "delta";
inline constexpr const char* mix = "mix";
inline constexpr const char* input = "input";
inline constexpr const char* output = "output";
inline constexpr const char* lowFreq = "lowFreq";
inline constexpr const char* highFreq = "highFreq";
inline constexpr const char* tilt = "tilt";
inline constexpr const char* sidechain = "sidechain";
inline constexpr const char* stereo = "stereo";
inline constexpr const char* bypass = "bypass";
inline constexpr const char* latency = "latency";
inline constexpr const char* band1Freq = "band1Freq";
inline constexpr const char* band1Gain = "band1Gain";
inline constexpr const char* band2Freq = "band2Freq";
inline constexpr const char* band2Gain = "band2Gain";
inline constexpr const char* band2Width = "band2Width";
inline constexpr const char* band3Freq = "band3Freq";
inline constexpr const char* band3Gain = "band3Gain";
inline constexpr const char* band3Width = "band3Width";
inline constexpr const char* band4Freq = "band4Freq";
inline constexpr const char* band4Gain = "band4Gain";
inline constexpr const char* band4Width = "band4Width";
inline constexpr const char* band5Freq = "band5Freq";
inline constexpr const char* band5Gain = "band5Gain";
inline constexpr const char* band5Width = "band5Width";
inline constexpr const char* band6Freq = "band6Freq";
inline constexpr const char* band6Gain = "band6Gain";
} // namespace ParamID

enum class ParameterKind
{
    number, // a value in a unit, on a knob
    toggle, // off (0) or on (1)
    choice  // an index into the items, which follow the engine's enum
};

/** The items of a choice, in the order of the engine's enum. */
struct ChoiceItems
{
    std::array<const char*, 4> names {};
    int count = 0;
};

/** Which value of which band of the sensitivity curve a parameter sets. */
struct CurveSlot
{
    enum Field
    {
        none,
        frequency,
        gain,
        width
    };
    int band = -1; // 0 the low shelf ... 5 the high shelf
    Field field = none;
};

/** One parameter. Rows are made by the functions below and refined by the with... calls. */
struct ParameterRow
{
    const char* id;
    const char* name; // as hosts show it
    ParameterKind kind;
    float minimum, maximum;
    float step;        // 0: continuous
    float skew;        // of the knob's travel; 1 is linear
    bool logarithmic;  // v = minimum * (maximum / minimum)^travel: octaves over equal travel
    float defaultValue;
    const char* unit;  // after the value, and what a typed value may end with
    int decimals;      // of the value text; frequencies print as "40 Hz", "1.50 kHz"
    ChoiceItems items; // a choice's
    bool soundOnly;    // presets and the A/B slots carry it; the session's switches they never move
    bool defaultWhenMissing; // a state saved before it existed restores it at its default,
                             // as that session ran without it, rather than leaving it as it is
    bool automatable;
    CurveSlot curve;
    void (*write) (EngineSettings&, float); // how the engine takes the plain value

    constexpr ParameterRow withUnit (const char* u, int places) const
    {
        auto r = *this;
        r.unit = u;
        r.decimals = places;
        return r;
    }
    constexpr ParameterRow withSkew (float s) const
    {
        auto r = *this;
        r.skew = s;
        return r;
    }
    /** Bypass and Latency: the session's, not the sound's. */
    constexpr ParameterRow ofTheSession() const
    {
        auto r = *this;
        r.soundOnly = false;
        return r;
    }
    constexpr ParameterRow restoringDefaultWhenMissing() const
    {
        auto r = *this;
        r.defaultWhenMissing = true;
        return r;
    }
    constexpr ParameterRow notAutomatable() const
    {
        auto r = *this;
        r.automatable = false;
        return r;
    }
    constexpr ParameterRow onCurve (int band, CurveSlot::Field field) const
    {
        auto r = *this;
        r.curve = { band, field };
        return r;
    }
};

/** The value text's decimals for a frequency, which prints in Hz or kHz as it needs. */
inline constexpr int frequencyDecimals = -1;

/** The choice's enum from a parameter's plain value, clamped to the items. */
template <typename Enum>
constexpr Enum choiceAs (float value, int count)
{
    const int index = value > 0.0f ? static_cast<int> (value) : 0;
    return static_cast<Enum> (index < count ? index : count - 1);
}

namespace rows
{
using Write = void (*) (EngineSettings&, float);

constexpr ParameterRow number (const char* id, const char* name, float minimum, float maximum, float step,
                               float defaultValue, Write write)
{
    return { id, name, ParameterKind::number, minimum, maximum, step, 1.0f, false, defaultValue, "", 2, {}, true, false, true, {}, write };
}

/** 20 Hz to 20 kHz, octaves over equal travel. */
constexpr ParameterRow frequency (const char* id, const char* name, float defaultValue, Write write)
{
    return { id, name, ParameterKind::number, 20.0f, 20000.0f, 0.0f, 1.0f, true, defaultValue, "Hz", frequencyDecimals, {}, true, false, true, {}, write };
}

/** A bell's width: it doubles or halves over equal travel, as Q does. */
constexpr ParameterRow width (const char* id, const char* name, float defaultValue, Write write)
{
    return { id, name, ParameterKind::number, 0.1f, 4.0f, 0.0f, 1.0f, true, defaultValue, "oct", 2, {}, true, false, true, {}, write };
}

constexpr ParameterRow toggle (const char* id, const char* name, Write write)
{
    return { id, name, ParameterKind::toggle, 0.0f, 1.0f, 1.0f, 1.0f, false, 0.0f, "", 0, {}, true, false, true, {}, write };
}

constexpr ParameterRow choice (const char* id, const char* name, ChoiceItems items, int defaultIndex, Write write)
{
    return { id, name, ParameterKind::choice, 0.0f, static_cast<float> (items.count - 1), 1.0f, 1.0f, false,
             static_cast<float> (defaultIndex), "", 0, items, true, false, true, {}, write };
}

constexpr bool on (float value) { return value > 0.5f; }

using F = CurveSlot::Field;
} // namespace rows

// In the order hosts list them; a new parameter goes at the end.
inline constexpr ParameterRow parameterTable[] = {
    // clang-format off
    rows::number (ParamID::depth, "Depth", 0.0f, 24.0f, 0.01f, 6.0f, [] (EngineSettings& s, float v) { s.depth = v; }).withUnit ("dB", 1),
    rows::number (ParamID::sharpness, "Sharpness", 0.0f, 10.0f, 0.01f, 4.0f, [] (EngineSettings& s, float v) { s.sharpness = v; }),
    rows::number (ParamID::selectivity, "Selectivity", 0.0f, 10.0f, 0.01f, 3.5f, [] (EngineSettings& s, float v) { s.selectivity = v; }),
    // Skews that put 8 ms (attack) and 60 ms (release) at the middle of the travel.
    rows::number (ParamID::attack, "Attack", 0.5f, 100.0f, 0.01f, 5.0f, [] (EngineSettings& s, float v) { s.attackMs = v; }).withUnit ("ms", 1).withSkew (0.26811564f),
    rows::number (ParamID::release, "Release", 5.0f, 500.0f, 0.1f, 60.0f, [] (EngineSettings& s, float v) { s.releaseMs = v; }).withUnit ("ms", 0).withSkew (0.31546488f),
    rows::choice (ParamID::mode, "Mode", { { "Soft", "Hard" }, 2 }, 0, [] (EngineSettings& s, float v) { s.mode = choiceAs<ReductionMode> (v, 2); }),
    rows::toggle (ParamID::delta, "Delta", [] (EngineSettings& s, float v) { s.delta = rows::on (v); }),
    rows::number (ParamID::mix, "Mix", 0.0f, 100.0f, 0.1f, 100.0f, [] (EngineSettings& s, float v) { s.mix = v * 0.01f; }).withUnit ("%", 0),
    rows::number (ParamID::input, "Input", -24.0f, 24.0f, 0.01f, 0.0f, [] (EngineSettings& s, float v) { s.inputDb = v; }).withUnit ("dB", 1),
    rows::number (ParamID::output, "Output", -24.0f, 24.0f, 0.01f, 0.0f, [] (EngineSettings& s, float v) { s.outputDb = v; }).withUnit ("dB", 1),
    rows::frequency (ParamID::lowFreq, "Low Freq", 40.0f, [] (EngineSettings& s, float v) { s.lowFreq = v; }),
    rows::frequency (ParamID::highFreq, "High Freq", 20000.0f, [] (EngineSettings& s, float v) { s.highFreq = v; }),
    rows::number (ParamID::tilt, "Tilt", -6.0f, 6.0f, 0.01f, 0.0f, [] (EngineSettings& s, float v) { s.tilt = v; }).withUnit ("dB", 1),
    rows::toggle (ParamID::sidechain, "Sidechain", [] (EngineSettings& s, float v) { s.sidechain = rows::on (v); }),
    rows::choice (ParamID::stereo, "Stereo", { { "Linked", "L / R", "Mid / Side" }, 3 }, 0, [] (EngineSettings& s, float v) { s.stereoMode = choiceAs<StereoMode> (v, 3); }),
    rows::toggle (ParamID::bypass, "Bypass", [] (EngineSettings& s, float v) { s.bypass = rows::on (v); }).ofTheSession(),
    // Not automatable: hosts handle a latency that moves during playback badly, and a mode is
    // chosen for a session, not ridden.
    rows::choice (ParamID::latency, "Latency", { { "Live", "Low", "Standard", "High" }, 4 }, 2, [] (EngineSettings& s, float v) { s.latency = choiceAs<LatencyMode> (v, 4); }).ofTheSession().notAutomatable().restoringDefaultWhenMissing(),

    // The sensitivity curve: band 1 is the low shelf, 2 to 5 the bells, 6 the high shelf.
    rows::frequency (ParamID::band1Freq, "Band 1 Frequency", defaultSensitivityBands[0].hz, [] (EngineSettings& s, float v) { s.sensitivity[0].hz = v; }).onCurve (0, rows::F::frequency).restoringDefaultWhenMissing(),
    rows::number (ParamID::band1Gain, "Band 1 Gain", -12.0f, 12.0f, 0.01f, defaultSensitivityBands[0].gainDb, [] (EngineSettings& s, float v) { s.sensitivity[0].gainDb = v; }).withUnit ("dB", 1).onCurve (0, rows::F::gain).restoringDefaultWhenMissing(),
    rows::frequency (ParamID::band2Freq, "Band 2 Frequency", defaultSensitivityBands[1].hz, [] (EngineSettings& s, float v) { s.sensitivity[1].hz = v; }).onCurve (1, rows::F::frequency).restoringDefaultWhenMissing(),
    rows::number (ParamID::band2Gain, "Band 2 Gain", -12.0f, 12.0f, 0.01f, defaultSensitivityBands[1].gainDb, [] (EngineSettings& s, float v) { s.sensitivity[1].gainDb = v; }).withUnit ("dB", 1).onCurve (1, rows::F::gain).restoringDefaultWhenMissing(),
    rows::width (ParamID::band2Width, "Band 2 Width", defaultSensitivityBands[1].widthOctaves, [] (EngineSettings& s, float v) { s.sensitivity[1].widthOctaves = v; }).onCurve (1, rows::F::width).restoringDefaultWhenMissing(),
    rows::frequency (ParamID::band3Freq, "Band 3 Frequency", defaultSensitivityBands[2].hz, [] (EngineSettings& s, float v) { s.sensitivity[2].hz = v; }).onCurve (2, rows::F::frequency).restoringDefaultWhenMissing(),
    rows::number (ParamID::band3Gain, "Band 3 Gain", -12.0f, 12.0f, 0.01f, defaultSensitivityBands[2].gainDb, [] (EngineSettings& s, float v) { s.sensitivity[2].gainDb = v; }).withUnit ("dB", 1).onCurve (2, rows::F::gain).restoringDefaultWhenMissing(),
    rows::width (ParamID::band3Width, "Band 3 Width", defaultSensitivityBands[2].widthOctaves, [] (EngineSettings& s, float v) { s.sensitivity[2].widthOctaves = v; }).onCurve (2, rows::F::width).restoringDefaultWhenMissing(),
    rows::frequency (ParamID::band4Freq, "Band 4 Frequency", defaultSensitivityBands[3].hz, [] (EngineSettings& s, float v) { s.sensitivity[3].hz = v; }).onCurve (3, rows::F::frequency).restoringDefaultWhenMissing(),
    rows::number (ParamID::band4Gain, "Band 4 Gain", -12.0f, 12.0f, 0.01f, defaultSensitivityBands[3].gainDb, [] (EngineSettings& s, float v) { s.sensitivity[3].gainDb = v; }).withUnit ("dB", 1).onCurve (3, rows::F::gain).restoringDefaultWhenMissing(),
    rows::width (ParamID::band4Width, "Band 4 Width", defaultSensitivityBands[3].widthOctaves, [] (EngineSettings& s, float v) { s.sensitivity[3].widthOctaves = v; }).onCurve (3, rows::F::width).restoringDefaultWhenMissing(),
    rows::frequency (ParamID::band5Freq, "Band 5 Frequency", defaultSensitivityBands[4].hz, [] (EngineSettings& s, float v) { s.sensitivity[4].hz = v; }).onCurve (4, rows::F::frequency).restoringDefaultWhenMissing(),
    rows::number (ParamID::band5Gain, "Band 5 Gain", -12.0f, 12.0f, 0.01f, defaultSensitivityBands[4].gainDb, [] (EngineSettings& s, float v) { s.sensitivity[4].gainDb = v; }).withUnit ("dB", 1).onCurve (4, rows::F::gain).restoringDefaultWhenMissing(),
    rows::width (ParamID::band5Width, "Band 5 Width", defaultSensitivityBands[4].widthOctaves, [] (EngineSettings& s, float v) { s.sensitivity[4].widthOctaves = v; }).onCurve (4, rows::F::width).restoringDefaultWhenMissing(),
    rows::frequency (ParamID::band6Freq, "Band 6 Frequency", defaultSensitivityBands[5].hz, [] (EngineSettings& s, float v) { s.sensitivity[5].hz = v; }).onCurve (5, rows::F::frequency).restoringDefaultWhenMissing(),
    rows::number (ParamID::band6Gain, "Band 6 Gain", -12.0f, 12.0f, 0.01f, defaultSensitivityBands[5].gainDb, [] (EngineSettings& s, float v) { s.sensitivity[5].gainDb = v; }).withUnit ("dB", 1).onCurve (5, rows::F::gain).restoringDefaultWhenMissing(),
    // clang-format on
};

inline constexpr int numParameters = static_cast<int> (std::size (parameterTable));

/** How many parameters presets and the A/B slots carry. */
inline constexpr int numSoundParameters = [] {
    int count = 0;
    for (const auto& row : parameterTable)
        count += row.soundOnly ? 1 : 0;
    return count;
}();

/** The row of `id`, or null. */
constexpr const ParameterRow* findParameter (std::string_view id)
{
    for (const auto& row : parameterTable)
        if (id == row.id)
            return &row;
    return nullptr;
}

/** The IDs of one band of the sensitivity curve; a shelf has no width. */
struct SensitivityBandIds
{
    const char* freq = nullptr;
    const char* gain = nullptr;
    const char* width = nullptr; // null for the shelves
};

constexpr std::array<SensitivityBandIds, numSensitivityBands> sensitivityBandIdsFromTable()
{
    std::array<SensitivityBandIds, numSensitivityBands> bands {};
    for (const auto& row : parameterTable)
    {
        auto& band = bands[static_cast<size_t> (row.curve.band < 0 ? 0 : row.curve.band)];
        if (row.curve.field == CurveSlot::frequency)
            band.freq = row.id;
        else if (row.curve.field == CurveSlot::gain)
            band.gain = row.id;
        else if (row.curve.field == CurveSlot::width)
            band.width = row.id;
    }
    return bands;
}

inline constexpr auto sensitivityBandIds = sensitivityBandIdsFromTable();

/** The LV2 unit (of the units: vocabulary) of a row's unit, or null for none. */
constexpr const char* lv2UnitOf (const ParameterRow& row)
{
    const std::string_view unit (row.unit);
    return unit == "dB" ? "db" : unit == "ms" ? "ms" : unit == "%" ? "pc" : unit == "Hz" ? "hz" : unit == "oct" ? "oct" : nullptr;
}

/** Whether a host should draw the row's range logarithmically: octaves over equal travel,
    and the skewed times too. */
constexpr bool lv2Logarithmic (const ParameterRow& row) { return row.logarithmic || row.skew != 1.0f; }

/** The symbol of a row's LV2 control port: its ID, but for the latency mode, whose ID the
    wrapper's latency output already takes as its symbol. */
constexpr const char* lv2PortSymbolOf (const ParameterRow& row)
{
    return std::string_view (row.id) == ParamID::latency ? "latencyMode" : row.id;
}
} // namespace lumbrel
