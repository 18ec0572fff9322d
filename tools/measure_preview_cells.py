#!/usr/bin/python3
"""Share of python3-xlrd's value cells that the preview shows, and how many it shows with another text.

usage: measure_preview_cells.py PREVIEW_CELLS_JSON FILE...   (PREVIEW_CELLS_JSON: build/.../preview_cells_json)
PREVIEW_CELLS_JSON is a program that prints the preview's cells of each FILE as JSON lines
({"file", "sheets": [{"name", "cells": [[row, column, text]]}]}). The reference comes from
tests/preview/xlrd_cells.py; texts are compared as the preview tests compare them.
"""
import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
EXCEL_ERRORS = {0x00: "#NULL!", 0x07: "#DIV/0!", 0x0F: "#VALUE!", 0x17: "#REF!", 0x1D: "#NAME?", 0x24: "#NUM!",
                0x2A: "#N/A"}


def expected_text(kind, value, record):
    if kind == "text":
        return value
    if kind == "number":
        if isinstance(value, str):
            return value
        return f"{value:.6f}".rstrip("0").rstrip(".")
    if kind == "bool":
        return "True" if value else "False"
    if record == 0x0006 and value in EXCEL_ERRORS:
        return EXCEL_ERRORS[value]
    return f"ErrCode:{value}"


def main():
    program, files = sys.argv[1], sys.argv[2:]
    with tempfile.NamedTemporaryFile(suffix=".jsonl") as reference_file:
        subprocess.run(["/usr/bin/python3", os.path.join(HERE, "..", "tests", "preview", "xlrd_cells.py"),
                        reference_file.name] + files, check=True)
        reference = [json.loads(line) for line in open(reference_file.name, encoding="utf-8")]
    preview = {}
    for line in subprocess.run([program] + files, check=True, capture_output=True, text=True).stdout.splitlines():
        entry = json.loads(line)
        preview[entry["file"]] = entry["sheets"]
    total = shown = other = books = 0
    for book in reference:
        if "error" in book:
            continue
        books += 1
        sheets = preview.get(book["file"], [])
        for sheet in book["sheets"]:
            match = next((s for s in sheets if s["name"] == sheet["name"]), None)
            cells = {}
            for row, column, text in (match["cells"] if match else []):
                cells[(row, column)] = text
            for row, column, kind, value, record in sheet["cells"]:
                total += 1
                got = cells.get((row, column))
                if got == expected_text(kind, value, record):
                    shown += 1
                elif got is not None:
                    other += 1
    print(f"{books} workbooks xlrd reads: {shown} of {total} value cells shown alike ({100.0 * shown / max(total, 1):.2f}%), "
          f"{other} shown with another text (precision {shown / max(shown + other, 1):.4f})")


if __name__ == "__main__":
    main()
