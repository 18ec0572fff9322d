#!/usr/bin/python3
"""Plants real workbooks whole into a disk image, for measuring recovery by content.

usage: plant_corpus_workbooks.py IMAGE [--into-fat] [--only-late-stream] [--max-bytes N] FILE...
Without --into-fat, IMAGE is created: 1 MiB of zeros, then each file on a 4 KiB boundary with at least
64 KiB of zeros after it. With --into-fat, IMAGE is an existing FAT volume: the files go into its data
area from its middle on, each on a cluster boundary (free clusters of a volume that holds a few small
files). --only-late-stream keeps the files a signature search for a header followed one or three
sectors later by a BIFF8 BOF record does not recognise. Only files python3-olefile opens with a
Workbook or Book stream are planted.
Prints one line per planted file: first sector, expected length (the compound document's own extent:
the header and every sector its allocation table uses), sha256 of those bytes, path, and 1 when
python3-olefile opens the file without finding a defect, its header's count of table sectors fits the
file and its length is a whole number of 512-byte sectors (0 otherwise: damaged containers, and files
cut inside a sector, which no carver can size exactly).
"""
import argparse
import hashlib
import struct
import sys

import olefile

BIFF8_BOF = bytes([0x09, 0x08, 0x10, 0x00, 0x00, 0x06])


def document_extent(path, data):
    ole = olefile.OleFileIO(path)
    try:
        if not any(ole.exists(n) for n in ("Workbook", "Book")):
            return 0
        used = len(ole.fat)
        while used > 0 and ole.fat[used - 1] == olefile.FREESECT:
            used -= 1
        return min(len(data), (used + 1) * ole.sectorsize)
    finally:
        ole.close()


def intact(path, data):
    """olefile finds no defect, and the header's count of table sectors fits the file."""
    if len(data) % 512 or struct.unpack_from("<I", data, 0x2C)[0] * 512 > len(data):
        return 0
    try:
        olefile.OleFileIO(path, raise_defects=olefile.DEFECT_INCORRECT).close()
        return 1
    except Exception:
        return 0


def late_stream(data):
    return not any(data[k * 512:k * 512 + 6] == BIFF8_BOF for k in (1, 3))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("image")
    parser.add_argument("--into-fat", action="store_true")
    parser.add_argument("--only-late-stream", action="store_true")
    parser.add_argument("--max-bytes", type=int, default=4 << 20)
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()

    chosen = []
    for path in args.files:
        data = open(path, "rb").read()
        if len(data) > args.max_bytes or len(data) < 1024:
            continue
        if args.only_late_stream and not late_stream(data):
            continue
        try:
            extent = document_extent(path, data)
        except Exception:
            continue
        if extent:
            chosen.append((path, data, extent))

    if args.into_fat:
        image = bytearray(open(args.image, "rb").read())
        boot = image[:512]
        per_cluster = boot[13] * 512
        reserved, fats = struct.unpack_from("<H", boot, 14)[0], boot[16]
        per_fat = struct.unpack_from("<H", boot, 22)[0] or struct.unpack_from("<I", boot, 36)[0]
        root_bytes = struct.unpack_from("<H", boot, 17)[0] * 32
        data_start = (reserved + fats * per_fat) * 512 + root_bytes
        offset = data_start + ((len(image) - data_start) // 2 // per_cluster) * per_cluster
        align = per_cluster
    else:
        image = bytearray(1 << 20)
        offset = len(image)
        align = 4096
    for path, data, extent in chosen:
        end = offset + len(data)
        if args.into_fat and end > len(image):
            print(f"no room left for {path}", file=sys.stderr)
            break
        if end + (64 << 10) > len(image):
            image.extend(bytes(end + (64 << 10) - len(image)))
        image[offset:end] = data
        print(f"{offset // 512}\t{extent}\t{hashlib.sha256(data[:extent]).hexdigest()}\t{path}\t{intact(path, data)}")
        offset = (end + (64 << 10) + align - 1) // align * align
    open(args.image, "wb").write(image)


if __name__ == "__main__":
    main()
