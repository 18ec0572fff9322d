#pragma once
// What the preview panel's tests share: the grid workbook written by python3-xlwt with python3-xlrd's
// reading of it, and waiting for the panel to show a workbook.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "gui/preview_panel.h"
#include "support/test_environment.h"

namespace tabulon::test {

struct GridWorkbook {
    std::string path;
    nlohmann::json reference;  // {"sheets": [{"name", "cells": [[row, col, text]], "merges", "widths"}]}
    std::vector<uint8_t> bytes;
};

// Writes the grid workbook into `dir`; fails the test when python3-xlwt or python3-xlrd fail.
inline GridWorkbook MakeGridWorkbook(const TempDir& dir) {
    GridWorkbook book;
    book.path = dir.File("grid.xls");
    const std::string json = dir.File("grid.json");
    CommandResult made = RunCommand("/usr/bin/python3 " + ShellQuote(SourceDir() + "/tests/gui/make_grid_workbook.py") +
                                    " " + ShellQuote(book.path) + " " + ShellQuote(json));
    EXPECT_EQ(made.exitStatus, 0) << made.output;
    std::ifstream in(json);
    if (in) book.reference = nlohmann::json::parse(in);
    book.bytes = ReadFileBytes(book.path);
    return book;
}

// Shows the bytes in the panel and waits until they are shown.
inline bool ShowAndWait(gui::PreviewPanel& panel, const QString& info, std::vector<uint8_t> bytes) {
    QSignalSpy shown(&panel, &gui::PreviewPanel::workbookShown);
    panel.showWorkbook(info, std::move(bytes));
    return shown.wait(20000);
}

}  // namespace tabulon::test
