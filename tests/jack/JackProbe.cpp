// A small JACK client pair that plays into the Standalone and records what comes out:
//   lumbrel_jack_probe TARGET-CLIENT SECONDS FOLDER
// "lumbrel-probe-player" plays noise with a steady 3 kHz resonance and a click each second
// into the target's first two inputs (silence into its next two, the sidechain), and
// "lumbrel-probe-recorder" records what the player played (dry.wav) and the target's two
// outputs (wet.wav), each in the same cycle it reaches the recorder, as 32-bit float WAVs.
// Two clients, so the graph runs player, target, recorder in order within each cycle. It
// prints the xruns the server reported while recording.
#include <jack/jack.h>
#include <sndfile.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Runs two JACK process callbacks, one generating a test signal and one capturing four inputs,
// while main sets them up and waits. Setup has a fixed order: buffers, ports and callbacks first,
// then activation, then connections, because JACK refuses to connect ports of an inactive client.
// The threads meet in Recorder's atomics: main raises `recording`, the callback advances
// `written`, and main polls it until the buffers are full. The captured samples are read only
// after both clients are deactivated, and are then written to disk.
constexpr double toneHz = 3000.0;

// Once the client is active, only the process callback touches `random` and `t`, so they need no
// locking.
struct Player
{
    jack_client_t* client = nullptr;
    jack_port_t* main[2] {};
    jack_port_t* key[2] {};
    // The fixed seed starts the same sequence of noise on every run.
    std::minstd_rand random { 20270104 };
    double rate = 48000.0;
    // Frames since activation, not since recording began, so tone and clicks run on unbroken from
    // one cycle to the next, and the first click may fall anywhere within the recording's first
    // second.
    long long t = 0;

    static int process (jack_nframes_t n, void* self)
    {
        auto& p = *static_cast<Player*> (self);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        // JACK may hand out a different buffer in each cycle, so the pointers are fetched anew
        // every time.
        auto* left = static_cast<float*> (jack_port_get_buffer (p.main[0], n));
        auto* right = static_cast<float*> (jack_port_get_buffer (p.main[1], n));
        // An output buffer is not cleared by JACK, so silence has to be written.
        for (int k = 0; k < 2; ++k)
            std::fill_n (static_cast<float*> (jack_port_get_buffer (p.key[k], n)), n, 0.0f);
        for (jack_nframes_t i = 0; i < n; ++i, ++p.t)
        {
            // The phase is computed in double, since a float would lose precision as t grows. At
            // 48000 Hz the tone repeats every 16 frames.
            const auto tone = static_cast<float> (0.2 * std::sin (2.0 * M_PI * toneHz * static_cast<double> (p.t) / p.rate));
            // A single frame in the middle of each second: at 48000 Hz, frames 24000, 72000 and so
            // on.
            const float click = p.t % static_cast<long long> (p.rate) == static_cast<long long> (p.rate / 2) ? 0.7f : 0.0f;
            // Each channel draws its own noise, while tone and click are common to both. The peak
            // stays within 0.05 + 0.2 + 0.7 = 0.95, below full scale.
            left[i] = 0.05f * noise (p.random) + tone + click;
            right[i] = 0.05f * noise (p.random) + tone + click;
        }
        return 0;
    }
};

struct Recorder
{
    jack_client_t* client = nullptr;
    jack_port_t* dry[2] {};
    jack_port_t* wet[2] {};
    std::vector<float> dryFrames, wetFrames; // interleaved stereo, allocated before activation
    // Counts stereo frames, not floats: frame n lies at 2n and 2n + 1 in both vectors.
    std::atomic<size_t> written { 0 };
    std::atomic<int> xruns { 0 };
    std::atomic<bool> recording { false };

    static int process (jack_nframes_t n, void* self)
    {
        auto& r = *static_cast<Recorder*> (self);
        if (! r.recording.load())
            return 0;
        const float* in[4] = { static_cast<const float*> (jack_port_get_buffer (r.dry[0], n)),
                               static_cast<const float*> (jack_port_get_buffer (r.dry[1], n)),
                               static_cast<const float*> (jack_port_get_buffer (r.wet[0], n)),
                               static_cast<const float*> (jack_port_get_buffer (r.wet[1], n)) };
        size_t at = r.written.load();
        // Stops at the end of the buffers even in mid-cycle. With room for two frames (size 4), at
        // = 1 gives 3 < 4 and is stored, at = 2 gives 5 and ends the loop.
        for (jack_nframes_t i = 0; i < n && 2 * at + 1 < r.dryFrames.size(); ++i, ++at)
            for (int c = 0; c < 2; ++c)
            {
                r.dryFrames[2 * at + static_cast<size_t> (c)] = in[c][i];
                r.wetFrames[2 * at + static_cast<size_t> (c)] = in[2 + c][i];
            }
        // Stored once per cycle, after the samples, so a count that main reads never runs ahead of
        // the data.
        r.written.store (at);
        return 0;
    }

    static int xrun (void* self)
    {
        ++static_cast<Recorder*> (self)->xruns;
        return 0;
    }
};

jack_client_t* open (const char* name)
{
    jack_status_t status {};
    // Joins a running server only, and never starts one. Failure ends the process, so callers get
    // a usable client.
    auto* client = jack_client_open (name, JackNoStartServer, &status);
    if (client == nullptr)
    {
        std::fprintf (stderr, "lumbrel_jack_probe: no JACK server to join (status 0x%x)\n", static_cast<unsigned> (status));
        std::exit (1);
    }
    return client;
}

void connect (jack_client_t* client, const std::string& from, const std::string& to)
{
    // `from` must be an output port and `to` an input, by full name. Any nonzero result ends the
    // process, even the one for a connection that already exists.
    if (jack_connect (client, from.c_str(), to.c_str()) != 0)
    {
        std::fprintf (stderr, "lumbrel_jack_probe: cannot connect %s to %s\n", from.c_str(), to.c_str());
        std::exit (1);
    }
}

bool write (const std::string& path, const std::vector<float>& frames, size_t count, int rate)
{
    SF_INFO info {};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open (path.c_str(), SFM_WRITE, &info);
    if (f == nullptr)
        return false;
    const bool whole = sf_writef_float (f, frames.data(), static_cast<sf_count_t> (count)) == static_cast<sf_count_t> (count);
    // sf_close comes first in the condition so that the file is closed even after a short write.
    return sf_close (f) == 0 && whole;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf (stderr, "usage: lumbrel_jack_probe TARGET-CLIENT SECONDS FOLDER\n");
        return 2;
    }
    const std::string target = argv[1];
    const double seconds = std::atof (argv[2]);
    const std::string folder = argv[3];

    Player player;
    Recorder recorder;
    player.client = open ("lumbrel-probe-player");
    recorder.client = open ("lumbrel-probe-recorder");
    const int rate = static_cast<int> (jack_get_sample_rate (player.client));
    player.rate = rate;
    // For example, 2.5 seconds at 48000 Hz are 120000 frames, or 240000 floats in each vector.
    const auto frames = static_cast<size_t> (seconds * rate);
    recorder.dryFrames.assign (2 * frames, 0.0f);
    recorder.wetFrames.assign (2 * frames, 0.0f);

    const char* names[2] = { "1", "2" };
    for (int c = 0; c < 2; ++c)
    {
        player.main[c] = jack_port_register (player.client, (std::string ("main_") + names[c]).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        player.key[c] = jack_port_register (player.client, (std::string ("key_") + names[c]).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        recorder.dry[c] = jack_port_register (recorder.client, (std::string ("dry_") + names[c]).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        recorder.wet[c] = jack_port_register (recorder.client, (std::string ("wet_") + names[c]).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    }
    jack_set_process_callback (player.client, Player::process, &player);
    jack_set_process_callback (recorder.client, Recorder::process, &recorder);
    jack_set_xrun_callback (recorder.client, Recorder::xrun, &recorder);
    if (jack_activate (player.client) != 0 || jack_activate (recorder.client) != 0)
    {
        std::fprintf (stderr, "lumbrel_jack_probe: cannot activate\n");
        return 1;
    }

    for (int c = 0; c < 2; ++c)
    {
        const std::string n = names[c];
        connect (player.client, "lumbrel-probe-player:main_" + n, target + ":in_" + n);
        // The key ports go to the target's third and fourth inputs: key_1 to in_3, key_2 to in_4.
        connect (player.client, "lumbrel-probe-player:key_" + n, target + ":in_" + std::to_string (c + 3));
        connect (player.client, "lumbrel-probe-player:main_" + n, "lumbrel-probe-recorder:dry_" + n);
        // This connection makes the recorder depend on the target, so JACK runs it after the
        // target in each cycle.
        connect (player.client, target + ":out_" + n, "lumbrel-probe-recorder:wet_" + n);
    }

    // A moment for the connections to settle, then the recording.
    std::this_thread::sleep_for (std::chrono::milliseconds (500));
    // Drops any xruns counted while the graph was being connected.
    recorder.xruns.store (0);
    recorder.recording.store (true);
    // Ten seconds of grace beyond the recording's length; if the callbacks stop coming, `written`
    // stops growing and the loop below would otherwise never end.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds + 10.0);
    while (recorder.written.load() < frames)
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            std::fprintf (stderr, "lumbrel_jack_probe: the server stopped running the graph\n");
            return 1;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
    recorder.recording.store (false);

    // After deactivation the callback no longer runs, so main can read the vectors without a race.
    jack_deactivate (recorder.client);
    jack_deactivate (player.client);
    const int xruns = recorder.xruns.load();
    jack_client_close (recorder.client);
    jack_client_close (player.client);

    if (! write (folder + "/dry.wav", recorder.dryFrames, frames, rate) || ! write (folder + "/wet.wav", recorder.wetFrames, frames, rate))
    {
        std::fprintf (stderr, "lumbrel_jack_probe: cannot write the recordings into %s\n", folder.c_str());
        return 1;
    }
    // The count goes to stdout and the error messages to stderr, so a script can read the result
    // by itself.
    std::printf ("xruns %d\n", xruns);
    return 0;
}
