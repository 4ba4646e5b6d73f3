#!/usr/bin/env python3
"""The Standalone on a real JACK server, as a user plays through it.

  standalone_jack_test.py --standalone BIN --probe BIN --render BIN [--seconds N]

Starts jackd with its dummy driver (48 kHz, 256 frames) under a server name of its own, and
the Standalone under a virtual display with settings that choose JACK, unmute its input and
hold a state in Live. lumbrel_jack_probe plays noise with a 3 kHz resonance and a click each
second into it and records what comes out. It checks that the resonance comes down, that
Live's output is aligned with its input to the sample (each click comes out where it went
in), and that the server reported no xrun. It stops what it started.
"""
import argparse
import array
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from virtual_display import VirtualDisplay  # noqa: E402

RATE = 48000
PERIOD = 256
TONE = 3000.0
CLIENT = "Lumbrel"


class Failure(Exception):
    pass


def juce_base64(data):
    """JUCE's MemoryBlock::toBase64Encoding, as the Standalone keeps its plug-in's state."""
    alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
    value = int.from_bytes(data, "little")
    return f"{len(data)}." + "".join(alphabet[(value >> (6 * i)) & 63] for i in range((len(data) * 8 + 5) // 6))


def settings(state):
    """The Standalone's settings file: JACK's system ports in and out, four inputs (the main
    pair and the sidechain's), the input not muted, and the plug-in's state."""
    return f"""<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="{RATE}.0" audioDeviceBufferSize="{PERIOD}" audioDeviceInChans="1111" audioDeviceOutChans="11"/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="0"/>
  <VALUE name="filterState" val="{juce_base64(state)}"/>
</PROPERTIES>
"""


def write_silence(path, frames):
    """A 16-bit stereo WAV of silence."""
    data = bytes(4 * frames)
    fmt = struct.pack("<HHIIHH", 1, 2, RATE, RATE * 4, 4, 16)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(data)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data)


def read_float_wav(path):
    """The left channel of a 32-bit float stereo WAV as libsndfile writes it."""
    blob = open(path, "rb").read()
    pos, data = 12, None
    while pos + 8 <= len(blob):
        tag, size = blob[pos:pos + 4], struct.unpack("<I", blob[pos + 4:pos + 8])[0]
        if tag == b"data":
            data = blob[pos + 8:pos + 8 + size]
        pos += 8 + size + (size & 1)
    samples = array.array("f", data)
    return samples[0::2]


def tone_level_db(samples, start, length):
    """The 3 kHz tone's level in a stretch, by a Goertzel filter."""
    coefficient = 2 * math.cos(2 * math.pi * TONE / RATE)
    s1 = s2 = 0.0
    for x in samples[start:start + length]:
        s1, s2 = x + coefficient * s1 - s2, s1
    power = s1 * s1 + s2 * s2 - coefficient * s1 * s2
    return 10 * math.log10(max(power, 1e-30) / (length * length / 4))


def click_positions(samples, start, end):
    """Where each click is: the loudest sample of each second, after `start`."""
    return [max(range(second, min(second + RATE, end)), key=lambda i: abs(samples[i]))
            for second in range(start, end - RATE + 1, RATE)]


def wait_for_ports(env, names, seconds):
    deadline = time.time() + seconds
    while time.time() < deadline:
        listed = subprocess.run(["jack_lsp"], env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout.split()
        if all(name in listed for name in names):
            return
        time.sleep(0.2)
    raise Failure(f"no {', '.join(names)} on the JACK server after {seconds} s")


def stop(process):
    if process and process.poll() is None:
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--standalone", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--render", required=True)
    parser.add_argument("--seconds", type=float, default=30.0)
    args = parser.parse_args()
    for tool in ("jackd", "jack_lsp", "Xvfb"):
        if shutil.which(tool) is None:
            print(f"{tool} is not installed (scripts/install-deps.sh installs it)", file=sys.stderr)
            return 1

    work = tempfile.mkdtemp(prefix="lumbrel-jack-")
    home = os.path.join(work, "home")
    os.makedirs(os.path.join(home, ".config"))
    # A server of our own, which nothing else on the machine joins.
    env = dict(os.environ, HOME=home, JACK_DEFAULT_SERVER=f"lumbrel-test-{os.getpid()}", JACK_NO_AUDIO_RESERVATION="1")
    server = standalone = display = None
    try:
        # The state as lumbrel-render saves it from the settings, rendering a moment of silence.
        silence, state_file = os.path.join(work, "silence.wav"), os.path.join(work, "live.state")
        write_silence(silence, RATE // 10)
        subprocess.run([args.render, silence, os.path.join(work, "rendered.wav"), "--quiet", "--save-state", state_file,
                        "--set", "latency=Live", "--set", "depth=12dB"], check=True)
        open(os.path.join(home, ".config", "Lumbrel.settings"), "w").write(settings(open(state_file, "rb").read()))

        server = subprocess.Popen(["jackd", "--no-realtime", "-n", env["JACK_DEFAULT_SERVER"], "-d", "dummy", "-r", str(RATE),
                                   "-p", str(PERIOD), "-C", "4", "-P", "2"],
                                  env=env, stdout=open(os.path.join(work, "jackd.log"), "w"), stderr=subprocess.STDOUT)
        wait_for_ports(env, ["system:capture_4", "system:playback_2"], 20)
        display = VirtualDisplay()
        standalone = subprocess.Popen([args.standalone], env=dict(env, DISPLAY=display.name),
                                      stdout=open(os.path.join(work, "standalone.log"), "w"), stderr=subprocess.STDOUT)
        wait_for_ports(env, [f"{CLIENT}:in_1", f"{CLIENT}:in_4", f"{CLIENT}:out_2"], 60)

        probe = subprocess.run([args.probe, CLIENT, str(args.seconds), work], env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, text=True, timeout=args.seconds + 60)
        if probe.returncode != 0:
            raise Failure(f"the probe failed: {probe.stdout.strip()}")
        xruns = int(probe.stdout.split("xruns")[-1])
        if standalone.poll() is not None:
            raise Failure("the Standalone quit while it played:\n" + open(os.path.join(work, "standalone.log")).read()[-2000:])

        dry, wet = read_float_wav(os.path.join(work, "dry.wav")), read_float_wav(os.path.join(work, "wet.wav"))
        settled = 2 * RATE  # past the start, where the cuts build up
        clicks_in, clicks_out = click_positions(dry, settled, len(dry)), click_positions(wet, settled, len(wet))
        offsets = sorted({out - into for into, out in zip(clicks_in, clicks_out)})
        # Between clicks: from a tenth of a second after one to a tenth before the next.
        between = [(c + RATE // 10, RATE * 8 // 10) for c in clicks_in]
        cut = sum(tone_level_db(dry, s, n) - tone_level_db(wet, s, n) for s, n in between) / len(between)

        print(f"Standalone on JACK ({RATE} Hz, {PERIOD} frames, Live): {len(clicks_in)} clicks out where they went in "
              f"(offsets {offsets}); the 3 kHz resonance comes down {cut:.1f} dB; {xruns} xruns in {args.seconds:.0f} s")
        if offsets != [0]:
            raise Failure(f"Live's output is not aligned with its input: clicks come out {offsets} samples from where they went in")
        if cut < 3.0:
            raise Failure(f"the resonance came down only {cut:.1f} dB: the sound went through unprocessed")
        if xruns != 0:
            raise Failure(f"the server reported {xruns} xruns")
    except (Failure, subprocess.CalledProcessError, subprocess.TimeoutExpired) as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        print(f"(work folder kept: {work})", file=sys.stderr)
        return 1
    finally:
        stop(standalone)
        stop(server)
        if display is not None:
            display.close()
    shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
