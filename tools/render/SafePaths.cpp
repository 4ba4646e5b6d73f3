#include "SafePaths.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace lumbrel::render
{
namespace
{

bool statOf (const juce::File& f, struct stat& st) { return ::stat (f.getFullPathName().toRawUTF8(), &st) == 0; }

/** Whether two paths name the same file: the same device and inode when both exist,
    the same name in the same folder when neither does yet. */
bool sameFile (const juce::File& a, const juce::File& b)
{
    struct stat sa
    {
    }, sb {};
    const bool ea = statOf (a, sa), eb = statOf (b, sb);
    if (ea && eb)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    if (ea || eb)
        return false;
    return a.getFileName() == b.getFileName() && a.getParentDirectory() != a
           && sameFile (a.getParentDirectory(), b.getParentDirectory());
}

// Temporary files still to be removed, as plain C strings that a signal handler may read.
constexpr int maxTemporaries = 256;
std::array<std::array<char, PATH_MAX>, maxTemporaries> pendingPaths {};
std::array<std::atomic<int>, maxTemporaries> pendingState {}; // 0 free, 1 being filled, 2 live

extern "C" void removePendingAndDie (int signal)
{
    for (int i = 0; i < maxTemporaries; ++i)
        if (pendingState[static_cast<size_t> (i)].load() == 2)
            ::unlink (pendingPaths[static_cast<size_t> (i)].data());
    std::signal (signal, SIG_DFL);
    ::raise (signal);
}

void installSignalCleanup()
{
    static std::once_flag once;
    std::call_once (once, [] {
        for (int signal : { SIGINT, SIGTERM, SIGHUP })
        {
            struct sigaction action
            {};
            action.sa_handler = removePendingAndDie;
            sigemptyset (&action.sa_mask);
            ::sigaction (signal, &action, nullptr);
        }
    });
}

int registerPending (const juce::File& f)
{
    const auto path = f.getFullPathName();
    if (path.getNumBytesAsUTF8() >= PATH_MAX)
        throw Failure ("path too long: " + path);
    for (int i = 0; i < maxTemporaries; ++i)
    {
        int expected = 0;
        auto& state = pendingState[static_cast<size_t> (i)];
        if (state.compare_exchange_strong (expected, 1))
        {
            std::strcpy (pendingPaths[static_cast<size_t> (i)].data(), path.toRawUTF8());
            state.store (2);
            return i;
        }
    }
    throw Failure ("too many files open for writing at once");
}

void unregisterPending (int slot)
{
    if (slot >= 0)
        pendingState[static_cast<size_t> (slot)].store (0);
}
} // namespace

juce::File fileFromArgument (const juce::String& text, const juce::String& role)
{
    if (text.isEmpty())
        throw Failure (role + ": empty file name");
    // JUCE drops a trailing slash; here it means the user named a folder.
    if (text.endsWithChar ('/') || text == "." || text == ".." || text.endsWith ("/.") || text.endsWith ("/.."))
        throw Failure (role + " names a folder, not a file: " + text);
    return juce::File::getCurrentWorkingDirectory().getChildFile (text);
}

void checkReadable (const NamedFile& f)
{
    if (f.file.isDirectory())
        throw Failure (f.role + " is a folder, not a file: " + f.file.getFullPathName());
    if (! f.file.exists())
        throw Failure (f.role + " not found: " + f.file.getFullPathName());
    // A device or a pipe can neither be measured nor read twice, and /dev/zero never ends.
    struct stat st
    {};
    if (! statOf (f.file, st) || ! S_ISREG (st.st_mode))
        throw Failure (f.role + " is not a regular file: " + f.file.getFullPathName());
}

void checkWrites (const std::vector<NamedFile>& reads, const std::vector<NamedFile>& writes)
{
    for (size_t i = 0; i < writes.size(); ++i)
    {
        const auto& w = writes[i];
        const auto folder = w.file.getParentDirectory();
        if (! folder.isDirectory())
            throw Failure (w.role + " is in a folder that does not exist: " + w.file.getFullPathName());
        if (w.file.isDirectory())
            throw Failure (w.role + " is a folder, not a file: " + w.file.getFullPathName());

        struct stat st
        {};
        if (statOf (w.file, st) && ! S_ISREG (st.st_mode))
            throw Failure (w.role + " is not a regular file: " + w.file.getFullPathName());

        for (const auto& r : reads)
            if (r.file != juce::File() && sameFile (w.file, r.file))
                throw Failure (w.role + " is the " + r.role + " itself, which is never written over: " + r.file.getFullPathName());

        for (size_t j = 0; j < i; ++j)
            if (sameFile (w.file, writes[j].file))
                throw Failure (w.role + " and " + writes[j].role + " are the same file: " + w.file.getFullPathName());
    }
}

TemporaryFile::TemporaryFile (const juce::File& t, const juce::String& r) : target (t), role (r)
{
    installSignalCleanup();

    static std::atomic<int> counter { 0 };
    for (;;)
    {
        temporary = target.getSiblingFile ("." + target.getFileName() + ".partial-" + juce::String (::getpid())
                                           + "-" + juce::String (++counter));
        slot = registerPending (temporary);
        const int fd = ::open (temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
        {
            ::close (fd);
            return;
        }
        const int error = errno;
        unregisterPending (slot);
        slot = -1;
        if (error != EEXIST)
            throw Failure ("cannot write " + role + " (" + juce::String (std::strerror (error)) + "): "
                           + target.getFullPathName());
    }
}

TemporaryFile::~TemporaryFile()
{
    if (! committed)
        ::unlink (temporary.getFullPathName().toRawUTF8());
    unregisterPending (slot);
}

void TemporaryFile::commit()
{
    // rename() never puts a file in a folder's place, and replaces an old file in one step.
    if (::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        throw Failure ("cannot write " + role + " (" + juce::String (std::strerror (errno)) + "): "
                       + target.getFullPathName());
    committed = true;
}
} // namespace lumbrel::render
