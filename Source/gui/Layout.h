#pragma once

#include <juce_graphics/juce_graphics.h>

/** The panel's fixed layout in base units (1000 x 640), shared by the editor, which places
    the controls, and the canvas, which draws the artwork behind them. */
namespace lumbrel::L
{
inline constexpr int baseWidth = 1000;
inline constexpr int baseHeight = 640;

// The tables read as columns.
// clang-format off
inline const juce::Rectangle<int> header      {   0,   0, 1000,  60 };
inline const juce::Rectangle<int> screenBezel {  20,  72,  960, 272 };
inline const juce::Rectangle<int> screen      {  34,  86,  932, 244 };
inline const juce::Rectangle<int> plateA      {  20, 358,  364, 264 };
inline const juce::Rectangle<int> plateB      { 396, 358,  328, 264 };
inline const juce::Rectangle<int> plateC      { 736, 358,  244, 264 };
inline const juce::Rectangle<int> modeButton  { 754, 418,   72,  64 };
inline const juce::Rectangle<int> scaleBox    { 752,  15,  102,  30 };
inline const juce::Rectangle<int> presetBox   { 214,  15,  166,  30 };
inline const juce::Rectangle<int> selector    { 834, 386,  140, 128 };
inline const juce::Rectangle<int> badge       { 846, 528,  116,  20 };
inline const juce::Rectangle<int> delta       { 750, 556,  104,  44 };
inline const juce::Rectangle<int> sidechain   { 860, 556,  110,  44 };
inline const juce::Rectangle<int> bypass      { 862,  11,  118,  38 };

// The latency selector and its caption, along the foot of plate A.
inline const juce::Rectangle<int> latencyCaption {  88, 585,   70,  20 };
inline const juce::Rectangle<int> latency        { 164, 582,  150,  26 };

// The edit keys, right of the title: undo and redo, the A/B switch and its copy menu.
inline const juce::Rectangle<int> undo        { 588,  15,   30,  30 };
inline const juce::Rectangle<int> redo        { 620,  15,   30,  30 };
inline const juce::Rectangle<int> compare     { 656,  15,   56,  30 };
inline const juce::Rectangle<int> copy        { 714,  15,   32,  30 };

/** Where the canvas writes the missing-sidechain warning. */
inline const juce::Rectangle<int> warning     { 750, 603,  220,  14 };

struct Caption
{
    const char* text;
    juce::Rectangle<int> area;
};

/** The knob captions; each knob takes its caption's rectangle as bounds. The first three
    are the large knobs of plate A, the rest a four-by-two grid on plate B. */
inline const Caption captions[] = {
    { "DEPTH",       {  32, 426, 112, 150 } },
    { "SHARPNESS",   { 146, 426, 112, 150 } },
    { "SELECTIVITY", { 260, 426, 112, 150 } },
    { "ATTACK",      { 404, 404,  78,  92 } },
    { "RELEASE",     { 482, 404,  78,  92 } },
    { "LOW",         { 560, 404,  78,  92 } },
    { "HIGH",        { 638, 404,  78,  92 } },
    { "INPUT",       { 404, 516,  78,  92 } },
    { "TILT",        { 482, 516,  78,  92 } },
    { "MIX",         { 560, 516,  78,  92 } },
    { "OUTPUT",      { 638, 516,  78,  92 } },
};
// clang-format on
} // namespace lumbrel::L
