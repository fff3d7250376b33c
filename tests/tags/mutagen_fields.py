#!/usr/bin/env python3
"""Prints every field of a file's tag as mutagen reads it, in the tag's own order and with what
tells the fields apart: APE item kinds, Vorbis comment names as written and the vendor, ASF
attribute types, languages and streams. One field a line.

usage: mutagen_fields.py ape|ogg|asf FILE
"""
import hashlib
import sys

kind, path = sys.argv[1], sys.argv[2]


def shown(value):
    if isinstance(value, bytes):
        return "%d bytes %s" % (len(value), hashlib.sha1(value).hexdigest()[:12])
    return repr(value)


if kind == "ape":
    from mutagen.apev2 import APEv2
    for key, value in APEv2(path).items():
        print("%s\tkind %d\t%s" % (key, value.kind, shown(value.value)))
elif kind == "ogg":
    from mutagen.oggvorbis import OggVorbis
    tags = OggVorbis(path).tags
    print("vendor\t%r" % tags.vendor)
    for key, value in tags:
        print("%s\t%r" % (key, value))
elif kind == "asf":
    from mutagen.asf import ASF
    for key, value in ASF(path).tags:
        print("%s\t%s\tlanguage %s\tstream %s\t%s" % (key, type(value).__name__, value.language,
                                                     value.stream, shown(value.value)))
