// lumbrel-render run the way a careless or hostile user would: whatever it is asked,
// it never writes over what it reads and never leaves a file behind.
#include "plugin/PluginProcessor.h"
#include "support/RenderToolRun.h"
#include "support/ResourceLimit.h"

#include <csignal>
#include <cstdlib>

using namespace lumbrel;
using namespace lumbrel::test;

namespace
{
/** A FLAC file's signature and STREAMINFO block, claiming `bits` per sample and no audio. */
juce::MemoryBlock flacHeaderOfDepth (int bits)
{
    // Gives 42 bytes: the 4-byte signature, a 4-byte block header and the 34 bytes that header
    // announces (2 + 2 + 6 + 8 + 16). `bits` has to lie between 1 and 32, as a larger value would
    // spill out of its 5-bit field into the channel count.
    juce::MemoryOutputStream out;
    out.write ("fLaC", 4);
    out.writeIntBigEndian (static_cast<int> (0x80000000u | 34u)); // the last metadata block: STREAMINFO, 34 bytes
    out.writeShortBigEndian (4096);                               // smallest and largest block
    out.writeShortBigEndian (4096);
    for (int i = 0; i < 6; ++i) // smallest and largest frame: not known
        out.writeByte (0);
    // 20 bits of rate, 3 of channels - 1, 5 of bits - 1, 36 of length (0: not known).
    const juce::uint64 packed = (juce::uint64 (48000) << 44) | (juce::uint64 (1) << 41) | (juce::uint64 (bits - 1) << 36);
    // The fields fill the 64 bits from the top down, so each shift is the width of what lies
    // below: 36 for the depth, 36 + 5 = 41 for the channels, 41 + 3 = 44 for the rate. A depth of
    // 20 is stored as 19, and stereo as 1.
    out.writeInt64BigEndian (static_cast<juce::int64> (packed));
    for (int i = 0; i < 16; ++i) // no MD5
        out.writeByte (0);
    return out.getMemoryBlock();
}

class RenderSafety : public ToolFolder
{
protected:
    // Lays out the files that the command lines in the tests name. Several carry a .wav name
    // without being audio, so that they can be given as an output without being refused for their
    // extension first.
    void SetUp() override
    {
        ToolFolder::SetUp();
        writeWav (file ("in.wav"), {}, loudNoise (2, 48000));
        writeWav (file ("key.wav"), {}, loudNoise (2, 48000, 0.5, 3));
        // Differs from in.wav in its rate, which makes it a sidechain that does not fit.
        writeWav (file ("rate.wav"), { 2, 44100 }, loudNoise (2, 44100));

        // A real state, taken from a fresh processor. As settings.wav it serves as a state file,
        // as an output that must not replace that state, and as an input that is not audio.
        LumbrelProcessor processor;
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        file ("settings.wav").replaceWithData (state.getData(), state.getSize());

        // The same preset under two names: the .wav one can also be named as the output.
        for (auto* name : { "mine.lumbrelpreset", "preset.wav" })
            file (name).replaceWithText ("<LUMBRELPRESET><PARAM id=\"depth\" value=\"8\"/></LUMBRELPRESET>");
        writeWav (file ("keep.wav"), {}, loudNoise (2, 4800, 0.5, 5));
        file ("keep.wav").setReadOnly (true);
        // Readable audio, but with more channels than a sidechain may have.
        ASSERT_TRUE (writeSound (file ("six.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 6, 48000, loudNoise (6, 4800)));
        // Only a header, which is enough to state a depth of 20 bits.
        file ("flac20.flac").replaceWithData (flacHeaderOfDepth (20).getData(), flacHeaderOfDepth (20).getSize());
        {
            // A WAV whose rate field holds its largest value, 4294967295 Hz.
            writeWav (file ("rate-max.wav"), {}, loudNoise (2, 4800));
            juce::MemoryBlock bytes;
            file ("rate-max.wav").loadFileAsData (bytes);
            auto* b = static_cast<char*> (bytes.getData());
            const auto fmt = std::search (b, b + bytes.getSize(), "fmt ", "fmt " + 4) - b;
            // The rate lies 12 bytes past the chunk's id: 4 of id, 4 of size, 2 of tag and 2 of
            // channels. Four bytes of 0xff make it 4294967295.
            std::memset (b + fmt + 12, 0xff, 4);
            file ("rate-max.wav").replaceWithData (bytes.getData(), bytes.getSize());
        }

        file ("sub").createDirectory();
        file ("demo").createDirectory();
        writeWav (file ("demo/demo-output.wav"), {}, loudNoise (2, 4800));
        // Protected, so a demo written into this folder meets a file it may not replace.
        file ("demo/demo-output.wav").setReadOnly (true);
        file ("in.wav").createSymbolicLink (file ("link.wav"), true);
        // nowhere.wav is not created, so this link exists while its target does not. A check that
        // follows links would call the name free.
        file ("nowhere.wav").createSymbolicLink (file ("dangling.wav"), true);
        // A hard link has a path of its own and is no symbolic link, so comparing paths, even
        // resolved ones, does not show that it is in.wav. The file's identity has to be compared.
        ASSERT_EQ (::link (file ("in.wav").getFullPathName().toRawUTF8(), file ("hard.wav").getFullPathName().toRawUTF8()), 0);
    }
};
} // namespace

TEST_F (RenderSafety, HostileCasesFailAtOnceWithOneLineAndTouchNothing)
{
    struct Case
    {
        const char* what;
        juce::StringArray args;
        // A part of the message, enough to show that the run failed for the reason meant and not
        // for some other one.
        const char* says;
        int exitCode = 1; // 2: a command line the tool cannot take, refused before any file is read
    };
    // Exit code 1 is expected where a file or its content is at fault, 2 where the command line
    // alone is wrong. Numbers are tried at their edges: the choice 4294967296 is 2^32, which would
    // become the valid index 0 if cut to 32 bits. The rows that save a state over another file
    // name a good input and output as well, so an out.wav left by a late refusal shows up in the
    // comparison below.
    const Case cases[] = {
        { "state saved over the input", { "in.wav", "out.wav", "--save-state", "in.wav" }, "state output is the input itself" },
        { "output over the sidechain", { "in.wav", "key.wav", "--sidechain", "key.wav" }, "output is the sidechain itself" },
        { "output over the state file", { "in.wav", "settings.wav", "--state", "settings.wav" }, "output is the state file itself" },
        { "state saved over the output", { "in.wav", "out.wav", "--save-state", "out.wav" }, "are the same file" },
        { "output is ./input", { "in.wav", "./in.wav" }, "output is the input itself" },
        { "output is sub/../input", { "in.wav", "sub/../in.wav" }, "output is the input itself" },
        { "output is ../folder/input", { "in.wav", "../" + juce::String (folder.getFileName()) + "/in.wav" }, "output is the input itself" },
        { "output is a link to the input", { "in.wav", "link.wav" }, "output is the input itself" },
        { "output is a hard link", { "in.wav", "hard.wav" }, "output is the input itself" },
        { "output is an empty folder", { "in.wav", "sub" }, "output is a folder" },
        { "output ends in a slash", { "in.wav", "out/" }, "names a folder", 2 },
        { "output in a missing folder", { "in.wav", "missing/out.wav" }, "folder that does not exist" },
        { "output where none can be made", { "in.wav", "/proc/lumbrel-out.wav" }, "cannot write output" },
        { "state where none can be made", { "in.wav", "out.wav", "--save-state", "/proc/lumbrel.state" }, "cannot write state output" },
        { "output of an unknown kind", { "in.wav", "out.mp4" }, "cannot write .mp4 files" },
        { "input is a folder", { "sub", "out.wav" }, "input is a folder" },
        { "input named by nothing", { "", "out.wav" }, "empty file name", 2 },
        { "input that is not audio", { "settings.wav", "out.wav" }, "not an audio file of any kind the tool reads" },
        { "sidechain at another rate", { "in.wav", "out.wav", "--sidechain", "rate.wav" }, "sidechain sample rate" },
        { "number with two signs", { "in.wav", "out.wav", "--set", "depth=--3" }, "malformed value for depth", 2 },
        { "number with two points", { "in.wav", "out.wav", "--set", "depth=1.2.3" }, "malformed value for depth", 2 },
        { "range instead of a number", { "in.wav", "out.wav", "--set", "depth=1-2" }, "malformed value for depth", 2 },
        { "depth above its range", { "in.wav", "out.wav", "--set", "depth=1000" }, "out of range for depth", 2 },
        { "depth below its range", { "in.wav", "out.wav", "--set", "depth=-5" }, "out of range for depth", 2 },
        { "frequency in the wrong unit", { "in.wav", "out.wav", "--set", "highFreq=8 ms" }, "malformed value for highFreq", 2 },
        { "choice index past the end", { "in.wav", "out.wav", "--set", "stereo=3" }, "unknown choice for stereo", 2 },
        { "choice index that wraps to a valid one", { "in.wav", "out.wav", "--set", "stereo=4294967296" }, "unknown choice for stereo", 2 },
        { "preset number past the end", { "in.wav", "out.wav", "--preset", "16" }, "unknown preset", 2 },
        { "-j without --out-dir", { "in.wav", "out.wav", "-j", "2" }, "needs --out-dir", 2 },
        { "state saved over the preset file", { "in.wav", "out.wav", "--preset", "./mine.lumbrelpreset", "--save-state", "mine.lumbrelpreset" }, "state output is the preset file itself" },
        { "output over the preset file", { "in.wav", "preset.wav", "--preset", "./preset.wav" }, "output is the preset file itself" },
        { "write-protected output", { "in.wav", "keep.wav" }, "cannot write output (Permission denied): " },
        { "write-protected state output", { "in.wav", "out.wav", "--save-state", "keep.wav" }, "cannot write state output (Permission denied): " },
        { "six-channel sidechain", { "in.wav", "out.wav", "--sidechain", "six.wav" }, "only a mono or stereo sidechain" },
        // An unset variable in a script: dropped, the empty value would make b.wav the output.
        { "empty --out-dir", { "--out-dir", "", "in.wav", "key.wav" }, "--out-dir needs a value, not an empty text", 2 },
        { "empty preset name", { "in.wav", "out.wav", "--preset", "" }, "--preset needs a value, not an empty text", 2 },
        { "empty sidechain", { "in.wav", "out.wav", "--sidechain", "" }, "--sidechain needs a value, not an empty text", 2 },
        { "blank preset name", { "in.wav", "out.wav", "--preset", " " }, "--preset needs a name", 2 },
        // A state or preset that never ends, or is far too large, is refused unread.
        { "state from a device", { "in.wav", "out.wav", "--state", "/dev/zero" }, "state file is not a regular file: /dev/zero" },
        { "state printed from a device", { "--print-state", "/dev/zero" }, "state file is not a regular file: /dev/zero" },
        { "preset from a device", { "in.wav", "out.wav", "--preset", "/dev/zero" }, "cannot use preset file /dev/zero: not a regular file" },
        { "audio file as a state", { "in.wav", "out.wav", "--state", "in.wav" }, "state file is too large: " },
        { "folder as a preset", { "in.wav", "out.wav", "--preset", "sub/" }, "/sub: a folder" },
        { "protected demo output", { "--demo", "demo" }, "cannot write demo output (Permission denied): " },
        { "files with --demo", { "in.wav", "out.wav", "--demo", "demo" }, "unexpected argument 'in.wav'", 2 },
        { "files with --snapshot", { "--snapshot", "x.png", "in.wav", "out.wav" }, "unexpected argument 'in.wav'", 2 },
        { "state printed and saved", { "--print-state", "--save-state", "s.state" }, "--save-state does nothing with --print-state", 2 },
        { "state printed into a folder", { "--print-state", "--out-dir", "sub", "in.wav" }, "--out-dir does nothing with --print-state", 2 },
        { "state printed with a sidechain", { "--print-state", "--sidechain", "key.wav" }, "--sidechain does nothing with --print-state", 2 },
        { "two lists at once", { "--list-presets", "--list-params" }, "--list-params does nothing with --list-presets", 2 },
        { "a quiet demo", { "--demo", "demo", "-q" }, "--quiet does nothing with --demo", 2 },
        { "a scale for a render", { "in.wav", "out.wav", "--scale", "2" }, "--scale is for --snapshot only", 2 },
        { "a snapshot as a JPEG", { "--snapshot", "x.jpg" }, "--snapshot writes a PNG picture, and its name must end in .png: ", 2 },
        { "a snapshot with no extension", { "--snapshot", "picture" }, "its name must end in .png", 2 },
        { "a snapshot over a WAV", { "--snapshot", "in.wav" }, "its name must end in .png", 2 },
        // A value attached (--name=value, -j4) is held to the same rules as one apart.
        { "a switch given a value", { "in.wav", "out.wav", "--quiet=yes" }, "--quiet takes no value, not 'yes'", 2 },
        { "an attached empty value", { "in.wav", "out.wav", "--set=" }, "--set needs a value, not an empty text", 2 },
        { "an attached empty folder", { "--out-dir=", "in.wav", "key.wav" }, "--out-dir needs a value, not an empty text", 2 },
        { "jobs attached out of range", { "--out-dir", "sub", "-j0", "in.wav" }, "-j takes a whole number from 1 to 64, not '0'", 2 },
        { "an unknown option with a value", { "in.wav", "out.wav", "--depth=6" }, "unknown option --depth", 2 },
        { "an attached value out of range", { "in.wav", "out.wav", "--set=depth=1000" }, "out of range for depth", 2 },
        { "an output kept by -n", { "in.wav", "rate.wav", "-n" }, "output exists, and --no-clobber keeps it: " },
        { "a state output kept by --no-clobber", { "in.wav", "out.wav", "--save-state", "settings.wav", "--no-clobber" },
          "state output exists, and --no-clobber keeps it: " },
        { "a dangling link kept by -n", { "in.wav", "dangling.wav", "-n" }, "output exists, and --no-clobber keeps it: " },
        { "no clobbering a printed state", { "--print-state", "-n" }, "--no-clobber does nothing with --print-state", 2 },
        { "a type for a named file", { "in.wav", "out.wav", "--type", "flac" }, "--type names the format written to standard output", 2 },
        { "a type for a batch", { "--out-dir", "sub", "-t", "flac", "in.wav" }, "--type names the format written to standard output", 2 },
        { "an unknown type", { "in.wav", "-", "--type", "mp4" }, "--type takes wav, w64, aiff, aifc, caf, flac, ogg, opus or mp3, not 'mp4'", 2 },
        { "standard input in a batch", { "--out-dir", "sub", "-" }, "standard input has no name to render into sub under", 2 },
        // libsndfile 1.2.0 decodes FLAC at 8, 16 and 24 bits only: refused, never written wrong.
        { "20-bit FLAC input", { "flac20.flac", "out.wav" }, "cannot read input (" },
        { "a rate of 4294967295 Hz", { "rate-max.wav", "out.wav" }, "cannot read input (" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Taken anew for each case, so a change is charged to the case that made it.
        const auto before = contentsOf (folder);
        const auto run = runTool (folder, c.args);

        EXPECT_EQ (run.exitCode, c.exitCode);
        EXPECT_TRUE (run.err.startsWith ("lumbrel-render: ")) << run.err;
        EXPECT_TRUE (run.err.contains (c.says)) << run.err;
        // One message and nothing after it, so a second complaint or a usage text would fail here.
        EXPECT_FALSE (run.err.containsChar ('\n')) << run.err;
        EXPECT_TRUE (run.out.isEmpty()) << run.out;
        // The whole folder is compared, not just the files named, so a forgotten temporary file
        // counts as a change too.
        EXPECT_TRUE (contentsOf (folder) == before) << "a file was changed, added or removed";
    }
}

TEST_F (RenderSafety, StoppedBySignalItLeavesNoFileBehind)
{
    // Long enough that the signal arrives mid-render.
    writeWav (file ("long.wav"), { 2, 48000, 16 }, loudNoise (2, 48000 * 120));
    // SIGQUIT's default also dumps core; the core is not the tool's to clean up.
    ResourceLimit noCore (RLIMIT_CORE, 0);

    // A new process for each signal. long.wav is written once, before the loop, and so belongs to
    // each snapshot of the folder.
    for (int signal : { SIGTERM, SIGINT, SIGHUP, SIGQUIT })
    {
        SCOPED_TRACE (signal);
        const auto before = contentsOf (folder);
        const auto run = runTool (folder, { "long.wav", "out.wav" }, [&] (pid_t pid) {
            // Signalled as soon as the temporary file has its first bytes: the render is under
            // way then, and a fast machine can finish two minutes of audio in a fraction of a
            // second.
            auto started = [&] {
                // The output is built under a hidden name next to its final place,
                // ".out.wav.partial-" and a suffix, so finding that file shows how far the run has
                // come.
                const auto partials = folder.findChildFiles (juce::File::findFiles, false, ".out.wav.partial-*");
                return ! partials.isEmpty() && partials[0].getSize() > 0;
            };
            // Polls for at most 5000 x 2 ms = 10 s. After that the signal is sent anyway, so a run
            // that never starts writing cannot hang the test.
            for (int wait = 0; wait < 5000 && ! started(); ++wait)
                juce::Thread::sleep (2);
            ::kill (pid, signal);
        });

        // The process has to end by the signal itself. Cleaning up and then exiting with a code of
        // its own would hide from the caller that it was interrupted.
        EXPECT_EQ (run.signal, signal);
        EXPECT_TRUE (contentsOf (folder) == before) << "a file was left behind";
    }
}

TEST_F (RenderSafety, AClosedPipeDoesNotStopARenderHalfway)
{
    // `lumbrel-render ... | head -1` closes the pipe early: the render still ends whole.
    writeWav (file ("long.wav"), { 2, 48000, 16 }, loudNoise (2, 48000 * 20));
    // SIGPIPE is sent directly instead of closing a real pipe, which puts it in the middle of the
    // render. Its default action ends a process, so the exit code of 0 below shows that the tool
    // does not leave it at the default.
    const auto run = runTool (folder, { "long.wav", "out.wav" }, [&] (pid_t pid) {
        // Waits up to 1000 x 10 ms = 10 s for the temporary file to appear, then sends the signal
        // in any case.
        for (int wait = 0; wait < 1000 && folder.findChildFiles (juce::File::findFiles, false, ".out.wav.partial-*").isEmpty(); ++wait)
            juce::Thread::sleep (10);
        ::kill (pid, SIGPIPE);
    });
    EXPECT_EQ (run.exitCode, 0) << run.err;
    // The length shows that the render went on to its end: 20 s at 48000 Hz are 960000 frames.
    EXPECT_EQ (readStored (file ("out.wav")).length(), 48000 * 20);
    EXPECT_TRUE (folder.findChildFiles (juce::File::findFiles, false, ".*partial*").isEmpty());
}

TEST_F (RenderSafety, AFailedWriteToStandardOutputIsAFailure)
{
    // These commands print text and render nothing, so a failure to write it is the only thing
    // that can go wrong in them.
    for (const auto* command : { "--print-state", "--list-params", "--list-presets", "--help", "--version" })
    {
        SCOPED_TRACE (command);
        // Linux's /dev/full refuses each write with "No space left on device". With buffered
        // output that may surface only at the final flush, so a tool that does not check the flush
        // would report success. Stderr goes to a file of its own and stays readable.
        const auto line = "cd '" + folder.getFullPathName() + "' && '" LUMBREL_RENDER_BINARY "' " + command
                          + " > /dev/full 2> err.txt";
        // std::system returns a wait status and not the exit code, hence the macros below.
        const int status = std::system (line.toRawUTF8());
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 1) << status;
        EXPECT_EQ (toolOutputOf (file ("err.txt")),
                   "lumbrel-render: cannot write to standard output (No space left on device)");
    }
}

TEST_F (RenderSafety, APartialFileLeftByAStoppedRunIsRemovedByTheNext)
{
    // A process that has ended, and one that still runs (this test).
    const pid_t ended = ::fork();
    // _exit and not exit: the child is a copy of the test process, and exit would run its handlers
    // and flush its buffered output a second time.
    if (ended == 0)
        ::_exit (0);
    ::waitpid (ended, nullptr, 0);
    // The name holds the output's name, the id of the process that wrote it and a number. The
    // child has been waited for by now, so its id no longer belongs to a process; before that it
    // would still be a zombie holding the id.
    const auto stale = file (".out.wav.partial-" + juce::String (ended) + "-1");
    const auto running = file (".out.wav.partial-" + juce::String (::getpid()) + "-1");
    const auto otherName = file (".other.wav.partial-" + juce::String (ended) + "-1");
    for (const auto& f : { stale, running, otherName })
        f.replaceWithText ("half a render");

    // Only `stale` meets both conditions for removal: it belongs to this output and its process
    // has ended. The other two files each miss one of them.
    const auto run = runTool (folder, { "in.wav", "out.wav", "-q" });
    EXPECT_EQ (run.exitCode, 0) << run.err;
    EXPECT_FALSE (stale.exists());
    EXPECT_TRUE (running.exists()) << "a running process's file was removed";
    EXPECT_TRUE (otherName.exists()) << "another output's file was removed";
    // The whole text is compared, so the removal is reported even under -q, and nothing else is.
    EXPECT_EQ (run.err, "lumbrel-render: removed " + stale.getFullPathName() + ", left by a run that was stopped");
}

TEST_F (RenderSafety, AnOutputThatIsALinkIsWrittenThroughIt)
{
    writeWav (file ("old.wav"), {}, loudNoise (2, 4800, 0.5, 9));
    // The same file in two places, since the links lead both into sub and out of it.
    file ("old.wav").copyFileTo (file ("sub/old.wav"));
    struct Case
    {
        const char* link;
        juce::String leadsTo; // as the link holds it
        const char* target;
    };
    // A relative link counts from the folder it lies in, not from the current one: sub/up.wav
    // holds "../old.wav" and so leads to old.wav beside sub. twice.wav goes through relative.wav,
    // which makes two links to follow.
    const Case cases[] = {
        { "relative.wav", "sub/old.wav", "sub/old.wav" },
        { "sub/up.wav", "../old.wav", "old.wav" },
        { "absolute.wav", file ("sub/new.wav").getFullPathName(), "sub/new.wav" }, // not there yet
        { "twice.wav", "relative.wav", "sub/old.wav" },
    };
    // Made with symlink itself so that the link holds leadsTo exactly as written here, relative or
    // not.
    for (const auto& c : cases)
        ASSERT_EQ (::symlink (c.leadsTo.toRawUTF8(), file (c.link).getFullPathName().toRawUTF8()), 0) << c.link;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.link);
        // Starts each case from a known target of 4800 frames, or none for sub/new.wav.
        // relative.wav and twice.wav share a target, and without this the second could pass on
        // what the first wrote.
        file (c.target).deleteFile();
        if (juce::String (c.target) != "sub/new.wav")
            writeWav (file (c.target), {}, loudNoise (2, 4800, 0.5, 9));
        const auto run = runTool (folder, { "in.wav", c.link, "-q" });
        ASSERT_EQ (run.exitCode, 0) << run.err;
        // Renaming a finished file onto the link's own path would replace the link and leave its
        // target as it was; this check and the next catch both halves of that.
        EXPECT_TRUE (file (c.link).isSymbolicLink()) << "the link was replaced by a file";
        // in.wav has 48000 frames and the old target 4800, so the length tells which of the two is
        // there.
        EXPECT_EQ (readStored (file (c.target)).length(), 48000) << "the link's target was not written";
    }
    // Searched through subfolders too, as a temporary file may lie beside the link's target in
    // sub.
    EXPECT_TRUE (folder.findChildFiles (juce::File::findFiles, true, ".*partial*").isEmpty());
}

TEST_F (RenderSafety, AReadOnlyFileSystemIsNamedAsSuch)
{
    // A read-only file system of the test's own, in a mount namespace of its own.
    const auto mounted = file ("ro");
    mounted.createDirectory();
    // Each call mounts afresh: the mount belongs to the new namespace and goes away with its last
    // process. The file system is filled while still writable and only then remounted read-only.
    // err.txt is opened by the outer shell in the test folder, which stays writable.
    const auto inside = [&] (const juce::String& commands) {
        const auto line = "cd '" + folder.getFullPathName() + "' && unshare -m sh -c 'mount -t tmpfs none ro && cp in.wav ro/ "
                          + "&& touch ro/old.wav && mount -o remount,ro ro && " + commands + "' 2> err.txt";
        return std::system (line.toRawUTF8());
    };
    // A trial run with a command that does nothing: if it fails, the mount is not possible here,
    // which says nothing about the tool.
    if (inside ("true") != 0)
        GTEST_SKIP() << "no mount namespace here: " << file ("err.txt").loadFileAsString();

    // One output that exists and one that does not; both have to be refused with the same reason.
    for (const auto* output : { "ro/old.wav", "ro/new.wav" })
    {
        SCOPED_TRACE (output);
        // exec puts the tool in the place of the shell, so the status that comes back is the
        // tool's own.
        const int status = inside ("exec " LUMBREL_RENDER_BINARY " ro/in.wav " + juce::String (output));
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 1) << status;
        EXPECT_EQ (toolOutputOf (file ("err.txt")),
                   "lumbrel-render: cannot write output (Read-only file system): " + file (output).getFullPathName());
    }
}

TEST_F (RenderSafety, AnAiffOutputPastFourGigabytesIsRefusedBeforeAnyWork)
{
    // A W64 file of 800 million stereo 24-bit frames (4.5 GiB), sparse: its header says so,
    // and the file is made that long without writing the audio.
    writeSound (file ("long.w64"), SF_FORMAT_W64 | SF_FORMAT_PCM_24, 2, 48000, loudNoise (2, 480));
    juce::MemoryBlock bytes;
    file ("long.w64").loadFileAsData (bytes);
    auto* b = static_cast<char*> (bytes.getData());
    const auto data = static_cast<size_t> (std::search (b, b + bytes.getSize(), "data", "data" + 4) - b);
    // A W64 chunk starts with a 16-byte GUID and an 8-byte size, so the audio begins 24 bytes
    // after the data chunk does. 800000000 x 6 = 4800000000 bytes of audio, which divided by 2^30
    // is 4.47, the 4.5 GiB of the message.
    const juce::uint64 audio = 800000000ull * 6, total = data + 24 + audio;
    // Writes both sizes in little-endian order, byte i holding bits 8i to 8i + 7. W64 counts a
    // chunk's own header in its size, hence audio + 24, and the riff size covers the whole file.
    for (size_t i = 0; i < 8; ++i)
    {
        b[16 + i] = static_cast<char> ((total >> (8 * i)) & 0xff);               // the riff size
        b[data + 16 + i] = static_cast<char> (((audio + 24) >> (8 * i)) & 0xff); // the data chunk's
    }
    // Keeps the header up to the first byte of audio; truncate then extends the file to `total`
    // with a hole that reads as zeros and takes up no disk space.
    file ("long.w64").replaceWithData (b, data + 24);
    ASSERT_EQ (::truncate (file ("long.w64").getFullPathName().toRawUTF8(), static_cast<off_t> (total)), 0);

    for (const auto* output : { "out.aiff", "out.aifc" })
    {
        SCOPED_TRACE (output);
        const auto run = runTool (folder, { "long.w64", output });
        EXPECT_EQ (run.exitCode, 1);
        EXPECT_TRUE (run.err.contains ("it holds at most 4 GiB of audio and this one is 4.5 GiB (write a .wav, .w64 or .caf instead)"))
            << run.err;
        // The pattern also matches a hidden ".out.aiff.partial-" file, so not even a temporary
        // file may have been started.
        EXPECT_TRUE (folder.findChildFiles (juce::File::findFiles, false, "*out.*").isEmpty());
    }
}

TEST_F (RenderSafety, AFileOnlyItsOwnerMayReplaceIsRefusedBeforeAnyWork)
{
    // In a sticky folder anyone may write to another user's file but not replace it, and the
    // tool replaces. It runs as another user here, on this test's files.
    if (::geteuid() != 0 || std::system ("command -v setpriv > /dev/null") != 0)
        GTEST_SKIP() << "needs root and setpriv, to run the tool as another user";
    const auto sticky = file ("sticky");
    sticky.createDirectory();
    // 01000 is the sticky bit and 0777 lets anyone create files here, so the other user could
    // write a new out.wav.
    ASSERT_EQ (::chmod (sticky.getFullPathName().toRawUTF8(), 01777), 0);
    file ("in.wav").copyFileTo (sticky.getChildFile ("in.wav"));
    file ("in.wav").copyFileTo (sticky.getChildFile ("theirs.wav"));
    sticky.getChildFile ("theirs.state").replaceWithText ("theirs");
    // Writable by anyone, so the refusal cannot come from the files' own mode. It has to come from
    // their owner and the sticky folder, which is why the message says "Operation not permitted"
    // and not "Permission denied".
    for (const auto* name : { "theirs.wav", "theirs.state" })
        ASSERT_EQ (::chmod (sticky.getChildFile (name).getFullPathName().toRawUTF8(), 0666), 0);

    struct Case
    {
        const char* what;
        const char* args;
        const char* says;
    };
    const Case cases[] = {
        { "output", "in.wav theirs.wav", "lumbrel-render: cannot write output (Operation not permitted: another user's file" },
        // Found only at the end, the audio would be written and the state refused.
        { "state output", "in.wav out.wav --save-state theirs.state",
          "lumbrel-render: cannot write state output (Operation not permitted: another user's file" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto before = contentsOf (sticky);
        // The tool runs under the ids 65534, without the extra groups of root. err.txt is placed
        // one folder up: inside the sticky folder it would count as an added file in the
        // comparison below.
        const auto line = "cd '" + sticky.getFullPathName() + "' && setpriv --reuid=65534 --regid=65534 --clear-groups "
                          + "env HOME=/nonexistent '" LUMBREL_RENDER_BINARY "' " + c.args + " 2> ../err.txt";
        const int status = std::system (line.toRawUTF8());
        const auto err = toolOutputOf (file ("err.txt"));
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 1) << status;
        EXPECT_TRUE (err.startsWith (c.says) && ! err.containsChar ('\n')) << err;
        // For the state row this also shows that out.wav, which the other user was free to create,
        // was not written before the refusal.
        EXPECT_TRUE (contentsOf (sticky) == before) << "a file was changed, added or removed";
    }
}

TEST_F (RenderSafety, ADashIsStandardInputOrOutputAndAPipeGetsTheWholeFileOrAFailure)
{
    file ("notes.txt").replaceWithText ("not audio");
    file ("tmp").createDirectory(); // the tool's $TMPDIR: nothing may be left in it
    // The same render between named files, against which the streamed ones are compared.
    ASSERT_EQ (runTool (folder, { "in.wav", "ref.wav", "-q" }).exitCode, 0);
    const auto tool = juce::String ("'" LUMBREL_RENDER_BINARY "'");

    struct Case
    {
        const char* what;
        // In a pipeline the exit code is that of the last command. Where the output goes through
        // cat, the tool's own success therefore shows in the samples and in its report on stderr.
        juce::String command; // run in the folder, stderr into err.txt
        int exitCode;
        const char* sameAsRef; // a file that must equal ref.wav's samples, or nullptr
        const char* says;      // in stderr
    };
    // With "-" as the output, the audio has standard output to itself and the tool's report goes
    // to stderr. The FLAC row chains two runs, both bypassed, so its samples can be checked
    // against in.wav after the loop.
    const Case cases[] = {
        { "input from a pipe", "cat in.wav | " + tool + " - piped.wav -q", 0, "piped.wav", "" },
        { "input redirected", tool + " - redirected.wav -q < in.wav", 0, "redirected.wav", "" },
        { "output to a pipe", tool + " in.wav - | cat > out.wav", 0, "out.wav", "in.wav -> standard output: 0:01.00" },
        { "output redirected", tool + " in.wav - > file.wav", 0, "file.wav", "in.wav -> standard output: " },
        { "FLAC through a pipe", tool + " in.wav - -t flac -q --set bypass=on | " + tool + " - back.flac -q --set bypass=on", 0, nullptr, "" },
        { "output to a full disk", tool + " in.wav - > /dev/full", 1, nullptr,
          "lumbrel-render: cannot write to standard output (No space left on device)" },
        { "input that is not audio", "cat notes.txt | " + tool + " - out.wav", 1, nullptr,
          "lumbrel-render: input is not an audio file of any kind the tool reads: standard input" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The parentheses collect the stderr of each command in the row into err.txt, and the
        // exported TMPDIR reaches each run of the tool.
        const auto line = "cd '" + folder.getFullPathName() + "' && export TMPDIR=\"$PWD/tmp\" && ( " + c.command + " ) 2> err.txt";
        const int status = std::system (line.toRawUTF8());
        const auto err = toolOutputOf (file ("err.txt"));
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == c.exitCode) << status << ": " << err;
        EXPECT_TRUE (err.contains (c.says)) << err;
        if (c.sameAsRef != nullptr)
        {
            // Only the samples are compared, so the header of a streamed file is free to differ
            // from ref.wav's.
            EXPECT_TRUE (readStored (file (c.sameAsRef)).codes == readStored (file ("ref.wav")).codes) << "not the whole render";
        }
        // Two counts added up: visible files and folders first, then files whose names begin with
        // a dot, which the first count leaves out. It is made for the failing rows as well.
        EXPECT_EQ (file ("tmp").getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*")
                       + file ("tmp").findChildFiles (juce::File::findFiles, false, ".*").size(),
                   0)
            << "a file was left in $TMPDIR";
    }
    // A FLAC stream on standard output is whole: its samples come back bit for bit.
    EXPECT_TRUE (readStored (file ("back.flac")).codes == readStored (file ("in.wav")).codes);

    // Audio is not written to a terminal.
    if (std::system ("command -v script > /dev/null") == 0)
    {
        // script runs the command on a pseudo-terminal, and -e passes its exit code on. The tool's
        // stderr is that terminal too, so the message ends up in terminal.txt along with anything
        // else it prints; the typescript itself goes to /dev/null.
        const auto line = "cd '" + folder.getFullPathName() + "' && script -qec \"" + tool + " in.wav -\" /dev/null > terminal.txt";
        const int status = std::system (line.toRawUTF8());
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 1) << status;
        EXPECT_TRUE (file ("terminal.txt").loadFileAsString().contains ("lumbrel-render: standard output is a terminal, which audio is not written to"))
            << file ("terminal.txt").loadFileAsString();
    }
}
