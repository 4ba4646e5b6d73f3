/*
 * Gives each container kind the display name that planOutput and SoundFileWriter::close put into
 * their notes and failure messages.
 */
#include "AudioFileFormat.h"

namespace lumbrel::render
{
juce::String nameOf (FileKind kind)
{
    // Without a default case, compilers that check enum switches can warn when a new kind has no
    // name.
    switch (kind)
    {
        case FileKind::wav:
            return "WAV";
        case FileKind::w64:
            return "W64";
        case FileKind::aiff:
            return "AIFF";
        case FileKind::aifc:
            return "AIFF-C";
        case FileKind::caf:
            return "CAF";
        case FileKind::flac:
            return "FLAC";
        case FileKind::ogg:
            return "Ogg Vorbis";
        case FileKind::opus:
            return "Opus";
        case FileKind::mp3:
            return "MP3";
        case FileKind::other:
            break;
    }
    // `other` breaks out to here, so messages still get a usable word.
    return "audio";
}
} // namespace lumbrel::render
