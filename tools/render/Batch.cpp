/*
 * Worker threads claim inputs one by one from an atomic counter, render each and report it, while
 * the calling thread waits for them. An output path is the folder plus the input's own file name,
 * so of several inputs that share a name only the first is rendered. While the workers run,
 * everything this code prints goes through one lambda under a mutex, because warnings, summaries
 * and the progress line come from several threads.
 */
#include "Batch.h"

#include "Summary.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

namespace lumbrel::render
{
int renderBatch (const juce::Array<juce::File>& inputs, const juce::File& folder, int jobs,
                 const JobOptions& options, bool quiet)
{
    if (folder.existsAsFile())
        throw Failure ("--out-dir names a file, not a folder: " + folder.getFullPathName());
    if (! folder.isDirectory() && ! folder.createDirectory())
        throw Failure ("cannot create folder: " + folder.getFullPathName());

    // Each file's output is checked against every input of the batch, not only its own.
    auto jobOptions = options;
    for (const auto& input : inputs)
        jobOptions.otherInputs.push_back (input);

    std::mutex printing;
    ProgressLine progress (! quiet);
    // Failures count in done as well, so it reaches total at the end; the files rendered are total
    // minus failed.
    std::atomic<int> next { 0 }, done { 0 }, failed { 0 };
    const int total = inputs.size();

    // Ends the progress line before printing and draws it again afterwards, unless every file is
    // done. Callers raise done first, so after the first of 3 files it reads "1 of 3 files done".
    auto say = [&] (std::FILE* stream, const juce::String& line) {
        std::lock_guard<std::mutex> lock (printing);
        progress.finish();
        std::fprintf (stream, "%s\n", line.toRawUTF8());
        std::fflush (stream);
        if (done < total)
            progress.show (juce::String (done.load()) + " of " + juce::String (total) + " files done");
    };

    auto work = [&] {
        for (int i; (i = next++) < total;)
        {
            const auto& input = inputs.getReference (i);
            const auto output = folder.getChildFile (input.getFileName());
            const auto name = input.getFileName();
            const auto path = input.getFullPathName(); // in messages: two inputs may share a name
            // An exception leaving a thread's function would end the whole program; caught inside
            // the loop, it costs one file and the worker goes on.
            try
            {
                // Two inputs of the same name would both land on one output.
                for (int j = 0; j < i; ++j)
                    if (inputs.getReference (j).getFileName() == name)
                        throw Failure ("another input has the same name (" + inputs.getReference (j).getFullPathName()
                                       + ") and goes to " + output.getFullPathName());

                const auto stats = renderFile (input, output, jobOptions,
                                               [&] (const juce::String& w) { say (stderr, "lumbrel-render: " + path + ": warning: " + w); });
                ++done;
                if (! quiet)
                    say (stdout, summaryLine (input, output, stats));
            }
            catch (const std::exception& e)
            {
                ++done;
                ++failed;
                say (stderr, "lumbrel-render: " + path + ": " + e.what());
            }
        }
    };

    progress.show ("0 of " + juce::String (total) + " files done");
    std::vector<std::thread> workers;
    // With 8 jobs and 3 files, only 3 threads start.
    for (int t = 0; t < std::min (jobs, total); ++t)
        workers.emplace_back (work);
    // The workers use this function's locals by reference, so they must end before it returns.
    for (auto& w : workers)
        w.join();

    progress.finish();
    // Failures are counted on stderr even when quiet.
    if (! quiet || failed > 0)
        std::fprintf (failed > 0 ? stderr : stdout, "%s%d of %d files rendered into %s%s\n", failed > 0 ? "lumbrel-render: " : "",
                      total - failed.load(), total, folder.getFullPathName().toRawUTF8(),
                      failed > 0 ? (", " + juce::String (failed.load()) + " failed").toRawUTF8() : "");
    return failed;
}
} // namespace lumbrel::render
