#!/usr/bin/env python3
"""The release archive, installed as a user installs it, then taken away again.

  release_archive_test.py --source DIR --build DIR

Builds the archive with scripts/package.sh from the release build, checks its SHA256SUMS,
unpacks it and runs its install.sh in a home of its own. Then: lv2ls lists Lumbrel, pluginval
(when the validators are found, as scripts/validate.sh finds them) loads the installed VST3,
lumbrel-render runs from PATH, the installed binaries need only what a desktop has, and
install.sh will not write over a newer version without --force. Uninstalled, the home holds
exactly what it held before.
"""
import argparse
import glob
import os
import shutil
import subprocess
import sys
import tempfile

LV2_URI = "https://lumbrel.audio/plugins/lumbrel"
HERE = os.path.dirname(os.path.abspath(__file__))


class Failure(Exception):
    pass


def run(command, env=None, expect=0, cwd=None):
    result = subprocess.run(command, env=env, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if result.returncode != expect:
        raise Failure(f"{' '.join(command)} exited {result.returncode}, not {expect}:\n{result.stdout[-3000:]}")
    return result.stdout


def tree(folder):
    return sorted(os.path.relpath(os.path.join(root, name), folder)
                  for root, dirs, files in os.walk(folder) for name in dirs + files)


def find_pluginval(source):
    candidates = [os.environ.get("LUMBREL_VALIDATORS", ""), os.path.join(source, "..", "shared", "validators", "bin")]
    found = shutil.which("pluginval")
    if found:
        candidates.append(os.path.dirname(found))
    for folder in candidates:
        for path in (os.path.join(folder, "pluginval"), os.path.join(folder, "bin", "pluginval")):
            if folder and os.access(path, os.X_OK):
                return path
    return None


def source_and_build(doc):
    """The source folder and the release build a test of the packages is given."""
    parser = argparse.ArgumentParser(description=doc.split("\n")[0])
    parser.add_argument("--source", required=True)
    parser.add_argument("--build", required=True)
    return parser.parse_args()


def package(args, work, *options):
    """Builds a package with scripts/package.sh into `work`/dist, and says where it is."""
    return run(["bash", os.path.join(args.source, "scripts", "package.sh"), *options, "--build", os.path.abspath(args.build),
                "--out", os.path.join(work, "dist")]).strip().splitlines()[-1]


def check_found(source, env, vst3, render):
    """What a user runs once Lumbrel is installed: lv2ls lists it, pluginval (when the
    validators are found) loads the VST3 at `vst3`, and `render` answers --version. Returns
    that answer and whether pluginval ran."""
    listed = run(["lv2ls"], env=env).split()
    if LV2_URI not in listed:
        raise Failure(f"lv2ls does not list {LV2_URI}: {listed}")
    version = run([render, "--version"], env=env).strip()
    pluginval = find_pluginval(source)
    if pluginval:
        run([pluginval, "--strictness-level", "1", "--skip-gui-tests", "--validate", vst3], env=env)
    return version, pluginval is not None


def main():
    args = source_and_build(__doc__)
    work = tempfile.mkdtemp(prefix="lumbrel-release-")
    try:
        archive = package(args, work)
        unpacked = os.path.join(work, "unpacked")
        os.makedirs(unpacked)
        run(["tar", "-xzf", archive, "-C", unpacked])
        release = glob.glob(os.path.join(unpacked, "lumbrel-*-linux-x86_64"))[0]
        run(["sha256sum", "--quiet", "-c", "SHA256SUMS"], cwd=release)

        home = os.path.join(work, "home")
        os.makedirs(os.path.join(home, "music"))
        open(os.path.join(home, "music", "song.wav"), "w").close()
        before = tree(home)
        env = dict(os.environ, HOME=home, PATH=os.path.join(home, ".local", "bin") + ":" + os.environ["PATH"],
                   LV2_PATH=os.path.join(home, ".lv2"))
        env.pop("LD_LIBRARY_PATH", None)
        install = os.path.join(release, "install.sh")
        run([install], env=env)

        vst3 = os.path.join(home, ".vst3", "Lumbrel.vst3")
        version, pluginval = check_found(args.source, env, vst3, "lumbrel-render")
        run([sys.executable, os.path.join(HERE, "check_dependencies.py"),
             os.path.join(vst3, "Contents", "x86_64-linux", "Lumbrel.so"), os.path.join(home, ".lv2", "Lumbrel.lv2", "libLumbrel.so"),
             os.path.join(home, ".local", "lib", "lumbrel", "Lumbrel")], env=env)
        for entry in ("share/applications/lumbrel.desktop", "share/icons/hicolor/scalable/apps/lumbrel.svg"):
            if not os.path.exists(os.path.join(home, ".local", entry)):
                raise Failure(f"no {entry} under ~/.local")

        # The same version again is fine; over a newer one only with --force.
        run([install], env=env)
        manifest = os.path.join(home, ".local", "lib", "lumbrel", "installed-files")
        text = open(manifest).read()
        open(manifest, "w").write(text.replace("# version ", "# version 99.", 1))
        refusal = run([install], env=env, expect=1)
        if "newer" not in refusal:
            raise Failure(f"install.sh refused a newer version without saying so: {refusal}")
        run([install, "--force"], env=env)

        run([install, "--uninstall"], env=env)
        after = tree(home)
        if after != before:
            raise Failure(f"uninstalled, the home differs: left {sorted(set(after) - set(before))}, "
                          f"lost {sorted(set(before) - set(after))}")
        print(f"release archive: {os.path.basename(archive)} installed ({version}), found by lv2ls"
              f"{', loaded by pluginval' if pluginval else ' (pluginval not found: not loaded)'}, and removed without a trace")
    except Failure as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        print(f"(work folder kept: {work})", file=sys.stderr)
        return 1
    shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
