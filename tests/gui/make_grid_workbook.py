#!/usr/bin/python3
"""Writes the grid tests' workbook with python3-xlwt: merged ranges, wide and narrow columns, a tall
row, wrapped, centred and Chinese texts, cells past column Z and row 1000, a sheet of numbers only;
then reads it back with python3-xlrd (formatting info on) and writes what xlrd sees as JSON: per
sheet its name, cell texts, merged ranges and column widths in characters.

usage: make_grid_workbook.py OUT.xls OUT.json
"""
import json
import sys

import xlrd
import xlwt


def write(path):
    book = xlwt.Workbook(encoding="utf-8")
    sheet = book.add_sheet("合并 Merged")
    title = xlwt.easyxf("font: bold on, height 320; align: horiz center, vert center")
    sheet.write_merge(0, 1, 0, 2, "季度报表 Quarterly report", title)
    sheet.write_merge(10, 14, 3, 3, "竖排合并", xlwt.easyxf("align: vert top"))
    sheet.write_merge(30, 70, 0, 1, "a tall merge")
    wrapped = xlwt.easyxf("align: wrap on, vert top")
    sheet.write(2, 0, "产品")
    sheet.write(2, 1, "说明 Description")
    sheet.write(2, 2, "数量")
    for row in range(3, 9):
        sheet.write(row, 0, f"产品 {row - 2}")
        sheet.write(row, 1, "这是一段很长的说明文字，会在单元格里换行显示。 A long description that wraps. " * (row % 3 + 1),
                    wrapped)
        sheet.write(row, 2, row * 12.5, xlwt.easyxf("align: horiz right"))
    sheet.write(9, 4, "居中", xlwt.easyxf("align: horiz center"))
    sheet.write(20, 30, "past Z: AE21")
    sheet.write(1500, 2, "row 1501")
    sheet.col(0).width = 14 * 256
    sheet.col(1).width = 40 * 256   # wide
    sheet.col(2).width = 3 * 256    # narrow
    sheet.col(5).width = 100 * 256  # too wide for the grid: shown 85 pixels wide
    sheet.row(3).height_mismatch = True
    sheet.row(3).height = 900       # 45 points

    numbers = book.add_sheet("Numbers")
    for row in range(12):
        numbers.write(row, 0, row)
        numbers.write(row, 1, row * 0.25)

    book.add_sheet("Empty")
    book.save(path)


def dump(path, out):
    book = xlrd.open_workbook(path, formatting_info=True)
    sheets = []
    for sheet in book.sheets():
        cells = []
        for row in range(sheet.nrows):
            for col in range(sheet.ncols):
                cell = sheet.cell(row, col)
                if cell.ctype == xlrd.XL_CELL_TEXT:
                    cells.append([row, col, cell.value])
        sheets.append({
            "name": sheet.name,
            "cells": cells,
            "merges": [list(m) for m in sheet.merged_cells],  # rlo, rhi (exclusive), clo, chi (exclusive)
            "widths": {str(c): info.width / 256 for c, info in sheet.colinfo_map.items()},
        })
    with open(out, "w", encoding="utf-8") as f:
        json.dump({"sheets": sheets}, f, ensure_ascii=False)


if __name__ == "__main__":
    write(sys.argv[1])
    dump(sys.argv[1], sys.argv[2])
