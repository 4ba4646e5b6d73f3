"""An X server of a test's own (Xvfb), which the test starts and stops.

On a free display number well above the ones desktops and other servers take first: a
program with no DISPLAY set falls back to :0 (JUCE's windowing does), and must not find this
one there, nor lose it when the test ends. xvfb-run is not used: it sometimes leaves its
server running after the command it ran."""
import os
import subprocess
import time


class VirtualDisplay:
    def __init__(self, first=600):
        start = first + os.getpid() % 300
        for number in range(start, start + 100):
            if os.path.exists(f"/tmp/.X{number}-lock") or os.path.exists(f"/tmp/.X11-unix/X{number}"):
                continue
            process = subprocess.Popen(["Xvfb", f":{number}", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            for _ in range(100):
                if process.poll() is not None or os.path.exists(f"/tmp/.X11-unix/X{number}"):
                    break
                time.sleep(0.05)
            if process.poll() is None and os.path.exists(f"/tmp/.X11-unix/X{number}"):
                self.process, self.name = process, f":{number}"
                return
            if process.poll() is None:
                process.terminate()
                process.wait(10)
        raise RuntimeError("Xvfb did not start")

    def close(self):
        self.process.terminate()
        self.process.wait(30)
