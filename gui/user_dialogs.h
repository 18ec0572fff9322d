#pragma once
// Every question the main window asks and every message it shows goes through this interface, so
// that tests can answer in place of a person. InteractiveDialogs shows the real dialogs.

#include <QString>

#include <optional>
#include <string>

#include "gui/save_summary_dialog.h"
#include "gui/settings_dialog.h"

class QWidget;

namespace tabulon::gui {

class UserDialogs {
public:
    virtual ~UserDialogs() = default;
    // The data dialog; the chosen source name, or nothing when cancelled.
    virtual std::optional<std::string> chooseSource(QWidget* parent) = 0;
    virtual std::optional<QString> chooseSaveFolder(QWidget* parent) = 0;
    // The save-file dialog for one file, starting from the node's name.
    virtual std::optional<QString> chooseSaveFile(QWidget* parent, const QString& initialName) = 0;
    // The settings dialog; the edited values, or nothing when cancelled.
    virtual std::optional<SettingsValues> editSettings(QWidget* parent, const SettingsValues& current) = 0;
    // A question with OK and Cancel; true for OK.
    virtual bool confirm(QWidget* parent, const QString& text) = 0;
    virtual void inform(QWidget* parent, const QString& text) = 0;
    virtual void showSaveSummary(QWidget* parent, const SaveSummary& summary) = 0;
    virtual void showHelp(QWidget* parent) = 0;
    virtual void showAbout(QWidget* parent) = 0;
};

class InteractiveDialogs : public UserDialogs {
public:
    std::optional<std::string> chooseSource(QWidget* parent) override;
    std::optional<QString> chooseSaveFolder(QWidget* parent) override;
    std::optional<QString> chooseSaveFile(QWidget* parent, const QString& initialName) override;
    std::optional<SettingsValues> editSettings(QWidget* parent, const SettingsValues& current) override;
    bool confirm(QWidget* parent, const QString& text) override;
    void inform(QWidget* parent, const QString& text) override;
    void showSaveSummary(QWidget* parent, const SaveSummary& summary) override;
    void showHelp(QWidget* parent) override;
    void showAbout(QWidget* parent) override;
};

}  // namespace tabulon::gui
