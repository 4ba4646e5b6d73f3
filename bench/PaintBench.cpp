// What the editor costs the message thread, drawn by JUCE's software renderer as Linux hosts
// draw it: one analyser tick (the view's timer reading a fresh frame, then the repaint of
// the screen it asks for, with whatever lies behind it) and one whole-editor paint, at 100 %
// and 200 %, once the window has been drawn for the first time. Between ticks the processor
// plays noise with a few resonances, untimed, so every tick has a new frame to show.
//
// Run: build/bench/lumbrel_paint_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include "gui/PluginEditor.h"
#include "gui/SpectrumView.h"
#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>

using namespace lumbrel;

namespace
{
// The editor of a playing processor at a scale, and an image of its size to paint into.
struct PlayingEditor
{
    explicit PlayingEditor (double scale)
    {
        processor.prepareToPlay (48000.0, block.getNumSamples());
        processor.storeUiScale (scale);
        editor.reset (processor.createEditorIfNeeded());
        image = juce::Image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true, juce::SoftwareImageType());
        spectrum = findSpectrum (*editor);
        play (40);
        paint (editor->getLocalBounds()); // opened: what is drawn once per window is drawn
    }

    ~PlayingEditor()
    {
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    static SpectrumView* findSpectrum (juce::Component& c)
    {
        if (auto* view = dynamic_cast<SpectrumView*> (&c))
            return view;
        for (auto* child : c.getChildren())
            if (auto* view = findSpectrum (*child))
                return view;
        return nullptr;
    }

    // Blocks of noise with resonances at 2.7, 5.1 and 7.5 kHz, as a host plays them.
    void play (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block.getNumSamples(); ++i)
                {
                    const auto t = static_cast<float> (position + i) / 48000.0f;
                    float v = 0.05f * (random.nextFloat() - 0.5f);
                    for (float hz : { 2700.0f, 5100.0f, 7500.0f })
                        v += 0.1f * std::sin (juce::MathConstants<float>::twoPi * hz * t);
                    block.setSample (ch, i, v);
                }
            position += block.getNumSamples();
            processor.processBlock (block, midi);
        }
    }

    /** Paints what a repaint of `region` (in the editor's pixels) paints. */
    void paint (const juce::RectangleList<int>& region)
    {
        juce::Graphics g (image);
        g.reduceClipRegion (region);
        editor->paintEntireComponent (g, true);
    }

    /** What the analyser's tick asked to have repainted, as the window would repaint it. */
    juce::RectangleList<int> repaintAsked() const
    {
        juce::RectangleList<int> region;
        for (auto r : spectrum->pendingRepaint())
            region.add (editor->getLocalArea (spectrum, r));
        return region;
    }

    LumbrelProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    SpectrumView* spectrum = nullptr;
    juce::Image image;
    juce::AudioBuffer<float> block { 4, 1200 };
    juce::MidiBuffer midi;
    juce::Random random { 7 };
    int position = 0;
};

void analyserTick (benchmark::State& state, double scale)
{
    PlayingEditor run (scale);
    double pixels = 0.0, pieces = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        run.play (1); // 25 ms of audio: a tick's worth at 40 Hz
        state.ResumeTiming();
        run.spectrum->timerCallback();
        const auto asked = run.repaintAsked();
        run.paint (asked);

        for (auto r : asked)
            pixels += r.getWidth() * r.getHeight();
        pieces += asked.getNumRectangles();
    }
    // How much of the window a tick redraws, in the window's pixels, and in how many pieces.
    state.counters["pixels"] = benchmark::Counter (pixels, benchmark::Counter::kAvgIterations);
    state.counters["pieces"] = benchmark::Counter (pieces, benchmark::Counter::kAvgIterations);
}

void wholeEditor (benchmark::State& state, double scale)
{
    PlayingEditor run (scale);
    for (auto _ : state)
        run.paint (run.editor->getLocalBounds());
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    for (double scale : { 1.0, 2.0 })
    {
        const auto percent = std::to_string (static_cast<int> (scale * 100.0));
        benchmark::RegisterBenchmark (("analyser_tick/" + percent).c_str(), analyserTick, scale)->Unit (benchmark::kMicrosecond);
        benchmark::RegisterBenchmark (("whole_editor/" + percent).c_str(), wholeEditor, scale)->Unit (benchmark::kMicrosecond);
    }
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
