#pragma once
// Answers the main window's questions in place of a person and records what it was told.

#include <QStringList>

#include <deque>
#include <optional>
#include <string>

#include "gui/user_dialogs.h"

namespace tabulon::gui {

class ScriptedDialogs : public UserDialogs {
public:
    std::optional<std::string> source;
    std::optional<QString> saveFolder;
    std::optional<QString> saveFile;
    std::optional<SettingsValues> settingsAnswer;  // nothing: Cancel
    bool confirmAnswer = true;

    QStringList confirmed;   // every question asked
    QStringList informed;    // every message shown
    std::deque<SaveSummary> summaries;
    std::deque<SettingsValues> settingsShown;  // what each settings dialog was opened with
    int helpShown = 0;
    int aboutShown = 0;

    std::optional<std::string> chooseSource(QWidget*) override { return source; }
    std::optional<QString> chooseSaveFolder(QWidget*) override { return saveFolder; }
    std::optional<QString> chooseSaveFile(QWidget*, const QString&) override { return saveFile; }
    std::optional<SettingsValues> editSettings(QWidget*, const SettingsValues& current) override {
        settingsShown.push_back(current);
        return settingsAnswer;
    }
    bool confirm(QWidget*, const QString& text) override {
        confirmed << text;
        return confirmAnswer;
    }
    void inform(QWidget*, const QString& text) override { informed << text; }
    void showSaveSummary(QWidget*, const SaveSummary& summary) override { summaries.push_back(summary); }
    void showHelp(QWidget*) override { ++helpShown; }
    void showAbout(QWidget*) override { ++aboutShown; }
};

}  // namespace tabulon::gui
