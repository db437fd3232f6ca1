#!/usr/bin/env python3
"""Crafted JPEG files for the EXIF reader's input table.

Writes one file per row into OUTDIR and a manifest.tsv of
  name, entry point, expected code, expected cause, checks
where the entry point is exif_info (MeGetExifInfo), exif_info_kind0,
exif_data (MeGetExifData) or thumbnail (MeGetThumbnailData), and the checks
are space-separated: TAG=HEX (the field's bytes as MeGetExifFieldData gives
them on a little-endian host; TAG= an empty text), TAG=absent, size=N (the
gathered or thumbnail size) and thumb=HEX.
"""
import os
import struct
import sys

BYTE, ASCII, SHORT, LONG, RATIONAL, UNDEFINED, SLONG, SRATIONAL = 1, 2, 3, 4, 5, 7, 9, 10
ELEMENT = {BYTE: 1, ASCII: 1, SHORT: 2, LONG: 4, RATIONAL: 8, UNDEFINED: 1, SLONG: 4, SRATIONAL: 8}


class Ifd:
    def __init__(self):
        self.entries = []  # (tag, type, count, value bytes | Ifd | None, raw field | None)
        self.next = 0      # an Ifd, or a raw offset
        self.offset = 0


class Tiff:
    """A TIFF block; directories are laid out in the order they were made,
    each followed by its out-of-line values."""

    def __init__(self, little=True):
        self.e = '<' if little else '>'
        self.little = little
        self.ifds = []

    def ifd(self):
        d = Ifd()
        self.ifds.append(d)
        return d

    def add(self, d, tag, typ, count, value):
        d.entries.append((tag, typ, count, value, None))

    def raw(self, d, tag, typ, count, field):
        d.entries.append((tag, typ, count, None, field))

    def short(self, d, tag, *v):
        self.add(d, tag, SHORT, len(v), struct.pack(self.e + 'H' * len(v), *v))

    def long(self, d, tag, *v):
        self.add(d, tag, LONG, len(v), struct.pack(self.e + 'I' * len(v), *v))

    def rational(self, d, tag, *pairs, signed=False):
        flat = [x for p in pairs for x in p]
        fmt = 'i' if signed else 'I'
        self.add(d, tag, SRATIONAL if signed else RATIONAL, len(pairs),
                 struct.pack(self.e + fmt * len(flat), *flat))

    def ascii(self, d, tag, text):
        b = text.encode('latin-1') + b'\0'
        self.add(d, tag, ASCII, len(b), b)

    def undefined(self, d, tag, data):
        self.add(d, tag, UNDEFINED, len(data), data)

    def link(self, d, tag, child):
        d.entries.append((tag, LONG, 1, child, None))

    def build(self, first=None):
        pos = 8
        for d in self.ifds:
            d.offset = pos
            pos += 2 + 12 * len(d.entries) + 4
            for tag, typ, count, value, raw in d.entries:
                if isinstance(value, bytes) and len(value) > 4:
                    pos += len(value)
        e = self.e
        out = bytearray((b'II' if self.little else b'MM') + struct.pack(e + 'H', 42))
        out += struct.pack(e + 'I', self.ifds[0].offset if first is None else first)
        for d in self.ifds:
            assert len(out) == d.offset
            values = bytearray()
            value_pos = d.offset + 2 + 12 * len(d.entries) + 4
            out += struct.pack(e + 'H', len(d.entries))
            for tag, typ, count, value, raw in d.entries:
                out += struct.pack(e + 'HHI', tag, typ, count)
                if raw is not None:
                    out += struct.pack(e + 'I', raw)
                elif isinstance(value, Ifd):
                    out += struct.pack(e + 'I', value.offset)
                elif len(value) <= 4:
                    out += value + bytes(4 - len(value))
                else:
                    out += struct.pack(e + 'I', value_pos + len(values))
                    values += value
            nxt = d.next.offset if isinstance(d.next, Ifd) else d.next
            out += struct.pack(e + 'I', nxt)
            out += values
        return bytes(out)


def segment(marker, payload):
    return bytes([0xFF, marker]) + struct.pack('>H', len(payload) + 2) + payload


def app1(tiff):
    return segment(0xE1, b'Exif\0\0' + tiff)


SOI = b'\xff\xd8'
EOI = b'\xff\xd9'
DQT = segment(0xDB, b'\x00' + bytes(range(1, 65)))
APP0 = segment(0xE0, b'JFIF\0\x01\x02\x00\x00\x01\x00\x01\x00\x00')
COM = segment(0xFE, b'crafted')
XMP = segment(0xE1, b'http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>')


def jpeg(*segments):
    return SOI + b''.join(segments) + DQT + EOI


def le(fmt, *v):
    return struct.pack('<' + fmt, *v).hex()


def text(s):
    return (s.encode('latin-1') + b'\0').hex()


rows = []


def row(name, entry, code, cause, checks, data):
    rows.append((name, entry, code, cause, checks, data))


def full_record(little):
    """Values the record holds in both byte orders."""
    t = Tiff(little)
    ifd0, exif, interop, gps, ifd1 = t.ifd(), t.ifd(), t.ifd(), t.ifd(), t.ifd()
    t.ascii(ifd0, 271, 'ABC')
    t.ascii(ifd0, 272, 'Model 7')
    t.rational(ifd0, 282, (72, 1))
    t.short(ifd0, 296, 2)
    t.ascii(ifd0, 306, '2001:06:09 15:17:32')
    t.link(ifd0, 34665, exif)
    t.link(ifd0, 34853, gps)
    t.rational(exif, 33434, (1, 350))
    t.short(exif, 34855, 100, 200)
    t.undefined(exif, 36864, b'0220')
    t.rational(exif, 37377, (-3, 2), signed=True)
    t.rational(exif, 37380, (-1, 3), signed=True)
    t.short(exif, 37383, 5)
    t.undefined(exif, 37510, b'ASCII\0\0\0hello')
    t.long(exif, 40962, 1000)  # a LONG stored in the 16-bit field
    t.short(exif, 40963, 750)
    t.link(exif, 40965, interop)
    t.short(exif, 41492, 5, 7)
    t.undefined(exif, 41728, b'\x03')
    t.ascii(interop, 1, 'R98')
    t.undefined(interop, 2, b'0100')
    t.add(gps, 0, BYTE, 4, b'\x02\x02\x00\x00')
    t.ascii(gps, 1, 'N')
    t.rational(gps, 2, (43, 1), (28, 1), (2814, 100))
    t.long(ifd1, 513, 0x400)
    t.long(ifd1, 514, 0x20)
    t.long(ifd1, 256, 160)
    ifd0.next = ifd1
    return t.build()


checks_full = ' '.join([
    '271=' + text('ABC'), '272=' + text('Model 7'), '282=' + le('II', 72, 1), '296=' + le('I', 2),
    '306=' + (b'2001:06:09 15:17:32\0').hex(), '33434=' + le('II', 1, 350),
    '34855=' + le('HH', 100, 200), '36864=' + b'0220'.hex(), '37377=' + le('ii', -3, 2),
    '37380=' + le('ii', -1, 3), '37383=' + le('I', 5), '37510=' + text('hello'),
    '40962=' + le('H', 1000), '40963=' + le('H', 750), '41492=' + le('HH', 5, 7), '41728=03',
    '4294902008=' + text('R98'), '4294902012=' + b'0100'.hex(), '0=02020000', '1=4e',
    '2=' + le('IIIIII', 43, 1, 28, 1, 2814, 100), '513=' + le('I', 0x400), '514=' + le('I', 0x20),
    '40961=absent',
])
row('full_little_endian', 'exif_info', 0, 'Ok', checks_full, jpeg(APP0, app1(full_record(True))))
row('full_big_endian', 'exif_info', 0, 'Ok', checks_full, jpeg(APP0, app1(full_record(False))))
row('fill_bytes_before_app1', 'exif_info', 0, 'Ok', checks_full,
    SOI + b'\xff\xff\xff' + app1(full_record(True)) + DQT + EOI)


def simple(build, little=True, first=None):
    t = Tiff(little)
    ifd0 = t.ifd()
    build(t, ifd0)
    return t.build(first)


def make_only(t, ifd0):
    t.ascii(ifd0, 271, 'AB')


# Where the EXIF segment stands.
row('xmp_app1_first', 'exif_info', -1, 'BadSignature', '', jpeg(XMP, app1(simple(make_only))))
row('dqt_before_app1', 'exif_info', -1, 'NotFound', '', SOI + DQT + app1(simple(make_only)) + EOI)
row('not_jpeg', 'exif_info', -1, 'NotJpeg', '', b'GIF89a' + bytes(20))
row('kind_0', 'exif_info_kind0', -1, 'BadArgument', '', jpeg(app1(simple(make_only))))
for length in (0, 1):
    row('app1_length_%d' % length, 'exif_info', -1, 'LengthBelowTwo', '',
        SOI + b'\xff\xe1' + struct.pack('>H', length) + b'Exif\0\0' + bytes(16) + EOI)
for length in (5, 8):
    row('app1_length_%d' % length, 'exif_info', -1, 'BadSignature', '',
        SOI + b'\xff\xe1' + struct.pack('>H', length) + b'Exif\0\0' + bytes(16) + EOI)
row('app0_length_1', 'exif_info', -1, 'LengthBelowTwo', '',
    SOI + b'\xff\xe0\x00\x01' + app1(simple(make_only)) + EOI)
row('com_length_0', 'exif_info', -1, 'LengthBelowTwo', '',
    SOI + b'\xff\xfe\x00\x00' + app1(simple(make_only)) + EOI)

# Directories, entries and values outside the block.
row('ifd0_past_block', 'exif_info', 0, 'OffsetOutside', '271=absent',
    jpeg(app1(simple(make_only, first=0x10000))))
straddle = simple(lambda t, d: (t.ascii(d, 271, 'AB'), t.short(d, 274, 1)))
row('last_entry_straddles_end', 'exif_info', 0, 'OffsetOutside', '271=' + text('AB') + ' 274=absent',
    jpeg(app1(straddle[:8 + 2 + 12 + 6])))
row('value_offset_wraps', 'exif_info', 0, 'OffsetOutside', '271=' + text('AB') + ' 272=absent',
    jpeg(app1(simple(lambda t, d: (t.ascii(d, 271, 'AB'), t.raw(d, 272, ASCII, 8, 0xFFFFFFFC))))))
row('rational_count_times_8_above_2_31', 'exif_info', -1, 'ValueTooLarge', '',
    jpeg(app1(simple(lambda t, d: t.raw(d, 282, RATIONAL, 0x10000000, 8)))))


def loop_to_ifd0(t, ifd0):
    t.ascii(ifd0, 271, 'AB')
    ifd0.entries.append((34665, LONG, 1, ifd0, None))


row('exif_pointer_to_ifd0', 'exif_info', 0, 'DirectoryLoop', '271=' + text('AB'),
    jpeg(app1(simple(loop_to_ifd0))))


def interop_to_exif(t, ifd0):
    exif = t.ifd()
    t.link(ifd0, 34665, exif)
    t.short(exif, 40961, 1)
    exif.entries.append((40965, LONG, 1, exif, None))


row('interop_pointer_to_exif', 'exif_info', 0, 'DirectoryLoop', '40961=' + le('H', 1),
    jpeg(app1(simple(interop_to_exif))))


def ifd1_is_ifd0(t, ifd0):
    t.ascii(ifd0, 271, 'AB')
    ifd0.next = ifd0


row('ifd1_is_ifd0', 'exif_info', 0, 'DirectoryLoop', '271=' + text('AB'), jpeg(app1(simple(ifd1_is_ifd0))))

# Types and counts the record cannot hold: the tag is skipped.
row('xresolution_as_short', 'exif_info', 0, 'Ok', '282=absent 271=' + text('AB'),
    jpeg(app1(simple(lambda t, d: (t.ascii(d, 271, 'AB'), t.short(d, 282, 72))))))


def gps_count1(t, ifd0):
    gps = t.ifd()
    t.link(ifd0, 34853, gps)
    t.ascii(gps, 1, 'S')
    t.rational(gps, 2, (1, 1))


row('gps_latitude_count_1', 'exif_info', 0, 'Ok', '2=absent 1=53', jpeg(app1(simple(gps_count1))))


def exif_dir(fill):
    def build(t, ifd0):
        exif = t.ifd()
        t.link(ifd0, 34665, exif)
        fill(t, exif)
    return simple(build)


row('exif_version_count_2', 'exif_info', 0, 'Ok', '36864=absent',
    jpeg(app1(exif_dir(lambda t, e: t.undefined(e, 36864, b'02')))))
row('duplicate_maker_note', 'exif_info', 0, 'Ok', '37500=' + b'second'.hex(),
    jpeg(app1(exif_dir(lambda t, e: (t.undefined(e, 37500, b'first!!!'), t.undefined(e, 37500, b'second'))))))
row('iso_count_0', 'exif_info', -1, 'EmptyValue', '',
    jpeg(app1(exif_dir(lambda t, e: t.add(e, 34855, SHORT, 0, b'')))))
row('maker_note_65536_bytes', 'exif_info', 0, 'OffsetOutside', '37500=absent',
    jpeg(app1(exif_dir(lambda t, e: t.raw(e, 37500, UNDEFINED, 65536, 8)))))
row('user_comment_70000_bytes', 'exif_info', 0, 'OffsetOutside', '37510=absent',
    jpeg(app1(exif_dir(lambda t, e: t.raw(e, 37510, UNDEFINED, 70000, 8)))))
row('user_comment_unicode', 'exif_info', 0, 'Ok', '37510=',
    jpeg(app1(exif_dir(lambda t, e: t.undefined(e, 37510, b'UNICODE\0' + 'hi'.encode('utf-16-le'))))))
row('user_comment_short_code', 'exif_info', 0, 'Ok', '37510=',
    jpeg(app1(exif_dir(lambda t, e: t.undefined(e, 37510, b'ASCII')))))
row('datetime_count_19', 'exif_info', 0, 'Ok', '306=' + bytes(20).hex(),
    jpeg(app1(simple(lambda t, d: t.add(d, 306, ASCII, 19, b'2001:06:09 15:17:3\0')))))
row('colorspace_byte_swapped_number', 'exif_info', 0, 'Ok', '40961=' + le('H', 1),
    jpeg(app1(exif_dir(lambda t, e: t.short(e, 0x01A0, 1)))))
row('pixel_x_long_big_endian', 'exif_info', 0, 'Ok', '40962=' + le('H', 0x1234),
    jpeg(app1(simple(lambda t, d: (t.link(d, 34665, t.ifd()),
                                   t.long(t.ifds[1], 40962, 0x1234)), little=False))))


def interop_with(value):
    def build(t, ifd0):
        exif, interop = t.ifd(), t.ifd()
        t.link(ifd0, 34665, exif)
        t.link(exif, 40965, interop)
        t.add(interop, 1, ASCII, len(value), value)
    return simple(build)


row('interop_index_unicode', 'exif_info', 0, 'Ok', '4294902008=absent',
    jpeg(app1(interop_with(b'Unicode\0R98'))))
row('interop_index_6_bytes', 'exif_info', 0, 'Ok', '4294902008=absent', jpeg(app1(interop_with(b'R98xy\0'))))
row('interop_index_long', 'exif_info', 0, 'Ok', '4294902008=' + text('THM'),
    jpeg(app1(interop_with(b'ASCII\0\0\0THM'))))

# Truncation at every segment boundary and inside the EXIF segment.
base = SOI + APP0 + app1(full_record(True)) + COM + DQT + EOI
cuts = [2, 2 + len(APP0), 2 + len(APP0) + 40, 2 + len(APP0) + len(app1(full_record(True))),
        len(base) - len(DQT) - 2, len(base) - 2]
for cut in cuts:
    in_app1 = 2 + len(APP0) < cut < 2 + len(APP0) + len(app1(full_record(True)))
    before_app1 = cut <= 2 + len(APP0)
    code, cause = (0, 'Ok') if not (in_app1 or before_app1) else ((-1, 'Truncated') if in_app1 else (4102, 'ShortRead'))
    row('truncated_at_%d' % cut, 'exif_info', code, cause, '', base[:cut])
    row('data_truncated_at_%d' % cut, 'exif_data', 4102, 'ShortRead', '', base[:cut])

# Gathering metadata segments.
DHT = segment(0xC4, b'\x00' + bytes(16))
APP13 = segment(0xED, b'Photoshop 3.0\0')
row('data_gathers_app_and_com', 'exif_data', 0, 'Ok', 'size=%d' % (len(APP0) + len(XMP) + len(APP13) + len(COM)),
    SOI + APP0 + DHT + XMP + APP13 + COM + b'\xff\xda' + bytes(10) + EOI)
row('data_fill_bytes', 'exif_data', 0, 'Ok', 'size=%d' % len(APP0), SOI + b'\xff\xff' + APP0 + DQT + EOI)
row('data_dqt_first', 'exif_data', 0, 'Ok', 'size=0', SOI + DQT + APP0 + EOI)
row('data_not_jpeg', 'exif_data', 3, 'NotJpeg', '', b'\x89PNG' + bytes(20))
row('data_app1_length_1', 'exif_data', 3, 'LengthBelowTwo', '', SOI + b'\xff\xe1\x00\x01' + bytes(8) + EOI)
row('data_no_marker', 'exif_data', 3, 'NoMarker', '', SOI + APP0 + b'\x00' + DQT + EOI)


# The IFD1 thumbnail.
def with_thumbnail(offset_of, length, thumb=b'\xff\xd8thumbnail\xff\xd9'):
    """An APP1 whose IFD1 points at a thumbnail stored after the TIFF data;
    offset_of(tiff_size_without_thumb) gives the JPEGInterchangeFormat."""
    def tiff(offset):
        t = Tiff()
        ifd0, ifd1 = t.ifd(), t.ifd()
        t.ascii(ifd0, 271, 'AB')
        ifd0.next = ifd1
        t.long(ifd1, 513, offset)
        t.long(ifd1, 514, length)
        return t.build()
    plain = len(tiff(0))
    return tiff(offset_of(plain)) + thumb


THUMB = b'\xff\xd8thumbnail\xff\xd9'
row('thumbnail', 'thumbnail', 0, 'Ok', 'size=%d thumb=%s' % (len(THUMB), THUMB.hex()),
    jpeg(APP0, app1(with_thumbnail(lambda n: n, len(THUMB)))))
row('thumbnail_length_0', 'thumbnail', 0, 'Ok', 'size=%d' % len(THUMB),
    jpeg(app1(with_thumbnail(lambda n: n, 0))))
row('thumbnail_length_past_end', 'thumbnail', 0, 'Ok', 'size=%d' % len(THUMB),
    jpeg(app1(with_thumbnail(lambda n: n, 0x7FFFFFFF))))
row('thumbnail_offset_past_block', 'thumbnail', 3, 'NotFound', '', jpeg(app1(with_thumbnail(lambda n: 0x10000, 4))))
row('thumbnail_offset_at_block_end', 'thumbnail', 12, 'EmptyValue', '',
    jpeg(app1(with_thumbnail(lambda n: n + len(THUMB), 4))))
row('thumbnail_without_ifd1', 'thumbnail', 3, 'NotFound', '', jpeg(app1(simple(make_only))))
row('thumbnail_ifd1_straddles_end', 'thumbnail', 3, 'OffsetOutside', '',
    jpeg(app1(with_thumbnail(lambda n: n, 4, thumb=b'')[:-10])))
row('thumbnail_without_app1', 'thumbnail', 3, 'NotFound', '', jpeg(APP0, COM))
row('thumbnail_xmp_app1', 'thumbnail', 3, 'BadSignature', '', jpeg(XMP, app1(simple(make_only))))
row('thumbnail_not_jpeg', 'thumbnail', 3, 'NotJpeg', '', b'GIF89a' + bytes(20))


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, 'manifest.tsv'), 'w') as m:
        for name, entry, code, cause, checks, data in rows:
            with open(os.path.join(out, name + '.jpg'), 'wb') as f:
                f.write(data)
            m.write('\t'.join([name, entry, str(code), cause, checks]) + '\n')


if __name__ == '__main__':
    main()
