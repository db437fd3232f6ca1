#!/usr/bin/env python3
"""zulcodec xmp and xmp-set against exiftool and exiv2.

usage: xmp_cli_test.py ZULCODEC CAMERA_DIR PHOTO WORK_DIR

- xmp prints the 17 settings as KEY=VALUE lines in order and nothing else;
  without a packet or with a foreign one it prints result 0xc, says why on
  stderr and exits 1.
- xmp-set writes what exiftool (-XMP-crs:all) and exiv2 (-px) read back,
  keeps IN's settings not given, refuses a foreign packet without --force
  (result 0xc, exit 1, IN intact), rejects unknown keys and values outside
  32 bits with exit 2, and leaves IN intact and no temporary behind when the
  output directory is missing or read-only.
- On every camera file: xmp-set to a copy, xmp reads the settings back,
  exiftool and exiv2 read them, the image data from SOS on is unchanged, and
  djpeg decodes the copy.
A missing reference tool fails the test.
"""
import glob
import json
import os
import shutil
import stat
import subprocess
import sys

ORDER = ["RedHue", "GreenHue", "BlueHue", "Saturation", "Brightness", "Contrast", "ContrastMin",
         "Sharpness", "Shadows", "FillLight", "ColorNoiseReduction", "Zoom", "RotDegree", "Cropleft",
         "Croptop", "Cropright", "Cropbottom"]
failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message)


def run(args):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True)


def settings_of(tool, path):
    r = run([tool, "xmp", path])
    if r.returncode != 0:
        fail("xmp %s: exit %d %s" % (path, r.returncode, r.stdout + r.stderr))
        return {}
    lines = r.stdout.splitlines()
    keys = [l.split("=", 1)[0] for l in lines]
    if keys != ORDER:
        fail("xmp %s printed %s" % (path, lines))
    return {l.split("=", 1)[0]: int(l.split("=", 1)[1]) for l in lines}


def references_read(path, expected):
    out = run(["exiftool", "-XMP-crs:all", "-j", path])
    got = json.loads(out.stdout)[0] if out.returncode == 0 else {}
    for key, value in expected.items():
        if got.get(key) != value:
            fail("exiftool reads %s=%r in %s, expected %d" % (key, got.get(key), path, value))
    out = run(["exiv2", "-px", path])
    values = {}
    for line in out.stdout.splitlines():
        parts = line.split()
        if parts and parts[0].startswith("Xmp.crs."):
            values[parts[0][8:]] = parts[-1]
    for key, value in expected.items():
        if values.get(key) != str(value):
            fail("exiv2 reads %s=%r in %s, expected %d" % (key, values.get(key), path, value))


def image_data(data):
    """The bytes from the first SOS marker on."""
    at = 2
    while at + 4 <= len(data) and data[at] == 0xFF:
        if data[at + 1] == 0xDA:
            return data[at:]
        at += 2 + (data[at + 2] << 8 | data[at + 3])
    return None


def main():
    tool, camera_dir, photo, work = sys.argv[1:5]
    for t in ["exiftool", "exiv2", "djpeg", "cjpeg"]:
        if shutil.which(t) is None:
            print("FAIL: %s is needed (scripts/install-deps.sh)" % t)
            return 1
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    clean = os.path.join(work, "clean.jpg")
    with open(clean, "wb") as f:
        f.write(subprocess.run("djpeg -scale 1/4 '%s' | cjpeg" % photo, shell=True, stdout=subprocess.PIPE,
                               check=True).stdout)

    r = run([tool, "xmp", clean])
    if r.returncode != 1 or r.stdout.split(" ")[:2] != ["result", "0xc"] or "no XMP packet" not in r.stderr:
        fail("xmp without a packet: exit %d %r %r" % (r.returncode, r.stdout, r.stderr))

    edited = os.path.join(work, "edited.jpg")
    values = {"RedHue": -25, "Zoom": 2147483647, "Cropbottom": -2147483648, "Croptop": 0}
    r = run([tool, "xmp-set", clean] + ["%s=%d" % kv for kv in values.items()] + ["-o", edited])
    if r.returncode != 0 or not r.stdout.startswith("result 0x0\nsize %d\n" % os.path.getsize(edited)):
        fail("xmp-set: exit %d %r" % (r.returncode, r.stdout + r.stderr))
    expected = dict((k, values.get(k, 0)) for k in ORDER)
    if settings_of(tool, edited) != expected:
        fail("xmp reads %s" % settings_of(tool, edited))
    references_read(edited, expected)
    check = run(["exiftool", "-validate", "-warning", "-a", edited])
    if "Validate                        : OK" not in check.stdout or "Warning" in check.stdout:
        fail("exiftool -validate: %s" % check.stdout)

    # In place, keeping the settings not given.
    r = run([tool, "xmp-set", edited, "Sharpness=+8"])
    expected["Sharpness"] = 8
    if r.returncode != 0 or settings_of(tool, edited) != expected:
        fail("xmp-set in place: %r, %s" % (r.stdout + r.stderr, settings_of(tool, edited)))

    for bad in ["Foo=1", "Zoom=2147483648", "Zoom=-2147483649", "Zoom=1.5", "Zoom=", "Zoom", "redhue=1", "Zoom=5-"]:
        r = run([tool, "xmp-set", edited, bad])
        if r.returncode != 2:
            fail("xmp-set %s: exit %d" % (bad, r.returncode))

    before = open(edited, "rb").read()
    for out in [os.path.join(work, "missing", "out.jpg")]:
        r = run([tool, "xmp-set", edited, "Zoom=1", "-o", out])
        if r.returncode != 1 or open(edited, "rb").read() != before:
            fail("xmp-set into a missing directory: exit %d" % r.returncode)
    locked = os.path.join(work, "locked")
    os.makedirs(locked)
    shutil.copy(edited, os.path.join(locked, "in.jpg"))
    os.chmod(locked, stat.S_IRUSR | stat.S_IXUSR)
    try:
        if os.access(locked, os.W_OK):
            print("note: running as a user who may write a read-only directory; that case is not checked")
        else:
            r = run([tool, "xmp-set", os.path.join(locked, "in.jpg"), "Zoom=1"])
            if r.returncode != 1 or open(os.path.join(locked, "in.jpg"), "rb").read() != before or \
                    sorted(os.listdir(locked)) != ["in.jpg"]:
                fail("xmp-set in a read-only directory: exit %d, %s" % (r.returncode, os.listdir(locked)))
    finally:
        os.chmod(locked, stat.S_IRWXU)

    # A packet another program wrote.
    foreign = os.path.join(work, "foreign.jpg")
    shutil.copy(clean, foreign)
    run(["exiftool", "-q", "-overwrite_original", "-XMP-dc:Title=Sunset", foreign])
    original = open(foreign, "rb").read()
    r = run([tool, "xmp", foreign])
    if r.returncode != 1 or not r.stdout.startswith("result 0xc") or "not a photo-fix packet" not in r.stderr:
        fail("xmp on a foreign packet: exit %d %r %r" % (r.returncode, r.stdout, r.stderr))
    r = run([tool, "xmp-set", foreign, "Zoom=4"])
    if r.returncode != 1 or not r.stdout.startswith("result 0xc") or open(foreign, "rb").read() != original:
        fail("xmp-set on a foreign packet without --force: exit %d %r" % (r.returncode, r.stdout))
    r = run([tool, "xmp-set", foreign, "Zoom=4", "--force"])
    forced = dict((k, 0) for k in ORDER)
    forced["Zoom"] = 4
    if r.returncode != 0 or settings_of(tool, foreign) != forced:
        fail("xmp-set --force: exit %d %r" % (r.returncode, r.stdout + r.stderr))

    cameras = sorted(glob.glob(os.path.join(camera_dir, "*.jpg")))
    if len(cameras) < 15:
        fail("expected the 15 camera files, found %d" % len(cameras))
    for path in cameras:
        name = os.path.basename(path)
        out = os.path.join(work, "cam_" + name)
        data = open(path, "rb").read()
        r = run([tool, "xmp", path])
        if r.returncode != 1 or not r.stdout.startswith("result 0xc"):
            fail("xmp %s: exit %d %r" % (name, r.returncode, r.stdout))
        args = [tool, "xmp-set", path] + ["%s=%d" % (k, i * 3 - 20) for i, k in enumerate(ORDER)] + ["-o", out]
        if "not a photo-fix packet" in r.stderr:  # a camera's or editor's own XMP
            args.append("--force")
        elif "no XMP packet" not in r.stderr:
            fail("xmp %s: %r" % (name, r.stderr))
        r = run(args)
        if r.returncode != 0:
            fail("xmp-set %s: exit %d %r" % (name, r.returncode, r.stdout + r.stderr))
            continue
        expected = dict((k, i * 3 - 20) for i, k in enumerate(ORDER))
        if settings_of(tool, out) != expected:
            fail("xmp on %s reads %s" % (name, settings_of(tool, out)))
        references_read(out, expected)
        if image_data(open(out, "rb").read()) != image_data(data):
            fail("%s: the image data changed" % name)
        if run(["djpeg", "-outfile", os.devnull, out]).returncode != 0:
            fail("djpeg cannot decode %s" % out)

    if failures:
        print("%d failures" % len(failures))
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
