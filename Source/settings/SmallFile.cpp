/*
 * Reads a file into memory only after its kind and reported size pass, then checks the size again
 * on the bytes that arrived, because the first figure may be out of date by then.
 */
#include "SmallFile.h"

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
#include <sys/stat.h>
#endif

namespace lumbrel
{
namespace
{
bool isRegularFile (const juce::File& file)
{
#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
    struct stat st
    {};
    return ::stat (file.getFullPathName().toRawUTF8(), &st) == 0 && S_ISREG (st.st_mode);
#else
    return file.existsAsFile();
#endif
}
} // namespace

std::optional<juce::MemoryBlock> readSmallFile (const juce::File& file, size_t maxBytes, juce::String& whyNot)
{
    // The order matters: a folder also exists, so it is tested first to get its own reason, and
    // the stream is constructed only once each earlier test has let the file through.
    if (file.isDirectory())
        whyNot = "a folder";
    else if (! file.exists())
        whyNot = "not found";
    else if (! isRegularFile (file))
        whyNot = "not a regular file";
    else if (static_cast<juce::uint64> (file.getSize()) > maxBytes)
        whyNot = "too large";
    else if (juce::FileInputStream stream (file); ! stream.openedOk())
        whyNot = "cannot be read";
    else
    {
        juce::MemoryBlock bytes;
        stream.readIntoMemoryBlock (bytes, static_cast<ssize_t> (maxBytes) + 1);
        if (bytes.getSize() > maxBytes)
            whyNot = "too large";
        else if (stream.getStatus().failed())
            whyNot = "cannot be read";
        else
            return bytes;
    }
    return std::nullopt;
}
} // namespace lumbrel
