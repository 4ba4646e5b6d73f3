/*
 * Lets a render that needs seekable files work with standard input and output. Input that is a
 * regular file is reached through its descriptor's path, and other input is first copied whole
 * into a temporary file; output goes the other way, from a finished file to the stream. Both
 * copies move blocks of up to 64 KiB through writeAll and retry calls that a signal interrupted.
 */
#include "StandardStreams.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace lumbrel::render
{
namespace
{
juce::String reason (int error) { return juce::String (std::strerror (error)); }

/** Writes all `size` bytes to `fd`, or returns the error. */
int writeAll (int fd, const char* bytes, size_t size)
{
    while (size > 0)
    {
        const auto written = ::write (fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        // A write of nothing sets no errno, so it is reported as EIO; returning 0 would mean
        // success, and looping on could spin forever.
        if (written <= 0)
            return written < 0 ? errno : EIO;
        // A pipe or a filling disk may take only part: if 4096 of 65536 bytes went out, the next
        // turn offers the remaining 61440.
        bytes += written;
        size -= static_cast<size_t> (written);
    }
    return 0;
}

juce::File temporaryFolder() { return juce::File::getSpecialLocation (juce::File::tempDirectory); }
} // namespace

juce::File standardInputAsFile()
{
    struct stat st
    {};
    if (::fstat (STDIN_FILENO, &st) != 0)
        throw Failure ("cannot read standard input (" + reason (errno) + ")");
    // On Linux, opening this path opens the file anew, with an offset of its own that starts at 0.
    if (S_ISREG (st.st_mode))
        return juce::File ("/proc/self/fd/0");

    // Unnamed: no one else sees it, and it is gone when the process is, even killed.
    const auto folder = temporaryFolder();
    int fd = ::open (folder.getFullPathName().toRawUTF8(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0)
        throw Failure ("cannot keep standard input in " + folder.getFullPathName() + " (" + reason (errno) + ")");
    std::vector<char> block (1 << 16);
    for (;;)
    {
        const auto got = ::read (STDIN_FILENO, block.data(), block.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw Failure ("cannot read standard input (" + reason (errno) + ")");
        // Zero bytes means the end of the input; a pipe that is merely empty for now blocks in
        // read instead.
        if (got == 0)
            break;
        if (const int error = writeAll (fd, block.data(), static_cast<size_t> (got)); error != 0)
            throw Failure ("cannot keep standard input in " + folder.getFullPathName() + " (" + reason (error) + ")");
    }
    // The descriptor is deliberately left open: it is all that keeps the unnamed file alive, and
    // the path resolves only while it is open in this process.
    return juce::File ("/proc/self/fd/" + juce::String (fd));
}

juce::File standardOutputStand (const juce::String& extension)
{
    return temporaryFolder().getChildFile ("lumbrel-render-standard-output" + extension);
}

void checkStandardOutput()
{
    if (::isatty (STDOUT_FILENO) != 0)
        throw Failure ("standard output is a terminal, which audio is not written to (redirect it to a file or a pipe)");
}

void copyToStandardOutput (const juce::File& file)
{
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw Failure ("cannot read back the output (" + reason (errno) + "): " + file.getFullPathName());
    std::vector<char> block (1 << 16);
    // Failures in the loop are kept here instead of thrown, so that the descriptor is closed
    // before the throw at the end.
    int error = 0;
    for (;;)
    {
        const auto got = ::read (fd, block.data(), block.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
        {
            error = got < 0 ? errno : 0;
            break;
        }
        if ((error = writeAll (STDOUT_FILENO, block.data(), static_cast<size_t> (got))) != 0)
            break;
    }
    ::close (fd);
    // A pipe has nothing to sync; a file behind the redirection must be on the disk.
    struct stat st
    {};
    // The sync is tried only after a complete copy, so its error cannot replace an earlier one.
    if (error == 0 && ::fstat (STDOUT_FILENO, &st) == 0 && S_ISREG (st.st_mode) && ::fsync (STDOUT_FILENO) != 0)
        error = errno;
    if (error != 0)
        throw Failure ("cannot write to standard output (" + reason (error) + ")");
}
} // namespace lumbrel::render
