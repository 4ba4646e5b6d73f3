#pragma once

#include "SafePaths.h"

namespace lumbrel::render
{
/** A juce::OutputStream into a TemporaryFile, for JUCE's writers. It keeps no buffer of its
    own, so that every byte a writer hands it, up to the last one a writer's destructor
    writes, reaches the file's checked writes; the file, not the stream, knows if one failed. */
class TemporaryFileStream : public juce::OutputStream
{
public:
    explicit TemporaryFileStream (TemporaryFile& f) : file (f) {}

    void flush() override {}
    bool setPosition (juce::int64 position) override { return file.seek (position, SEEK_SET) == position; }
    juce::int64 getPosition() override { return file.position(); }
    bool write (const void* data, size_t size) override { return file.write (data, size); }

private:
    TemporaryFile& file;
};
} // namespace lumbrel::render
