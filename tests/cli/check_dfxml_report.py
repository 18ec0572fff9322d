#!/usr/bin/python3
"""Checks a report.xml that tabulon wrote, with Python's own XML parser and hash functions.

usage: check_dfxml_report.py REPORT.xml IMAGE

For every fileobject, the saved file (tabulon:saved_path below the report's folder) must consist of
exactly the bytes that its byte runs name on the image, in file order, and match its size, SHA-256 and
MD5; the source's size and SHA-256 (when given) must be the image's. Prints one JSON line: the number of
files per category and, per rebuilt or deleted file, its saved path and number of runs. Exits 1 with a
reason on the first mismatch.
"""
import hashlib
import json
import os
import sys
import xml.etree.ElementTree as ET

DFXML = "{http://www.forensicswiki.org/wiki/Category:Digital_Forensics_XML}"
TABULON = "{urn:tabulon:recovery-report:1}"


def fail(message):
    print(message, file=sys.stderr)
    sys.exit(1)


def main():
    report_path, image_path = sys.argv[1], sys.argv[2]
    root = ET.parse(report_path).getroot()
    if root.tag != DFXML + "dfxml":
        fail("root element is %s" % root.tag)
    with open(image_path, "rb") as f:
        image = f.read()
    source = root.find(DFXML + "source")
    if source.findtext(DFXML + "image_filename") != image_path:
        fail("source is %r" % source.findtext(DFXML + "image_filename"))
    if int(source.findtext(DFXML + "image_size")) != len(image):
        fail("source size %s, image has %d bytes" % (source.findtext(DFXML + "image_size"), len(image)))
    source_digest = source.find(DFXML + "hashdigest")
    if source_digest is not None and source_digest.text != hashlib.sha256(image).hexdigest():
        fail("source sha256 %s does not match the image" % source_digest.text)
    creator = root.find(DFXML + "creator")
    environment = creator.find(DFXML + "execution_environment")
    for name in (DFXML + "command_line", DFXML + "start_time", TABULON + "end_time"):
        if not environment.findtext(name):
            fail("no %s" % name)

    folder = os.path.dirname(os.path.abspath(report_path))
    counts = {}
    files = []
    for item in root.findall(DFXML + "fileobject"):
        saved_path = item.findtext(TABULON + "saved_path")
        category = item.findtext(TABULON + "category")
        with open(os.path.join(folder, saved_path), "rb") as f:
            saved = f.read()
        rebuilt = b""
        runs = item.find(DFXML + "byte_runs").findall(DFXML + "byte_run")
        for run in runs:
            if int(run.get("file_offset")) != len(rebuilt):
                fail("%s: run at file offset %s after %d bytes" % (saved_path, run.get("file_offset"), len(rebuilt)))
            start, length = int(run.get("img_offset")), int(run.get("len"))
            if start + length > len(image):
                fail("%s: run beyond the image" % saved_path)
            rebuilt += image[start:start + length]
        if rebuilt != saved:
            fail("%s: the byte runs do not give the saved bytes (%d vs %d bytes)" % (saved_path, len(rebuilt), len(saved)))
        if int(item.findtext(DFXML + "filesize")) != len(saved):
            fail("%s: filesize %s, saved %d bytes" % (saved_path, item.findtext(DFXML + "filesize"), len(saved)))
        digests = {d.get("type"): d.text for d in item.findall(DFXML + "hashdigest")}
        if digests.get("sha256") != hashlib.sha256(saved).hexdigest() or digests.get("md5") != hashlib.md5(saved).hexdigest():
            fail("%s: digests %r do not match" % (saved_path, digests))
        counts[category] = counts.get(category, 0) + 1
        if category in ("rebuilt", "deleted"):
            files.append({"category": category, "savedPath": saved_path, "runs": len(runs),
                          "filename": item.findtext(DFXML + "filename")})
    print(json.dumps({"counts": counts, "files": files}, ensure_ascii=False))


main()
