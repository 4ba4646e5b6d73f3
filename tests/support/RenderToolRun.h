#pragma once

// Running lumbrel-render as a user does, and the files it is run on.
#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <fcntl.h>
#include <functional>
#include <map>
#include <string>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace lumbrel::test
{
struct ToolRun
{
    int exitCode = -1; // -1 when stopped by a signal
    int signal = 0;
    juce::String out, err; // stdout and stderr, each trimmed
};

/** Runs the tool in `folder` with `args`. `whileRunning`, if given, is called with the
    child's process ID once it has started, and may signal it. `environment` entries
    ("HOME=/tmp/x") are added to the tool's environment, in front of this one's. */
inline ToolRun runTool (const juce::File& folder, const juce::StringArray& args,
                        const std::function<void (pid_t)>& whileRunning = {},
                        const juce::StringArray& environment = {})
{
    const auto outFile = juce::File::createTempFile ("stdout"), errFile = juce::File::createTempFile ("stderr");
    std::vector<std::string> strings { LUMBREL_RENDER_BINARY };
    for (const auto& a : args)
        strings.push_back (a.toStdString());
    std::vector<char*> argv;
    for (auto& s : strings)
        argv.push_back (s.data());
    argv.push_back (nullptr);

    std::vector<std::string> envStrings;
    for (const auto& e : environment)
        envStrings.push_back (e.toStdString());
    std::vector<char*> envp;
    for (auto& e : envStrings)
        envp.push_back (e.data());
    for (char** e = environ; *e != nullptr; ++e)
        envp.push_back (*e);
    envp.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addchdir_np (&actions, folder.getFullPathName().toRawUTF8());
    posix_spawn_file_actions_addopen (&actions, 1, outFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen (&actions, 2, errFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    ToolRun run;
    pid_t pid = 0;
    if (posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0)
    {
        if (whileRunning)
            whileRunning (pid);
        int status = 0;
        ::waitpid (pid, &status, 0);
        run.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
        run.signal = WIFSIGNALED (status) ? WTERMSIG (status) : 0;
    }
    posix_spawn_file_actions_destroy (&actions);

    // A debug build of JUCE announces its version first; that line is not ours.
    auto clean = [] (const juce::File& f) {
        juce::StringArray lines;
        lines.addLines (f.loadFileAsString());
        lines.removeEmptyStrings();
        for (int i = lines.size(); --i >= 0;)
            if (lines[i].startsWith ("JUCE v"))
                lines.remove (i);
        return lines.joinIntoString ("\n").trim();
    };
    run.out = clean (outFile);
    run.err = clean (errFile);
    outFile.deleteFile();
    errFile.deleteFile();
    return run;
}

/** Every file under `folder` (links as links) and its bytes: to show that nothing read
    was changed and nothing was left behind. */
inline std::map<juce::String, std::string> contentsOf (const juce::File& folder)
{
    // Bytes as std::string: JUCE 7.0.5 copies and compares an empty MemoryBlock through a null pointer.
    std::map<juce::String, std::string> files;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
    {
        const auto& f = entry.getFile();
        std::string bytes;
        if (f.isSymbolicLink())
            bytes = f.getLinkedTarget().getFullPathName().toStdString();
        else if (! f.isDirectory())
            if (juce::MemoryBlock block; f.loadFileAsData (block) && block.getSize() > 0)
                bytes.assign (static_cast<const char*> (block.getData()), block.getSize());
        files[f.getRelativePathFrom (folder) + (f.isDirectory() ? "/" : "")] = std::move (bytes);
    }
    return files;
}

/** Samples as stored in a WAV file: integer codes, or float values. */
struct WavFormat
{
    int channels = 2;
    int rate = 48000;
    int bits = 24;
    bool isFloat = false;
    juce::uint32 channelMask = 0;   // nonzero: WAVE_FORMAT_EXTENSIBLE with this mask
    juce::int64 claimedFrames = -1; // what the header says, if not the truth
};

/** Writes a WAV file byte by byte, independently of every WAV writer under test.
    `samples` are interleaved, in [-1, 1); integers are stored as the nearest code. */
inline void writeWav (const juce::File& file, const WavFormat& format, const std::vector<double>& samples)
{
    juce::MemoryOutputStream data;
    const double scale = std::ldexp (1.0, format.bits - 1);
    for (double v : samples)
    {
        if (format.isFloat && format.bits == 64)
            data.writeDouble (v);
        else if (format.isFloat)
            data.writeFloat (static_cast<float> (v));
        else
        {
            const auto code = juce::jlimit<juce::int64> (static_cast<juce::int64> (-scale), static_cast<juce::int64> (scale) - 1,
                                                         static_cast<juce::int64> (std::llround (v * scale)));
            for (int b = 0; b < format.bits / 8; ++b)
                data.writeByte (static_cast<char> (format.bits == 8 ? (code + 128) : (code >> (8 * b))));
        }
    }

    const int blockAlign = format.channels * format.bits / 8;
    const auto frames = format.claimedFrames >= 0 ? format.claimedFrames : static_cast<juce::int64> (samples.size()) / format.channels;
    const auto claimedBytes = static_cast<juce::uint32> (std::min<juce::int64> (frames * blockAlign, 0xffffffffLL));
    const bool extensible = format.channelMask != 0;
    const int tag = format.isFloat ? 3 : 1;

    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt (static_cast<int> (4 + 8 + (extensible ? 40 : 16) + 8 + data.getDataSize()));
    out.write ("WAVE", 4);
    out.write ("fmt ", 4);
    out.writeInt (extensible ? 40 : 16);
    out.writeShort (static_cast<short> (extensible ? 0xfffe : tag));
    out.writeShort (static_cast<short> (format.channels));
    out.writeInt (format.rate);
    out.writeInt (format.rate * blockAlign);
    out.writeShort (static_cast<short> (blockAlign));
    out.writeShort (static_cast<short> (format.bits));
    if (extensible)
    {
        static const juce::uint8 guidTail[14] = { 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 };
        out.writeShort (22);
        out.writeShort (static_cast<short> (format.bits));
        out.writeInt (static_cast<int> (format.channelMask));
        out.writeShort (static_cast<short> (tag));
        out.write (guidTail, sizeof guidTail);
    }
    out.write ("data", 4);
    out.writeInt (static_cast<int> (claimedBytes));
    out << data.getMemoryBlock();
    file.replaceWithData (out.getData(), out.getDataSize());
}

/** Noise of `level` (peak) on every channel, interleaved, with a near full-scale impulse:
    loud enough that the transform's rounding shows if it is not dealt with. */
inline std::vector<double> loudNoise (int channels, int frames, double level = 0.7, int seed = 9)
{
    juce::Random random (seed);
    std::vector<double> samples (static_cast<size_t> (channels * frames));
    for (auto& s : samples)
        s = level * (random.nextDouble() * 2.0 - 1.0);
    samples[static_cast<size_t> (channels * (frames / 2))] = 0.999;
    return samples;
}

/** The stored sample codes of an audio file as JUCE reads them (left-justified in 32 bits,
    or float bits), with its format; empty if JUCE cannot read it. */
struct StoredAudio
{
    juce::String format;
    unsigned bits = 0;
    bool isFloat = false;
    double rate = 0.0;
    int channels = 0;
    std::vector<std::vector<int>> codes;
    juce::int64 length() const { return codes.empty() ? 0 : static_cast<juce::int64> (codes[0].size()); }
};

inline StoredAudio readStored (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file.createInputStream()));
    StoredAudio a;
    if (reader == nullptr)
        return a;
    a.format = reader->getFormatName();
    a.bits = reader->bitsPerSample;
    a.isFloat = reader->usesFloatingPointData;
    a.rate = reader->sampleRate;
    a.channels = static_cast<int> (reader->numChannels);
    a.codes.assign (reader->numChannels, std::vector<int> (static_cast<size_t> (reader->lengthInSamples)));
    std::vector<int*> pointers;
    for (auto& c : a.codes)
        pointers.push_back (c.data());
    reader->read (pointers.data(), static_cast<int> (pointers.size()), 0, static_cast<int> (reader->lengthInSamples), false);
    return a;
}

/** A fresh folder for one test, removed afterwards. */
class ToolFolder : public testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::createTempFile ("lumbrel-render");
        folder.createDirectory();
    }
    void TearDown() override
    {
        folder.setReadOnly (false, true);
        folder.deleteRecursively();
    }
    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    juce::File folder;
};
} // namespace lumbrel::test
