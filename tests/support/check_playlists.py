#!/usr/bin/env python3
"""Reads a PLS and an M3U written by one batch: configparser must parse the PLS, the M3U must list
the same files after its header (CR LF lines), and every entry must be an existing file ending in
EXTENSION when one is given. Prints the number of entries."""
import configparser
import os
import sys

pls_path, m3u_path = sys.argv[1], sys.argv[2]
extension = sys.argv[3] if len(sys.argv) > 3 else ''
pls = configparser.ConfigParser(interpolation=None)
pls.read(pls_path, encoding='utf-8')
n = pls.getint('playlist', 'NumberOfEntries')
files = [pls.get('playlist', 'File%d' % i) for i in range(1, n + 1)]
with open(m3u_path, encoding='utf-8', newline='') as m3u:
    lines = m3u.read().split('\r\n')
assert lines[0] == '#EXTM3U' and lines[-1] == '', lines
assert lines[1:-1] == files, (lines, files)
assert all(os.path.isfile(f) and f.endswith(extension) for f in files), files
print(n)
