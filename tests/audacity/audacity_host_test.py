#!/usr/bin/env python3
"""Lumbrel's LV2 in Debian's Audacity, scripted through its mod-script-pipe as a user's macro is.

Audacity runs under a virtual display of the test's own, with a home and configuration of its
own (the script pipe enabled, the first-run dialogs answered, exports as 32-bit float WAV) and
LV2_PATH naming a folder that holds only the built bundle and the control: x42's No Delay Line,
from Debian's x42-plugins, set to delay the sound by Lumbrel's latency and to report it as
latency. Audacity imports a file, applies each plug-in and exports the result; then, started
again, applies Lumbrel through a user preset of its control ports (as the effect's dialog saves
one and a macro names it). It checks that:
  - the control comes out as the input, late by the lag Audacity leaves for a plug-in that
    reports that latency (none if it compensates it);
  - Lumbrel comes out as lumbrel-render's output of the same file and settings, its defaults and
    the preset's, within -120 dBFS, late by the same lag: Audacity treats Lumbrel's latency as it
    treats the control's, and its parameters reach it through their ports.

Audacity 3.2.4 compensates no LV2 plug-in's latency: it connects the latency port to the value
it reads and then, with every other control port, to a scratch value, so the plug-in's report
never reaches it. The control and Lumbrel both come out one frame late (2048 samples at 48 kHz).
Nor does 3.2.4 take port values from a macro line for an LV2 effect (the base class's settings
visitor, which LV2 effects do not override, accepts the line and reads nothing from it); a
preset it loads by name is read port by port.

The pipe's files are /tmp/audacity_script_pipe.{to,from}.UID whoever runs Audacity, and every
plug-in check Audacity starts at launch makes them anew: the test holds a lock while Audacity
runs, and connects again until the pipe it holds is that instance's.

  audacity_host_test.py --render BIN --lv2 BUNDLE
"""
import argparse
import array
import base64
import datetime
import fcntl
import math
import os
import random
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from virtual_display import VirtualDisplay  # noqa: E402

RATE = 48000
SECONDS = 2
# Lumbrel's latency at 48 kHz in its default mode (Standard), which Audacity applies.
LATENCY = 2048
# A user preset's settings, by Lumbrel's control ports' symbols (the parameters' IDs): a deeper,
# sharper cut, the Hard mode, a narrower band and a dip in the curve.
SETTINGS = {"depth": 12, "sharpness": 7, "mode": 1, "highFreq": 12000, "band3Gain": -4}
PRESET = "LumbrelTest"
# Within this of lumbrel-render's output: what 32-bit float audio through Audacity keeps.
MATCH_DBFS = -120.0
CONTROL_BUNDLE = "/usr/lib/lv2/nodelay.lv2"
SCRIPT_MODULE = "/usr/lib/audacity/modules/mod-script-pipe.so"
PIPE_LOCK = os.path.join(tempfile.gettempdir(), f"lumbrel-audacity-pipe.{os.getuid()}.lock")
STARTUP_SECONDS = 300
COMMAND_SECONDS = 300


class Failure(Exception):
    pass


# ---- audio files -------------------------------------------------------------------------

def read_samples(path):
    """The interleaved stereo samples of any file sox reads, as 32-bit floats."""
    out = subprocess.run(["sox", path, "-t", "f32", "-c", "2", "-"], capture_output=True, check=False)
    if out.returncode != 0:
        raise Failure(f"sox cannot read {path}: {out.stderr.decode(errors='replace').strip()}")
    return array.array("f", out.stdout)


def make_input(path):
    """Two seconds of stereo white noise with a ringing 3 kHz tone swelling in and out, for
    Lumbrel to turn down; sox writes it as a 32-bit float WAV."""
    rng = random.Random(20270104)
    samples = array.array("f")
    for i in range(RATE * SECONDS):
        swell = 0.5 - 0.5 * math.cos(2 * math.pi * i / RATE)
        tone = 0.2 * swell * math.sin(2 * math.pi * 3000 * i / RATE)
        samples.extend((0.1 * rng.uniform(-1, 1) + tone, 0.1 * rng.uniform(-1, 1) + 0.7 * tone))
    subprocess.run(["sox", "-t", "f32", "-r", str(RATE), "-c", "2", "-", "-e", "floating-point", "-b", "32", path],
                   input=samples.tobytes(), check=True)


def largest_difference(reference, export, lag, start=0):
    """The largest difference between the export and the reference played `lag` samples later,
    over what the export holds of it from frame `start` of the reference."""
    frames = min(len(reference), len(export)) // 2 - lag
    return max((abs(export[2 * lag + i] - reference[i]) for i in range(2 * start, 2 * frames)), default=math.inf)


def lag_of(reference, export, tolerance, start=0):
    """How many samples late the export is the reference, within tolerance from frame `start`,
    or None. A short stretch finds the candidates, the whole file decides."""
    probe = range(RATE, RATE + 512)  # half a second in
    for lag in range(0, 2 * LATENCY + 1):
        if all(abs(export[2 * lag + i] - reference[i]) <= tolerance for i in probe):
            if largest_difference(reference, export, lag, start) <= tolerance:
                return lag
    return None


def dbfs(value):
    return -math.inf if value == 0 else 20 * math.log10(value)


# ---- Audacity ----------------------------------------------------------------------------

def write_configuration(home):
    """Audacity's configuration: the script pipe enabled (its module's path and date as
    Audacity records them when a user enables it), this version's settings as current, no
    welcome or update dialogs, WAV exports as 32-bit float, temporary files inside home."""
    folder = os.path.join(home, ".config", "audacity")
    os.makedirs(folder)
    os.makedirs(os.path.join(home, "tmp"))
    module_date = datetime.datetime.fromtimestamp(int(os.path.getmtime(SCRIPT_MODULE))).strftime("%Y-%m-%dT%H:%M:%S")
    with open(os.path.join(folder, "audacity.cfg"), "w") as f:
        f.write(f"""PrefsVersion=1.1.1r1
[Version]
Major=3
Minor=2
Micro=4
[GUI]
ShowSplashScreen=0
[Update]
DefaultUpdatesChecking=0
UpdatesChecking=0
[Module]
mod-script-pipe=1
[ModulePath]
mod-script-pipe={SCRIPT_MODULE}
[ModuleDateTime]
mod-script-pipe={module_date}
[FileFormats]
ExportFormat_SF1=65536
[FileFormats/ExportFormat_SF1_Type]
WAV_10000=6
[Directories]
TempDir={home}/tmp
""")


def write_plugin_folder(folder, bundle):
    """The LV2 folder Audacity is given: the built bundle, and the control set to delay by
    Lumbrel's latency and report it (its default mode)."""
    os.makedirs(folder)
    os.symlink(os.path.abspath(bundle), os.path.join(folder, os.path.basename(os.path.normpath(bundle))))
    control = os.path.join(folder, "nodelay.lv2")
    shutil.copytree(CONTROL_BUNDLE, control)
    ttl = os.path.join(control, "nodelay.ttl")
    with open(ttl) as f:
        text = f.read()
    delay_default = re.compile(r'(lv2:symbol "delay" ;\s*lv2:name "Delay Time";\s*lv2:default )0 ;')
    text, count = delay_default.subn(rf"\g<1>{LATENCY} ;", text, count=1)
    if count != 1:
        raise Failure(f"{ttl}: no Delay Time port defaulting to 0, as x42-plugins 20221119 describes it")
    with open(ttl, "w") as f:
        f.write(text)


class Audacity:
    """Audacity with a home and a display of its own, and the script pipe to it."""

    def __init__(self, home, plugin_folder, display, log):
        self.pipes = [f"/tmp/audacity_script_pipe.{way}.{os.getuid()}" for way in ("to", "from")]
        for pipe in self.pipes:
            if os.path.exists(pipe):
                os.unlink(pipe)
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_DATA_HOME=os.path.join(home, ".local", "share"), XDG_CACHE_HOME=os.path.join(home, ".cache"),
                   DISPLAY=display, LV2_PATH=plugin_folder, LC_ALL="C.UTF-8")
        self.process = subprocess.Popen(["audacity"], env=env, cwd=home, stdin=subprocess.DEVNULL,
                                        stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
        deadline = time.monotonic() + STARTUP_SECONDS
        # A plug-in check Audacity starts may have made the pipe this connects to: then the
        # test lets go and connects again, to the pipe Audacity itself makes anew.
        while True:
            if self.process.poll() is not None or time.monotonic() > deadline:
                raise Failure("Audacity made no script pipe of its own (is mod-script-pipe enabled?)")
            if self.connect() and self.pipe_is_ours():
                break
            self.disconnect()
            time.sleep(0.2)
        self.pending = b""
        # Asked before it is ready, Audacity answers at once with nothing, and the real answer
        # comes with a later one: ask until a marker comes back.
        for attempt in range(STARTUP_SECONDS):
            marker = f"lumbrel-ready-{attempt}"
            self.send(f'Message: Text="{marker}"')
            if self.read_until(lambda text, m=marker: m in text, 1.0) is not None:
                break
        else:
            raise Failure("Audacity never answered on its script pipe")
        self.read_until(lambda text: False, 0.5)  # what else was queued before it was ready

    def connect(self):
        """Opens both ends, if a reader waits at Audacity's end (a pipe nobody serves any more
        would otherwise hold the test forever)."""
        self.to, self.fd = None, None
        if not all(os.path.exists(p) for p in self.pipes):
            return False
        try:
            writing = os.open(self.pipes[0], os.O_WRONLY | os.O_NONBLOCK)
        except OSError:
            return False
        os.set_blocking(writing, True)
        self.to = os.fdopen(writing, "w")
        self.fd = os.open(self.pipes[1], os.O_RDONLY)
        return True

    def disconnect(self):
        if self.to is not None:
            self.to.close()
        if self.fd is not None:
            os.close(self.fd)
        self.to, self.fd = None, None

    def pipe_is_ours(self):
        ours = {os.fstat(self.to.fileno()).st_ino, os.fstat(self.fd).st_ino}
        held = set()
        for fd in os.listdir(f"/proc/{self.process.pid}/fd"):
            try:
                held.add(os.stat(f"/proc/{self.process.pid}/fd/{fd}").st_ino)
            except OSError:
                pass
        return ours <= held

    def send(self, line):
        self.to.write(line + "\n")
        self.to.flush()

    def read_until(self, done, seconds):
        """What the pipe says until done(text), or None after that many seconds of silence."""
        while not done(self.pending.decode(errors="replace")):
            ready, _, _ = select.select([self.fd], [], [], seconds)
            if not ready:
                return None
            chunk = os.read(self.fd, 65536)
            if not chunk:
                raise Failure("Audacity closed its script pipe")
            self.pending += chunk
        text, self.pending = self.pending.decode(errors="replace"), b""
        return text

    def command(self, line):
        self.send(line)
        said = self.read_until(lambda text: re.search(r"BatchCommand finished: .*\n\n$", text), COMMAND_SECONDS)
        if said is None:
            raise Failure(f"Audacity did not finish '{line}' (a dialog open?)")
        if "BatchCommand finished: OK" not in said:
            raise Failure(f"Audacity failed '{line}': {said.strip()}")
        return said

    def close(self):
        # An edited project would ask whether to save it: the test ends Audacity instead.
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(30)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()
        self.disconnect()


def plugin_settings(home):
    return os.path.join(home, ".config", "audacity", "pluginsettings.cfg")


def settings_kept(home, name):
    """Where Audacity keeps its settings for the LV2 effect of that name, and the parameters
    it last applied it with, as its macros write them: (group, "Key=\"value\" ...")."""
    with open(plugin_settings(home)) as f:
        text = f.read()
    groups = re.split(r"^\[(pluginsettings/base64\\:[^/\]]+)", text, flags=re.M)
    for group, body in zip(groups[1::2], groups[2::2]):
        ident = base64.b64decode(group.split(":", 1)[1].replace("\\=", "=")).decode(errors="replace")
        found = re.search(r"^/private/CurrentSettings\]\nParameters=(.*)$", body, re.M)
        if ident.startswith("Effect_LV2_") and f"_{name}_" in ident + "_" and found:
            return group, found.group(1)
    raise Failure(f"Audacity keeps no settings for {name}")


def save_user_preset(home, name, preset, bundle, settings):
    """A user preset of the effect, as Audacity's dialog saves one: every control input port
    by its name, spaces as underscores. A macro applies it with Use_Preset="User Preset:NAME"."""
    group, _ = settings_kept(home, name)
    values = " ".join(f'{port_name.replace(" ", "_")}="{settings.get(symbol, default):g}"'
                      for symbol, port_name, default in control_inputs(bundle))
    with open(plugin_settings(home), "a") as f:
        f.write(f"[{group}/private/UserPresets]\n[{group}/private/UserPresets/{preset}]\nParameters={values}\n")


def control_inputs(bundle):
    """Lumbrel's control input ports as its description lists them: (symbol, name, default)."""
    with open(os.path.join(bundle, "dsp.ttl")) as f:
        text = f.read()
    ports = re.findall(r"a lv2:InputPort , lv2:ControlPort ;.*?lv2:symbol \"(\w+)\" ;\s*lv2:name \"([^\"]+)\" ;.*?lv2:default (\S+) ;",
                       text, re.S)
    return [(symbol, name, float(default)) for symbol, name, default in ports]


def applied(audacity, input_wav, effect, output_wav):
    audacity.command(f'Import2: Filename="{input_wav}"')
    audacity.command("SelectAll:")
    audacity.command(effect)
    audacity.command(f'Export2: Filename="{output_wav}" NumChannels=2')
    audacity.command("SelectAll:")
    audacity.command("RemoveTracks:")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--render", required=True)
    parser.add_argument("--lv2", required=True)
    args = parser.parse_args()
    for program in ("audacity", "Xvfb", "sox"):
        if shutil.which(program) is None:
            raise Failure(f"{program} is not installed (scripts/install-deps.sh installs it)")
    for needed in (SCRIPT_MODULE, CONTROL_BUNDLE):
        if not os.path.exists(needed):
            raise Failure(f"{needed} is not there (scripts/install-deps.sh installs audacity and x42-plugins)")

    work = tempfile.mkdtemp(prefix="lumbrel-audacity-")
    try:
        home, plugins = os.path.join(work, "home"), os.path.join(work, "lv2")
        write_configuration(home)
        write_plugin_folder(plugins, args.lv2)
        source = os.path.join(work, "input.wav")
        make_input(source)
        rendered = {"defaults": os.path.join(work, "rendered.wav"), "preset": os.path.join(work, "rendered-preset.wav")}
        subprocess.run([args.render, source, rendered["defaults"], "--quiet"], check=True)
        subprocess.run([args.render, source, rendered["preset"], "--quiet",
                        *(f"--set={symbol}={value:g}" for symbol, value in SETTINGS.items())], check=True)

        # First as a new user applies it, then through a preset saved with the settings, as a
        # macro does: Audacity 3.2.4 takes no LV2 port values from a macro line itself.
        exports = {name: os.path.join(work, f"{name}.wav") for name in ("control", "defaults", "preset")}
        display = VirtualDisplay()
        try:
            with open(PIPE_LOCK, "w") as lock, open(os.path.join(work, "audacity.log"), "w") as log:
                fcntl.flock(lock, fcntl.LOCK_EX)
                for session in ("first", "with the preset"):
                    audacity = Audacity(home, plugins, display.name, log)
                    try:
                        if session == "first":
                            applied(audacity, source, "NoDelayLine:", exports["control"])
                            applied(audacity, source, "Lumbrel:", exports["defaults"])
                        else:
                            applied(audacity, source, f'Lumbrel: Use_Preset="User Preset:{PRESET}"', exports["preset"])
                    finally:
                        audacity.close()
                    if session == "first":
                        save_user_preset(home, "Lumbrel", PRESET, args.lv2, SETTINGS)
        finally:
            display.close()

        print("Audacity's settings for Lumbrel:", settings_kept(home, "Lumbrel")[1])
        # The control's delay line glides to its length over its first few thousand samples.
        control_lag = lag_of(read_samples(source), read_samples(exports["control"]), 0.0, start=RATE // 4)
        if control_lag is None:
            raise Failure("the control's export is not the input, however late")
        print(f"Audacity leaves a plug-in reporting {LATENCY} samples of latency {control_lag} samples late")
        for name in ("defaults", "preset"):
            reference, export = read_samples(rendered[name]), read_samples(exports[name])
            difference = largest_difference(reference, export, control_lag)
            print(f"Lumbrel with {name}, {control_lag} samples late, is {dbfs(difference):.1f} dBFS from lumbrel-render")
            if dbfs(difference) > MATCH_DBFS:
                found = lag_of(reference, export, 10 ** (MATCH_DBFS / 20))
                raise Failure(f"Lumbrel's export with {name} differs from lumbrel-render's by {dbfs(difference):.1f} dBFS "
                              f"at the control's lag of {control_lag} samples; it matches "
                              + (f"{found} samples late" if found is not None else "at no lag"))
    except Failure:
        print(f"(work kept in {work})", file=sys.stderr)
        raise
    else:
        shutil.rmtree(work)


if __name__ == "__main__":
    try:
        main()
    except Failure as failure:
        sys.exit(f"FAIL: {failure}")
