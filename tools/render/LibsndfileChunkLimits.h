#pragma once

// What libsndfile can write of a file's other chunks: what the reader keeps and what the
// output plan carries over stay within it.
#include <juce_core/juce_core.h>

#include <cstddef>

namespace lumbrel::render
{
// libsndfile writes chunks into its header, which it refuses to grow past 100 KiB, silently:
// the chunks that would not fit are named instead, and never read into memory.
constexpr size_t chunkRoom = 96 * 1024;

// libsndfile 1.2.0 grows its list of chunks to write one entry too late: the 21st chunk
// given to sf_set_chunk is written past the list's end, into the heap.
constexpr size_t chunksLibsndfileWrites = 20;

inline juce::String tooLargeToWrite (const juce::String& id, size_t bytes)
{
    return "the input's " + id.trim() + " chunk (" + juce::String (bytes) + " bytes) is too large for libsndfile to write, and is not written";
}
} // namespace lumbrel::render
