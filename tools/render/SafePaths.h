#pragma once

#include "Failure.h"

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

/** A hidden file beside `target`, created at once (so an unwritable folder fails before
    any work is done) and removed when this object goes away, or when the process is
    stopped by Ctrl-C, SIGTERM or SIGHUP, unless `commit` has renamed it over the target. */
class TemporaryFile
{
public:
    TemporaryFile (const juce::File& target, const juce::String& role);
    ~TemporaryFile();

    const juce::File& file() const { return temporary; }

    /** Renames the temporary file over the target. Never replaces a folder. */
    void commit();

private:
    juce::File target, temporary;
    juce::String role;
    int slot = -1;
    bool committed = false;

    JUCE_DECLARE_NON_COPYABLE (TemporaryFile)
};
} // namespace lumbrel::render
