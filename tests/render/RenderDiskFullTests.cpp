// lumbrel-render on a disk that fills up before the output is whole: it never reports a
// cut file as written, names the file and the reason, and leaves nothing behind.
#include "RenderJob.h"
#include "support/ResourceLimit.h"
#include "support/RenderToolRun.h"

#include <csignal>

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
