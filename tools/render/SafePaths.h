#pragma once

#include "Failure.h"

#include <cstdio>
#include <vector>

namespace lumbrel::render
{
/** A file named on the command line, with what it is for ("input", "output", "state file"…)
    so that every message can say which one is wrong. */
struct NamedFile
{
    juce::File file;
    juce::String role;
};

/** Resolves a path typed by the user against the working directory. An empty name, or a
    name ending in a slash when a file is meant, fails with a message that says so. */
juce::File fileFromArgument (const juce::String& text, const juce::String& role);

/** Fails unless `file` is an existing regular file (not missing, not a folder or a device). */
void checkReadable (const NamedFile&);

/** Checks what a job will write against what it reads, before any work: a written path
    must be in an existing folder, must not be a folder or a device, and must be a file
    other than every read file and every other written one. Files are compared by device
    and inode, so `./`, `../`, symbolic and hard links all count as the same file. */
void checkWrites (const std::vector<NamedFile>& reads, const std::vector<NamedFile>& writes);

/** Fails if `f` exists (a link counts, even one that leads nowhere): for --no-clobber. */
void checkAbsent (const NamedFile& f);

/** A hidden file beside `target`, created at once (so an unwritable folder fails before
    any work is done) and removed when this object goes away, or when the process is
    stopped by Ctrl-C, SIGTERM, SIGHUP or SIGQUIT, unless `commit` has renamed it over the
    target. Every write is checked; the first failure is kept, with its reason, and makes
    `commit` fail, so that no writer that swallows an error can get a cut file reported
    as written. */
class TemporaryFile
{
public:
    TemporaryFile (const juce::File& target, const juce::String& role, bool replaces = true);
    ~TemporaryFile();

    const juce::File& file() const { return temporary; }
    const juce::File& targetFile() const { return target; }

    /** Writes all `size` bytes at the current position. False once any write has failed. */
    bool write (const void* data, size_t size);
    /** Reads up to `size` bytes at the current position (some writers read back their header). */
    juce::int64 read (void* data, size_t size);
    /** Moves the position, as lseek does; -1 on failure. */
    juce::int64 seek (juce::int64 offset, int whence);
    juce::int64 position() { return seek (0, SEEK_CUR); }
    juce::int64 length();

    /** Fails, naming the target and the first write's reason, if any write has failed. */
    void throwIfFailed() const;

    /** Makes the file whole on disk: checks that every write succeeded, gives it the mode
        of the file it replaces, fsyncs and closes it. Fails with the reason. A job with
        several outputs syncs them all before it renames any. */
    void sync();

    /** Syncs the file (if not yet done), renames it over the target and fsyncs the folder,
        so that a crash or a power cut afterwards leaves either the old file or the whole
        new one. Never replaces a folder, nor, unless it `replaces`, any file: one that
        appeared since the check stays. Fails with the reason, leaving nothing behind. */
    void commit();

private:
    void fail (int error);

    juce::File target, temporary;
    juce::String role;
    int descriptor = -1;
    int firstError = 0;
    int slot = -1;
    bool replaces = true, committed = false;

    JUCE_DECLARE_NON_COPYABLE (TemporaryFile)
};

/** Fails with "cannot write ROLE (REASON): PATH", REASON being strerror's words for `error`. */
[[noreturn]] void failWriting (const juce::String& role, const juce::File&, int error);
} // namespace lumbrel::render
