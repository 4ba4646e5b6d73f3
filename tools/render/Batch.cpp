#include "Batch.h"

#include "Arguments.h"
#include "Summary.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <sys/resource.h>
#include <thread>

namespace lumbrel::render
{
namespace
{
/** As many of `jobs` as the limit on open files allows: each file being rendered holds a
    few descriptors (its input, a sidechain, the temporary output), and more jobs than the
    limit has room for would fail file after file with "Too many open files". */
int jobsTheOpenFileLimitAllows (int jobs, rlim_t& limit)
{
    struct rlimit nofile
    {};
    if (::getrlimit (RLIMIT_NOFILE, &nofile) != 0 || nofile.rlim_cur == RLIM_INFINITY)
        return jobs;
    limit = nofile.rlim_cur;
    int open = 0; // this process's own: the standard streams, JUCE's, libraries'
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/fd"), false, "*", juce::File::findFilesAndDirectories))
    {
        juce::ignoreUnused (entry);
        ++open;
    }
    constexpr long long perJob = 6, spare = 8;
    const auto room = (static_cast<long long> (limit) - open - spare) / perJob;
    return static_cast<int> (std::clamp<long long> (room, 1, jobs));
}
} // namespace

int renderBatch (const juce::Array<juce::File>& inputs, const juce::StringArray& unnamed, const juce::File& folder,
                 int jobs, const JobOptions& options, bool quiet)
{
    if (folder.existsAsFile())
        throw Failure ("--out-dir names a file, not a folder: " + folder.getFullPathName());
    if (! folder.isDirectory() && ! folder.createDirectory())
        throw Failure ("cannot create folder: " + folder.getFullPathName());

    // Each file's output is checked against every input of the batch, not only its own.
    auto jobOptions = options;
    for (const auto& input : inputs)
        jobOptions.otherInputs.push_back (input);

    rlim_t limit = 0;
    const int wanted = std::min (jobs, inputs.size()), allowed = wanted > 0 ? jobsTheOpenFileLimitAllows (wanted, limit) : 0;

    // On a terminal, a progress line for each file being rendered and one for the count; every
    // other line is printed above them, which are then drawn again.
    std::mutex printing;
    ProgressLine progress (! quiet);
    std::atomic<int> next { 0 }, done { 0 }, failed { 0 };
    const int total = inputs.size() + unnamed.size();
    struct Rendering
    {
        juce::String name;
        int percent = 0;
    };
    std::vector<Rendering> rendering (static_cast<size_t> (std::max (1, allowed))); // one per worker; printing guards it

    const auto drawProgress = [&] {
        juce::StringArray lines;
        for (const auto& r : rendering)
            if (r.name.isNotEmpty())
                lines.add ("rendering " + r.name + " " + juce::String (r.percent).paddedLeft (' ', 3) + "%");
        lines.add (juce::String (done.load()) + " of " + juce::String (total) + " files done");
        progress.show (lines);
    };
    auto say = [&] (std::FILE* stream, const juce::String& line) {
        std::lock_guard<std::mutex> lock (printing);
        progress.finish();
        std::fprintf (stream, "%s\n", line.toRawUTF8());
        std::fflush (stream);
        if (done < total)
            drawProgress();
    };
    // A worker's line: its file and how far it has got, or none (an empty name) between files.
    const auto nowRendering = [&] (size_t worker, const juce::String& name, int percent) {
        std::lock_guard<std::mutex> lock (printing);
        rendering[worker] = { name, percent };
        if (name.isNotEmpty())
            drawProgress();
    };

    auto work = [&] (size_t worker) {
        for (int i; (i = next++) < inputs.size();)
        {
            const auto& input = inputs.getReference (i);
            const auto output = folder.getChildFile (input.getFileName());
            const auto name = input.getFileName();
            const auto path = input.getFullPathName(); // in messages: two inputs may share a name
            try
            {
                // Two inputs of the same name would both land on one output.
                for (int j = 0; j < i; ++j)
                    if (inputs.getReference (j).getFileName() == name)
                        throw Failure ("another input has the same name (" + inputs.getReference (j).getFullPathName()
                                       + ") and goes to " + output.getFullPathName());

                int shown = -1;
                const auto stats = renderFile (
                    input, output, jobOptions, [&] (const juce::String& w) { say (stderr, "lumbrel-render: " + path + ": warning: " + w); },
                    [&] (double part) {
                        if (const int percent = static_cast<int> (100.0 * part); percent != shown && ! quiet)
                            nowRendering (worker, name, shown = percent);
                    });
                nowRendering (worker, {}, 0);
                ++done;
                if (! quiet)
                    say (stdout, summaryLine (input.getFileName(), output.getFullPathName(), stats));
            }
            catch (const std::exception& e)
            {
                nowRendering (worker, {}, 0);
                ++done;
                ++failed;
                say (stderr, "lumbrel-render: " + path + ": " + e.what());
            }
        }
    };

    if (allowed < wanted)
        say (stderr, "lumbrel-render: warning: rendering " + juce::String (allowed) + " files at a time, not " + juce::String (wanted)
                         + ": the limit of " + juce::String (static_cast<juce::int64> (limit)) + " open files (ulimit -n) has room for no more");

    for (const auto& name : unnamed)
    {
        ++done;
        ++failed;
        say (stderr, "lumbrel-render: " + notTextReason (name));
    }

    {
        std::lock_guard<std::mutex> lock (printing);
        drawProgress();
    }
    std::vector<std::thread> workers;
    for (int t = 0; t < allowed; ++t)
        workers.emplace_back (work, static_cast<size_t> (t));
    for (auto& w : workers)
        w.join();

    progress.finish();
    if (! quiet || failed > 0)
        std::fprintf (failed > 0 ? stderr : stdout, "%s%d of %d files rendered into %s%s\n", failed > 0 ? "lumbrel-render: " : "",
                      total - failed.load(), total, folder.getFullPathName().toRawUTF8(),
                      failed > 0 ? (", " + juce::String (failed.load()) + " failed").toRawUTF8() : "");
    return failed;
}
} // namespace lumbrel::render
