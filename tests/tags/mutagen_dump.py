#!/usr/bin/env python3
"""Prints the tags an independent reader (mutagen) finds in a file, one "KEY<TAB>value" a line.

usage: mutagen_dump.py id3|ape|ogg|vc|asf|info|mp4 FILE
  vc    the Vorbis comments of any file that has them (FLAC, Speex, Opus)
  info  the LIST/INFO texts of a WAV file (mutagen has no reader for them: read here)
"""
import sys

kind, path = sys.argv[1], sys.argv[2]
if kind == "id3":
    from mutagen.id3 import ID3
    tags = ID3(path)
    print("version\t2.%d" % tags.version[1])
    for frame in tags.values():
        if hasattr(frame, "text"):
            print("%s\t%s" % (frame.HashKey, "|".join(str(t) for t in frame.text)))
        elif hasattr(frame, "url"):
            print("%s\t%s" % (frame.HashKey, frame.url))
        elif hasattr(frame, "data"):
            print("%s\t%d bytes" % (frame.HashKey, len(frame.data)))
        else:
            print("%s\t?" % frame.HashKey)
elif kind == "ape":
    from mutagen.apev2 import APEv2, APETextValue
    tags = APEv2(path)
    for key, value in tags.items():
        if isinstance(value, APETextValue):
            print("%s\t%s" % (key, "|".join(value)))
        else:
            print("%s\t%d bytes" % (key, len(value.value)))
elif kind == "ogg":
    from mutagen.oggvorbis import OggVorbis
    audio = OggVorbis(path)
    print("length\t%.2f" % audio.info.length)
    for key, value in audio.tags:
        print("%s\t%s" % (key.upper(), value))
elif kind == "vc":
    import mutagen
    for key, value in mutagen.File(path).tags:
        print("%s\t%s" % (key.upper(), value))
elif kind == "info":
    import struct
    with open(path, "rb") as f:
        data = f.read()
    at = 12
    while at + 8 <= len(data):
        cid, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        body = data[at + 8:at + 8 + size]
        if cid == b"LIST" and body[:4] == b"INFO":
            i = 4
            while i + 8 <= len(body):
                sid, n = body[i:i + 4], struct.unpack("<I", body[i + 4:i + 8])[0]
                text = body[i + 8:i + 8 + n].split(b"\0")[0].decode("utf-8")
                print("%s\t%s" % (sid.decode("latin-1"), text))
                i += 8 + n + (n & 1)
        at += 8 + size + (size & 1)
elif kind == "asf":
    from mutagen.asf import ASF
    audio = ASF(path)
    for key, values in audio.tags.items():
        for value in values:
            print("%s\t%s" % (key, value))
elif kind == "mp4":
    from mutagen.mp4 import MP4
    for key, values in MP4(path).tags.items():
        for value in values if isinstance(values, list) else [values]:
            print("%s\t%s" % (key, "%d bytes" % len(value) if isinstance(value, bytes) else value))
