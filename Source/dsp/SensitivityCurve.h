#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace lumbrel
{
/** One band of the sensitivity curve: where it sits, how much more (positive) or less
    (negative) readily the engine treats what is there, and for a bell how wide it is. */
struct SensitivityBand
{
    float hz;
    float gainDb;       // -12..12
    float widthOctaves; // bells: full width where the bell reaches half its gain

    constexpr bool operator== (const SensitivityBand& o) const noexcept
    {
        return hz == o.hz && gainDb == o.gainDb && widthOctaves == o.widthOctaves;
    }
    constexpr bool operator!= (const SensitivityBand& o) const noexcept { return ! (*this == o); }
};

/** The bands in order: a low shelf, four bells, a high shelf. */
inline constexpr int numSensitivityBands = 6;
using SensitivityBands = std::array<SensitivityBand, numSensitivityBands>;

enum class SensitivityShape
{
    lowShelf,
    bell,
    highShelf
};

constexpr SensitivityShape sensitivityShape (int band) noexcept
{
    return band == 0 ? SensitivityShape::lowShelf
                     : (band == numSensitivityBands - 1 ? SensitivityShape::highShelf : SensitivityShape::bell);
}

/** Where the bands sit until someone moves them: spread over the spectrum, every gain 0 dB. */
inline constexpr SensitivityBands defaultSensitivityBands { { { 100.0f, 0.0f, 1.0f },
                                                              { 300.0f, 0.0f, 1.0f },
                                                              { 1000.0f, 0.0f, 1.0f },
                                                              { 3000.0f, 0.0f, 1.0f },
                                                              { 7000.0f, 0.0f, 1.0f },
                                                              { 12000.0f, 0.0f, 1.0f } } };

/** The curve's value in dB at `octave` (log2 Hz): the sum of its bands, each shaped in octaves
    as an equaliser's would be. A shelf reaches half its gain at its frequency and most of it
    an octave beyond; a bell its whole gain at its frequency and half at half its width either
    side. What the editor draws and what the engine adds to each bin. */
float sensitivityDb (const SensitivityBands& bands, float octave) noexcept;

/** The curve at every bin of a frame, for the detection: it follows the bands' settings with
    a short glide, so that automation moves it smoothly, and is worked out again only while
    they move. A curve whose gains all rest at 0 dB is flat and adds nothing at all. */
class SensitivityCurve
{
public:
    /** Sizes the curve for bins at `binOctaves` (log2 Hz each), which it reads until it is
        prepared again, and takes `bands` as they stand, without a glide. Allocates. */
    void prepare (const std::vector<float>& binOctaves, const SensitivityBands& bands);

    /** Jumps to `bands` without a glide, without allocating. */
    void reset (const SensitivityBands& bands) noexcept;

    /** Moves a frame's way towards `bands` (`glide`: the fraction of the distance that
        remains after one frame), working the bins out again if anything moved. */
    void follow (const SensitivityBands& bands, float glide) noexcept;

    /** dB to add to each bin's excess, or null while the curve is flat. */
    const float* binsDb() const noexcept { return flat ? nullptr : curveDb.data(); }

    /** The bands as the curve stands now, part way through a glide. */
    const SensitivityBands& current() const noexcept { return now; }

private:
    void workOutBins() noexcept;

    const std::vector<float>* octaves = nullptr; // log2 Hz of each bin: the detection's
    std::vector<float> curveDb;
    SensitivityBands now {};
    bool flat = true;
};
} // namespace lumbrel
