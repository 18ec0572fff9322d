#!/usr/bin/python3
"""Builds a FAT image the way a stick is used: files are written, deleted and written again by an allocator
that, like the operating systems', takes the next free cluster after the last one it gave out and wraps from
the volume's end to its start. Files written into the holes that deletions left are fragmented as they are
on real sticks: their pieces follow each other in the free clusters of the time of writing, with other
files' clusters between them, some of which are later freed again.

Rounds: a first fill with workbooks (from --pool folders) and other files (random bytes, text, structured
binary); deletions that leave holes; a second fill into them (the workbooks measured); then later
deletions of workbooks and of other files. With --wrap, the allocator starts the second fill near the
volume's end so that files wrap to its start. Directory entries of deleted files are marked 0xE5 and their
chains cleared; a later file may take a deleted entry's slot. The ground truth goes to a JSON manifest in the
form tools/make_fragmented_image.py writes: for each deleted workbook whose clusters no later file
overwrote, its bytes (a copy next to the manifest), its clusters in file order, its number of pieces.

usage: make_allocated_image.py OUT.img --pool DIR [--pool DIR]... [--fat 16|32] [--cluster-kib K]
           [--size-mib N] [--seed S] [--wrap] [--fill F] [--workbooks N] [--other-max-kib K]
"""
import argparse
import glob
import hashlib
import json
import math
import mmap
import os
import random
import shutil
import struct
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_fragmented_image import Volume, filler_bytes, short_name, stream_layout  # noqa: E402


def writer_name(path):
    """The writer a pool file's name begins with (xlwt_, libreoffice_, writeexcel_); corpus files are "corpus"."""
    base = os.path.basename(path)
    return "corpus" if "__" in base else base.split("_", 1)[0]


class Allocator:
    """Next-free allocation with a roving hint, as the FAT drivers of the common systems do."""

    def __init__(self, volume, first_free):
        self.volume = volume
        self.owner = [None] * (volume.last_cluster + 1)  # file number per cluster, None when free
        self.hint = first_free
        self.free = volume.last_cluster - first_free + 1

    def allocate(self, number, count):
        if count > self.free:
            return None
        clusters = []
        c = self.hint
        while len(clusters) < count:
            if c > self.volume.last_cluster:
                c = 2
            if self.owner[c] is None:
                self.owner[c] = number
                clusters.append(c)
            c += 1
        self.hint = c if c <= self.volume.last_cluster else 2
        self.free -= count
        return clusters

    def release(self, clusters):
        for c in clusters:
            self.owner[c] = None
        self.free += len(clusters)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("out")
    parser.add_argument("--manifest")
    parser.add_argument("--pool", action="append", required=True, help="a folder of workbooks (repeatable)")
    parser.add_argument("--fat", type=int, choices=[16, 32], default=32)
    parser.add_argument("--cluster-kib", type=float, default=None, help="default 4 for FAT32, 2 for FAT16")
    parser.add_argument("--size-mib", type=int, default=None, help="default 128 for FAT32, 48 for FAT16")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--wrap", action="store_true", help="start the second fill near the volume's end")
    parser.add_argument("--fill", type=float, default=0.9, help="share of the volume the first fill takes")
    parser.add_argument("--workbooks", type=int, default=40, help="workbooks drawn from the pools, half in each fill")
    parser.add_argument("--other-max-kib", type=int, default=1024, help="largest other file")
    args = parser.parse_args()

    rng = random.Random(args.seed)
    manifest_path = args.manifest or args.out + ".json"
    originals = os.path.splitext(manifest_path)[0] + ".originals"
    shutil.rmtree(originals, ignore_errors=True)
    os.makedirs(originals)
    pool = sorted(p for folder in args.pool for p in glob.glob(os.path.join(folder, "*.xls")))
    if not pool:
        raise SystemExit("no workbooks in the pool folders")
    # One copy of each: two deleted copies of one file could not be told apart by their bytes.
    unique = {}
    for path in pool:
        with open(path, "rb") as f:
            unique.setdefault(hashlib.sha256(f.read()).hexdigest(), path)
    pool = rng.sample(sorted(unique.values()), min(args.workbooks, len(unique)))

    cluster_kib = args.cluster_kib or {16: 2, 32: 4}[args.fat]
    sectors_per_cluster = int(cluster_kib * 2)
    size_mib = args.size_mib or {16: 48, 32: 128}[args.fat]
    if os.path.exists(args.out):
        os.remove(args.out)
    with open(args.out, "wb") as f:
        f.truncate(size_mib * 2**20)
    command = ["mkfs.fat", "-F", str(args.fat), "-s", str(sectors_per_cluster), "-i", f"{args.seed & 0xFFFFFFFF:08X}",
               "--invariant"]
    if args.fat == 16:
        command += ["-r", "4096"]
    subprocess.run(command + [args.out], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    image_file = open(args.out, "r+b")
    image = mmap.mmap(image_file.fileno(), 0)
    volume = Volume(image)
    if volume.kind != args.fat:
        raise SystemExit(f"mkfs.fat made FAT{volume.kind}, not FAT{args.fat}; choose another size or cluster size")
    cluster_bytes = volume.cluster_bytes

    # The root directory: FAT16's fixed area, or on FAT32 a chain of clusters reserved before any file.
    first_free = 2
    root_chain = []
    if volume.kind == 32:
        root_clusters = max(1, 256 * 1024 // cluster_bytes)
        root_chain = [volume.root_cluster + i for i in range(root_clusters)]
        volume.chain(root_chain)
        first_free = max(root_chain) + 1
        slots = [volume.cluster_offset(c) + i * 32 for c in root_chain for i in range(cluster_bytes // 32)]
    else:
        root = (volume.reserved + volume.fat_count * volume.fat_sectors) * 512
        slots = [root + i * 32 for i in range(volume.root_entries)]
    allocator = Allocator(volume, first_free)
    for c in root_chain:
        allocator.owner[c] = -1

    files = []
    slot_of = {}  # file number -> directory slot offset

    def write(role, data, writer=None, source=None):
        number = len(files)
        count = max(1, -(-len(data) // cluster_bytes))
        clusters = allocator.allocate(number, count)
        if clusters is None:
            return None
        free_slots = [s for s in slots if image[s] in (0x00, 0xE5)]
        if not free_slots:
            allocator.release(clusters)
            return None
        slot = free_slots[0]
        for k, c in enumerate(clusters):
            chunk = data[k * cluster_bytes:(k + 1) * cluster_bytes]
            at = volume.cluster_offset(c)
            image[at:at + cluster_bytes] = chunk + bytes(cluster_bytes - len(chunk))
        volume.chain(clusters)
        extension = "XLS" if role == "workbook" else "BIN"
        name = short_name(number + 1, extension)
        entry = bytearray(32)
        entry[0:11] = name
        entry[11] = 0x20
        struct.pack_into("<HHHHHHHI", entry, 14, 0x6000, 0x5A21, 0x5A21, clusters[0] >> 16 if volume.kind == 32 else 0,
                         0x6000, 0x5A21, clusters[0] & 0xFFFF, len(data))
        image[slot:slot + 32] = entry
        slot_of[number] = slot
        files.append({"role": role, "deleted": False, "writer": writer, "source": source, "size": len(data),
                      "sha256": hashlib.sha256(data).hexdigest(), "clusters": clusters, "data": data,
                      "name": name[:8].decode().rstrip() + "." + name[8:].decode().rstrip(),
                      "extension": extension, "directoryOffset": slot, "wrapped": any(b < a for a, b in zip(clusters, clusters[1:]))})
        return number

    def delete(number):
        entry = files[number]
        if entry["deleted"]:
            return
        entry["deleted"] = True
        image[slot_of[number]] = 0xE5
        volume.clear_chain(entry["clusters"])
        allocator.release(entry["clusters"])

    def other_file():
        # Sizes spread evenly on a log scale: many small files leave many small holes.
        size = int(math.exp(rng.uniform(0, math.log(args.other_max_kib))) * 1024) - rng.randint(0, 1000)
        return filler_bytes(rng, max(1, size), rng.choice(["random", "text", "binary"]))

    next_workbook = [0]

    def workbook():
        if next_workbook[0] >= len(pool):
            return None
        path = pool[next_workbook[0]]
        next_workbook[0] += 1
        with open(path, "rb") as f:
            return path, f.read()

    def fill(until_free, workbooks):
        """Writes files until `until_free` clusters are left, `workbooks` of them workbooks spread evenly."""
        written = []
        average_other = int((args.other_max_kib - 1) / math.log(args.other_max_kib) * 1024) // cluster_bytes + 1
        while allocator.free > until_free:
            files_left = max(1, (allocator.free - until_free) // average_other)
            if workbooks > 0 and rng.random() < workbooks / (workbooks + files_left):
                got = workbook()
                if got is None:
                    workbooks = 0
                    continue
                workbooks -= 1
                number = write("workbook", got[1], writer_name(got[0]), got[0])
            else:
                number = write("other", other_file())
            if number is None:
                break
            written.append(number)
        return written

    total = allocator.free
    first = fill(int(total * (1 - args.fill)), len(pool) // 2)
    for number in first:  # holes for the second fill
        if rng.random() < 0.45:
            delete(number)
    if args.wrap:
        allocator.hint = volume.last_cluster - rng.randint(8, 64)
    second = fill(int(total * 0.04), len(pool))
    for number in first + second:  # later deletions
        share = 0.7 if files[number]["role"] == "workbook" else 0.3
        if rng.random() < share:
            delete(number)

    if volume.kind == 32:
        fsinfo = struct.unpack_from("<H", image, 48)[0] * 512
        if image[fsinfo:fsinfo + 4] == b"RRaA":
            struct.pack_into("<II", image, fsinfo + 488, 0xFFFFFFFF, allocator.hint)
    image.flush()

    # Ground truth: the deleted workbooks whose clusters still hold their bytes.
    manifest_files = []
    for number, entry in enumerate(files):
        if entry["role"] != "workbook" or not entry["deleted"]:
            continue
        data = entry["data"]
        intact = all(image[volume.cluster_offset(c):volume.cluster_offset(c) + len(data[k * cluster_bytes:(k + 1) * cluster_bytes])]
                     == data[k * cluster_bytes:(k + 1) * cluster_bytes] for k, c in enumerate(entry["clusters"]))
        if not intact:
            continue
        copy = os.path.join(originals, f"workbook_{number:03d}.xls")
        with open(copy, "wb") as f:
            f.write(data)
        item = {key: value for key, value in entry.items() if key != "data"}
        item["original"] = os.path.abspath(copy)
        item["pieces"] = 1 + sum(1 for a, b in zip(entry["clusters"], entry["clusters"][1:]) if b != a + 1)
        item["firstCluster"] = entry["clusters"][0]
        item["firstSector"] = volume.cluster_offset(entry["clusters"][0]) // 512
        slot = slot_of[number]
        item["entryKept"] = image[slot] == 0xE5 and image[slot + 1:slot + 11] == short_name(number + 1, "XLS")[1:]
        layout = stream_layout(entry["source"])
        if layout:
            item.update(layout)
        manifest_files.append(item)
    image.close()
    image_file.close()
    manifest = {"image": os.path.abspath(args.out), "fat": volume.kind, "sectorsPerCluster": volume.sectors_per_cluster,
                "clusterBytes": cluster_bytes, "firstDataSector": volume.first_data_sector,
                "clusterCount": volume.cluster_count, "seed": args.seed, "files": manifest_files}
    with open(manifest_path, "w", encoding="utf-8") as f:
        json.dump(manifest, f, indent=1)
    fragmented = sum(1 for e in manifest_files if e["pieces"] > 1)
    print(f"{args.out}: FAT{volume.kind}, {cluster_bytes} bytes a cluster, {len(files)} files written, "
          f"{len(manifest_files)} deleted workbooks intact ({fragmented} fragmented)", file=sys.stderr)


if __name__ == "__main__":
    main()
