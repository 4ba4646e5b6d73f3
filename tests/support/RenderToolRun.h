#pragma once

// Running lumbrel-render as a user does, and the files it is run on.
#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <sndfile.h>

#include <fcntl.h>
#include <functional>
#include <map>
#include <string>
#include <type_traits>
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

/** The tool's command line as execv and posix_spawn take it, made before any fork. */
struct ToolCommandLine
{
    explicit ToolCommandLine (const juce::StringArray& args)
    {
        for (const auto& a : args)
            strings.push_back (a.toStdString());
        for (auto& s : strings)
            argv.push_back (s.data());
        argv.push_back (nullptr);
    }
    ToolCommandLine (const ToolCommandLine&) = delete; // argv points into strings

    std::vector<std::string> strings { LUMBREL_RENDER_BINARY };
    std::vector<char*> argv;
};

/** What the tool wrote into `f`, trimmed. A debug build of JUCE announces its version
    first; that line is not the tool's. */
inline juce::String toolOutputOf (const juce::File& f)
{
    juce::StringArray lines;
    lines.addLines (f.loadFileAsString());
    lines.removeEmptyStrings();
    for (int i = lines.size(); --i >= 0;)
        if (lines[i].startsWith ("JUCE v"))
            lines.remove (i);
    return lines.joinIntoString ("\n").trim();
}

/** Runs the tool in `folder` with `args`. `whileRunning`, if given, is called with the
    child's process ID once it has started, and may signal it. `environment` entries
    ("HOME=/tmp/x") are added to the tool's environment, in front of this one's. */
inline ToolRun runTool (const juce::File& folder, const juce::StringArray& args,
                        const std::function<void (pid_t)>& whileRunning = {},
                        const juce::StringArray& environment = {})
{
    const auto outFile = juce::File::createTempFile ("stdout"), errFile = juce::File::createTempFile ("stderr");
    ToolCommandLine command (args);
    auto& argv = command.argv;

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

    run.out = toolOutputOf (outFile);
    run.err = toolOutputOf (errFile);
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

/** The libsndfile subtype that stores `bits` of integers (8 signed or unsigned) or floats. */
inline int subtypeFor (int bits, bool isFloat, bool unsigned8 = false)
{
    if (isFloat)
        return bits == 64 ? SF_FORMAT_DOUBLE : SF_FORMAT_FLOAT;
    switch (bits)
    {
        case 8:
            return unsigned8 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_S8;
        case 16:
            return SF_FORMAT_PCM_16;
        case 24:
            return SF_FORMAT_PCM_24;
        default:
            return SF_FORMAT_PCM_32;
    }
}

/** Writes `samples` (interleaved, in [-1, 1)) through libsndfile as `sfFormat` (major and
    subtype). Integers are stored as the nearest code of `bits`, which may be fewer than
    the subtype holds (a 20-bit signal in a 24-bit container); `channelMap` is libsndfile's. */
inline bool writeSound (const juce::File& file, int sfFormat, int channels, int rate, const std::vector<double>& samples,
                        int bits = 0, const std::vector<int>& channelMap = {})
{
    SF_INFO info {};
    info.samplerate = rate;
    info.channels = channels;
    info.format = sfFormat;
    file.deleteFile();
    SNDFILE* f = sf_open (file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
    if (f == nullptr)
        return false;
    if (! channelMap.empty())
        sf_command (f, SFC_SET_CHANNEL_MAP_INFO, const_cast<int*> (channelMap.data()), static_cast<int> (channelMap.size() * sizeof (int)));
    const int sub = sfFormat & SF_FORMAT_SUBMASK;
    const auto frames = static_cast<sf_count_t> (samples.size()) / channels;
    if (sub == SF_FORMAT_FLOAT || sub == SF_FORMAT_DOUBLE || sub == SF_FORMAT_VORBIS || sub == SF_FORMAT_OPUS
        || sub == SF_FORMAT_MPEG_LAYER_III)
    {
        sf_writef_double (f, samples.data(), frames);
    }
    else
    {
        const int depth = bits > 0 ? bits : sub == SF_FORMAT_PCM_16 ? 16
                                        : sub == SF_FORMAT_PCM_24   ? 24
                                        : sub == SF_FORMAT_PCM_32   ? 32
                                                                    : 8;
        const double scale = std::ldexp (1.0, depth - 1);
        std::vector<int> codes;
        for (double v : samples)
        {
            const auto code = juce::jlimit<juce::int64> (static_cast<juce::int64> (-scale), static_cast<juce::int64> (scale) - 1,
                                                         static_cast<juce::int64> (std::llround (v * scale)));
            codes.push_back (static_cast<int> (static_cast<juce::uint32> (code) << (32 - depth)));
        }
        sf_writef_int (f, codes.data(), frames);
    }
    return sf_close (f) == 0;
}

/** Writes a WAV file through libsndfile, then, if asked, makes its header claim another length. */
inline void writeWav (const juce::File& file, const WavFormat& format, const std::vector<double>& samples)
{
    std::vector<int> map;
    for (const auto& [bit, position] : { std::pair<juce::uint32, int> { 0x1, SF_CHANNEL_MAP_FRONT_LEFT },
                                         { 0x2, SF_CHANNEL_MAP_FRONT_RIGHT },
                                         { 0x4, SF_CHANNEL_MAP_FRONT_CENTER },
                                         { 0x8, SF_CHANNEL_MAP_LFE },
                                         { 0x10, SF_CHANNEL_MAP_REAR_LEFT },
                                         { 0x20, SF_CHANNEL_MAP_REAR_RIGHT } })
        if ((format.channelMask & bit) != 0)
            map.push_back (position);
    const int major = format.channelMask != 0 ? SF_FORMAT_WAVEX : SF_FORMAT_WAV;
    ASSERT_TRUE (writeSound (file, major | subtypeFor (format.bits, format.isFloat, true), format.channels, format.rate, samples,
                             format.bits, map));

    if (format.claimedFrames >= 0)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        auto* b = static_cast<char*> (bytes.getData());
        const auto data = std::search (b, b + bytes.getSize(), "data", "data" + 4) - b;
        ASSERT_LT (data + 8, static_cast<juce::int64> (bytes.getSize()));
        const auto claimed = std::min<juce::int64> (format.claimedFrames * format.channels * format.bits / 8, 0xffffffffLL);
        for (int i = 0; i < 4; ++i) // little-endian, as RIFF sizes are
            b[data + 4 + i] = static_cast<char> ((claimed >> (8 * i)) & 0xff);
        file.replaceWithData (bytes.getData(), bytes.getSize());
    }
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

/** The stored sample codes of an audio file as libsndfile reads them (integers left-justified
    in 32 bits, or float bits), with its format; empty if it cannot read it. */
struct StoredAudio
{
    int format = 0; // libsndfile's major format and subtype
    unsigned bits = 0;
    bool isFloat = false;
    double rate = 0.0;
    int channels = 0;
    std::vector<std::vector<int>> codes;
    juce::int64 length() const { return codes.empty() ? 0 : static_cast<juce::int64> (codes[0].size()); }
    int major() const { return format & SF_FORMAT_TYPEMASK; }
};

inline StoredAudio readStored (const juce::File& file)
{
    StoredAudio a;
    SF_INFO info {};
    SNDFILE* f = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &info);
    if (f == nullptr)
        return a;
    a.format = info.format;
    a.rate = info.samplerate;
    a.channels = info.channels;
    switch (info.format & SF_FORMAT_SUBMASK)
    {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
            a.bits = 8;
            break;
        case SF_FORMAT_PCM_16:
            a.bits = 16;
            break;
        case SF_FORMAT_PCM_24:
            a.bits = 24;
            break;
        case SF_FORMAT_PCM_32:
            a.bits = 32;
            break;
        case SF_FORMAT_DOUBLE:
            a.bits = 64;
            a.isFloat = true;
            break;
        default:
            a.bits = 32;
            a.isFloat = true;
    }
    std::vector<int> interleaved (static_cast<size_t> (4096 * info.channels));
    std::vector<float> floats (interleaved.size());
    a.codes.assign (static_cast<size_t> (info.channels), {});
    for (;;)
    {
        const auto got = a.isFloat ? sf_readf_float (f, floats.data(), 4096) : sf_readf_int (f, interleaved.data(), 4096);
        if (got <= 0)
            break;
        if (a.isFloat)
            std::memcpy (interleaved.data(), floats.data(), floats.size() * sizeof (float));
        for (sf_count_t i = 0; i < got; ++i)
            for (int ch = 0; ch < info.channels; ++ch)
                a.codes[static_cast<size_t> (ch)].push_back (interleaved[static_cast<size_t> (i * info.channels + ch)]);
    }
    sf_close (f);
    return a;
}

/** Every sample of an audio file, interleaved, as libsndfile decodes it into `Sample`: int,
    left-justified in 32 bits whatever the encoding, or double, 64-bit floats unrounded.
    Empty if it cannot read the file. */
template <typename Sample>
std::vector<Sample> decodedSamples (const juce::File& f)
{
    SF_INFO info {};
    std::vector<Sample> samples;
    if (SNDFILE* s = sf_open (f.getFullPathName().toRawUTF8(), SFM_READ, &info))
    {
        samples.resize (static_cast<size_t> (info.frames * info.channels));
        const auto count = static_cast<sf_count_t> (samples.size());
        if constexpr (std::is_same_v<Sample, double>)
            samples.resize (static_cast<size_t> (sf_read_double (s, samples.data(), count)));
        else
            samples.resize (static_cast<size_t> (sf_read_int (s, samples.data(), count)));
        sf_close (s);
    }
    return samples;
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
