#!/usr/bin/python3
"""Holds Vectorize's region labelling against scipy.ndimage.label (4-connectivity).

Usage: compare_labels_with_scipy.py <vectorize_label_harness> [photograph ...]

For random index maps (few and many colours, with and without the no-colour index
255) and for index maps quantized from photographs (grey levels in 8 and 24 steps,
through ImageMagick's convert), the harness labels each map; the script labels every
colour's pixels with scipy and checks that both give the same number of regions and
the same partition of the pixels. Not part of ./test: needs python3-scipy.
"""
import os
import subprocess
import sys
import tempfile

import numpy as np
from scipy import ndimage


def write_pgm(path, m):
    h, w = m.shape
    with open(path, "wb") as f:
        f.write(b"P5 %d %d 255\n" % (w, h))
        f.write(m.astype(np.uint8).tobytes())


def read_pgm(path):
    data = open(path, "rb").read()
    fields, pos = [], 0
    while len(fields) < 4:  # magic, width, height, maximum; comments skipped
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos) + 1
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    w, h = int(fields[1]), int(fields[2])
    return np.frombuffer(data[pos + 1: pos + 1 + w * h], dtype=np.uint8).reshape(h, w)


def ours(harness, m, work):
    pgm, out = os.path.join(work, "map.pgm"), os.path.join(work, "labels.bin")
    write_pgm(pgm, m)
    subprocess.run([harness, pgm, out], check=True)
    raw = np.fromfile(out, dtype="<i4")
    return int(raw[0]), raw[1:].reshape(m.shape)


def scipy_labels(m):
    labels = np.full(m.shape, -1, dtype=np.int64)
    count = 0
    for v in np.unique(m):
        lab, n = ndimage.label(m == v)  # default structure: 4-connectivity
        sel = lab > 0
        labels[sel] = lab[sel] - 1 + count
        count += n
    return count, labels


def same_partition(a, b):
    pairs = np.unique(np.stack([a.ravel(), b.ravel()], axis=1), axis=0)
    return len(pairs) == len(np.unique(a)) == len(np.unique(b))


def main():
    harness = sys.argv[1]
    rng = np.random.default_rng(7)
    maps = []
    for colours, size in [(2, (64, 80)), (3, (200, 150)), (12, (97, 131)), (102, (50, 300))]:
        maps.append((f"random {colours} colours", rng.integers(0, colours, size=size)))
    blotchy = ndimage.zoom(rng.integers(0, 5, size=(20, 30)), 8, order=0)
    blotchy[rng.random(blotchy.shape) < 0.02] = 255
    maps.append(("blocks with no-colour specks", blotchy))
    with tempfile.TemporaryDirectory() as work:
        for photo in sys.argv[2:]:
            pgm = os.path.join(work, "photo.pgm")
            subprocess.run(["convert", photo, "-colorspace", "gray", "-depth", "8", pgm], check=True)
            grey = read_pgm(pgm).astype(np.int32)
            for steps in (8, 24):
                maps.append((f"{os.path.basename(photo)} in {steps} greys", grey * steps // 256))
        failed = 0
        for name, m in maps:
            n_ours, l_ours = ours(harness, m, work)
            n_scipy, l_scipy = scipy_labels(m)
            ok = n_ours == n_scipy and same_partition(l_ours, l_scipy)
            failed += not ok
            print(f"{'ok  ' if ok else 'FAIL'} {name}: {m.shape[1]}x{m.shape[0]}, regions ours {n_ours}, scipy {n_scipy}")
        return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
