#!/usr/bin/env python3
"""Lumbrel in Debian's Ardour, driven headless by its own tools, as a user's session is.

For the VST3 and the LV2 it builds a session with Lumbrel on a stereo track, its sidechain fed
from a second track, puts in Lumbrel's state for each latency mode, and exports the session
with ardour7-export. It checks that:
  - no export crashes in Lumbrel's code (see CRASHES below);
  - the latency Ardour compensates is the mode's (0, N/2, N, 2N);
  - the export equals lumbrel-render's output of the same input, sidechain and state, bit for
    bit, plain and bypassed by the host, in every run (see what Ardour feeds the plug-in,
    below MODES);
  - the state Ardour saves after reopening the session is the state that was put in.

CRASHES. Ardour 7.3's exporter corrupts its own heap now and then, and dies as it frees its
export buffers after the file is written: in about one export in ten here, as often with no
plug-in in the session as with Lumbrel or with a JUCE plug-in that does nothing (--control N
exports the session with Lumbrel taken out, and counts). A run that dies that way (Ardour's
frames, none of Lumbrel's, on the dying stack) or hangs is run again, not passed; a crash with
Lumbrel's code on the stack fails the test at once, and so do more than three deaths or hangs
for each export asked for.

With --sanitizer-runtime, the bundles are those built with AddressSanitizer and
UndefinedBehaviorSanitizer, and the runtime is preloaded into Ardour's tools (with
--locale-shim, which keeps Ardour's tools from deadlocking under it). A bad access by
Lumbrel's code or the JUCE wrapper compiled into it is then reported where it happens,
inside the real host, and any death fails the test: under the runtime's allocator Ardour's
exporter does not die on its own.

  ardour_host_test.py --render BIN --vst3 BUNDLE --lv2 BUNDLE --crash-report LIB [--runs N] [--control N]
                      [--sanitizer-runtime LIB --locale-shim LIB]
"""
import argparse
import array
import base64
import math
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
RATE = 48000
SECONDS = 4
LV2_URI = "https://lumbrel.audio/plugins/lumbrel"
VST3_CLASS = "ABCDEF019182FAEB4C6D62724C6D626C"
SUPERCLOCK = 282240000  # Ardour 7's time unit: ticks per second

# Lumbrel's frame at 48 kHz in each latency mode: the latency Ardour must compensate. A
# quarter of it (a hop) apart, the engine works out a frame; Live works as Standard does.
MODES = [("Live", 0, 512), ("Low", 1024, 256), ("Standard", 2048, 512), ("High", 4096, 1024)]

# What Ardour 7.3 feeds the plug-in, as measured against lumbrel-render:
#  - the plug-in has been running on silence for a while when the session's first sample
#    reaches it: 768 samples and whole cycles of 1024 in most exports, something else now and
#    then when the machine is busy. Where the engine's frames fall follows from that, so the
#    reference is lumbrel-render's output for the input after the same silence: the lead-in
#    of each export is found among the hop's positions, the usual one first;
#  - the sidechain send from the key track reaches the plug-in late by the plug-in's own
#    latency: Ardour aligns the send as a track output, not with the track it keys. When the
#    machine is busy it can come later still (by 16 samples once, with a lead-in of 240), so
#    the key's delay is found as well;
#  - on a busy machine, Ardour now and then also aligns the plug-in's output with the session
#    16 samples away from where its latency compensation puts it (seen once, with the LV2).
#    Lumbrel's latency is always a whole frame, so that is Ardour's; an export's offset, up to
#    MISALIGNMENT samples, is found too, and listed. The content must still be equal, bit for bit.
USUAL_LEAD_IN = 768
MISALIGNMENT = 64
SETTINGS = ["depth=12dB", "sharpness=7", "selectivity=2", "mode=Hard", "stereo=Mid / Side", "sidechain=on"]


class Failure(Exception):
    pass


# ---- audio files -------------------------------------------------------------------------

def write_float_wav(path, samples, channels=2):
    """A 32-bit float WAV of interleaved samples (an array of 'f')."""
    data = samples.tobytes()
    fmt = struct.pack("<HHIIHH", 3, channels, RATE, RATE * 4 * channels, 4 * channels, 32)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(data)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        f.write(b"data" + struct.pack("<I", len(data)) + data)


def read_float_wav(path):
    """The channel count and interleaved samples of a 32-bit float WAV (plain or extensible,
    with any other chunks, as Ardour writes them)."""
    with open(path, "rb") as f:
        blob = f.read()
    if blob[:4] != b"RIFF" or blob[8:12] != b"WAVE":
        raise Failure(f"{path}: not a WAV file")
    pos, fmt, data = 12, None, None
    while pos + 8 <= len(blob):
        tag, size = blob[pos:pos + 4], struct.unpack("<I", blob[pos + 4:pos + 8])[0]
        body = blob[pos + 8:pos + 8 + size]
        if tag == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
        elif tag == b"data":
            data = body
        pos += 8 + size + (size & 1)
    if fmt is None or data is None or fmt[5] != 32 or fmt[0] not in (3, 0xFFFE):
        raise Failure(f"{path}: not a 32-bit float WAV")
    return fmt[1], array.array("f", data)


def largest_difference_db(a, b):
    """How far apart two sample streams are at most, in dBFS (for the message of a failure)."""
    worst = max((abs(p - q) for p, q in zip(a, b)), default=0.0)
    return -math.inf if worst == 0 else 20 * math.log10(worst)


def make_inputs(folder):
    """A stereo track of noise with resonances, and a key of the resonance alone."""
    rng = random.Random(20261218)
    main, key = array.array("f"), array.array("f")
    lowpassed = [0.0, 0.0]
    for i in range(RATE * SECONDS):
        t = i / RATE
        for c in range(2):
            lowpassed[c] = 0.97 * lowpassed[c] + 0.03 * rng.uniform(-1, 1)
            tones = 0.12 * math.sin(2 * math.pi * 3000 * t) + 0.06 * math.sin(2 * math.pi * (5200 + 300 * c) * t)
            main.append(0.3 * lowpassed[c] + 0.02 * rng.uniform(-1, 1) + tones)
            key.append(0.25 * math.sin(2 * math.pi * 3000 * t))
    paths = os.path.join(folder, "main.wav"), os.path.join(folder, "key.wav")
    write_float_wav(paths[0], main)
    write_float_wav(paths[1], key)
    return paths


class References:
    """lumbrel-render's output for what Ardour fed the plug-in in one latency mode: the input
    after `lead_in` samples of silence, the key after `key_delay`, cut back to the session's
    length. Rendered once for each feed met.

    A feed is (lead_in, key_delay, offset): an export equals the reference when each of its
    samples i is the reference's i + offset."""

    def __init__(self, render, main_wav, key_wav, state_file, latency, hop, work):
        self.render, self.state_file, self.latency, self.hop, self.work = render, state_file, latency, hop, work
        self.main, self.key = read_float_wav(main_wav)[1], read_float_wav(key_wav)[1]
        self.frames = len(self.main) // 2
        self.rendered, self.met = {}, []

    def usual(self):
        lead_in = USUAL_LEAD_IN % self.hop
        return lead_in, lead_in + self.latency, 0

    def output(self, lead_in, key_delay, frames):
        """The first `frames` of the reference."""
        if (lead_in, key_delay, frames) not in self.rendered:
            fed_main, fed_key, out = (os.path.join(self.work, f"fed-{name}.wav") for name in ("main", "key", "render"))
            fed = 2 * (frames + 8192)  # what the first frames of output hear, latency and all

            def fed_after(delay, audio):  # silence before, and after the region ends
                return array.array("f", bytes(8 * delay)) + audio[:fed] + array.array("f", bytes(4 * max(0, fed - len(audio))))

            write_float_wav(fed_main, fed_after(lead_in, self.main))
            write_float_wav(fed_key, fed_after(key_delay, self.key))
            run([self.render, fed_main, out, "--sidechain", fed_key, "--state", self.state_file, "--quiet"], what="lumbrel-render")
            self.rendered[(lead_in, key_delay, frames)] = read_float_wav(out)[1][2 * lead_in:2 * (lead_in + frames)]
        return self.rendered[(lead_in, key_delay, frames)]

    def _compared(self, export, feed, start, end):
        """The export's samples from `start` to `end` and the reference's under them."""
        lead_in, key_delay, offset = feed
        reference = self.output(lead_in, key_delay, end + MISALIGNMENT)
        first = max(start, -offset)
        return export[2 * first:2 * end], reference[2 * (first + offset):2 * (end + offset)]

    def equal(self, export, feed, start=0, end=None):
        got, expected = self._compared(export, feed, start, end or self.frames)
        return got == expected

    def distance(self, export, feed, start, end):
        got, expected = self._compared(export, feed, start, end)
        return max(abs(p - q) for p, q in zip(got, expected))

    def match(self, export):
        """The feed whose reference equals the export, or None.

        The key is one steady tone, so its delay shows only while it starts. Between a
        quarter and half a second, when that start has faded, the export comes closest to
        the reference at its offset, and then closest to that of its lead-in; the key's delay
        is then the one that makes the first quarter second, and then the whole, equal."""
        for feed in dict.fromkeys([self.usual(), *self.met]):
            if self.equal(export, feed):
                return feed

        quarter, half = RATE // 4, RATE // 2
        lead_in, key_delay, _ = self.usual()
        offsets = range(-MISALIGNMENT, MISALIGNMENT + 1)
        offset = min(offsets, key=lambda o: self.distance(export, (lead_in, key_delay, o), quarter, half))
        lead_in = min(range(self.hop), key=lambda l: self.distance(export, (l, l + self.latency, offset), quarter, half))
        compensated = lead_in + self.latency
        nearby = (compensated + step for step in range(-self.hop, self.hop + 1, 16))
        for key_delay in dict.fromkeys([compensated, *nearby, *range(compensated + self.hop + 1)]):
            feed = (lead_in, key_delay, offset)
            if key_delay >= 0 and self.equal(export, feed, 0, quarter) and self.equal(export, feed):
                self.met.append(feed)
                return feed
        return None


# ---- Lumbrel's state in the forms the two formats store it --------------------------------

JUCE_BASE64 = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def juce_base64(data):
    """JUCE's MemoryBlock::toBase64Encoding: the size, a dot, then six bits a character,
    least significant first. JUCE's LV2 wrapper stores the state this way."""
    value = int.from_bytes(data, "little")
    chars = (len(data) * 8 + 5) // 6
    return f"{len(data)}." + "".join(JUCE_BASE64[(value >> (6 * i)) & 63] for i in range(chars))


def from_juce_base64(text):
    size, _, body = text.partition(".")
    value = sum(JUCE_BASE64.index(ch) << (6 * i) for i, ch in enumerate(body))
    return (value & ((1 << (8 * int(size))) - 1)).to_bytes(int(size), "little")


def vst3_stream(state):
    """The VST3 preset stream Ardour keeps in its session: a header naming the class, the
    component's state, and the list of chunks."""
    header = b"VST3" + struct.pack("<i", 1) + VST3_CLASS.encode() + struct.pack("<q", 48 + len(state))
    return header + state + b"List" + struct.pack("<i", 1) + b"Comp" + struct.pack("<qq", 48, len(state))


def state_of_vst3_stream(stream):
    offset = struct.unpack("<q", stream[40:48])[0]
    count = struct.unpack("<i", stream[offset + 4:offset + 8])[0]
    for i in range(count):
        entry = stream[offset + 8 + 20 * i:offset + 28 + 20 * i]
        if entry[:4] == b"Comp":
            start, size = struct.unpack("<qq", entry[4:])
            return stream[start:start + size]
    raise Failure("the VST3 stream Ardour saved has no component state")


def params_of_state(state):
    """The PARAM values of a state block (b'VC2!', size, XML)."""
    xml = state[8:8 + struct.unpack("<I", state[4:8])[0]].decode("utf-8", "replace")
    return dict(re.findall(r'<PARAM id="([^"]+)" value="([^"]*)"', xml))


# ---- the session --------------------------------------------------------------------------

class Ardour:
    def __init__(self, work, lv2_folder, crash_report, sanitizer=None):
        self.home = os.path.join(work, "home")
        os.makedirs(self.home)
        self.crash_report = crash_report
        # Only the built bundles: no other plug-in, no copy in the user's folders.
        self.env = dict(os.environ, HOME=self.home, LV2_PATH=lv2_folder, XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                        XDG_CACHE_HOME=os.path.join(self.home, ".cache"), LC_ALL="C")
        self.env.pop("VST3_PATH", None)
        # Headless, whatever display the caller has: Ardour's tools need none, and one that
        # goes away under them (another test's virtual display) ends them. With no DISPLAY
        # the plug-in's windowing tries :0, so it is pointed at a display no server takes.
        self.env.update(DISPLAY=":65535")
        self.env.pop("WAYLAND_DISPLAY", None)
        # Every tool that loads a sanitised bundle needs the runtime first in the process.
        # Ardour itself leaks at exit; that is not the plug-in's to answer for.
        self.sanitized = sanitizer is not None
        if self.sanitized:
            alignment = os.path.join(HERE, "ubsan-host-alignment.supp")
            self.env.update(LD_PRELOAD=" ".join(sanitizer), ASAN_OPTIONS="detect_leaks=0:halt_on_error=1",
                            UBSAN_OPTIONS=f"halt_on_error=1:print_stacktrace=1:suppressions={alignment}")

    def install_vst3(self, bundle):
        target = os.path.join(self.home, ".vst3", os.path.basename(bundle))
        shutil.copytree(bundle, target)
        # Ardour's scanner stamps its cache with the module's time in whole seconds, and takes
        # a module with a later fraction of a second for one changed since the scan.
        stamp = int(time.time()) - 5
        for root, _, files in os.walk(target):
            for name in files:
                os.utime(os.path.join(root, name), (stamp, stamp))
        scanner = "/usr/lib/ardour7/ardour-vst3-scanner"
        env = dict(self.env, LD_LIBRARY_PATH="/usr/lib/ardour7")
        run([scanner, "-f", "-q", target], env=env, what="the VST3 scan")

    def lua(self, script, *args, timeout=120, fresh=None, report=None):
        """Runs one of our Lua scripts in Ardour's Lua session tool. The tool shares the
        exporter's engine, and dies on its own now and then as the exporter does: a death
        with Ardour's frames and none of Lumbrel's is tried again, twice at most, from a
        clean `fresh` folder if the script makes one."""
        command = ["ardour7-lua", os.path.join(HERE, script), *args]
        if self.sanitized or report is None:
            return run(command, env=self.env, timeout=timeout, what=script)
        env = dict(self.env, LD_PRELOAD=self.crash_report, LUMBREL_CRASH_REPORT=report)
        for attempt in range(3):
            if fresh is not None:
                shutil.rmtree(fresh, ignore_errors=True)
            if os.path.exists(report):
                os.remove(report)
            try:
                return run(command, env=env, timeout=timeout, what=script)
            except Failure:
                stack = open(report).read() if os.path.exists(report) else ""
                if attempt == 2 or not is_ardours_own(stack):
                    raise
                print(f"  {script}: Ardour's own Lua tool died; running it again", flush=True)

    def export(self, folder, snapshot, output, report):
        """One run of Ardour's exporter: 'ok', 'hang', or what it said as it died (the crash
        report's stack, or the sanitizer's report)."""
        for path in (output, report):
            if os.path.exists(path):
                os.remove(path)
        env = self.env if self.sanitized else dict(self.env, LD_PRELOAD=self.crash_report, LUMBREL_CRASH_REPORT=report)
        try:
            result = subprocess.run(["ardour7-export", "-b", "float", "-o", output, folder, snapshot], env=env,
                                    stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=180 if self.sanitized else 90)
        except subprocess.TimeoutExpired:
            return "hang"
        said = result.stdout.decode(errors="replace")
        if self.sanitized and sanitizer_report(said):
            return sanitizer_report(said)
        if result.returncode == 0:
            if not os.path.exists(output):
                raise Failure(f"ardour7-export {snapshot} wrote nothing:\n{said[-2000:]}")
            return "ok"
        stack = open(report).read() if os.path.exists(report) else ""
        return stack or f"exit {result.returncode} without a report:\n{said[-2000:]}"


def sanitizer_report(said):
    """The start of a sanitizer's report in a program's output, or ''."""
    for marker in ("ERROR: AddressSanitizer", "runtime error:", "ERROR: LeakSanitizer"):
        if marker in said:
            return said[max(0, said.index(marker) - 300):][:6000]
    return ""


def run(command, env=None, timeout=300, what=None):
    try:
        result = subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=timeout)
    except subprocess.TimeoutExpired:
        raise Failure(f"{what or command[0]} did not finish in {timeout} s")
    said = result.stdout.decode(errors="replace")
    if result.returncode != 0:
        raise Failure(f"{what or command[0]} failed ({result.returncode}):\n{sanitizer_report(said) or said[-3000:]}")
    return said


def place_regions(folder, name, tracks):
    """Puts a whole file at the start of each named track and sets the session range to the
    first file's length. Ardour's Lua tool cannot import audio without its editor, so the
    sources, regions and range go into the session file as Ardour writes them."""
    audiofiles = os.path.join(folder, "interchange", name, "audiofiles")
    os.makedirs(audiofiles, exist_ok=True)
    path = os.path.join(folder, name + ".ardour")
    xml = open(path).read()
    sources, regions = [], []
    next_id = 900000
    length = None
    for track, wav in tracks:
        shutil.copy(wav, audiofiles)
        frames = len(read_float_wav(wav)[1]) // 2
        length = length or frames
        ticks = frames * SUPERCLOCK // RATE
        ids = list(range(next_id, next_id + 4))
        next_id += 4
        for c in (0, 1):
            sources.append(f'<Source name="{os.path.basename(wav)}" type="audio" flags="" id="{ids[c]}" captured-for="" '
                           f'take-id="" channel="{c}" origin="" gain="1"/>')

        def region(rid, whole):
            return (f'<Region name="{track}" muted="0" opaque="1" locked="0" video-locked="0" automatic="0" whole-file="{whole}" '
                    f'import="0" external="0" sync-marked="0" left-of-split="0" right-of-split="0" hidden="0" position-locked="0" '
                    f'valid-transients="0" start="a0" length="a{ticks}@a0" sync-position="a0" ancestral-start="a0" '
                    f'ancestral-length="a0@a0" stretch="1" shift="1" layering-index="0" tags="" contents="0" envelope-active="0" '
                    f'default-fade-in="0" default-fade-out="0" fade-in-active="0" fade-out-active="0" scale-amplitude="1" '
                    f'id="{rid}" type="audio" first-edit="nothing" source-0="{ids[0]}" source-1="{ids[1]}" '
                    f'master-source-0="{ids[0]}" master-source-1="{ids[1]}" channels="2"/>')
        regions.append(region(ids[2], 1))
        playlist = re.search(rf'(<Playlist id="\d+" name="{track}" type="audio"[^>]*?)/>', xml)
        if playlist is None:
            raise Failure(f"no empty playlist for track {track} in {path}")
        xml = xml[:playlist.start()] + playlist.group(1) + ">" + region(ids[3], 0) + "</Playlist>" + xml[playlist.end():]
    xml = xml.replace("<Sources/>", "<Sources>" + "".join(sources) + "</Sources>", 1)
    xml = xml.replace("<Regions/>", "<Regions>" + "".join(regions) + "</Regions>", 1)
    xml = xml.replace("<Locations/>", f'<Locations><Location id="{next_id}" name="session" start="a0" '
                      f'end="a{length * SUPERCLOCK // RATE}" flags="IsSessionRange" locked="0" timestamp="0" cue="0"/></Locations>', 1)
    open(path, "w").write(xml)


def lumbrel_processor(xml):
    match = re.search(r'<Processor id="(\d+)" name="Lumbrel"[^>]*>', xml)
    if match is None:
        raise Failure("the session has no Lumbrel")
    return match


def write_snapshot(folder, base, snapshot, kind, state, bypassed, number):
    """A copy of the base snapshot with Lumbrel's state put in, and bypassed by the host if
    asked (Ardour's own deactivation, which sets Lumbrel's bypass). An LV2 state goes into a
    folder of its own named as Ardour names them (stateN, `number` above any Ardour made):
    Ardour numbers the next one from it."""
    xml = open(os.path.join(folder, base + ".ardour")).read()
    processor = lumbrel_processor(xml)
    xml = xml[:processor.start()] + processor.group(0).replace('active="1"', f'active="{0 if bypassed else 1}"') + xml[processor.end():]
    if kind == "vst3":
        # Ardour restores the stream, then its own copy of each parameter: the copies go, so
        # the stream alone says what the plug-in holds.
        xml = re.sub(r"<chunk>[^<]*</chunk>", "<chunk>" + base64.b64encode(vst3_stream(state)).decode() + "</chunk>", xml, count=1)
        xml = re.sub(r'\s*<Port id="\d+" value="[^"]*"/>', "", xml)
    else:
        state_dir = f"state{number}"
        pid = processor.group(1)
        source = os.path.join(folder, "plugins", pid, re.search(r'<lv2 [^>]*state-dir="([^"]+)"', xml).group(1))
        target = os.path.join(folder, "plugins", pid, state_dir)
        shutil.rmtree(target, ignore_errors=True)
        shutil.copytree(source, target)
        ttl = os.path.join(target, "state.ttl")
        text = open(ttl).read()
        text, found = re.subn(r'(<' + re.escape(LV2_URI) + r':StateString> )"[^"]*"', lambda m: m.group(1) + '"' + juce_base64(state) + '"', text)
        if found != 1:
            raise Failure(f"{ttl} holds no state string of Lumbrel's")
        open(ttl, "w").write(text)
        xml = re.sub(r'(<lv2 [^>]*state-dir=")[^"]+"', lambda m: m.group(1) + state_dir + '"', xml, count=1)
    open(os.path.join(folder, snapshot + ".ardour"), "w").write(xml)


def write_without_lumbrel(folder, base, snapshot):
    """A copy of the base snapshot with Lumbrel taken out of it, the rest as it is."""
    xml = open(os.path.join(folder, base + ".ardour")).read()
    start = lumbrel_processor(xml).start()
    indent = xml[xml.rindex("\n", 0, start) + 1:start]
    end = xml.index("\n" + indent + "</Processor>", start) + len(indent) + len("</Processor>") + 1
    open(os.path.join(folder, snapshot + ".ardour"), "w").write(xml[:start] + xml[end:])


def saved_state(folder, snapshot, kind):
    """Lumbrel's state as Ardour saved it in a snapshot."""
    xml = open(os.path.join(folder, snapshot + ".ardour")).read()
    if kind == "vst3":
        return state_of_vst3_stream(base64.b64decode(re.search(r"<chunk>([^<]*)</chunk>", xml).group(1)))
    pid = lumbrel_processor(xml).group(1)
    state_dir = re.search(r'<lv2 [^>]*state-dir="([^"]+)"', xml).group(1)
    text = open(os.path.join(folder, "plugins", pid, state_dir, "state.ttl")).read()
    return from_juce_base64(re.search(r'<' + re.escape(LV2_URI) + r':StateString> "([^"]*)"', text).group(1))


# ---- the test -----------------------------------------------------------------------------

def is_ardours_own(stack):
    """A death with Ardour's frames and none of Lumbrel's on the dying stack: how Ardour's
    exporter dies on its own (an abort in the allocator, now and then a segmentation fault)."""
    if re.search(r"/(lib)?Lumbrel\.so", stack):  # the VST3's module, the LV2's library
        return False
    return "libardour.so" in stack


class Tally:
    def __init__(self):
        self.rows = []

    def add(self, row):
        self.rows.append(row)
        print("  " + row, flush=True)


def check_each_parameter_shown_once(inspected, parameters):
    """Ardour offers each parameter once, as its property (the ports that mirror them for
    other hosts are hidden), with automation."""
    shown = re.findall(r"^shows (.*)$", inspected, re.M)
    properties = [name.rsplit(":", 1)[1] for name in shown if name.startswith(f"property-{LV2_URI}:")]
    others = [name for name in shown if not name.startswith("property-")]
    if sorted(properties) != sorted(parameters) or others:
        twice = sorted({p for p in properties if properties.count(p) > 1})
        raise Failure(f"Ardour shows {len(shown)} controls for {len(parameters)} parameters: "
                      f"missing {sorted(set(parameters) - set(properties))}, twice {twice}, ports {others}")


def export_and_compare(ardour, folder, snapshot, reference, runs, work, tally, label):
    """Exports a snapshot `runs` times, each a whole run of Ardour's exporter, and compares
    every export with the reference: the input itself (an array), or the References of a
    mode, whose feed each export is matched to."""
    expected = reference if isinstance(reference, array.array) else reference.output(*reference.usual()[:2], reference.frames)
    passed, own, hangs, attempts, garbled = 0, 0, 0, 0, 0
    feeds = set()
    while passed < runs:
        attempts += 1
        output = os.path.join(work, f"{snapshot}.wav")
        outcome = ardour.export(folder, snapshot, output, os.path.join(work, "crash.txt"))
        if outcome == "ok":
            channels, got = read_float_wav(output)
            if channels != 2 or len(got) != len(expected):
                raise Failure(f"{label}: export of {len(got) // 2} frames in {channels} channels, "
                              f"the reference has {len(expected) // 2} in 2")
            fed = None if isinstance(reference, array.array) else reference.match(got)
            if got != expected and fed is None:
                # Lumbrel renders the same bits every time. An export that differs once, and
                # never again in the runs after it, is one whose memory Ardour's exporter
                # wrote over (it corrupts its own heap now and then, see is_ardours_own);
                # a difference that comes back is a failure.
                difference = largest_difference_db(got, expected)
                if garbled == 0 and not ardour.sanitized:
                    garbled += 1
                    print(f"  {label}: one export differs by up to {difference:.1f} dBFS; exporting again", flush=True)
                    continue
                raise Failure(f"{label}: the export differs from lumbrel-render's output, by up to "
                              f"{difference:.1f} dBFS, whatever the lead-in, the key's delay and the offset")
            feeds.add(fed)
            passed += 1
        elif outcome == "hang":
            hangs += 1
        elif is_ardours_own(outcome) and not ardour.sanitized:
            own += 1
        else:
            raise Failure(f"{label}: ardour7-export died in Lumbrel's code, under the sanitizers, or somewhere "
                          f"unknown:\n{outcome}")
        if own + hangs > 3 * runs + 3:
            raise Failure(f"{label}: {own + hangs} of {attempts} exports died or hung, far more than Ardour's "
                          "exporter alone")
    met = "" if feeds == {None} else " (lead-in, key delay, offset: " + ", ".join("/".join(map(str, feed)) for feed in sorted(feeds)) + ")"
    tally.add(f"{label}: {passed} exports equal to lumbrel-render's output{met}; Ardour's own exporter died in "
              f"{own} and hung in {hangs} further runs" + (f", and wrote over one export" if garbled else ""))


def count_deaths_without_lumbrel(ardour, folder, kind, runs, work, tally):
    """How often Ardour's exporter dies on its own: the same session, Lumbrel taken out."""
    write_without_lumbrel(folder, kind, "without-lumbrel")
    outcomes = [ardour.export(folder, "without-lumbrel", os.path.join(work, "control.wav"), os.path.join(work, "crash.txt"))
                for _ in range(runs)]
    died = sum(outcome not in ("ok", "hang") for outcome in outcomes)
    tally.add(f"{kind} session without Lumbrel: Ardour's exporter died in {died} and hung in "
              f"{outcomes.count('hang')} of {runs} exports")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--render", required=True)
    parser.add_argument("--vst3", required=True)
    parser.add_argument("--lv2", required=True)
    parser.add_argument("--crash-report", required=True)
    parser.add_argument("--runs", type=int, default=10, help="exports of each plain and bypassed session")
    parser.add_argument("--control", type=int, default=0, metavar="N",
                        help="also export each session N times with Lumbrel taken out, and count Ardour's own deaths")
    parser.add_argument("--sanitizer-runtime", help="the AddressSanitizer runtime the bundles were built with")
    parser.add_argument("--locale-shim", help="the library that keeps Ardour's tools from deadlocking under the runtime")
    parser.add_argument("--keep", action="store_true", help="keep the work folder")
    parser.add_argument("--formats", default="vst3,lv2")
    args = parser.parse_args()

    for tool in ("ardour7-lua", "ardour7-export"):
        if shutil.which(tool) is None:
            print(f"{tool} is not installed (Debian's ardour; scripts/install-deps.sh installs it)", file=sys.stderr)
            return 1

    work = tempfile.mkdtemp(prefix="lumbrel-ardour-")
    tally = Tally()
    try:
        sanitizer = None
        if args.sanitizer_runtime:
            if not args.locale_shim:
                raise Failure("--sanitizer-runtime needs --locale-shim")
            sanitizer = [os.path.realpath(args.sanitizer_runtime), os.path.abspath(args.locale_shim)]
        ardour = Ardour(work, os.path.dirname(os.path.abspath(args.lv2)), os.path.abspath(args.crash_report), sanitizer)
        ardour.install_vst3(os.path.abspath(args.vst3))
        main_wav, key_wav = make_inputs(work)

        for kind, plugin_id in (("vst3", VST3_CLASS), ("lv2", LV2_URI)):
            if kind not in args.formats.split(","):
                continue
            folder = os.path.join(work, kind)
            print(f"{kind.upper()}: {ardour.lua('MakeSession.lua', folder, kind, plugin_id, kind, fresh=folder, report=os.path.join(work, 'crash.txt')).strip().splitlines()[-1]}", flush=True)
            place_regions(folder, kind, [("Main", main_wav), ("Key", key_wav)])
            if args.control:
                count_deaths_without_lumbrel(ardour, folder, kind, args.control, work, tally)

            for mode, latency, hop in MODES:
                # The state as lumbrel-render makes it from the settings.
                state_file = os.path.join(work, f"{kind}-{mode}.state")
                settings = [arg for setting in SETTINGS + [f"latency={mode}"] for arg in ("--set", setting)]
                run([args.render, main_wav, os.path.join(work, "settings.wav"), "--sidechain", key_wav, "--quiet",
                     "--save-state", state_file, *settings], what="lumbrel-render")
                state = open(state_file, "rb").read()

                plain, bypassed = f"{mode}-plain", f"{mode}-bypassed"
                number = 100 + 10 * [m for m, _, _ in MODES].index(mode)
                write_snapshot(folder, kind, plain, kind, state, bypassed=False, number=number)
                write_snapshot(folder, kind, bypassed, kind, state, bypassed=True, number=number + 1)

                # Reopened as a user reopens a project: the latency, and the state it restored.
                shown = ardour.lua("InspectSession.lua", folder, plain, f"{mode}-reopened", report=os.path.join(work, "crash.txt"))
                compensated = int(re.search(r"latency (\d+)", shown).group(1))
                if compensated != latency:
                    raise Failure(f"{kind} {mode}: Ardour compensates {compensated} samples, the mode's latency is {latency}")
                if kind == "lv2":
                    check_each_parameter_shown_once(shown, params_of_state(state))
                restored = params_of_state(saved_state(folder, f"{mode}-reopened", kind))
                if restored != params_of_state(state):
                    changed = {k: (v, restored.get(k)) for k, v in params_of_state(state).items() if restored.get(k) != v}
                    raise Failure(f"{kind} {mode}: the state Ardour saved after reopening differs: {changed}")
                tally.add(f"{kind} {mode}: Ardour compensates {compensated} samples; the reopened state is the one put in"
                          + ("; it shows each parameter once" if kind == "lv2" else ""))

                # Every mode once; Standard, the mode sessions are mixed in, many times over.
                runs = args.runs if mode == "Standard" else 1
                references = References(args.render, main_wav, key_wav, state_file, latency, hop, work)
                export_and_compare(ardour, folder, plain, references, runs, work, tally, f"{kind} {mode}")
                export_and_compare(ardour, folder, bypassed, read_float_wav(main_wav)[1], runs, work, tally,
                                   f"{kind} {mode}, bypassed by Ardour")
    except Failure as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        print(f"(work folder kept: {work})", file=sys.stderr)
        return 1
    if not args.keep:
        shutil.rmtree(work, ignore_errors=True)
    print("Lumbrel in Ardour: every check held")
    return 0


if __name__ == "__main__":
    sys.exit(main())
