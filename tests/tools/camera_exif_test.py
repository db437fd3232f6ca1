#!/usr/bin/env python3
"""zulcodec exif and thumbnail on the camera files against exiftool and exiv2.

usage: camera_exif_test.py ZULCODEC CAMERA_DIR PHOTO WORK_DIR

The same checks run on files exiftool and exiv2 write at test time into a
cjpeg copy of PHOTO (both byte orders, GPS, a comment, rationals, numbers
given raw, a thumbnail), where the two byte orders must read alike.

- `exif --json` agrees with `exiftool -j -n -a -G1` on every key it prints
  (numbers to a relative 1e-9; exiftool prints some numbers as strings) and
  holds every IFD0, ExifIFD, GPS, InteropIFD and IFD1 key of exiftool's,
  except the ones listed in NOT_HELD.
- Every value of the text dump equals exiv2's raw reading (`exiv2 -pv`) of
  the same tag: numbers and rationals as printed, texts up to trailing
  spaces, UNDEFINED values byte for byte, binary fields by size.
- The text dump ends with the lines of the other metadata: ThumbnailImage
  gives the size and the byte count of `exiftool -b -ThumbnailImage` (none
  for the uncompressed ones), PhotoFix is foreign where exiftool reads XMP,
  and FPXRData, MakerBlock and ExtendedData are none in the camera files.
  Crafted copies of an exiftool-written file show each other state: FPXR
  segments, a QZTK block (fields of 4 bytes or fewer are not stored), a tail
  over no block (broken, result 0x2), extended trailers with and without
  data, a photo-fix packet and a foreign one.
- `thumbnail` writes exactly `exiftool -b -ThumbnailImage` for files with a
  JPEG thumbnail, with the width and height exiftool reads from it, and
  gives result 0x3, exit 1, for the uncompressed ones.
A missing reference tool fails the test.
"""
import glob
import json
import os
import re
import shutil
import struct
import subprocess
import sys

GROUPS = ('IFD0', 'ExifIFD', 'GPS', 'InteropIFD', 'IFD1')
EXIV2_GROUP = {'IFD0': 'Image', 'ExifIFD': 'Photo', 'InteropIFD': 'Iop', 'GPS': 'GPSInfo', 'IFD1': 'Thumbnail'}
# Tags exiftool does not list as such (directory pointers, the maker note
# it expands).
TAG_IDS = {'IFD0:ExifOffset': 0x8769, 'IFD0:GPSInfo': 0x8825, 'ExifIFD:InteropOffset': 0xA005,
           'ExifIFD:MakerNote': 0x927C}

# exiftool keys the record does not hold, and why.
NOT_HELD = {
    'IFD0:Artist': 'not a field of the record',
    'ExifIFD:FocalPlaneXResolution': 'not a field of the record',
    'ExifIFD:FocalPlaneYResolution': 'not a field of the record',
    'ExifIFD:FocalPlaneResolutionUnit': 'not a field of the record',
    'ExifIFD:SubjectDistanceRange': 'not a field of the record',
    'ExifIFD:SubSecTime': 'not a field of the record',
    'ExifIFD:SubSecTimeOriginal': 'not a field of the record',
    'ExifIFD:SubSecTimeDigitized': 'not a field of the record',
    'ExifIFD:CFAPattern': 'not a field of the record',
    'InteropIFD:RelatedImageWidth': 'not a field of the record',
    'InteropIFD:RelatedImageHeight': 'not a field of the record',
    'GPS:GPSTimeStamp': 'the record holds GPS tags 0 to 6 and 28 only',
    'GPS:GPSSatellites': 'the record holds GPS tags 0 to 6 and 28 only',
    'GPS:GPSImgDirectionRef': 'the record holds GPS tags 0 to 6 and 28 only',
    'GPS:GPSMapDatum': 'the record holds GPS tags 0 to 6 and 28 only',
    'GPS:GPSDateStamp': 'the record holds GPS tags 0 to 6 and 28 only',
    'IFD1:Compression': 'IFD1 keeps size, orientation and the thumbnail position only',
    'IFD1:XResolution': 'IFD1 keeps size, orientation and the thumbnail position only',
    'IFD1:YResolution': 'IFD1 keeps size, orientation and the thumbnail position only',
    'IFD1:ResolutionUnit': 'IFD1 keeps size, orientation and the thumbnail position only',
    'IFD1:YCbCrPositioning': 'IFD1 keeps size, orientation and the thumbnail position only',
    'IFD1:BitsPerSample': 'IFD1 keeps size, orientation and the thumbnail position only',
    'IFD1:PhotometricInterpretation': 'IFD1 keeps size, orientation and the thumbnail position only',
    'IFD1:StripOffsets': 'IFD1 keeps size, orientation and the thumbnail position only',
    'IFD1:SamplesPerPixel': 'IFD1 keeps size, orientation and the thumbnail position only',
    'IFD1:RowsPerStrip': 'IFD1 keeps size, orientation and the thumbnail position only',
    'IFD1:StripByteCounts': 'IFD1 keeps size, orientation and the thumbnail position only',
    'IFD1:ThumbnailImage': 'binary; the thumbnail command gives it',
}
# exiftool keys of one file the record does not show, and why.
NOT_SHOWN = {
    ('exif-org_kodak-dc210.jpg', 'IFD0:ImageDescription'): 'an ASCII value of count 0 is skipped',
    ('exif-org_kodak-dc210.jpg', 'IFD0:Copyright'): 'an ASCII value of count 0 is skipped',
}
JPEG_THUMBNAILS = 13

# What exiftool writes into the made files, in both byte orders.
EXIFTOOL_TAGS = [
    '-Make=Maker Inc.', '-Model=Model 7', '-Software=zul test', '-Copyright=Nobody',
    '-ImageDescription=A rocket', '-Orientation#=6', '-XResolution=300', '-YResolution=300',
    '-ResolutionUnit#=2', '-ModifyDate=2021:02:03 04:05:06', '-DateTimeOriginal=2020:01:02 03:04:05',
    '-CreateDate=2020:01:02 03:04:06', '-ExposureTime=0.004', '-FNumber=2.8', '-ISO=100',
    '-ExposureCompensation=-0.7', '-BrightnessValue=-1.25', '-ShutterSpeedValue=0.004',
    '-ApertureValue=2.8', '-MaxApertureValue=2', '-FocalLength=35', '-MeteringMode#=5',
    '-EXIF:Flash#=16', '-LightSource#=1', '-WhiteBalance#=1', '-ExposureMode#=1', '-SceneCaptureType#=2',
    '-FileSource#=3', '-SceneType#=1', '-FocalLengthIn35mmFormat=50', '-DigitalZoomRatio=1.5',
    '-SubjectDistance=3.5', '-UserComment=hello there', '-ExifImageWidth=640', '-ExifImageHeight=480',
    '-InteropIndex=R98', '-GPSLatitude=43.4675', '-GPSLatitudeRef=N', '-GPSLongitude=11.8807',
    '-GPSLongitudeRef=W', '-GPSAltitude=123.5', '-GPSAltitudeRef#=1',
]
EXIV2_COMMANDS = [
    'set Exif.Image.Make Ascii Exiv2 Maker', 'set Exif.Image.Model Ascii Model 9',
    'set Exif.Image.Orientation Short 3', 'set Exif.Image.XResolution Rational 72/1',
    'set Exif.Photo.FNumber Rational 28/10', 'set Exif.Photo.ExposureBiasValue SRational -2/3',
    'set Exif.Photo.ISOSpeedRatings Short 200', 'set Exif.Photo.PixelXDimension Long 1234',
    'set Exif.Photo.UserComment charset=Ascii exiv2 comment',
    'set Exif.GPSInfo.GPSLatitudeRef Ascii S', 'set Exif.GPSInfo.GPSLatitude Rational 33/1 51/1 2153/100',
]

# The lines after the EXIF fields, in order.
OTHER_KEYS = ('ThumbnailImage', 'FPXRData', 'MakerBlock', 'ExtendedData', 'PhotoFix')

failures = []


def fail(message):
    failures.append(message)
    print('FAIL ' + message)


def run(args, binary=False):
    return subprocess.run(args, capture_output=True, text=not binary, errors=None if binary else 'replace')


def same_value(ours, theirs):
    if isinstance(ours, (int, float)) and not isinstance(theirs, bool):
        try:
            t = float(theirs)
        except (TypeError, ValueError):
            return False
        return abs(ours - t) <= 1e-9 * max(abs(ours), abs(t))
    return ours == theirs


def check_json(zulcodec, files):
    ours = json.loads(run([zulcodec, 'exif', '--json'] + files).stdout)
    theirs = json.loads(run(['exiftool', '-j', '-n', '-a', '-G1'] + files).stdout)
    if len(ours) != len(files) or len(theirs) != len(files):
        fail('json: %d and %d objects for %d files' % (len(ours), len(theirs), len(files)))
        return
    for o, t in zip(ours, theirs):
        name = os.path.basename(o['SourceFile'])
        for key, value in o.items():
            if key == 'SourceFile':
                continue
            if key not in t:
                fail('%s: %s=%r that exiftool does not list' % (name, key, value))
            elif not same_value(value, t[key]):
                fail('%s: %s is %r, exiftool %r' % (name, key, value, t[key]))
        for key in t:
            if key.split(':')[0] in GROUPS and key not in o and key not in NOT_HELD and (name, key) not in NOT_SHOWN:
                fail('%s: exiftool has %s=%r, we do not' % (name, key, t[key]))


def exiv2_values(path):
    table = {}
    for line in run(['exiv2', '-pv', path]).stdout.splitlines():
        m = re.match(r'0x([0-9a-f]{4}) (\S+)\s+\S+\s+(\S+)\s+(\d+)  ?(.*)$', line)
        if m:
            table[(m.group(2), int(m.group(1), 16))] = (m.group(3), int(m.group(4)), m.group(5))
    return table


def check_exiv2(zulcodec, files):
    ids = json.loads(run(['exiftool', '-j', '-D', '-a', '-G1'] + files).stdout)
    compared = 0
    for path, idmap in zip(files, ids):
        name = os.path.basename(path)
        table = exiv2_values(path)
        for line in run([zulcodec, 'exif', path]).stdout.splitlines():
            key, _, ours = line.partition(': ')
            if key in OTHER_KEYS:
                continue
            tag = TAG_IDS.get(key, idmap.get(key, {}).get('id') if isinstance(idmap.get(key), dict) else None)
            entry = table.get((EXIV2_GROUP[key.split(':')[0]], tag))
            if tag is None or entry is None:
                fail('%s: exiv2 has no %s' % (name, key))
                continue
            kind, count, theirs = entry
            if key == 'ExifIFD:UserComment':  # exiv2 decodes it, naming a character code
                same = ours.rstrip() == re.sub(r'^charset=\S+ ?', '', theirs).rstrip()
            elif kind == 'Undefined':
                if ours.startswith('(') and ours.endswith(' bytes)'):
                    same = ours == '(%d bytes)' % count
                elif re.fullmatch(r'\d+( \d+)*', ours) and len(ours.split()) == count:
                    same = ours == theirs
                else:
                    same = ' '.join(str(ord(c)) for c in ours) == theirs
            elif kind == 'Ascii':
                same = ours.rstrip() == theirs.rstrip()
            else:
                same = ours == theirs
            compared += 1
            if not same:
                fail('%s: %s is %r, exiv2 %s %r' % (name, key, ours, kind, theirs))
    if compared < 10 * len(files):
        fail('only %d values compared with exiv2' % compared)


def made_files(photo, work):
    """A cjpeg copy of PHOTO edited by exiftool (big- and little-endian, with
    a thumbnail) and by exiv2."""
    ppm = os.path.join(work, 'photo.ppm')
    base = os.path.join(work, 'base.jpg')
    thumb = os.path.join(work, 'small.jpg')
    with open(ppm, 'wb') as f:
        f.write(run(['djpeg', '-scale', '1/4', photo], binary=True).stdout)
    with open(base, 'wb') as f:
        f.write(run(['cjpeg', '-quality', '80', ppm], binary=True).stdout)
    small = os.path.join(work, 'small.ppm')
    with open(small, 'wb') as f:
        f.write(run(['djpeg', '-scale', '1/16', photo], binary=True).stdout)
    with open(thumb, 'wb') as f:
        f.write(run(['cjpeg', '-quality', '50', small], binary=True).stdout)
    made = []
    for order in ('MM', 'II'):
        path = os.path.join(work, 'exiftool_%s.jpg' % order)
        shutil.copy(base, path)
        r = run(['exiftool', '-q', '-overwrite_original', '-ExifByteOrder=' + order] + EXIFTOOL_TAGS +
                ['-ThumbnailImage<=' + thumb, path])
        if r.returncode != 0:
            fail('exiftool could not write %s: %s' % (path, r.stderr.strip()))
        made.append(path)
    path = os.path.join(work, 'exiv2.jpg')
    shutil.copy(base, path)
    r = run(['exiv2'] + [a for c in EXIV2_COMMANDS for a in ('-M', c)] + ['mo', path])
    if r.returncode != 0:
        fail('exiv2 could not write %s: %s' % (path, r.stderr.strip()))
    made.append(path)
    return made


def check_byte_orders(zulcodec, big, little):
    a, b = json.loads(run([zulcodec, 'exif', '--json', big, little]).stdout)
    del a['SourceFile'], b['SourceFile']
    if a != b:
        fail('the byte orders read differently: %r' % sorted(set(a.items()) ^ set(b.items())))
    if len(a) < len(EXIFTOOL_TAGS):
        fail('only %d fields read from %s' % (len(a), big))


def check_thumbnails(zulcodec, files, work, jpeg_count):
    jpeg = 0
    written = []
    for path in files:
        name = os.path.basename(path)
        expected = run(['exiftool', '-b', '-ThumbnailImage', path], binary=True).stdout
        out = os.path.join(work, name + '.thumb.jpg')
        got = run([zulcodec, 'thumbnail', path, '-o', out])
        if expected[:2] != b'\xff\xd8':
            if got.returncode != 1 or 'result 0x3' not in got.stdout or os.path.exists(out):
                fail('%s: no JPEG thumbnail, yet exit %d: %s' % (name, got.returncode, got.stdout.strip()))
            continue
        jpeg += 1
        if got.returncode != 0:
            fail('%s: thumbnail exit %d: %s' % (name, got.returncode, got.stdout.strip()))
            continue
        with open(out, 'rb') as f:
            if f.read() != expected:
                fail('%s: thumbnail bytes differ from exiftool\'s' % name)
        written.append((name, out, got.stdout, len(expected)))
    sizes = json.loads(run(['exiftool', '-j', '-n', '-ImageWidth', '-ImageHeight'] + [w[1] for w in written]).stdout)
    for (name, out, printed, size), info in zip(written, sizes):
        lines = dict(line.split(' ', 1) for line in printed.splitlines())
        want = {'result': '0x0', 'size': str(size), 'width': str(info['ImageWidth']),
                'height': str(info['ImageHeight'])}
        if lines != want:
            fail('%s: thumbnail printed %r, expected %r' % (name, lines, want))
    if jpeg != jpeg_count:
        fail('%d files with a JPEG thumbnail, expected %d' % (jpeg, jpeg_count))


def other_lines(zulcodec, path):
    """The lines after the EXIF fields as a dict; a failure when they are not
    the last lines, in order."""
    lines = run([zulcodec, 'exif', path]).stdout.splitlines()[-len(OTHER_KEYS):]
    pairs = [line.split(': ', 1) for line in lines]
    if [p[0] for p in pairs] != list(OTHER_KEYS):
        fail('%s: the dump ends with %r' % (os.path.basename(path), lines))
        return {}
    return dict(pairs)


def check_other_lines(zulcodec, files, work):
    for path in files:
        name = os.path.basename(path)
        got = other_lines(zulcodec, path)
        if not got:
            continue
        thumb = run(['exiftool', '-b', '-ThumbnailImage', path], binary=True).stdout
        want = {'FPXRData': 'none', 'MakerBlock': 'none', 'ExtendedData': 'none'}
        if thumb[:2] == b'\xff\xd8':
            out = os.path.join(work, name + '.other.jpg')
            with open(out, 'wb') as f:
                f.write(thumb)
            size = json.loads(run(['exiftool', '-j', '-n', '-ImageWidth', '-ImageHeight', out]).stdout)[0]
            want['ThumbnailImage'] = '%dx%d, %d bytes' % (size['ImageWidth'], size['ImageHeight'], len(thumb))
        else:
            want['ThumbnailImage'] = 'none'
        xmp = run(['exiftool', '-a', '-XMP:all', path]).stdout.strip()
        want['PhotoFix'] = 'foreign' if xmp else 'none'
        if run(['exiftool', '-a', '-FlashPix:all', path]).stdout.strip():
            fail('%s: exiftool reads FlashPix data; the table expects none' % name)
        for key, value in want.items():
            if got.get(key) != value:
                fail('%s: %s: %r, expected %r' % (name, key, got.get(key), value))


def find_segment(data, marker, signature):
    """Start and end of the first segment before SOS with MARKER whose
    payload begins with SIGNATURE."""
    at = 2
    while data[at + 1] != 0xDA:
        end = at + 2 + struct.unpack('>H', data[at + 2:at + 4])[0]
        if data[at + 1] == marker and data[at + 4:at + 4 + len(signature)] == signature:
            return at, end
        at = end
    raise ValueError('no such segment')


def qztk_block(fields):
    """A QZTK block of (id, data) fields and the 20-byte tail behind it."""
    table, body = b'', b''
    offset = 16 + 12 * len(fields)
    for ident, value in fields:
        table += struct.pack('<III', ident, len(value), offset + len(body))
        body += value
    block = b'QZTK' + struct.pack('<H', 16) + b'\x01\x01' + struct.pack('<H', len(fields)) + bytes(6) + table + body
    return block + block[:16] + struct.pack('<I', len(block) + 20)


def ext_trailer(data):
    return data + struct.pack('<H', 1) + b'\x00\x01VX' + struct.pack('>I', len(data) + 10) + b'\xff\xea'


def check_crafted_states(zulcodec, base, no_thumbnail, work):
    """Each state of the other lines in a crafted copy of BASE."""
    with open(base, 'rb') as f:
        data = f.read()
    fpxr = lambda n: b'\xff\xe2' + struct.pack('>H', n + 15) + b'FPXR' + bytes(9) + b'p' * n
    exif_end = find_segment(data, 0xE1, b'Exif')[1]
    with_fpxr = data[:exif_end] + fpxr(300) + fpxr(45) + data[exif_end:]
    block = qztk_block([(4097, b'm' * 50), (4098, b'n' * 7)])
    small_fields = qztk_block([(4097, b'abc'), (4098, b'n' * 9)])
    no_block = b'\x00' * 40 + b'QZTK' + struct.pack('<H', 16) + bytes(10) + struct.pack('<I', 40)
    rows = [
        ('fpxr', with_fpxr, {'FPXRData': '345 bytes'}),
        ('qztk', data + block, {'MakerBlock': '%d bytes (4097: 50, 4098: 7)' % (len(block) - 20)}),
        ('qztk_small', data + small_fields, {'MakerBlock': '%d bytes (4097: 0, 4098: 9)' % (len(small_fields) - 20)}),
        ('qztk_broken', data + no_block, {'MakerBlock': 'broken (result 0x2)'}),
        ('trailer', data + ext_trailer(b'e' * 33), {'ExtendedData': '33 bytes'}),
        ('trailer_empty', data + ext_trailer(b''), {'ExtendedData': '0 bytes'}),
    ]
    paths = []
    for name, content, want in rows:
        path = os.path.join(work, 'state_%s.jpg' % name)
        with open(path, 'wb') as f:
            f.write(content)
        paths.append((path, want))
    fixed = os.path.join(work, 'state_photofix.jpg')
    r = run([zulcodec, 'xmp-set', base, 'Zoom=3', '-o', fixed])
    if r.returncode != 0:
        fail('xmp-set %s: %s' % (base, r.stdout.strip()))
    paths.append((fixed, {'PhotoFix': 'present'}))
    foreign = os.path.join(work, 'state_foreign.jpg')
    shutil.copy(base, foreign)
    r = run(['exiftool', '-q', '-overwrite_original', '-XMP-dc:Title=foreign', foreign])
    if r.returncode != 0:
        fail('exiftool could not write %s: %s' % (foreign, r.stderr.strip()))
    paths.append((foreign, {'PhotoFix': 'foreign'}))
    plain = other_lines(zulcodec, base)
    if [plain.get(key) for key in OTHER_KEYS[1:]] != ['none'] * 4:
        fail('%s: other lines %r, expected none but the thumbnail' % (base, plain))
    for path, want in paths:
        got = other_lines(zulcodec, path)
        expected = dict(plain, **want)
        if got != expected:
            fail('%s: other lines %r, expected %r' % (os.path.basename(path), got, expected))
    if other_lines(zulcodec, no_thumbnail).get('ThumbnailImage') != 'none':
        fail('%s: a thumbnail, expected none' % no_thumbnail)


def main():
    zulcodec, camera, photo, work = sys.argv[1:5]
    tools = (('exiftool', 'libimage-exiftool-perl'), ('exiv2', 'exiv2'), ('cjpeg', 'libjpeg-turbo-progs'),
             ('djpeg', 'libjpeg-turbo-progs'))
    missing = ['%s (%s)' % t for t in tools if not shutil.which(t[0])]
    if missing:
        print('missing reference tools: ' + ', '.join(missing) + ' (scripts/install-deps.sh installs them)')
        return 1
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    files = sorted(glob.glob(os.path.join(camera, '*.jpg')))
    if len(files) != 15:
        fail('%d camera files, expected 15' % len(files))
    check_json(zulcodec, files)
    check_exiv2(zulcodec, files)
    check_thumbnails(zulcodec, files, work, JPEG_THUMBNAILS)
    check_other_lines(zulcodec, files, work)
    made = made_files(photo, work)
    check_json(zulcodec, made)
    check_exiv2(zulcodec, made)
    check_byte_orders(zulcodec, made[0], made[1])
    check_thumbnails(zulcodec, made, work, 2)
    check_crafted_states(zulcodec, made[0], made[2], work)
    print('%d failures' % len(failures))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
