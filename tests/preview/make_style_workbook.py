#!/usr/bin/python3
"""Writes a workbook with python3-xlwt whose cells carry fonts and alignments (centred, right-aligned,
top-aligned, vertically centred, wrapped, bold, italic, underlined, struck-out, large and named fonts),
then reads it back with python3-xlrd's formatting info and writes, per cell, what xlrd says about its
format as one JSON line.

usage: make_style_workbook.py OUT.xls OUT.jsonl
"""
import json
import sys

import xlrd
import xlwt

STYLES = [
    ("plain", ""),
    ("centred", "align: horiz center"),
    ("right", "align: horiz right"),
    ("left", "align: horiz left"),
    ("top", "align: vert top"),
    ("middle", "align: vert center"),
    ("bottom", "align: vert bottom"),
    ("wrapped", "align: wrap on"),
    ("bold", "font: bold on"),
    ("italic", "font: italic on"),
    ("underlined", "font: underline single"),
    ("struck", "font: struck_out on"),
    ("large", "font: height 480"),
    ("named", "font: name Courier New, height 280"),
    ("all", "font: bold on, italic on, height 360; align: horiz center, vert top, wrap on"),
    ("fill", "align: horiz filled"),
    ("centre across", "align: horiz centre_across_selection"),
    ("justified", "align: vert justified"),
]


def write(path):
    book = xlwt.Workbook(encoding="utf-8")
    sheet = book.add_sheet("样式 Styles")
    for row, (name, spec) in enumerate(STYLES):
        style = xlwt.easyxf(spec)
        sheet.write(row, 0, name, style)
        sheet.write(row, 1, 1234.5 + row, style)
        sheet.write(row, 2, "中文 " + name, style)
    sheet.write(len(STYLES), 0, True)
    sheet.col(0).width = 24 * 256
    book.save(path)


def dump(path, out):
    book = xlrd.open_workbook(path, formatting_info=True)
    with open(out, "w", encoding="utf-8") as f:
        for sheet in book.sheets():
            for row in range(sheet.nrows):
                for col in range(sheet.ncols):
                    cell = sheet.cell(row, col)
                    if cell.ctype == xlrd.XL_CELL_EMPTY:
                        continue
                    xf = book.xf_list[cell.xf_index]
                    font = book.font_list[xf.font_index]
                    f.write(json.dumps({
                        "row": row, "column": col, "kind": cell.ctype,
                        "horizontal": xf.alignment.hor_align, "vertical": xf.alignment.vert_align,
                        "wrap": bool(xf.alignment.text_wrapped),
                        "height": font.height, "weight": font.weight, "italic": bool(font.italic),
                        "underline": font.underline_type, "struck": bool(font.struck_out), "face": font.name,
                    }, ensure_ascii=False) + "\n")


if __name__ == "__main__":
    write(sys.argv[1])
    dump(sys.argv[1], sys.argv[2])
