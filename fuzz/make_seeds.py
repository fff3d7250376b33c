"""Seed corpora for the fuzz targets: the heads and tails of the test audio, a few hand-made
headers and tags the test audio lacks, CUE sheets and settings files."""

import os
import sys

fixtures, out = sys.argv[1], sys.argv[2]
CUT = 16384


def put(target, name, data):
    folder = os.path.join(out, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def fixtures_of(*extensions):
    for name in sorted(os.listdir(fixtures)):
        if name.endswith(extensions):
            with open(os.path.join(fixtures, name), "rb") as f:
                yield name, f.read()


def heads_and_tails(target, *extensions):
    for name, data in fixtures_of(*extensions):
        put(target, name + ".head", data[:CUT])
        if len(data) > CUT:
            put(target, name + ".tail", data[-CUT:])


def le32(v):
    return v.to_bytes(4, "little")


for fmt, extensions in {
    "wav": (".wav",), "wv": (".wv",), "ape": (".ape",), "mp3": (".mp3",), "wma": (".wma",),
    "ogg": (".ogg",), "mpc": (".mpc",), "spx": (".spx",), "flac": (".flac",),
    "aac": (".aac", ".mp4"), "ofr": (".mp3",), "opus": (".opus",), "m4a": (".m4a",),
}.items():
    heads_and_tails("fuzz_stream_" + fmt, *extensions)


def top_boxes(data):
    at = 0
    while at + 8 <= len(data):
        size = int.from_bytes(data[at:at + 4], "big")
        if size < 8 or at + size > len(data):
            break
        yield data[at + 4:at + 8], data[at:at + size]
        at += size


# MP4: the boxes that describe the audio without the audio (the moov of a file often sits
# behind its mdat, out of reach of a head or a tail); an empty mdat keeps the layout.
for name, data in fixtures_of(".m4a"):
    boxes = dict(top_boxes(data))
    if b"ftyp" in boxes and b"moov" in boxes:
        put("fuzz_stream_m4a", name + ".moov", boxes[b"ftyp"] + boxes[b"moov"] + b"\0\0\0\x08mdat")


# MP4 atom saves: the test audio whole, its movie box alone, and both with the iTunes items of
# other taggers (a text, a number pair, a freeform item and a cover) in place of its user data.
def box(kind, body):
    return (len(body) + 8).to_bytes(4, "big") + kind + body


def item(kind, data_type, value):
    return box(kind, box(b"data", data_type.to_bytes(4, "big") + b"\0" * 4 + value))


ilst = box(b"ilst", item(b"\xa9nam", 1, b"Old title") + item(b"\xa9ART", 1, "歌手".encode()) +
           item(b"trkn", 0, bytes([0, 0, 0, 3, 0, 9, 0, 0])) +
           box(b"----", box(b"mean", b"\0" * 4 + b"com.apple.iTunes") + box(b"name", b"\0" * 4 + b"MOOD") +
               box(b"data", (1).to_bytes(4, "big") + b"\0" * 4 + b"calm")) +
           item(b"covr", 14, b"\x89PNG\r\n\x1a\n" + bytes(40)))
udta = box(b"udta", box(b"meta", b"\0" * 4 + box(b"hdlr", b"\0" * 8 + b"mdirappl" + b"\0" * 9) + ilst))
for name, data in fixtures_of(".m4a"):
    boxes = list(top_boxes(data))
    kinds = [k for k, _ in boxes]
    if b"moov" not in kinds or b"mdat" not in kinds:
        continue
    moov = dict(boxes)[b"moov"]
    tagged = box(b"moov", b"".join(b for k, b in top_boxes(moov[8:]) if k != b"udta") + udta)
    empty_mdat = b"\0\0\0\x08mdat"
    put("fuzz_save_mp4", name + ".moov", dict(boxes)[b"ftyp"] + moov + empty_mdat)
    put("fuzz_save_mp4", name + ".tagged.moov", dict(boxes)[b"ftyp"] + tagged + empty_mdat)
    # The whole file only when its movie box comes last, so that the items change no offset.
    if len(data) <= 65536 and kinds[-1] == b"moov":
        put("fuzz_save_mp4", name, data)
        put("fuzz_save_mp4", name + ".tagged", data[:len(data) - len(moov)] + tagged)

# OptimFROG: the 'OFR ' header of a stereo 16-bit file, alone and behind an ID3v2 tag.
ofr = b"OFR " + le32(15) + le32(441000) + b"\x00\x00" + b"\x03\x01" + le32(44100) + b"\x05\x00\x20\x00" + b"\x00" * 32
put("fuzz_stream_ofr", "plain.ofr", ofr)
put("fuzz_stream_ofr", "id3v2.ofr", b"ID3\x03\x00\x00\x00\x00\x00\x0aTIT2\x00\x00\x00\x00\x00\x00" + ofr)

heads_and_tails("fuzz_tag_id3v2", ".mp3")
heads_and_tails("fuzz_tag_ape", ".ape", ".wv", ".mpc")

# ID3v2 saves: the tagged test audio and tags of the kinds other taggers write.
def synchsafe(n):
    return bytes([(n >> 21) & 127, (n >> 14) & 127, (n >> 7) & 127, n & 127])


def id3(version, frames, flags=0):
    return b"ID3" + bytes([version, 0, flags]) + synchsafe(len(frames)) + frames


def frame(version, frame_id, body, flags=b"\0\0"):
    size = synchsafe(len(body)) if version == 4 else len(body).to_bytes(4, "big")
    return frame_id + size + flags + body


mpeg = b"\xff\xfb\x90\x00" + b"\x55" * 413
heads_and_tails("fuzz_save_id3v2", ".mp3")
comm = b"\x01eng\xff\xfe\0\0\xff\xfec\0"
put("fuzz_save_id3v2", "v23.mp3", id3(3, frame(3, b"TIT2", b"\0Old") + frame(3, b"COMM", comm) +
                                       frame(3, b"TXXX", b"\0a\0x") + frame(3, b"TXXX", b"\0b\0y") +
                                       frame(3, b"PRIV", b"o\0data") + bytes(20)) + mpeg)
put("fuzz_save_id3v2", "v24.mp3", id3(4, frame(4, b"TPE1", b"\3one\0two") +
                                       frame(4, b"CHAP", b"c1\0" + bytes(16) + frame(4, b"TIT2", b"\3a")) +
                                       frame(4, b"PRIV", b"\0\xff\0\1", b"\0\2")) + mpeg)
put("fuzz_save_id3v2", "v24plain.mp3", id3(4, frame(3, b"APIC", b"\0image/png\0\3\0" + bytes(300)) +
                                            frame(3, b"TALB", b"\0Album")) + mpeg)
v22 = b"TT2\0\0\4\0Old" + b"TCP\0\0\2\0" + b"1" + b"TSA\0\0\3\0Al" + b"XYZ\0\0\1x"
put("fuzz_save_id3v2", "v22.mp3", id3(2, v22 + bytes(8)) + mpeg)
put("fuzz_save_id3v2", "two.mp3", id3(4, frame(4, b"TIT2", b"\0one")) +
    id3(3, frame(3, b"TALB", b"\0two") + frame(3, b"TIT2", b"\0two")) + mpeg)
heads_and_tails("fuzz_tag_vorbis", ".ogg")
heads_and_tails("fuzz_tag_asf", ".wma")
for name, data in fixtures_of(".mp3"):
    put("fuzz_tag_id3v1", name + ".tail", data[-CUT:])

# ID3v1 with a Lyrics3 v2 tag in front, and an APE tag with a header and ID3v1 behind it.
id3v1 = b"TAG" + b"Title".ljust(30, b"\0") + b"Artist".ljust(30, b"\0") + b"Album".ljust(30, b"\0") + b"2001" + b"Comment".ljust(28, b"\0") + b"\0\x05\x11"
fields = b"IND00002" + b"11" + b"ETT00010" + b"Long title" + b"LYR00011" + b"[00:01]la\r\n"
lyrics = b"LYRICSBEGIN" + fields
put("fuzz_tag_id3v1", "lyrics3.mp3", b"\xff\xfb\x90\x00" * 8 + lyrics + str(len(lyrics)).zfill(6).encode() + b"LYRICS200" + id3v1)
put("fuzz_tag_id3v1", "lyrics3v1.mp3", b"\xff\xfb\x90\x00" * 8 + b"LYRICSBEGINsome words" + b"LYRICSEND" + id3v1)
items = le32(5) + le32(0) + b"Title\0Hello" + le32(4) + le32(2) + b"Cover Art (Front)\0\x89PNG"
footer = lambda flags: b"APETAGEX" + le32(2000) + le32(len(items) + 32) + le32(2) + le32(flags) + b"\0" * 8
put("fuzz_tag_ape", "header.ape", b"MAC " + b"\0" * 60 + footer(0xA0000000) + items + footer(0x80000000) + id3v1)

# The tag saves start from the same files; the APE save also from a tag with a header, a binary
# item and a value of two parts.
heads_and_tails("fuzz_save_ape", ".ape", ".wv", ".mpc")
heads_and_tails("fuzz_save_vorbis", ".ogg")
heads_and_tails("fuzz_save_asf", ".wma")
put("fuzz_save_ape", "header.ape", b"MAC " + b"\0" * 60 + footer(0xA0000000) + items + footer(0x80000000) + id3v1)
multi = le32(8) + le32(0) + b"Genre\0Rock\0Pop" + le32(5) + le32(0) + b"Title\0Hello"
put("fuzz_save_ape", "multi.ape", b"MAC " + b"\0" * 60 + b"APETAGEX" + le32(2000) + le32(len(multi) + 32) + le32(2) + le32(0xA0000001) + b"\0" * 8 + multi + b"APETAGEX" + le32(2000) + le32(len(multi) + 32) + le32(2) + le32(0x80000001) + b"\0" * 8)

# CUE sheets naming the sources the target makes ("a.wav", "b.mp3").
cues = {
    "album.cue": 'REM GENRE Pop\r\nPERFORMER "X"\r\nTITLE "Album"\r\nFILE "a.wav" WAVE\r\n  TRACK 01 AUDIO\r\n    TITLE "One"\r\n    INDEX 01 00:00:00\r\n  TRACK 02 AUDIO\r\n    TITLE "Two"\r\n    INDEX 00 00:03:00\r\n    INDEX 01 00:03:33\r\n  TRACK 03 AUDIO\r\n    TITLE "Three"\r\n    INDEX 01 00:07:00\r\n',
    "two_files.cue": 'FILE "a.wav" WAVE\nTRACK 01 AUDIO\nTITLE "a"\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:04:00\nfile b.mp3 MP3\ntrack 03 audio\ntitle "b"\nindex 01 00:01:00\n',
    "bad_times.cue": 'FILE "a.wav" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:05:00\nTRACK 02 AUDIO\nINDEX 01 00:02:00\nTRACK 03 AUDIO\nINDEX 01 00:00:99\nTRACK 04 AUDIO\nINDEX 01 99999999999:00:00\n',
}
for name, text in cues.items():
    put("fuzz_cue", name, text.encode())
put("fuzz_cue", "utf16.cue", b"\xff\xfe" + cues["album.cue"].encode("utf-16-le"))
put("fuzz_cue", "utf8bom.cue", b"\xef\xbb\xbf" + 'FILE "a.wav" WAVE\nTRACK 01 AUDIO\nTITLE "晚安"\nINDEX 01 00:00:00\n'.encode())

settings = "[output]\r\noutfolder=/tmp/out\r\nnamerule=1\r\nnormalize=1\r\nnormvalue=94.5\r\nopen=0\r\n[wav]\r\nrate=5\r\nbits=1\r\nchannel=1\r\n[mp3]\r\nid3v2=1\r\n[option]\r\nrate=7\r\nbitrate=0x0b\r\nmode=$2\r\n[wma]\r\ntag=1\r\nrate=1\r\nbitrate=128000\r\n[ogg]\r\nquality=3\r\n[misc]\r\nplsname=\"输出\"\r\ncodepage=GB18030\r\n[player]\r\neq=1\r\ngain=50\r\nband1=-15\r\n"
put("fuzz_settings", "program.ini", settings.encode())
put("fuzz_settings", "lf.ini", b"; comment\n[OUTPUT]\nNormValue = 'x'\n[wav\nrate==\n=5\n")

# Streams that change layout and rate midway: MP3 files one after another (stereo 44.1 kHz,
# mono 22.05 kHz, MPEG-2.5 11.025 kHz), and Ogg Vorbis streams chained (stereo, then mono at
# another rate). The first byte steers the target (block size, seek point, playing).
def head(name, length=8192):
    with open(os.path.join(fixtures, name), "rb") as f:
        return f.read(length)


mp3s = ["sine_44100_stereo_cbr.mp3", "sine_22050_mono_cbr.mp3", "sine_11025_mono_mpeg25.mp3"]
put("fuzz_decode_stream", "stereo_mono.mp3", b"\x11" + head(mp3s[0]) + head(mp3s[1]))
put("fuzz_decode_stream", "three_rates.mp3", b"\x83" + b"".join(head(m, 6000) for m in mp3s))
put("fuzz_decode_stream", "mono_stereo.mp3", b"\x47" + head(mp3s[1]) + head(mp3s[0]))
for a, b in [("sine_44100_stereo.ogg", "tagged_22050_mono.ogg"), ("tagged_22050_mono.ogg", "sine_44100_stereo.ogg")]:
    if os.path.exists(os.path.join(fixtures, b)):
        with open(os.path.join(fixtures, a), "rb") as f:
            first = f.read()
        with open(os.path.join(fixtures, b), "rb") as f:
            second = f.read()
        put("fuzz_decode_stream", a + "+" + b, b"\x25" + first[:40000] + second[:24000])
