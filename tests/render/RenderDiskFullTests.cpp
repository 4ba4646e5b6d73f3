// lumbrel-render on a disk that fills up before the output is whole: it never reports a
// cut file as written, names the file and the reason, and leaves nothing behind.
#include "RenderJob.h"
#include "support/ResourceLimit.h"
#include "support/RenderToolRun.h"

#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>

using namespace lumbrel;
using namespace lumbrel::test;

namespace
{
constexpr int frames = 24000;

struct Case
{
    const char* output;
    int bytesShort; // how far below the whole output's size the disk fills up
};

// Each writer finishes differently: the WAV and AIFF writers go back to the header at the
// end, the FLAC and Ogg writers flush their last frames and pages when they are closed.
// One byte short fails the very last write.
const Case cases[] = {
    { "out.wav", 1 },
    { "out.wav", 50000 },
    { "out.aiff", 1 },
    { "out.aiff", 50000 },
    { "out.flac", 1 },
    { "out.flac", 50000 },
    { "out.ogg", 1 },
};

class RenderDiskFull : public ToolFolder
{
protected:
    void SetUp() override
    {
        ToolFolder::SetUp();
        writeWav (file ("in.wav"), { 2, 48000, 16 }, loudNoise (2, frames));
        // SIGXFSZ would stop this test at the limit, as it would the tool without its own handling.
        std::signal (SIGXFSZ, SIG_IGN);
    }

    /** The size of the whole output the tool writes for `name` (the same bytes each time). */
    juce::int64 wholeSize (const juce::String& name)
    {
        const auto run = runTool (folder, { "in.wav", "whole-" + name });
        EXPECT_EQ (run.exitCode, 0) << run.err;
        const auto size = file ("whole-" + name).getSize();
        file ("whole-" + name).deleteFile();
        return size;
    }
};
} // namespace

TEST_F (RenderDiskFull, ARenderThatCannotBeWrittenWholeFailsInProcessAndKeepsTheOldFile)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.output) + ", " + juce::String (c.bytesShort) + " bytes short");
        const auto limit = wholeSize (c.output) - c.bytesShort;
        file (c.output).replaceWithText ("the old output");
        const auto before = contentsOf (folder);

        juce::String message;
        {
            ResourceLimit full (RLIMIT_FSIZE, static_cast<rlim_t> (limit));
            try
            {
                render::renderFile (file ("in.wav"), file (c.output), {}, [] (const juce::String&) {});
            }
            catch (const render::Failure& e)
            {
                message = e.what();
            }
        }
        EXPECT_EQ (message, "cannot write output (File too large): " + file (c.output).getFullPathName());
        EXPECT_TRUE (contentsOf (folder) == before) << "the old output was changed, or a file was left behind";
    }
}

TEST_F (RenderDiskFull, TheCommandExitsWithOneLineNamingTheFileAndTheReason)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.output) + ", " + juce::String (c.bytesShort) + " bytes short");
        const auto limit = wholeSize (c.output) - c.bytesShort;
        const auto before = contentsOf (folder);

        ToolRun run;
        {
            ResourceLimit full (RLIMIT_FSIZE, static_cast<rlim_t> (limit));
            run = runTool (folder, { "in.wav", c.output });
        }
        EXPECT_EQ (run.exitCode, 1);
        EXPECT_EQ (run.err, "lumbrel-render: cannot write output (File too large): " + file (c.output).getFullPathName());
        EXPECT_TRUE (run.out.isEmpty()) << "a summary for a file not written: " << run.out;
        EXPECT_TRUE (contentsOf (folder) == before) << "a file was left behind";
    }
}

TEST_F (RenderDiskFull, InABatchTheFileThatDidNotFitIsNamedAndCountedAndTheOthersGoOn)
{
    writeWav (file ("short.wav"), { 2, 48000, 16 }, loudNoise (2, frames / 4));
    const auto limit = wholeSize ("in.wav") / 2; // room for the short file, not for the long one
    file ("rendered").createDirectory();

    ToolRun run;
    {
        ResourceLimit full (RLIMIT_FSIZE, static_cast<rlim_t> (limit));
        run = runTool (folder, { "--out-dir", "rendered", "-j", "1", "in.wav", "short.wav" });
    }
    EXPECT_EQ (run.exitCode, 1);
    juce::StringArray errors;
    errors.addLines (run.err);
    ASSERT_EQ (errors.size(), 2) << run.err;
    EXPECT_TRUE (errors[0].contains ("cannot write output (File too large): " + file ("rendered/in.wav").getFullPathName())) << run.err;
    EXPECT_TRUE (errors[1].contains ("1 of 2 files rendered") && errors[1].contains ("1 failed")) << run.err;

    EXPECT_FALSE (file ("rendered/in.wav").exists());
    EXPECT_EQ (readStored (file ("rendered/short.wav")).length(), frames / 4);
    EXPECT_EQ (file ("rendered").getNumberOfChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, "*"),
               file ("rendered").getNumberOfChildFiles (juce::File::findFiles, "*"))
        << "a temporary file was left behind";
}

namespace
{
/** What a render onto a tiny file system left: its exit status, its stderr, and the names
    in the file system afterwards. `made` is false where no such file system can be made
    without root (user namespaces switched off), and the test is then skipped. */
struct SmallDiskRun
{
    bool made = false;
    int exitCode = -1;
    juce::String err;
    juce::StringArray left;
};

void writeAll (int fd, const char* text) { [[maybe_unused]] auto n = ::write (fd, text, std::strlen (text)); }

/** Renders `args` (run in `folder`) with a tmpfs of `bytes` mounted on `mountPoint`, in a mount
    namespace of a child of its own, so nothing of it is seen outside. */
SmallDiskRun renderOntoASmallDisk (const juce::File& folder, const juce::File& mountPoint, int bytes, const juce::StringArray& args)
{
    // Everything the child needs is made before it forks: it only makes system calls.
    ToolCommandLine command (args);
    auto& argv = command.argv;
    const auto folderPath = folder.getFullPathName().toStdString(), mountPath = mountPoint.getFullPathName().toStdString();
    const auto oldOutput = mountPath + "/out.wav";
    const auto options = "size=" + std::to_string (bytes);
    char uidMap[64], gidMap[64];
    std::snprintf (uidMap, sizeof uidMap, "0 %u 1", static_cast<unsigned> (::getuid()));
    std::snprintf (gidMap, sizeof gidMap, "0 %u 1", static_cast<unsigned> (::getgid()));
    const auto errFile = juce::File::createTempFile ("stderr");
    const auto errPath = errFile.getFullPathName().toStdString();

    int report[2];
    if (::pipe (report) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::close (report[0]);
        if (::unshare (CLONE_NEWUSER | CLONE_NEWNS) != 0)
            ::_exit (77);
        for (const auto& [path, text] : { std::pair<const char*, const char*> { "/proc/self/setgroups", "deny" },
                                          { "/proc/self/uid_map", uidMap },
                                          { "/proc/self/gid_map", gidMap } })
        {
            const int fd = ::open (path, O_WRONLY);
            if (fd >= 0)
            {
                writeAll (fd, text);
                ::close (fd);
            }
        }
        if (::mount (nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount ("lumbrel-small-disk", mountPath.c_str(), "tmpfs", 0, options.c_str()) != 0)
            ::_exit (77);
        if (const int fd = ::open (oldOutput.c_str(), O_WRONLY | O_CREAT, 0644); fd >= 0)
        {
            writeAll (fd, "the old output");
            ::close (fd);
        }

        const pid_t tool = ::fork();
        if (tool == 0)
        {
            const int err = ::open (errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int null = ::open ("/dev/null", O_WRONLY);
            if (err < 0 || null < 0 || ::chdir (folderPath.c_str()) != 0)
                ::_exit (78);
            ::dup2 (null, 1);
            ::dup2 (err, 2);
            ::execv (argv[0], argv.data());
            ::_exit (78);
        }
        int status = 0;
        ::waitpid (tool, &status, 0);
        char line[64];
        std::snprintf (line, sizeof line, "%d\n", WIFEXITED (status) ? WEXITSTATUS (status) : -1);
        writeAll (report[1], line);
        if (DIR* dir = ::opendir (mountPath.c_str()))
        {
            while (const dirent* entry = ::readdir (dir))
                if (std::strcmp (entry->d_name, ".") != 0 && std::strcmp (entry->d_name, "..") != 0)
                {
                    writeAll (report[1], entry->d_name);
                    writeAll (report[1], "\n");
                }
            ::closedir (dir);
        }
        if (const int fd = ::open (oldOutput.c_str(), O_RDONLY); fd >= 0)
        {
            char old[64] = {};
            [[maybe_unused]] auto n = ::read (fd, old, sizeof old - 1);
            writeAll (report[1], "old:");
            writeAll (report[1], old);
            writeAll (report[1], "\n");
        }
        ::_exit (0);
    }
    ::close (report[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = ::read (report[0], buffer, sizeof buffer)) > 0;)
        text.append (buffer, static_cast<size_t> (n));
    ::close (report[0]);
    int status = 0;
    ::waitpid (child, &status, 0);

    SmallDiskRun run;
    run.made = WIFEXITED (status) && WEXITSTATUS (status) == 0;
    juce::StringArray lines;
    lines.addLines (juce::String (text));
    lines.removeEmptyStrings();
    if (run.made && ! lines.isEmpty())
    {
        run.exitCode = lines[0].getIntValue();
        lines.remove (0);
        run.left = lines;
    }
    // A debug build of JUCE announces its version first; that line is not ours.
    juce::StringArray errors;
    errors.addLines (errFile.loadFileAsString());
    errors.removeEmptyStrings();
    for (int i = errors.size(); --i >= 0;)
        if (errors[i].startsWith ("JUCE v"))
            errors.remove (i);
    run.err = errors.joinIntoString ("\n").trim();
    errFile.deleteFile();
    return run;
}
} // namespace

TEST_F (RenderDiskFull, OnAFileSystemTooSmallForTheOutputTheOldFileStaysAndNothingIsLeft)
{
    // Room for less than each output needs: the disk fills up before the end.
    struct Case
    {
        const char* output;
        int bytes;
    };
    const Case cases[] = { { "out.wav", 64 * 1024 }, { "out.flac", 32 * 1024 }, { "out.aiff", 64 * 1024 } };
    file ("small").createDirectory();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.output);
        const auto target = juce::String ("small/") + c.output;
        const auto run = renderOntoASmallDisk (folder, file ("small"), c.bytes, { "in.wav", target });
        if (! run.made)
            GTEST_SKIP() << "no tmpfs can be mounted here without root";

        EXPECT_EQ (run.exitCode, 1);
        EXPECT_EQ (run.err, "lumbrel-render: cannot write output (No space left on device): " + file (target).getFullPathName());
        juce::StringArray expected { "out.wav", "old:the old output" };
        EXPECT_EQ (run.left.joinIntoString (", "), expected.joinIntoString (", ")) << "a file was left behind, or the old one lost";
    }
}
