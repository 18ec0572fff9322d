# Lists the directory entries of compound files as python3-olefile reads them, for comparison with
# the program's own directory-entry view: one line per entry,
#   path <TAB> file offset <TAB> type colour left right child start size(low 32 bits) name(UTF-16LE hex)
# Files olefile refuses are left out.
import sys

import olefile

for path in sys.argv[1:]:
    try:
        ole = olefile.OleFileIO(path)
    except Exception:
        continue
    offsets = []
    sector = ole.first_dir_sector
    seen = set()
    while sector < len(ole.fat) and sector not in seen:
        seen.add(sector)
        offsets.append((sector + 1) * ole.sectorsize)
        sector = ole.fat[sector]
    for sid, entry in enumerate(ole.direntries):
        if entry is None or sid * 128 // ole.sectorsize >= len(offsets):
            continue
        at = offsets[sid * 128 // ole.sectorsize] + sid * 128 % ole.sectorsize
        fields = [entry.entry_type, entry.color, entry.sid_left, entry.sid_right, entry.sid_child,
                  entry.isectStart, entry.size & 0xFFFFFFFF]
        print(path, at, " ".join(str(f) for f in fields), entry.name.encode("utf-16-le").hex(), sep="\t")
    ole.close()
