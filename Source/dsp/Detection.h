#pragma once

#include "BinWindows.h"
#include "SharedTables.h"
#include "dsp/simd/BinMaths.h"
#include "dsp/simd/PairedSpectra.h"

#include <array>
#include <complex>
#include <cstddef>
#include <vector>

namespace lumbrel
{
/** How far a bin at `octave` (log2 Hz) counts within the range from `lowEdge` to `highEdge`
    (log2 Hz): linear ramps in octaves, half an octave wide, centred on each edge. */
float bandWeight (float octave, float lowEdge, float highEdge) noexcept;

/** Bins first to end - 1 of a spectrum. */
struct BinRange
{
    std::size_t first = 0, end = 0;
};

/** The bins a detection pass works out: the levels of the first `levels` bins (and as far as
    the targets reach), the targets of `targets`. Levels past them read as silence and targets
    outside as zero. */
struct PassBins
{
    std::size_t levels;
    BinRange targets;
};

/** The spectra a detection pass hears: one or two (second may be null), or, where `pair` is
    not null, the frames `halves` takes of a paired transform's N values, whose powers come
    straight from them. */
struct HeardSpectra
{
    const std::complex<float>* first = nullptr;
    const std::complex<float>* second = nullptr;
    const std::complex<float>* pair = nullptr;
    PairHalves halves = PairHalves::both;
};

/** Finds how far each bin stands out of the local spectral envelope, and from that the
    reduction it asks for. Per detection pass it keeps the smoothed power and the levels;
    the targets are those of the last pass detected. The per-bin curves (kneeCurve,
    depthCurve, levelGate) are in BinMaths.h. */
class Detection
{
public:
    Detection() = default;
    Detection (const Detection&) = delete; // its sums may be its own, where a copy would point
    Detection& operator= (const Detection&) = delete;

    /** Sizes everything for frames of `frameLength` samples at `sampleRate`, works out the
        envelope windows and the frequency terms of each bin, and clears the history.
        `windowNorm` scales the spectra so that a full-scale bin-centred sine reads 0 dB.
        The envelope's means work in `sums` (sized here), which others may use between
        detections, or in sums of its own when null. Allocates. */
    void prepare (double sampleRate, int frameLength, float windowNorm, const BinMaths& maths, RunningSums* sums = nullptr);

    /** Clears the history (powers, levels, targets) without allocating. */
    void clear() noexcept;

    /** The range to detect in, its edges in log2 Hz; the band weights are worked out again
        only when an edge moves. */
    void setBand (float lowEdge, float highEdge) noexcept;
    /** The bins the range weighs above zero: outside them no bin is ever cut. */
    BinRange bandBins() const noexcept { return band; }

    /** One pass over the spectra it hears, their powers weighted by `powerWeight`: the
        smoothed power of every bin, the levels and the targets of the bins `worked` (the
        band's and the display's, or more). A `silent` pass hears zero power
        without reading the spectra. */
    PowerSummary detect (int pass, const HeardSpectra& heard, float powerWeight, bool silent, float powerCoeff,
                         const TargetShape& shape, PassBins worked) noexcept;

    /** The reduction in dB each bin asks for, from the last pass detected: zero outside
        targetBins(). */
    const float* targets() const noexcept { return targetDb.data(); }
    /** The bins whose targets the last pass worked out: those asked for, widened to whole
        registers. */
    BinRange targetBins() const noexcept { return targetsWritten; }
    /** The pass's level of each bin in dB (silence past the bins it worked), kept until its
        next detection. */
    const std::vector<float>& levels (int pass) const noexcept { return levelDb[static_cast<std::size_t> (pass)]; }

    const BinWindows& envelopeWindows() const noexcept { return frequency->envelope; }
    /** log2 of each bin's frequency (at least 1 Hz). */
    const std::vector<float>& binOctaves() const noexcept { return frequency->octave; }
    /** Decades of each bin's frequency (at least 1 Hz) from 1 kHz, for the tilt. */
    const std::vector<float>& tiltDecades() const noexcept { return frequency->tiltDecades; }
    const std::vector<float>& bandWeights() const noexcept { return binBandWeight; }
    const RunningSums& runningSums() const noexcept { return *sums; }

    /** What depends only on the bins' frequencies: the same for every detection at a rate and
        frame length whose kernels plan windows alike. */
    struct Frequencies
    {
        std::vector<float> octave, tiltDecades;
        BinWindows envelope; // means over one octave around each bin
    };

private:
    const BinMaths* maths = nullptr;
    std::size_t bins = 0;
    float norm = 1.0f;

    std::array<std::vector<float>, 2> smoothedPower;
    std::array<std::vector<float>, 2> levelDb;
    std::vector<float> power, envelopeDb, targetDb;

    SharedTables<BinWindowsKey, Frequencies> frequencies;
    const Frequencies* frequency = nullptr;
    RunningSums ownSums;
    RunningSums* sums = &ownSums;

    std::vector<float> binBandWeight;
    float bandLowEdge = -1.0f, bandHighEdge = -1.0f; // edges binBandWeight was worked out for
    BinRange band;                                   // where binBandWeight is above zero
    BinRange targetsWritten;                         // targetDb is zero outside these bins
    std::array<std::size_t, 2> levelsWritten {};     // each pass's levelDb is silence past these bins
};
} // namespace lumbrel
