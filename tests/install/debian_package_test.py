#!/usr/bin/env python3
"""The Debian package: lintian finds no error in it, and as root it installs and removes.

  debian_package_test.py --source DIR --build DIR

Builds the package with scripts/package.sh --deb from the release build. lintian must report
no error. As root, on a system where no lumbrel package is installed, dpkg -i installs it:
lv2ls finds the LV2 in /usr/lib/lv2, pluginval (when the validators are found) loads the VST3
in /usr/lib/vst3, lumbrel-render runs from /usr/bin, and each has a manual page. dpkg -r then
removes every file the package brought.
"""
import os
import shutil
import subprocess
import sys
import tempfile

from release_archive_test import Failure, check_found, package, run, source_and_build


def installed_already():
    return subprocess.run(["dpkg-query", "-W", "-f=${Status}", "lumbrel"], stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, text=True).stdout.startswith("install ok")


def main():
    args = source_and_build(__doc__)
    work = tempfile.mkdtemp(prefix="lumbrel-deb-")
    installed = False
    try:
        deb = package(args, work, "--deb")
        verdict = subprocess.run(["lintian", deb], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True).stdout
        errors = [line for line in verdict.splitlines() if line.startswith("E:")]
        if errors:
            raise Failure("lintian reports errors:\n" + "\n".join(errors))

        if os.geteuid() != 0 or installed_already():
            print(f"{os.path.basename(deb)}: lintian finds no error; not installed "
                  f"({'not root' if os.geteuid() != 0 else 'a lumbrel package is installed already'})")
            return 0

        run(["dpkg", "-i", deb])
        installed = True
        files = [path for path in run(["dpkg-query", "-L", "lumbrel"]).splitlines() if os.path.isfile(path)]
        # A home of its own, so that only the system's folders hold plug-ins.
        home = os.path.join(work, "home")
        os.makedirs(home)
        env = dict(os.environ, HOME=home)
        for name in ("LV2_PATH", "VST3_PATH", "LD_LIBRARY_PATH"):
            env.pop(name, None)
        version, pluginval = check_found(args.source, env, "/usr/lib/vst3/Lumbrel.vst3", "/usr/bin/lumbrel-render")
        for page in ("lumbrel-render", "lumbrel"):
            if f"/usr/share/man/man1/{page}.1.gz" not in files:
                raise Failure(f"no manual page for {page}")

        run(["dpkg", "-r", "lumbrel"])
        installed = False
        left = [path for path in files if os.path.exists(path)]
        if left:
            raise Failure(f"dpkg -r left {left}")
        print(f"{os.path.basename(deb)}: lintian finds no error; installed ({version}), found by lv2ls"
              f"{', loaded by pluginval' if pluginval else ''}, and removed with every file it brought")
    except Failure as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        print(f"(work folder kept: {work})", file=sys.stderr)
        return 1
    finally:
        if installed:
            subprocess.run(["dpkg", "-r", "lumbrel"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
