#!/usr/bin/env python3
"""Tags written and read by an independent library (mutagen), for the tag matrix test.

usage: tag_matrix.py tag KIND FILE COVER   puts the full test tag of source kind KIND into FILE
       tag_matrix.py dump KIND FILE        prints what mutagen reads, "key<TAB>value" a line,
                                           in neutral names (CR and LF escaped as \\r and \\n)

Source kinds: mp3v1 mp3v23 mp3v24 aac ogg spx flac ape wv mpc wma wav m4a.
Dump kinds: id3 (ID3v2), id3v1, ogg, flac, opus, mp4, asf, ape, wav.
"""
import base64
import hashlib
import struct
import subprocess
import sys

TITLE = "Title 标题"
ARTIST = "Artist 歌手"
ALBUM = "Album 专辑"
DATE = "2004-05-06"
GENRE = "Jazz"
COMMENT = "Comment 评论"
ALBUMARTIST = "Album Artist 专辑歌手"
COMPOSER = "Composer 作曲"
# Longer than any short field of any format: it must arrive whole.
LYRICS = "第一行 line one\n" + "歌词 lyrics " * 40 + "\n最后一行 last line"
ENCODER = "Lavf59.27.100"
REPLAYGAIN = "-3.00 dB"


def picture_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def flac_picture(data):
    from mutagen.flac import Picture
    p = Picture()
    p.type = 3
    p.mime = "image/png"
    p.desc = "cover"
    p.data = data
    return p


def tag_id3(path, version, cover):
    from mutagen.id3 import (ID3, TIT2, TPE1, TALB, TDRC, TCON, COMM, TRCK, TPOS, TPE2, TCOM,
                             USLT, APIC, TSSE)
    t = ID3()
    t.add(TIT2(encoding=1, text=TITLE))
    t.add(TPE1(encoding=1, text=ARTIST))
    t.add(TALB(encoding=1, text=ALBUM))
    t.add(TDRC(encoding=0, text=DATE))
    t.add(TCON(encoding=0, text=GENRE))
    t.add(COMM(encoding=1, lang="eng", desc="", text=COMMENT))
    t.add(TRCK(encoding=0, text="3/12"))
    t.add(TPOS(encoding=0, text="1/2"))
    t.add(TPE2(encoding=1, text=ALBUMARTIST))
    t.add(TCOM(encoding=1, text=COMPOSER))
    t.add(USLT(encoding=1, lang="eng", desc="", text=LYRICS))
    t.add(APIC(encoding=0, mime="image/png", type=3, desc="cover", data=cover))
    t.add(TSSE(encoding=0, text=ENCODER))
    t.save(path, v2_version=version, v1=0)


def tag_id3v1(path):
    def field(text, width):
        return text.encode("gb18030")[:width].ljust(width, b"\0")
    tag = (b"TAG" + field(TITLE, 30) + field(ARTIST, 30) + field(ALBUM, 30) + DATE[:4].encode() +
           field(COMMENT, 28) + b"\0" + bytes([3]) + bytes([8]))  # track 3, genre 8 (Jazz)
    with open(path, "ab") as f:
        f.write(tag)


def vorbis_fields(cover):
    return {
        "TITLE": TITLE, "ARTIST": ARTIST, "ALBUM": ALBUM, "DATE": DATE, "GENRE": GENRE,
        "COMMENT": COMMENT, "TRACKNUMBER": "3", "TRACKTOTAL": "12", "DISCNUMBER": "1",
        "DISCTOTAL": "2", "ALBUMARTIST": ALBUMARTIST, "COMPOSER": COMPOSER, "LYRICS": LYRICS,
        "ENCODER": ENCODER,
    }


def tag_vorbis(audio, cover, picture_block):
    for k, v in vorbis_fields(cover).items():
        audio[k] = v
    if picture_block:
        audio["METADATA_BLOCK_PICTURE"] = base64.b64encode(flac_picture(cover).write()).decode()
    audio.save()


def tag_ape(path, cover, replaygain):
    from mutagen.apev2 import APEv2, APEValue, BINARY
    t = APEv2()
    for k, v in [("Title", TITLE), ("Artist", ARTIST), ("Album", ALBUM), ("Year", DATE),
                 ("Genre", GENRE), ("Comment", COMMENT), ("Track", "3/12"), ("Disc", "1/2"),
                 ("Album Artist", ALBUMARTIST), ("Composer", COMPOSER), ("Lyrics", LYRICS),
                 ("Encoder", ENCODER)]:
        t[k] = v
    if replaygain:
        t["REPLAYGAIN_TRACK_GAIN"] = REPLAYGAIN
    t["Cover Art (Front)"] = APEValue(b"cover.png\0" + cover, BINARY)
    t.save(path)


def tag_asf(path, cover):
    from mutagen.asf import ASF, ASFByteArrayAttribute, ASFDWordAttribute
    a = ASF(path)
    for k, v in [("Title", TITLE), ("Author", ARTIST), ("WM/AlbumTitle", ALBUM), ("WM/Year", DATE),
                 ("WM/Genre", GENRE), ("Description", COMMENT), ("WM/PartOfSet", "1/2"),
                 ("WM/AlbumArtist", ALBUMARTIST), ("WM/Composer", COMPOSER), ("WM/Lyrics", LYRICS),
                 ("WM/EncodingSettings", ENCODER)]:
        a[k] = [v]
    a["WM/TrackNumber"] = [ASFDWordAttribute(3)]
    mime = "image/png".encode("utf-16-le") + b"\0\0"
    desc = "cover".encode("utf-16-le") + b"\0\0"
    a["WM/Picture"] = [ASFByteArrayAttribute(
        bytes([3]) + struct.pack("<I", len(cover)) + mime + desc + cover)]
    a.save()


def tag_wav(path):
    # ffmpeg writes LIST/INFO; its own ISFT names its encoder.
    tmp = path + ".tmp.wav"
    meta = {"title": TITLE, "artist": ARTIST, "album": ALBUM, "date": DATE, "genre": GENRE,
            "comment": COMMENT, "track": "3/12"}
    args = ["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", path]
    for k, v in meta.items():
        args += ["-metadata", "%s=%s" % (k, v)]
    subprocess.check_call(args + ["-c", "copy", tmp])
    import os
    os.replace(tmp, path)


def tag_mp4(path, cover):
    from mutagen.mp4 import MP4, MP4Cover
    a = MP4(path)
    if a.tags is None:
        a.add_tags()
    for k, v in [("\xa9nam", TITLE), ("\xa9ART", ARTIST), ("\xa9alb", ALBUM), ("\xa9day", DATE),
                 ("\xa9gen", GENRE), ("\xa9cmt", COMMENT), ("aART", ALBUMARTIST),
                 ("\xa9wrt", COMPOSER), ("\xa9lyr", LYRICS), ("\xa9too", ENCODER)]:
        a.tags[k] = [v]
    a.tags["trkn"] = [(3, 12)]
    a.tags["disk"] = [(1, 2)]
    a.tags["covr"] = [MP4Cover(cover, imageformat=MP4Cover.FORMAT_PNG)]
    a.save()


def tag(kind, path, cover_path):
    cover = picture_bytes(cover_path)
    if kind == "mp3v1":
        tag_id3v1(path)
    elif kind in ("mp3v23", "mp3v24", "aac"):
        tag_id3(path, 3 if kind == "mp3v23" else 4, cover)
    elif kind == "ogg":
        from mutagen.oggvorbis import OggVorbis
        tag_vorbis(OggVorbis(path), cover, True)
    elif kind == "spx":
        from mutagen.oggspeex import OggSpeex
        tag_vorbis(OggSpeex(path), cover, True)
    elif kind == "flac":
        from mutagen.flac import FLAC
        f = FLAC(path)
        f.add_picture(flac_picture(cover))
        tag_vorbis(f, cover, False)
    elif kind in ("ape", "wv", "mpc"):
        tag_ape(path, cover, True)
    elif kind == "wma":
        tag_asf(path, cover)
    elif kind == "wav":
        tag_wav(path)
    elif kind == "m4a":
        tag_mp4(path, cover)
    else:
        sys.exit("unknown source kind " + kind)


# ---- reading back ----

out = []


def put(key, value):
    value = str(value).replace("\r", "\\r").replace("\n", "\\n")
    out.append("%s\t%s" % (key, value))


def put_number(key_number, key_total, text):
    text = str(text)
    number, _, total = text.partition("/")
    if number:
        put(key_number, number)
    if total:
        put(key_total, total)


def put_picture(ptype, mime, data):
    put("picture", "%d %s %s" % (ptype, mime, hashlib.sha1(data).hexdigest()))


def dump_id3(path):
    from mutagen.id3 import ID3
    t = ID3(path)
    put("version", "2.%d" % t.version[1])
    names = {"TIT2": "title", "TPE1": "artist", "TALB": "album", "TPE2": "albumartist",
             "TCOM": "composer", "TCON": "genre", "TCOP": "copyright", "TSSE": "encoder",
             "TENC": "encoder"}
    for frame in t.values():
        fid = frame.FrameID
        if fid in names:
            put(names[fid], "/".join(str(x) for x in frame.text))
        elif fid == "TDRC":
            put("date", str(frame.text[0]))
        elif fid == "TRCK":
            put_number("track", "tracktotal", frame.text[0])
        elif fid == "TPOS":
            put_number("disc", "disctotal", frame.text[0])
        elif fid == "COMM" and not frame.desc:
            put("comment", frame.text[0])
        elif fid == "USLT":
            put("lyrics", frame.text)
        elif fid == "APIC":
            put_picture(frame.type, frame.mime, frame.data)
        elif fid == "TXXX":
            put(frame.desc.lower(), frame.text[0])


def dump_id3v1(path):
    from mutagen.id3 import ParseID3v1
    with open(path, "rb") as f:
        f.seek(-128, 2)
        frames = ParseID3v1(f.read(128))
    # mutagen decodes ID3v1 as Latin-1; the bytes are the program's legacy code page.
    def text(frame):
        return str(frame.text[0]).encode("latin-1").decode("gb18030")
    names = {"TIT2": "title", "TPE1": "artist", "TALB": "album"}
    for fid, frame in frames.items():
        if fid == "TCON":
            put("genre", frame.genres[0])  # the table's name of the genre byte
        elif fid in names:
            put(names[fid], text(frame))
        elif fid == "TDRC":
            put("date", str(frame.text[0]))
        elif fid.startswith("COMM"):
            put("comment", text(frame))
        elif fid == "TRCK":
            put("track", str(frame.text[0]))


def dump_vorbis_like(items):
    keys = {"TITLE": "title", "ARTIST": "artist", "ALBUM": "album", "DATE": "date",
            "GENRE": "genre", "COMMENT": "comment", "TRACKNUMBER": "track",
            "TRACKTOTAL": "tracktotal", "DISCNUMBER": "disc", "DISCTOTAL": "disctotal",
            "ALBUMARTIST": "albumartist", "COMPOSER": "composer", "LYRICS": "lyrics",
            "ENCODER": "encoder", "REPLAYGAIN_TRACK_GAIN": "replaygain_track_gain"}
    from mutagen.flac import Picture
    for key, value in items:
        key = key.upper()
        if key == "METADATA_BLOCK_PICTURE":
            p = Picture(base64.b64decode(value))
            put_picture(p.type, p.mime, p.data)
        elif key in keys:
            put(keys[key], value)


def dump_ape(path):
    from mutagen.apev2 import APEv2, APETextValue
    t = APEv2(path)
    keys = {"title": "title", "artist": "artist", "album": "album", "year": "date",
            "genre": "genre", "comment": "comment", "album artist": "albumartist",
            "composer": "composer", "lyrics": "lyrics", "encoder": "encoder",
            "replaygain_track_gain": "replaygain_track_gain"}
    for key, value in t.items():
        k = key.lower()
        if not isinstance(value, APETextValue):
            if k.startswith("cover art"):
                data = value.value.split(b"\0", 1)[1]
                put_picture(3 if "front" in k else 4, "", data)
            continue
        text = "|".join(value)
        if k in keys:
            put(keys[k], text)
        elif k == "track":
            put_number("track", "tracktotal", text)
        elif k == "disc":
            put_number("disc", "disctotal", text)


def dump_asf(path):
    from mutagen.asf import ASF
    a = ASF(path)
    names = {"Title": "title", "Author": "artist", "WM/AlbumTitle": "album", "WM/Year": "date",
             "WM/Genre": "genre", "Description": "comment", "WM/AlbumArtist": "albumartist",
             "WM/Composer": "composer", "WM/Lyrics": "lyrics", "WM/EncodedBy": "encodedby",
             "WM/EncodingSettings": "encoder"}
    for key, values in a.tags.items():
        for value in values:
            if key in names:
                put(names[key], value.value)
            elif key == "WM/TrackNumber":
                put("track", value.value)
            elif key == "WM/PartOfSet":
                put_number("disc", "disctotal", value.value)
            elif key == "WM/Picture":
                raw = value.value
                ptype, size = raw[0], struct.unpack("<I", raw[1:5])[0]
                rest = raw[5:]
                ends = [i for i in range(0, len(rest) - 1, 2) if rest[i:i + 2] == b"\0\0"]
                mime = rest[:ends[0]].decode("utf-16-le")
                rest = rest[ends[0] + 2:]
                end = [i for i in range(0, len(rest) - 1, 2) if rest[i:i + 2] == b"\0\0"][0]
                put_picture(ptype, mime, rest[end + 2:end + 2 + size])


def dump_mp4(path):
    from mutagen.mp4 import MP4, MP4Cover
    t = MP4(path).tags or {}
    names = {"\xa9nam": "title", "\xa9ART": "artist", "\xa9alb": "album", "\xa9day": "date",
             "\xa9gen": "genre", "\xa9cmt": "comment", "aART": "albumartist",
             "\xa9wrt": "composer", "\xa9lyr": "lyrics", "cprt": "copyright"}
    for key, values in t.items():
        if key in names:
            put(names[key], "/".join(values))
        elif key in ("trkn", "disk"):
            number, total = values[0]
            prefix = "track" if key == "trkn" else "disc"
            if number:
                put(prefix, number)
            if total:
                put(prefix + "total", total)
        elif key == "covr":
            for cover in values:
                mime = "image/png" if cover.imageformat == MP4Cover.FORMAT_PNG else "image/jpeg"
                put_picture(3, mime, bytes(cover))


def dump(kind, path):
    if kind == "id3":
        dump_id3(path)
    elif kind == "id3v1":
        dump_id3v1(path)
    elif kind == "ogg":
        from mutagen.oggvorbis import OggVorbis
        dump_vorbis_like(OggVorbis(path).tags)
    elif kind == "flac":
        from mutagen.flac import FLAC
        f = FLAC(path)
        dump_vorbis_like(f.tags or [])
        for p in f.pictures:
            put_picture(p.type, p.mime, p.data)
    elif kind == "opus":
        from mutagen.oggopus import OggOpus
        dump_vorbis_like(OggOpus(path).tags)
    elif kind == "mp4":
        dump_mp4(path)
    elif kind == "ape":
        dump_ape(path)
    elif kind == "asf":
        dump_asf(path)
    else:
        sys.exit("unknown dump kind " + kind)
    print("\n".join(out))


if __name__ == "__main__":
    if sys.argv[1] == "tag":
        tag(sys.argv[2], sys.argv[3], sys.argv[4])
    else:
        dump(sys.argv[2], sys.argv[3])
