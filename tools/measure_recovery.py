#!/usr/bin/python3
"""Measures what `tabulon recover --fragments` gets back from images with a ground-truth manifest (from
tools/make_allocated_image.py or tools/make_fragmented_image.py): for every deleted workbook, whether a saved
file holds its bytes exactly (saved files are whole sectors or whole clusters: the original's bytes, then the
rest of its last cluster), grouped by writer, by fragment count and by the image's class. Also the run's time
and how many bytes it wrote against the source's size.

usage: measure_recovery.py TABULON [--in-memory] [--label NAME] IMAGE MANIFEST [IMAGE MANIFEST]...
"""
import argparse
import collections
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time


class Saved:
    """The files a run saved, found by their first sector (the compound header, which differs between files
    of one writer by the sector counts at least)."""

    def __init__(self, folder):
        self.by_header = collections.defaultdict(list)
        self.total = 0
        for root, _, names in os.walk(folder):
            for name in names:
                path = os.path.join(root, name)
                self.total += os.path.getsize(path)
                if name.endswith(".xml"):
                    continue
                with open(path, "rb") as f:
                    self.by_header[f.read(512)].append(path)

    def holds(self, original_path):
        with open(original_path, "rb") as f:
            original = f.read()
        for path in self.by_header.get(original[:512], []):
            with open(path, "rb") as f:
                if f.read(len(original)) == original:
                    return True
        return False


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("tabulon")
    parser.add_argument("--in-memory", action="store_true")
    parser.add_argument("--label", default="")
    parser.add_argument("--verbose", action="store_true")
    parser.add_argument("pairs", nargs="+")
    args = parser.parse_args()
    if len(args.pairs) % 2:
        raise SystemExit("IMAGE MANIFEST pairs expected")
    groups = collections.defaultdict(lambda: [0, 0])

    def count(key, ok):
        groups[key][0] += ok
        groups[key][1] += 1

    for image, manifest_path in zip(args.pairs[::2], args.pairs[1::2]):
        with open(manifest_path, encoding="utf-8") as f:
            manifest = json.load(f)
        out = tempfile.mkdtemp(prefix="tabulon-measure-")
        command = [args.tabulon, "--quiet", "recover", image, "--to", out, "--fragments"]
        if args.in_memory:
            command.append("--in-memory")
        started = time.monotonic()
        run = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        seconds = time.monotonic() - started
        saved = Saved(out)
        written = saved.total
        size = os.path.getsize(image)
        targets = [e for e in manifest["files"] if e.get("role") == "workbook" and e.get("deleted")]
        got = frag_got = frag = 0
        for entry in targets:
            ok = int(saved.holds(entry["original"]))
            fragmented = entry.get("pieces", 1) > 1
            got += ok
            if fragmented:
                frag += 1
                frag_got += ok
                count(("writer", entry.get("writer") or "other"), ok)
                count(("pieces", "2-3" if entry["pieces"] <= 3 else "4-9" if entry["pieces"] <= 9 else "10+"), ok)
                count(("cluster", f"FAT{manifest['fat']} {manifest['clusterBytes']} B"), ok)
                if entry.get("wrapped"):
                    count(("class", "wrapped at the volume's end"), ok)
                if entry.get("inMiniStream"):
                    count(("class", "stream in the mini stream"), ok)
                if entry.get("entryKept") is False:
                    count(("class", "directory entry reused"), ok)
                if args.verbose and not ok:
                    print(f"  missed {entry.get('name')} {entry.get('writer')} {entry['size']} B, {entry['pieces']} pieces,"
                          f" first cluster {entry.get('firstCluster')}, {os.path.basename(entry.get('source') or '')}")
            else:
                count(("pieces", "1"), ok)
        print(f"{os.path.basename(image)}: exit {run.returncode}, {seconds:.1f} s, wrote {written / 2**20:.1f} MiB "
              f"({written / size:.2f}x the source); deleted workbooks {got}/{len(targets)}, fragmented {frag_got}/{frag}")
        if run.returncode not in (0, 2):
            print("  " + run.stderr.strip().replace("\n", "\n  "))
        shutil.rmtree(out, ignore_errors=True)
        groups[("all", "fragmented")][0] += frag_got
        groups[("all", "fragmented")][1] += frag
        groups[("time", "seconds")][0] += seconds
    print(f"== {args.label} fragmented deleted workbooks byte-exact: "
          f"{groups[('all', 'fragmented')][0]}/{groups[('all', 'fragmented')][1]}"
          f" in {groups[('time', 'seconds')][0]:.0f} s")
    for key in sorted(k for k in groups if k[0] not in ("all", "time")):
        ok, n = groups[key]
        print(f"  {key[0]:8} {key[1]:28} {ok:4}/{n:<4} {100.0 * ok / max(n, 1):5.1f}%")


if __name__ == "__main__":
    main()
