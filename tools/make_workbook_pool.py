#!/usr/bin/python3
"""Writes a pool of workbooks from several writers for the fragment-search measuring images: python3-xlwt,
LibreOffice headless (each converts a python3-xlwt workbook of its own content to "MS Excel 97") and Perl's
Spreadsheet::WriteExcel. Sizes spread from a few KiB to about `--max-kib`; a third of the workbooks have
several sheets. Deterministic for a seed, except LibreOffice's time stamps.

usage: make_workbook_pool.py OUTDIR [--seed S] [--xlwt N] [--libreoffice N] [--writeexcel N]
                             [--min-kib K] [--max-kib K]
"""
import argparse
import math
import os
import random
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def shape(rng, min_kib, max_kib, index, bytes_per_cell):
    # Sizes spread evenly on a log scale: small workbooks are as common on sticks as large ones.
    target = math.exp(rng.uniform(math.log(min_kib), math.log(max_kib))) * 1024
    sheets = rng.choice([2, 3]) if index % 3 == 2 else 1
    cols = rng.randint(3, 12)
    rows = max(5, min(60000, int(target // (bytes_per_cell * cols * sheets))))
    return rows, cols, sheets


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("out")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--xlwt", type=int, default=0)
    parser.add_argument("--libreoffice", type=int, default=0)
    parser.add_argument("--writeexcel", type=int, default=0)
    parser.add_argument("--min-kib", type=float, default=4)
    parser.add_argument("--max-kib", type=float, default=1536)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    os.makedirs(args.out, exist_ok=True)
    titles = ["Sales", "Stock", "Budget", "Ledger", "Survey", "Payroll", "Orders"]

    def xlwt_book(path, index):
        rows, cols, sheets = shape(rng, args.min_kib, args.max_kib, index, 22)
        subprocess.run(["/usr/bin/python3", os.path.join(HERE, "make_workbook.py"), path, "--rows", str(rows),
                        "--cols", str(cols), "--sheets", str(sheets), "--seed", str(rng.randint(1, 10**6)),
                        "--title", rng.choice(titles)], check=True)

    for i in range(args.xlwt):
        xlwt_book(os.path.join(args.out, f"xlwt_{args.seed}_{i:02d}.xls"), i)

    if args.libreoffice:
        with tempfile.TemporaryDirectory() as work:
            sources = []
            for i in range(args.libreoffice):
                source = os.path.join(work, f"libreoffice_{args.seed}_{i:02d}.xls")
                xlwt_book(source, i)
                sources.append(source)
            converted = os.path.join(work, "out")
            profile = "file://" + os.path.join(work, "profile")
            subprocess.run(["soffice", f"-env:UserInstallation={profile}", "--headless", "--convert-to",
                            "xls:MS Excel 97", "--outdir", converted] + sources,
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            for source in sources:
                name = os.path.basename(source)
                shutil.move(os.path.join(converted, name), os.path.join(args.out, name))

    for i in range(args.writeexcel):
        rows, cols, sheets = shape(rng, args.min_kib, args.max_kib, i, 24)
        path = os.path.join(args.out, f"writeexcel_{args.seed}_{i:02d}.xls")
        subprocess.run(["perl", os.path.join(HERE, "make_writeexcel_workbook.pl"), path, str(rows), str(cols),
                        str(sheets), str(rng.randint(1, 10**6))], check=True)
    print(f"{args.out}: {args.xlwt + args.libreoffice + args.writeexcel} workbooks", file=sys.stderr)


if __name__ == "__main__":
    main()
