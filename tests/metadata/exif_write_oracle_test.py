#!/usr/bin/env python3
"""What exiftool, exiv2, djpeg and jpeginfo read in the files we write.

The files of exif_write_samples (the blank and the full test record with no,
a 10-byte and a real thumbnail, and with a 65519-byte FPXR payload) and the
results of `zulcodec exif-set` on a file exiftool prepared: every value as
the references read it, the thumbnail, a clean segment chain, only the
validation warnings the kept layout explains, and the image data from SOS to
EOI and its decoded pixels unchanged. A missing reference fails the test.

The camera files get the same exif-set check; what may differ there is
listed in CAMERA_EXCEPTIONS.

usage: exif_write_oracle_test.py SAMPLES_TOOL ZULCODEC PHOTO CAMERA_DIR WORK_DIR
"""
import json
import math
import os
import re
import shutil
import subprocess
import sys

TOOLS = ["exiftool", "exiv2", "cjpeg", "djpeg", "jpeginfo"]
failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message)


def run(args, **kw):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)


def exiftool_json(paths):
    out = run(["exiftool", "-j", "-n", "-a", "-G1"] + paths)
    return {os.path.basename(o["SourceFile"]): o for o in json.loads(out.stdout)}


def close(a, b):
    if isinstance(a, (int, float)) and isinstance(b, (int, float)):
        return a == b or abs(a - b) <= 1e-9 * max(abs(a), abs(b))
    return a == b


# The full test record (tests/metadata/exif_record_support.cc) as exiftool
# -n reads it; the pixel dimensions are the base image's, set by insertion.
def full_expected(width, height):
    return {
        "IFD0:ImageWidth": 640, "IFD0:ImageHeight": 480,
        "IFD0:ImageDescription": "A rocket on its pad", "IFD0:Make": "Korvani",
        "IFD0:Model": "KV-100 Mark II", "IFD0:Orientation": 6,
        "IFD0:XResolution": 300, "IFD0:YResolution": 300, "IFD0:ResolutionUnit": 2,
        "IFD0:Software": "zul 2.0.2", "IFD0:ModifyDate": "2026:12:31 09:15:42",
        "IFD0:YCbCrPositioning": 2, "IFD0:Copyright": "Public domain",
        "ExifIFD:ExposureTime": 1 / 250, "ExifIFD:FNumber": 2.8, "ExifIFD:ExposureProgram": 2,
        "ExifIFD:ISO": "100 200", "ExifIFD:ExifVersion": "0220",
        "ExifIFD:DateTimeOriginal": "2026:12:30 08:00:01", "ExifIFD:CreateDate": "2026:12:30 08:00:02",
        "ExifIFD:ComponentsConfiguration": "1 2 3 0", "ExifIFD:CompressedBitsPerPixel": 4,
        "ExifIFD:ShutterSpeedValue": 2 ** 7.965784, "ExifIFD:ApertureValue": 2 ** (2.970854 / 2),
        "ExifIFD:BrightnessValue": -2.53, "ExifIFD:ExposureCompensation": -2 / 3,
        "ExifIFD:MaxApertureValue": 2 ** (2.97 / 2), "ExifIFD:SubjectDistance": 3.5,
        "ExifIFD:MeteringMode": 5, "ExifIFD:LightSource": 0, "ExifIFD:Flash": 16,
        "ExifIFD:FocalLength": 45, "ExifIFD:UserComment": "Launch day",
        "ExifIFD:FlashpixVersion": "0100", "ExifIFD:ColorSpace": 1,
        "ExifIFD:ExifImageWidth": width, "ExifIFD:ExifImageHeight": height,
        "ExifIFD:FlashEnergy": 10, "ExifIFD:SubjectLocation": "320 240", "ExifIFD:ExposureIndex": 200,
        "ExifIFD:SensingMethod": 2, "ExifIFD:FileSource": 3, "ExifIFD:SceneType": 1,
        "ExifIFD:CustomRendered": 1, "ExifIFD:ExposureMode": 1, "ExifIFD:WhiteBalance": 1,
        "ExifIFD:DigitalZoomRatio": 1.5, "ExifIFD:FocalLengthIn35mmFormat": 50,
        "ExifIFD:SceneCaptureType": 1, "ExifIFD:GainControl": 1, "ExifIFD:Contrast": 1,
        "ExifIFD:Saturation": 1, "ExifIFD:Sharpness": 1,
        "InteropIFD:InteropIndex": "R98", "InteropIFD:InteropVersion": "0100",
        "GPS:GPSVersionID": "2 2 0 0", "GPS:GPSLatitudeRef": "S",
        "GPS:GPSLatitude": 33 + 51 / 60 + 21.63 / 3600, "GPS:GPSLongitudeRef": "W",
        "GPS:GPSLongitude": 151 + 12 / 60 + 40.5 / 3600, "GPS:GPSAltitudeRef": 1,
        "GPS:GPSAltitude": 12.5, "GPS:GPSAreaInformation": "Launch complex",
    }


def blank_expected(width, height):
    return {
        "ExifIFD:ExifVersion": "0210", "ExifIFD:ComponentsConfiguration": "1 2 3 0",
        "ExifIFD:FlashpixVersion": "0100", "ExifIFD:ColorSpace": 1,
        "ExifIFD:ExifImageWidth": width, "ExifIFD:ExifImageHeight": height,
    }


def thumbnail_expected(width, height, length):
    return {"IFD1:ImageWidth": width, "IFD1:ImageHeight": height, "IFD1:Compression": 6,
            "IFD1:Orientation": 1, "IFD1:XResolution": 72, "IFD1:YResolution": 72,
            "IFD1:ResolutionUnit": 2, "IFD1:ThumbnailLength": length}


EXIF_GROUPS = ("IFD0:", "ExifIFD:", "InteropIFD:", "GPS:", "IFD1:")


def check_tags(name, got, expected, exact_groups=True):
    for key, want in expected.items():
        if key not in got:
            fail(f"{name}: exiftool lacks {key}")
        elif not close(got[key], want):
            fail(f"{name}: {key} is {got[key]!r}, want {want!r}")
    if exact_groups:
        extra = [k for k in got if k.startswith(EXIF_GROUPS) and k not in expected
                 and k not in ("IFD1:ThumbnailOffset", "IFD1:ThumbnailImage")]
        if extra:
            fail(f"{name}: exiftool reads tags we did not write: {extra}")


# Validation warnings the writer's fixed layout explains.
ALLOWED_WARNINGS = [
    r"Missing required JPEG \w+ tag 0x[0-9a-f]{4} \w+",
    r"\[minor\] Odd offset for \w+ tag 0x[0-9a-f]{4}( \w+)?",
    r"\[minor\] IFD[01] tag 0x010[01] Image(Width|Height) is not allowed in JPEG",
    r"Unlisted FPXR segment \(index \d+\)",
    r"\[minor\] Skipped unknown \d+ bytes after JPEG \w+ segment",
    r"\[minor\] Unrecognized MakerNotes",  # the test maker note is arbitrary bytes
]


def validate(paths, allowed_missing):
    out = run(["exiftool", "-validate", "-warning", "-a", "-j"] + paths)
    for o in json.loads(out.stdout):
        name = os.path.basename(o["SourceFile"])
        warnings = o.get("Warning", [])
        warnings = warnings if isinstance(warnings, list) else [warnings]
        for w in warnings:
            if not any(re.fullmatch(p, w) for p in ALLOWED_WARNINGS):
                fail(f"{name}: exiftool -validate warns '{w}'")
            m = re.fullmatch(r"Missing required JPEG \w+ tag 0x[0-9a-f]{4} (\w+)", w)
            if m and m.group(1) not in allowed_missing.get(name, ()):
                fail(f"{name}: exiftool misses {m.group(1)}, which the record holds")


def exiv2_values(path):
    out = run(["exiv2", "-pv", path])
    values = {}
    for line in out.stdout.decode("latin-1").splitlines():
        parts = line.split(None, 5)
        if len(parts) >= 5:
            values[(parts[1], parts[0])] = (parts[3], int(parts[4]), parts[5] if len(parts) > 5 else "")
    return values, out.stderr.decode("latin-1")


def check_exiv2_full(name, path):
    values, err = exiv2_values(path)
    if err.strip():
        fail(f"{name}: exiv2 -pv complains: {err.strip()}")
    want = {
        ("Image", "0x010f"): ("Ascii", 8, "Korvani"),
        ("Photo", "0x829a"): ("Rational", 1, "1/250"),
        ("Photo", "0x8827"): ("Short", 2, "100 200"),
        ("Photo", "0x9201"): ("SRational", 1, "-7965784/1000000"),
        ("Photo", "0x9203"): ("SRational", 1, "-253/100"),
        ("Photo", "0x9204"): ("SRational", 1, "-2/3"),
        ("Photo", "0x927c"): ("Undefined", 13, "75 86 78 0 1 2 3 4 5 6 7 8 9"),
        ("Photo", "0xa214"): ("Short", 2, "320 240"),
        ("Iop", "0x0001"): ("Ascii", 4, "R98"),
        ("GPSInfo", "0x0002"): ("Rational", 3, "33/1 51/1 2163/100"),
        ("GPSInfo", "0x0004"): ("Rational", 3, "151/1 12/1 4050/100"),
        ("GPSInfo", "0x0006"): ("Rational", 1, "125/10"),
    }
    for key, value in want.items():
        if values.get(key) != value:
            fail(f"{name}: exiv2 reads {key} as {values.get(key)}, want {value}")


def check_chain(name, path):
    out = run(["exiv2", "-pS", path])
    text = out.stdout.decode("latin-1")
    if out.returncode != 0 or out.stderr.strip() or "SOS" not in text:
        fail(f"{name}: exiv2 -pS: exit {out.returncode}: {out.stderr.decode('latin-1').strip()}")


def image_data(path):
    """The bytes from the first SOS marker on, found by walking the segments."""
    data = open(path, "rb").read()
    i = 2
    while i + 4 <= len(data):
        if data[i] != 0xFF:
            return None
        if data[i + 1] == 0xFF:
            i += 1
            continue
        if data[i + 1] == 0xDA:
            return data[i:]
        i += 2 + (data[i + 2] << 8 | data[i + 3])
    return None


def pixels(path):
    out = run(["djpeg", "-ppm", path])
    return out.stdout if out.returncode == 0 else None


def check_image(name, path, base):
    if image_data(path) != image_data(base):
        fail(f"{name}: the bytes from SOS to EOI changed")
    if pixels(path) is None or pixels(path) != pixels(base):
        fail(f"{name}: djpeg decodes other pixels")
    out = run(["jpeginfo", "-c", path])
    if out.returncode != 0 or not re.search(rb"\[?OK\]?\s*$", out.stdout):
        fail(f"{name}: jpeginfo -c: {out.stdout.decode('latin-1').strip()}")


def segments(path):
    """(marker, bytes) of every segment before SOS."""
    data = open(path, "rb").read()
    out, i = [], 2
    while i + 4 <= len(data) and data[i] == 0xFF and data[i + 1] != 0xDA:
        if data[i + 1] == 0xFF:
            i += 1
            continue
        end = i + 2 + (data[i + 2] << 8 | data[i + 3])
        out.append((data[i + 1], data[i:end]))
        i = end
    return out


def written_samples(samples, photo, work):
    base = os.path.join(work, "base.jpg")
    thumb = os.path.join(work, "thumb.jpg")
    ppm = run(["djpeg", "-scale", "1/4", "-ppm", photo]).stdout
    open(base, "wb").write(run(["cjpeg", "-quality", "85"], input=ppm).stdout)
    small = run(["djpeg", "-scale", "1/8", "-ppm", photo]).stdout
    open(thumb, "wb").write(run(["cjpeg", "-quality", "60"], input=small).stdout)
    out = run([samples, base, thumb, work])
    if out.returncode != 0:
        fail("exif_write_samples: " + out.stderr.decode("latin-1"))
        return
    info = exiftool_json([base])["base.jpg"]
    width, height = info["File:ImageWidth"], info["File:ImageHeight"]
    thumb_bytes = open(thumb, "rb").read()
    names = [f"{k}_{t}.jpg" for k in ("blank", "full") for t in ("none", "ten", "thumb", "fpxr")]
    paths = [os.path.join(work, n) for n in names]
    got = exiftool_json(paths)
    for name, path in zip(names, paths):
        kind, thumb_kind = name[:-4].split("_")
        expected = dict(full_expected(width, height) if kind == "full" else blank_expected(width, height))
        if thumb_kind != "none":
            tw, th = (160, 120) if kind == "full" else (0, 0)
            expected.update(thumbnail_expected(tw, th, 10 if thumb_kind == "ten" else len(thumb_bytes)))
        check_tags(name, got[name], expected)
        if thumb_kind == "ten":
            # exiftool does not extract what is not a JPEG: the placeholder is
            # checked where its offset points.
            at = got[name].get("IFD1:ThumbnailOffset", 0)
            if open(path, "rb").read()[at:at + 10] != bytes(10):
                fail(f"{name}: no 10 zero bytes at the thumbnail offset {at}")
        elif thumb_kind != "none":
            extracted = run(["exiftool", "-b", "-ThumbnailImage", path]).stdout
            if extracted != thumb_bytes:
                fail(f"{name}: exiftool extracts a {len(extracted)}-byte thumbnail, want {len(thumb_bytes)} bytes")
        if kind == "full":
            check_exiv2_full(name, path)
        check_chain(name, path)
        check_image(name, path, base)
        if thumb_kind == "fpxr":
            fpxr = [s for m, s in segments(path) if m == 0xE2]
            if [len(s) - 2 for s in fpxr] != [65533, 16]:
                fail(f"{name}: FPXR segment lengths {[len(s) - 2 for s in fpxr]}")
            payload = b"".join(s[17:] for s in fpxr)
            if payload != open(os.path.join(work, "payload.bin"), "rb").read():
                fail(f"{name}: the FPXR payload differs")
    missing_blank = ("XResolution", "YResolution", "ResolutionUnit", "YCbCrPositioning")
    validate(paths, {n: missing_blank for n in names if n.startswith("blank")})


def exif_set(zulcodec, photo, work):
    """exif-set on a file exiftool prepared (big-endian EXIF, thumbnail,
    comment, XMP, IPTC): the new values read back, the rest unchanged."""
    base = os.path.join(work, "set_base.jpg")
    thumb = os.path.join(work, "thumb.jpg")
    ppm = run(["djpeg", "-scale", "1/4", "-ppm", photo]).stdout
    plain = os.path.join(work, "set_plain.jpg")
    open(plain, "wb").write(run(["cjpeg", "-quality", "80"], input=ppm).stdout)
    out = run(["exiftool", "-q", "-o", base, "-ExifByteOrder=MM", "-Make=Nikon", "-Model=D1",
               "-ExposureTime=0.01", "-FNumber=5.6", "-ISO=400", "-Orientation#=1", "-ExifVersion=0230",
               "-FileSource#=3", "-UserComment=kept comment", "-ThumbnailImage<=" + thumb,
               "-Comment=a comment", "-XMP:Title=a title", "-IPTC:Keywords=rocket", plain])
    if out.returncode != 0 or not os.path.exists(base):
        fail("exiftool could not prepare the exif-set input: " + out.stderr.decode("latin-1"))
        return
    edited = os.path.join(work, "set_edited.jpg")
    out = run([zulcodec, "exif-set", base, "Make=Canon", "DateTimeOriginal=2024:05:06 07:08:09",
               "GPSLatitude=12.5", "GPSLatitudeRef=N", "GPS:GPSLongitude=1/1 2/1 3/1", "GPSLongitudeRef=E",
               "FNumber=4.5", "ExposureCompensation=-1/3", "-o", edited])
    if out.returncode != 0 or not re.match(rb"result 0x0\nsize \d+\n", out.stdout):
        fail(f"exif-set: exit {out.returncode}: {out.stdout!r} {out.stderr!r}")
        return
    got = exiftool_json([base, edited])
    before, after = got["set_base.jpg"], got["set_edited.jpg"]
    changed = {"IFD0:Make": "Canon", "ExifIFD:DateTimeOriginal": "2024:05:06 07:08:09",
               "GPS:GPSLatitude": 12.5, "GPS:GPSLatitudeRef": "N", "GPS:GPSLongitude": 1 + 2 / 60 + 3 / 3600,
               "GPS:GPSLongitudeRef": "E", "ExifIFD:FNumber": 4.5, "ExifIFD:ExposureCompensation": -1 / 3,
               "GPS:GPSVersionID": "2 2 0 0"}
    check_tags("exif-set", after, changed, exact_groups=False)
    for key, value in before.items():
        if key.startswith(EXIF_GROUPS) and key not in changed and key not in (
                "IFD1:ThumbnailOffset", "ExifIFD:ExifImageWidth", "ExifIFD:ExifImageHeight"):
            if not close(after.get(key), value):
                fail(f"exif-set: {key} was {value!r}, is {after.get(key)!r}")
    extracted = run(["exiftool", "-b", "-ThumbnailImage", edited]).stdout
    if extracted != open(thumb, "rb").read():
        fail("exif-set: the thumbnail changed")
    # Every other segment before the image data survives byte for byte.
    keep = lambda p: [s for m, s in segments(p) if not (m == 0xE1 and s[4:10] == b"Exif\0\0")]
    if keep(edited) != keep(base):
        fail("exif-set: the other segments changed")
    check_chain("exif-set", edited)
    check_image("exif-set", edited, base)
    validate([edited], {"set_edited.jpg": ("ExifImageWidth", "ExifImageHeight", "XResolution",
                                           "YResolution", "ResolutionUnit", "YCbCrPositioning",
                                           "FlashpixVersion", "ColorSpace", "ComponentsConfiguration")})

    # Without EXIF: the new APP1 goes behind the JFIF header, which stays, as
    # does a comment behind it.
    jfif_only = os.path.join(work, "set_jfif_only.jpg")
    run(["exiftool", "-q", "-o", jfif_only, "-Comment=only a comment", plain])
    jfif_out = os.path.join(work, "set_jfif_only_out.jpg")
    out = run([zulcodec, "exif-set", jfif_only, "Make=Canon", "-o", jfif_out])
    before_segs, after_segs = segments(jfif_only), segments(jfif_out)
    if out.returncode != 0 or [m for m, _ in after_segs][:3] != [0xE0, 0xE1, 0xFE] or \
            after_segs[0] != before_segs[0] or after_segs[2] != before_segs[1]:
        fail(f"exif-set without EXIF: exit {out.returncode}, segments {[hex(m) for m, _ in after_segs]}")
    else:
        check_image("exif-set without EXIF", jfif_out, plain)

    # SOI APP1 DHT APP2 DQT: the region ends at the DHT, which stays, as does
    # the APP2 behind it; the file still decodes to the same pixels.
    segs = segments(plain)
    dht = [seg for m, seg in segs if m == 0xC4][0]
    body = b"".join(seg for m, seg in segs if m != 0xE0) + image_data(plain)
    app = lambda marker, payload: bytes([0xFF, marker, (len(payload) + 2) >> 8, (len(payload) + 2) & 255]) + payload
    exif = app(0xE1, b"Exif\0\0II*\0\x08\0\0\0" + bytes(6))  # IFD0 without entries
    app2 = app(0xE2, b"ICC_PROFILE\0\x01\x01")
    odd = os.path.join(work, "set_dht_first.jpg")
    open(odd, "wb").write(b"\xff\xd8" + exif + dht + app2 + body)
    odd_out = os.path.join(work, "set_dht_first_out.jpg")
    out = run([zulcodec, "exif-set", odd, "Make=Canon", "-o", odd_out])
    if out.returncode != 0:
        fail(f"exif-set on SOI APP1 DHT APP2 DQT: exit {out.returncode} {out.stderr!r}")
    elif [m for m, _ in segments(odd_out)][:3] != [0xE1, 0xC4, 0xE2] or \
            exiftool_json([odd_out])["set_dht_first_out.jpg"].get("IFD0:Make") != "Canon":
        fail("exif-set on SOI APP1 DHT APP2 DQT: " + str([hex(m) for m, _ in segments(odd_out)]))
    else:
        check_image("exif-set with DHT before DQT", odd_out, plain)

    # A bad value or an unknown tag writes nothing; a failed write leaves IN
    # and OUT as they were and no temporary file.
    original = open(base, "rb").read()
    for args, code in ((["FNumber=abc"], 2), (["NoSuchTag=1"], 2), (["ComponentsConfiguration="], 2),
                       (["DateTimeOriginal=2024-05-06"], 2)):
        out = run([zulcodec, "exif-set", base] + args)
        if out.returncode != code or open(base, "rb").read() != original:
            fail(f"exif-set {args}: exit {out.returncode}, want {code} and IN unchanged")
    out = run([zulcodec, "exif-set", base, "ImageDescription=" + "x" * 70000])
    if out.returncode != 1 or b"result 0x2" not in out.stdout or open(base, "rb").read() != original:
        fail(f"exif-set with a record past one APP1: exit {out.returncode}, {out.stdout!r}")
    out = run([zulcodec, "exif-set", base, "Make=X", "-o", "/dev/full"])
    if out.returncode != 1 or b"result 0x1007" not in out.stdout:
        fail(f"exif-set -o /dev/full: exit {out.returncode}, {out.stdout!r}")
    limited = os.path.join(work, "limited")
    os.makedirs(limited, exist_ok=True)
    grown = os.path.join(limited, "grown.jpg")
    shutil.copy(base, grown)
    size_kb = os.path.getsize(grown) // 1024 + 1
    out = run(["bash", "-c", f"ulimit -f {size_kb}; trap '' XFSZ; exec \"$0\" exif-set \"$1\" Software=\"$2\"",
               zulcodec, grown, "x" * 3000])
    if out.returncode != 1 or open(grown, "rb").read() != original or os.listdir(limited) != ["grown.jpg"]:
        fail(f"exif-set under ulimit -f: exit {out.returncode}, files {os.listdir(limited)}")
    # Without -o the result replaces IN.
    inplace = os.path.join(work, "set_inplace.jpg")
    shutil.copy(base, inplace)
    out = run([zulcodec, "exif-set", inplace, "Model=D2"])
    if out.returncode != 0 or exiftool_json([inplace])["set_inplace.jpg"].get("IFD0:Model") != "D2":
        fail(f"exif-set in place: exit {out.returncode}")


# What exif-set may change on a camera file besides the tags it sets:
# - ExifImageWidth/ExifImageHeight take the frame's size (insertion patches
#   them; the committed files were scaled down);
# - a field whose value is 0 or 0/0 is left out (the writer writes it only
#   when nonzero), as are the fields it has no entry for (RelatedSoundFile);
# - an uncompressed thumbnail (IFD1 strips) is not carried over: IFD1 goes;
# - validation adds the maker note's warnings, as the maker note moves.
CAMERA_UNWRITTEN = ("ExifIFD:RelatedSoundFile", "ExifIFD:Opto-ElectricConvFactor",
                    "ExifIFD:SpatialFrequencyResponse")
MAKER_NOTE_WARNINGS = [r"\[minor\] Unrecognized MakerNotes",
                       r"\[minor\] Possibly incorrect maker notes offsets \(fix by -?\d+\?\)"]


def camera(zulcodec, camera_dir, work):
    files = sorted(os.path.join(camera_dir, f) for f in os.listdir(camera_dir) if f.endswith(".jpg"))
    if len(files) != 15:
        fail(f"expected the 15 camera files in {camera_dir}, found {len(files)}")
    setting = {"IFD0:Make": "TestMake", "ExifIFD:DateTimeOriginal": "2021:03:04 05:06:07",
               "GPS:GPSLatitude": 10.5, "GPS:GPSLatitudeRef": "N", "ExifIFD:ExposureTime": 1 / 125}
    outs = []
    for f in files:
        out_path = os.path.join(work, "camera_" + os.path.basename(f))
        out = run([zulcodec, "exif-set", f, "Make=TestMake", "DateTimeOriginal=2021:03:04 05:06:07",
                   "GPSLatitude=10.5", "GPSLatitudeRef=N", "ExposureTime=1/125", "-o", out_path])
        if out.returncode != 0:
            fail(f"exif-set {os.path.basename(f)}: exit {out.returncode}: {out.stderr!r}")
        outs.append(out_path)
    ours = {os.path.basename(o["SourceFile"]): o
            for o in json.loads(run([zulcodec, "exif", "--json"] + files).stdout)}
    before, after = exiftool_json(files), exiftool_json(outs)
    warnings_before, warnings_after = validation_warnings(files), validation_warnings(outs)
    for f, o in zip(files, outs):
        name = os.path.basename(f)
        b, a = before[name], after.get(os.path.basename(o), {})
        check_tags("camera " + name, a, setting, exact_groups=False)
        jpeg_thumb = run(["exiftool", "-b", "-ThumbnailImage", f]).stdout[:2] == b"\xff\xd8"
        for key in ours.get(name, {}):
            if key in setting or key in ("SourceFile", "IFD1:ThumbnailOffset", "GPS:GPSVersionID"):
                continue
            if key in ("ExifIFD:ExifImageWidth", "ExifIFD:ExifImageHeight"):
                frame = a.get("File:" + key.split(":")[1].replace("Exif", ""))
                if a.get(key) not in (frame, None) or (a.get(key) is None and b.get(key) not in (0, None)):
                    fail(f"camera {name}: {key} is {a.get(key)!r}, the frame's is {frame!r}")
                continue
            if key in CAMERA_UNWRITTEN or b.get(key) in (0, "undef") or (key.startswith("IFD1:") and not jpeg_thumb):
                if key in a and not close(a[key], b.get(key)):
                    fail(f"camera {name}: {key} was {b.get(key)!r}, is {a[key]!r}")
                continue
            if not close(a.get(key), b.get(key)):
                fail(f"camera {name}: {key} was {b.get(key)!r}, is {a.get(key)!r}")
        if jpeg_thumb and run(["exiftool", "-b", "-ThumbnailImage", o]).stdout != \
                run(["exiftool", "-b", "-ThumbnailImage", f]).stdout:
            fail(f"camera {name}: the thumbnail changed")
        keep = lambda p: [s for m, s in segments(p) if not (m == 0xE1 and s[4:10] == b"Exif\0\0")]
        if keep(o) != keep(f):
            fail(f"camera {name}: the other segments changed")
        check_image("camera " + name, o, f)
        old = set(warnings_before.get(name, []))
        for w in warnings_after.get(os.path.basename(o), []):
            if w in old:
                continue
            if not any(re.fullmatch(p, w) for p in ALLOWED_WARNINGS + MAKER_NOTE_WARNINGS):
                fail(f"camera {name}: exif-set adds the warning '{w}'")


def validation_warnings(paths):
    out = run(["exiftool", "-validate", "-warning", "-a", "-j"] + paths)
    result = {}
    for o in json.loads(out.stdout):
        warnings = o.get("Warning", [])
        result[os.path.basename(o["SourceFile"])] = warnings if isinstance(warnings, list) else [warnings]
    return result


def main():
    if len(sys.argv) != 6:
        print(__doc__)
        return 2
    samples, zulcodec, photo, camera_dir, work = sys.argv[1:]
    missing = [t for t in TOOLS if shutil.which(t) is None]
    if missing:
        print("reference missing: " + ", ".join(missing) +
              " (libimage-exiftool-perl, exiv2, libjpeg-turbo-progs, jpeginfo; scripts/install-deps.sh)")
        return 1
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    written_samples(samples, photo, work)
    exif_set(zulcodec, photo, work)
    camera(zulcodec, camera_dir, work)
    print(f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
