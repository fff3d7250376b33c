#!/usr/bin/env python3
"""ID3v2 tags made and read by an independent library (mutagen), for the save tests.

usage: id3_cases.py make CASE FILE   puts the tag of CASE in front of FILE's audio
       id3_cases.py dump FILE        prints the tag: its version, then every frame, sorted
       id3_cases.py dump24 FILE      the same with every frame in its version 2.4 form

The dump reads frames as they are stored (no translation between versions), so that a version
change or a re-encoded frame shows; dump24 compares a version 2.2 tag with its later form.
"""
import sys

from mutagen.id3 import (APIC, CHAP, COMM, CTOC, GEOB, ID3, PRIV, POPM, SYLT, TALB, TCMP, TCON,
                         TDRC, TIT2, TPE1, TPE2, TSO2, TSOA, TSOC, TSOP, TSOT, TSSE, TXXX, UFID,
                         USLT, WXXX, CTOCFlags)


def synchsafe(n):
    return bytes([(n >> 21) & 127, (n >> 14) & 127, (n >> 7) & 127, n & 127])


def put_in_front(path, tag_bytes):
    with open(path, "rb") as f:
        audio = f.read()
    with open(path, "wb") as f:
        f.write(tag_bytes + audio)


def tag_bytes(tags, version):
    """The bytes of a tag mutagen writes, padding included."""
    import io
    out = io.BytesIO()
    tags.save(out, v2_version=version, padding=lambda info: 64)
    return out.getvalue()


def repeated():
    t = ID3()
    t.add(TIT2(encoding=3, text="Old"))
    t.add(TXXX(encoding=3, desc="replaygain_track_gain", text="-6.20 dB"))
    t.add(TXXX(encoding=3, desc="replaygain_track_peak", text="0.988"))
    t.add(WXXX(encoding=0, desc="shop", url="http://a.example/"))
    t.add(WXXX(encoding=0, desc="", url="http://b.example/"))
    # UTF-16 comments: an empty description is written as a byte-order mark alone.
    t.add(COMM(encoding=1, lang="eng", desc="", text="plain"))
    t.add(COMM(encoding=1, lang="deu", desc="", text="Kommentar"))
    t.add(COMM(encoding=0, lang="eng", desc="iTunNORM", text=" 0000031A 00000000"))
    t.add(COMM(encoding=3, lang="XXX", desc="odd, description", text="x"))
    t.add(USLT(encoding=3, lang="eng", desc="", text="la la"))
    t.add(USLT(encoding=3, lang="chi", desc="", text="啦啦"))
    t.add(APIC(encoding=0, mime="image/png", type=3, desc="front", data=b"\x89PNG" + bytes(300)))
    t.add(APIC(encoding=0, mime="image/jpeg", type=4, desc="back", data=b"\xff\xd8" + bytes(200)))
    t.add(GEOB(encoding=0, mime="application/x", filename="a.bin", desc="one", data=b"1"))
    t.add(GEOB(encoding=0, mime="application/x", filename="b.bin", desc="two", data=b"2"))
    for owner in ("WM/MediaClassPrimaryID", "WM/MediaClassSecondaryID", "WM/WMContentID",
                  "WM/WMCollectionID", "WM/WMCollectionGroupID", "WM/Provider"):
        t.add(PRIV(owner=owner, data=owner.encode()[-4:] * 4))
    t.add(UFID(owner="http://musicbrainz.org", data=b"5c0e7b0a"))
    t.add(UFID(owner="http://example.org", data=b"42"))
    t.add(POPM(email="a@example.org", rating=128, count=3))
    t.add(POPM(email="b@example.org", rating=255, count=0))
    t.add(SYLT(encoding=3, lang="eng", format=2, type=1, desc="one", text=[("a", 0), ("b", 900)]))
    t.add(SYLT(encoding=3, lang="eng", format=2, type=1, desc="two", text=[("c", 10)]))
    return t


def chapters():
    """A podcast tagger's version 2.4 tag: 130 chapters, ReplayGain and sort orders."""
    t = ID3()
    t.add(TIT2(encoding=3, text="Episode 1"))
    t.add(TPE1(encoding=3, text="Host"))
    t.add(TPE2(encoding=3, text="Show"))
    t.add(TALB(encoding=3, text="Season"))
    t.add(TDRC(encoding=3, text="2021-03-04T05:06"))
    t.add(TCMP(encoding=3, text="1"))
    for frame in (TSOP, TSOA, TSOT, TSO2, TSOC):
        t.add(frame(encoding=3, text="sort " + frame.__name__))
    for name, value in (("replaygain_track_gain", "-7.10 dB"), ("replaygain_track_peak", "1.0"),
                        ("replaygain_album_gain", "-6.90 dB"), ("replaygain_album_peak", "1.0")):
        t.add(TXXX(encoding=3, desc=name, text=value))
    ids = ["ch%d" % i for i in range(130)]
    t.add(CTOC(element_id="toc", flags=CTOCFlags.TOP_LEVEL | CTOCFlags.ORDERED,
               child_element_ids=ids, sub_frames=[TIT2(encoding=3, text="Chapters")]))
    for i, element in enumerate(ids):
        t.add(CHAP(element_id=element, start_time=i * 1000, end_time=i * 1000 + 999,
                   start_offset=0xFFFFFFFF, end_offset=0xFFFFFFFF,
                   sub_frames=[TIT2(encoding=3, text="第 %d 章" % (i + 1))]))
    return t


def multi_value():
    t = ID3()
    t.add(TIT2(encoding=3, text="Old"))
    t.add(TPE1(encoding=3, text=["first", "second"]))
    t.add(TCON(encoding=3, text=["Rock", "Pop"]))
    t.add(TXXX(encoding=3, desc="ARTISTS", text=["a", "b", "c"]))
    return t


def v22_frame(frame_id, body):
    return frame_id + len(body).to_bytes(3, "big") + body


def v22(extra=b""):
    """A version 2.2 tag as a music store wrote them: sort orders and compilation included."""
    frames = b"".join(v22_frame(i, b"\x00" + v) for i, v in (
        (b"TT2", b"Old"), (b"TP1", b"Artist"), (b"TCP", b"1"), (b"TS2", b"Sort Album Artist"),
        (b"TSA", b"Sort Album"), (b"TSC", b"Sort Composer"), (b"TSP", b"Sort Artist"),
        (b"TST", b"Sort Title")))
    frames += v22_frame(b"COM", b"\x00engiTunPGAP\x000")
    frames += v22_frame(b"TXX", b"\x01\xff\xfeA\x00\x00\x00\xff\xfeB\x00")
    frames += extra + bytes(32)
    return b"ID3\x02\x00\x00" + synchsafe(len(frames)) + frames


def plain_sizes_v24():
    """Version 2.4 with plain 32-bit frame sizes, as an old tagger wrote them."""
    def frame(frame_id, body):
        return frame_id + len(body).to_bytes(4, "big") + b"\x00\x00" + body
    frames = (frame(b"TIT2", b"\x00Old") +
              frame(b"APIC", b"\x00image/png\x00\x03\x00" + bytes(range(256)) + bytes(232)) +
              frame(b"TPE1", b"\x00Artist") + frame(b"TALB", b"\x00Album") + bytes(40))
    return b"ID3\x04\x00\x00" + synchsafe(len(frames)) + frames


def make(case, path):
    if case in ("repeated_v23", "repeated_v24"):
        put_in_front(path, tag_bytes(repeated(), 3 if case.endswith("23") else 4))
    elif case == "chapters_v24":
        put_in_front(path, tag_bytes(chapters(), 4))
    elif case == "multi_value_v24":
        put_in_front(path, tag_bytes(multi_value(), 4))
    elif case == "multi_value_v23":
        out = __import__("io").BytesIO()
        multi_value().save(out, v2_version=3, v23_sep=None, padding=lambda info: 64)
        put_in_front(path, out.getvalue())
    elif case == "v22":
        put_in_front(path, v22())
    elif case == "v22_unmapped":
        put_in_front(path, v22(v22_frame(b"XYZ", b"kept as it is")))
    elif case == "plain_sizes_v24":
        put_in_front(path, plain_sizes_v24())
    elif case == "with_id3v1":
        t = ID3()
        t.add(TIT2(encoding=3, text="Old"))
        t.add(TDRC(encoding=3, text="1337"))
        t.add(TCON(encoding=3, text="Jazz"))
        put_in_front(path, tag_bytes(t, 4))
        with open(path, "r+b") as f:
            f.seek(0, 2)
            v1 = bytearray(128)
            v1[0:3] = b"TAG"
            v1[3:6] = b"Old"
            v1[93:97] = b"2004"
            v1[97:104] = b"v1 note"
            v1[127] = 17
            f.write(v1)
    elif case == "two_tags":
        first, second = ID3(), ID3()
        first.add(TIT2(encoding=3, text="Old"))
        first.add(TPE1(encoding=3, text="First"))
        first.add(TXXX(encoding=3, desc="a", text="from the first"))
        second.add(TPE1(encoding=3, text="Second"))
        second.add(TALB(encoding=3, text="Album of the second"))
        second.add(TXXX(encoding=3, desc="b", text="from the second"))
        second.add(TSSE(encoding=3, text="appended by a player"))
        put_in_front(path, tag_bytes(first, 4) + tag_bytes(second, 3))
    else:
        sys.exit("no case " + case)


def dump(path, translate):
    tags = ID3(path, translate=translate, load_v1=False)
    print("version\t2.%d" % tags.version[1])
    lines = [repr(frame) for frame in tags.values()]
    lines += ["unknown %r" % bytes(u) for u in tags.unknown_frames]
    for line in sorted(lines):
        print(line)


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2], sys.argv[3])
    else:
        dump(sys.argv[2], sys.argv[1] == "dump24")
