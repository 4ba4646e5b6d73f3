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
        for (int signal : { SIGINT, SIGTERM, SIGHUP, SIGQUIT })
        {
            struct sigaction action
            {};
            action.sa_handler = removePendingAndDie;
            sigemptyset (&action.sa_mask);
            ::sigaction (signal, &action, nullptr);
        }
        // A closed pipe on stdout (`| head -1`) or a file-size limit then fails the write
        // that meets it, with its reason, instead of killing the tool mid-file.
        std::signal (SIGPIPE, SIG_IGN);
        std::signal (SIGXFSZ, SIG_IGN);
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

/** The process ID in a partial file's name after `prefix` ("PID-N"), or 0. */
pid_t writerOf (const juce::String& name, const juce::String& prefix)
{
    if (! name.startsWith (prefix))
        return 0;
    const auto rest = name.substring (prefix.length());
    const auto pid = rest.upToFirstOccurrenceOf ("-", false, false), number = rest.fromFirstOccurrenceOf ("-", false, false);
    if (pid.isEmpty() || number.isEmpty() || pid.length() > 9 || ! pid.containsOnly ("0123456789") || ! number.containsOnly ("0123456789"))
        return 0;
    return static_cast<pid_t> (pid.getIntValue());
}

// A run stopped outright (SIGKILL, a crash, a power cut) cannot remove its partial file. The
// next run that writes the same file removes those whose process is gone; a process that
// still runs, or runs as another user, keeps its own.
void removeStalePartials (const juce::File& target)
{
    const juce::String prefixes[] = { "." + target.getFileName() + ".partial-", ".lumbrel-render.partial-" };
    for (const auto& entry : juce::RangedDirectoryIterator (target.getParentDirectory(), false, "*", juce::File::findFiles))
    {
        const auto name = entry.getFile().getFileName();
        for (const auto& prefix : prefixes)
        {
            const auto pid = writerOf (name, prefix);
            if (pid <= 0 || pid == ::getpid() || ::kill (pid, 0) == 0 || errno != ESRCH)
                continue;
            if (::unlink (entry.getFile().getFullPathName().toRawUTF8()) == 0)
                std::fprintf (stderr, "lumbrel-render: removed %s, left by a run that was stopped\n",
                              entry.getFile().getFullPathName().toRawUTF8());
            break;
        }
    }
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
        const bool exists = statOf (w.file, st);
        if (exists && ! S_ISREG (st.st_mode))
            throw Failure (w.role + " is not a regular file: " + w.file.getFullPathName());
        // A write-protected file is refused as other tools refuse it, even where the folder
        // would let it be replaced, and even by root, who passes every access check; with
        // the system's own reason, which on a read-only file system is that.
        if (exists)
        {
            int error = (st.st_mode & 0222) == 0 ? EACCES : 0;
            if (error == 0 && ::access (w.file.getFullPathName().toRawUTF8(), W_OK) != 0)
                error = errno;
            if (error != 0)
                failWriting (w.role, w.file, error);
            // In a sticky folder (/tmp) only the file's or the folder's owner may replace a
            // file, though anyone may write into it: found at the rename, after the render,
            // it would fail one output of a job whose others were already written.
            struct stat dir
            {};
            const auto me = ::geteuid();
            if (statOf (folder, dir) && (dir.st_mode & S_ISVTX) != 0 && me != 0 && st.st_uid != me && dir.st_uid != me)
                throw Failure ("cannot write " + w.role + " (" + juce::String (std::strerror (EPERM))
                               + ": another user's file, in a folder where only its owner may replace it): " + w.file.getFullPathName());
        }

        for (const auto& r : reads)
            if (r.file != juce::File() && sameFile (w.file, r.file))
                throw Failure (w.role + " is the " + r.role + " itself, which is never written over: " + r.file.getFullPathName());

        for (size_t j = 0; j < i; ++j)
            if (sameFile (w.file, writes[j].file))
                throw Failure (w.role + " and " + writes[j].role + " are the same file: " + w.file.getFullPathName());
    }
}

void checkAbsent (const NamedFile& f)
{
    struct stat st
    {};
    if (::lstat (f.file.getFullPathName().toRawUTF8(), &st) == 0)
        throw Failure (f.role + " exists, and --no-clobber keeps it: " + f.file.getFullPathName());
}

void failWriting (const juce::String& role, const juce::File& file, int error)
{
    throw Failure ("cannot write " + role + " (" + juce::String (std::strerror (error)) + "): " + file.getFullPathName());
}

namespace
{
/** The file a symbolic link leads to, through every link on the way (as far as 40, as the
    kernel goes); `file` itself when it is none. A relative link is read from its folder. */
juce::File throughLinks (juce::File file)
{
    for (int hops = 0; hops < 40 && file.isSymbolicLink(); ++hops)
        file = file.getParentDirectory().getChildFile (file.getNativeLinkedTarget());
    return file;
}
} // namespace

// Written through a link, as sox and cp write: the link stays, its target gets the new file.
TemporaryFile::TemporaryFile (const juce::File& t, const juce::String& r, bool replacing)
    : target (throughLinks (t)), role (r), replaces (replacing)
{
    installSignalCleanup();
    removeStalePartials (target);

    static std::atomic<int> counter { 0 };
    for (;;)
    {
        const auto suffix = ".partial-" + juce::String (::getpid()) + "-" + juce::String (++counter);
        // A name near the file system's limit has no room for the suffix: a short hidden name then.
        const auto name = target.getFileName().getNumBytesAsUTF8() + static_cast<size_t> (suffix.length()) + 1 <= NAME_MAX
                              ? "." + target.getFileName() + suffix
                              : ".lumbrel-render" + suffix;
        temporary = target.getSiblingFile (name);
        slot = registerPending (temporary);
        descriptor = ::open (temporary.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0)
            return;
        const int error = errno;
        unregisterPending (slot);
        slot = -1;
        if (error != EEXIST)
            failWriting (role, target, error);
    }
}

TemporaryFile::~TemporaryFile()
{
    if (descriptor >= 0)
        ::close (descriptor);
    if (! committed)
        ::unlink (temporary.getFullPathName().toRawUTF8());
    unregisterPending (slot);
}

void TemporaryFile::fail (int error)
{
    if (firstError == 0)
        firstError = error != 0 ? error : EIO;
}

bool TemporaryFile::write (const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*> (data);
    while (size > 0 && firstError == 0)
    {
        const auto written = ::write (descriptor, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) // a write that takes nothing and says nothing would loop forever
        {
            fail (written < 0 ? errno : ENOSPC);
            break;
        }
        bytes += written;
        size -= static_cast<size_t> (written);
    }
    return firstError == 0;
}

juce::int64 TemporaryFile::read (void* data, size_t size)
{
    for (;;)
    {
        const auto count = ::read (descriptor, data, size);
        if (count >= 0 || errno != EINTR)
            return count;
    }
}

juce::int64 TemporaryFile::seek (juce::int64 offset, int whence)
{
    const auto at = ::lseek (descriptor, static_cast<off_t> (offset), whence);
    if (at < 0)
        fail (errno);
    return at;
}

juce::int64 TemporaryFile::length()
{
    struct stat st
    {};
    return ::fstat (descriptor, &st) == 0 ? static_cast<juce::int64> (st.st_size) : -1;
}

void TemporaryFile::throwIfFailed() const
{
    if (firstError != 0)
        failWriting (role, target, firstError);
}

void TemporaryFile::sync()
{
    throwIfFailed(); // a failed sync stays failed: commit never renames such a file
    if (descriptor < 0)
        return;

    // A replaced file keeps its permissions; a new one gets the umask's, as open() gave it.
    struct stat old
    {};
    if (statOf (target, old) && S_ISREG (old.st_mode) && ::fchmod (descriptor, old.st_mode & 07777) != 0)
        fail (errno);

    // Delayed allocation may only now find the disk full: fsync and close are writes too.
    if (firstError == 0 && ::fsync (descriptor) != 0)
        fail (errno);
    if (::close (descriptor) != 0)
        fail (errno);
    descriptor = -1;
    throwIfFailed();
}

void TemporaryFile::commit()
{
    sync();

    // rename() never puts a file in a folder's place, and replaces an old file in one step.
    const auto from = temporary.getFullPathName().toRawUTF8(), to = target.getFullPathName().toRawUTF8();
    if (! replaces)
    {
        // A file that appeared since the check is kept: renamed only where no file is, or,
        // where the file system cannot rename so, linked, which fails where one is.
        bool placed = ::renameat2 (AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0;
        if (! placed && (errno == EINVAL || errno == ENOSYS))
            placed = ::link (from, to) == 0 && ::unlink (from) == 0;
        if (! placed)
        {
            if (errno == EEXIST)
                throw Failure (role + " exists, and --no-clobber keeps it: " + target.getFullPathName());
            failWriting (role, target, errno);
        }
    }
    else if (::rename (from, to) != 0)
        failWriting (role, target, errno);
    committed = true;

    // The rename is an entry in the folder: until the folder is on disk too, a power cut can
    // bring back the old file, or no file. File systems that cannot sync a folder say EINVAL.
    const int folder = ::open (target.getParentDirectory().getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0)
    {
        const bool synced = ::fsync (folder) == 0 || errno == EINVAL || errno == ENOTSUP;
        const int error = errno;
        ::close (folder);
        if (! synced)
            failWriting (role, target, error);
    }
}
} // namespace lumbrel::render
