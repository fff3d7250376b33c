#!/usr/bin/env python3
"""Tags a file of any format the way another tagger does, or prints every field of its tags,
one "FIELD<TAB>value" a line in a stable order: pictures as type, MIME type, size and a hash.

usage: mutagen_all.py write|dump|oddcover FILE
  write  a full tag: title, two artists, album, date, track 3/12, album artist, a field of the
         tagger's own and a back cover (WAV: an "id3 " chunk; M4A: also disc, freeform and
         unknown atoms, and a front cover before the back one)
  oddcover  (M4A) a back cover whose data atom names an image type no reader knows
  dump   the tag as mutagen reads it; for WAV also the LIST/INFO texts (mutagen has no reader
         for them), as INFO:XXXX lines
"""
import base64
import hashlib
import struct
import sys
import zlib

import mutagen
from mutagen.apev2 import APEv2, APEValue, BINARY
from mutagen.flac import Picture
from mutagen.id3 import APIC, COMM, ID3, TALB, TDRC, TIT2, TPE1, TPE2, TRCK, TXXX



def png(width, height, rgb):
    """A small PNG of one colour, made here so that no image library is needed."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    rows = b"".join(b"\0" + bytes(rgb) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


BACK = png(8, 8, (40, 90, 200))
FRONT = png(4, 4, (200, 40, 40))


def picture_line(kind, mime, data):
    return "PICTURE\t%d %s %d %s" % (kind, mime, len(data), hashlib.sha1(data).hexdigest()[:10])


def ext(path):
    return path.rsplit(".", 1)[1].lower()


def write(path):
    e = ext(path)
    if e in ("flac", "spx", "opus", "ogg"):
        f = mutagen.File(path)
        if f.tags is None:
            f.add_tags()
        f["TITLE"] = "Old Title"
        f["Artist"] = ["A1", "A2"]
        f["ALBUM"] = "Album"
        f["DATE"] = "1999"
        f["TRACKNUMBER"] = "3"
        f["TRACKTOTAL"] = "12"
        f["ALBUMARTIST"] = "Album Artist"
        f["custom"] = "keep me"
        p = Picture()
        p.type, p.mime, p.data = 4, "image/png", BACK
        if e == "flac":
            f.add_picture(p)
        else:
            f["METADATA_BLOCK_PICTURE"] = [base64.b64encode(p.write()).decode()]
        f.save()
    elif e == "m4a":
        from mutagen.mp4 import MP4, MP4Cover, MP4FreeForm, AtomDataType
        f = MP4(path)
        if f.tags is None:
            f.add_tags()
        f["\xa9nam"] = "Old Title"
        f["\xa9ART"] = ["A1", "A2"]
        f["\xa9alb"] = "Album"
        f["\xa9day"] = "1999"
        f["trkn"] = [(3, 12)]
        f["disk"] = [(1, 2)]
        f["aART"] = "Album Artist"
        f["cpil"] = True
        f["tmpo"] = [120]
        f["----:com.apple.iTunes:custom"] = [MP4FreeForm(b"keep me")]
        f["----:com.apple.iTunes:iTunSMPB"] = [MP4FreeForm(
            b" 00000000 00000840 000001C0 0000000000020000")]
        f["----:org.example:bin"] = [MP4FreeForm(b"\0\1\2", dataformat=AtomDataType.IMPLICIT)]
        f["xyzw"] = ["an atom no tagger knows"]
        # MP4 has no picture types: the first image is the front cover, the second stays.
        f["covr"] = [MP4Cover(FRONT, MP4Cover.FORMAT_PNG), MP4Cover(BACK, MP4Cover.FORMAT_PNG)]
        f.save()
    elif e == "wma":
        from mutagen.asf import ASF, ASFByteArrayAttribute
        f = ASF(path)
        f["Title"] = "Old Title"
        f["Author"] = ["A1", "A2"]
        f["WM/AlbumTitle"] = "Album"
        f["WM/Year"] = "1999"
        f["WM/TrackNumber"] = "3/12"
        f["WM/AlbumArtist"] = "Album Artist"
        f["custom"] = "keep me"
        mime = "image/png\0".encode("utf-16-le")
        desc = "back\0".encode("utf-16-le")
        f["WM/Picture"] = [ASFByteArrayAttribute(
            bytes([4]) + struct.pack("<I", len(BACK)) + mime + desc + BACK)]
        f.save()
    elif e in ("wv", "mpc"):
        t = APEv2()
        t["Title"] = "Old Title"
        t["Artist"] = "A1\0A2"
        t["Album"] = "Album"
        t["Year"] = "1999"
        t["Track"] = "3/12"
        t["Album Artist"] = "Album Artist"
        t["custom"] = "keep me"
        t["Cover Art (Back)"] = APEValue(b"back.png\0" + BACK, BINARY)
        t.save(path)
    else:
        if e == "wav":
            from mutagen.wave import WAVE
            w = WAVE(path)
            w.add_tags()
            t = w.tags
        else:
            t = ID3()
        t.add(TIT2(encoding=3, text="Old Title"))
        t.add(TPE1(encoding=3, text=["A1", "A2"]))
        t.add(TALB(encoding=3, text="Album"))
        t.add(TDRC(encoding=3, text="1999"))
        t.add(TRCK(encoding=3, text="3/12"))
        t.add(TPE2(encoding=3, text="Album Artist"))
        t.add(TXXX(encoding=3, desc="custom", text="keep me"))
        t.add(COMM(encoding=3, lang="deu", desc="", text="Kommentar"))
        t.add(APIC(encoding=3, mime="image/png", type=4, desc="back", data=BACK))
        if e == "wav":
            w.save()
        else:
            t.save(path, v2_version=4 if e == "mp3" else 3)


def riff_info(path):
    with open(path, "rb") as f:
        data = f.read()
    lines, at = [], 12
    while at + 8 <= len(data):
        cid, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        body = data[at + 8:at + 8 + size]
        if cid == b"LIST" and body[:4] == b"INFO":
            i = 4
            while i + 8 <= len(body):
                sid, n = body[i:i + 4], struct.unpack("<I", body[i + 4:i + 8])[0]
                text = body[i + 8:i + 8 + n].split(b"\0")[0].decode("utf-8", "replace")
                lines.append("INFO:%s\t%s" % (sid.decode("latin-1"), text))
                i += 8 + n + (n & 1)
        at += 8 + size + (size & 1)
    return lines


def dump(path):
    e = ext(path)
    lines = []
    if e in ("flac", "spx", "opus", "ogg"):
        f = mutagen.File(path)
        for key, value in (f.tags or []):
            if key.upper() == "METADATA_BLOCK_PICTURE":
                p = Picture(base64.b64decode(value))
                lines.append(picture_line(p.type, p.mime, p.data))
            else:
                lines.append("%s\t%s" % (key.upper(), value))
        for p in getattr(f, "pictures", []):
            lines.append(picture_line(p.type, p.mime, p.data))
    elif e == "wma":
        from mutagen.asf import ASF
        for key, value in ASF(path).tags:
            if key == "WM/Picture":
                b = value.value
                size = struct.unpack("<I", b[1:5])[0]
                at = 5
                while b[at:at + 2] != b"\0\0":
                    at += 2
                lines.append(picture_line(b[0], b[5:at].decode("utf-16-le"), b[-size:]))
            else:
                lines.append("%s\t%s" % (key, value))
    elif e == "m4a":
        from mutagen.mp4 import MP4
        for key, values in (MP4(path).tags or {}).items():
            for i, value in enumerate(values if isinstance(values, list) else [values]):
                if key == "covr":
                    mime = "image/png" if value.imageformat == value.FORMAT_PNG else "image/jpeg"
                    lines.append("covr\t%d %s %d %s" % (i, mime, len(value),
                                                       hashlib.sha1(value).hexdigest()[:10]))
                elif isinstance(value, bytes):
                    lines.append("%s\t%d %r" % (key, value.dataformat, bytes(value)))
                else:
                    lines.append("%s\t%s" % (key, value))
    elif e in ("wv", "mpc"):
        for key, value in APEv2(path).items():
            if value.kind == BINARY:
                name, _, data = value.value.partition(b"\0")
                lines.append("%s\t%d %s" % (key, len(data),
                                                  hashlib.sha1(data).hexdigest()[:10]))
            else:
                lines.append("%s\t%s" % (key, "|".join(value)))
    else:
        if e == "wav":
            from mutagen.wave import WAVE
            lines += riff_info(path)
            tags = WAVE(path).tags or {}
        else:
            tags = ID3(path)
        for frame in tags.values():
            if hasattr(frame, "data"):
                lines.append(picture_line(int(frame.type), frame.mime, frame.data))
            elif hasattr(frame, "text"):
                lines.append("%s\t%s" % (frame.HashKey, "|".join(str(t) for t in frame.text)))
            else:
                lines.append("%s\t?" % frame.HashKey)
    for line in sorted(lines):
        print(line)


def oddcover(path):
    from mutagen.mp4 import MP4, MP4Cover
    f = MP4(path)
    f["covr"] = [MP4Cover(FRONT, MP4Cover.FORMAT_PNG), MP4Cover(BACK, imageformat=99)]
    f.save()


{"write": write, "dump": dump, "oddcover": oddcover}[sys.argv[1]](sys.argv[2])
