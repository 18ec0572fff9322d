#pragma once
// The main window: the five commands, the progress bar with the worker's status text, the result tree
// beside the preview, and the labels that describe the loaded source. It starts the workers (load,
// save, fragment scan) on their own threads, one at a time, and never lets a worker touch a widget:
// workers report through queued signals, the window joins a worker's thread before it reads what the
// worker made, and every dialog is shown on the window's thread.

#include <QMainWindow>
#include <QModelIndex>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/fragment_scan_worker.h"
#include "app/load_worker.h"
#include "app/save_file.h"
#include "app/save_tree.h"
#include "gui/settings_dialog.h"

class QLabel;
class QPushButton;
class QTreeView;

namespace tabulon::gui {

class PreviewPanel;
class QueuedWorkerEvents;
class ResultTreeModel;
class StatusProgressBar;
class UserDialogs;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    enum class Command { Save, Data, Settings, Help, Stop };
    // `dialogs` answers every question; null shows the real dialogs.
    explicit MainWindow(UserDialogs* dialogs = nullptr, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Loads a source: asks first when unsaved results would be discarded; says so when it does not open.
    void loadSource(const std::string& source);
    // Once the next load has ended, selects (and so previews) the node with this id.
    void selectAfterLoad(const std::string& nodeId) { pendingNodeId_ = nodeId; }
    bool selectNodeById(const std::string& nodeId);

    // The commands, as the buttons and the context menu give them.
    void saveSelected();
    void chooseData();
    void editSettings();
    void showHelp();
    void showAbout();
    void stop();
    void fragmentScanSelected();

    struct MenuState {
        bool offered = false;  // false: no menu at all
        bool save = false;
        bool fragmentScan = false;
    };
    MenuState menuStateFor(const QModelIndex& index) const;

    bool isWorking() const { return job_ != Job::None; }
    QPushButton* button(Command command) const;
    QTreeView* treeView() const { return tree_; }
    ResultTreeModel* treeModel() const { return model_; }
    StatusProgressBar* progressBar() const { return progressBar_; }
    PreviewPanel* previewPanel() const { return preview_; }
    QStringList labelTexts() const;
    const SettingsValues& settings() const { return settings_; }

signals:
    // A worker has ended, its thread was joined and what it made is shown.
    void workFinished();
    // The preview received a file's data.
    void previewShown(const QString& infoText, qsizetype byteCount);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    enum class Job { None, Load, SaveFolder, SaveFile, FragmentScan };

    void buildWidgets();
    bool startWorker(Job job, std::function<void()> body);
    void onWorkerFinished();
    void waitForWorker();
    void finishLoad();
    void finishSave(Job job);
    void finishFragmentScan();
    void onWorkStarted();
    void onTimer();
    void onCurrentChanged(const QModelIndex& current);
    void onContextMenu(const QPoint& position);
    void showSelection(const QModelIndex& index);
    void updateCommands();
    void updateLabels();
    void applySettings(const SettingsValues& values);
    void tell(const QString& text);
    ResultNode* selectedNode() const;
    bool refuseTargetOnSource(const QString& folder);

    ScanContext& context_;
    ProgressState& progress_;
    SettingsValues settings_;
    std::unique_ptr<UserDialogs> ownedDialogs_;
    UserDialogs* dialogs_;
    QueuedWorkerEvents* events_;

    // The running job and what it hands back; touched by the worker only until its thread is joined.
    Job job_ = Job::None;
    std::thread worker_;
    std::atomic<bool> workerDone_ {true};
    bool stopWanted_ = false;
    bool closing_ = false;
    ScanSettings jobSettings_;
    std::unique_ptr<LoadJob> loadJob_;
    LoadOutcome loadOutcome_ = LoadOutcome::SourceUnopenable;
    std::string previousSource_;
    std::unique_ptr<FragmentScanJob> fragmentJob_;
    FragmentScanOutcome fragmentOutcome_ = FragmentScanOutcome::NoBlocks;
    ResultNode* addedFolder_ = nullptr;
    SaveReport saveReport_;
    SaveFileOutcome saveFileOutcome_;
    QString saveTarget_;
    QStringList notices_;
    std::string pendingNodeId_;
    uint64_t sourceSectors_ = 0;

    QThreadPool previewPool_;
    uint64_t previewGeneration_ = 0;
    QTimer progressTimer_;

    QPushButton* buttons_[5] {};
    StatusProgressBar* progressBar_ = nullptr;
    QTreeView* tree_ = nullptr;
    ResultTreeModel* model_ = nullptr;
    PreviewPanel* preview_ = nullptr;
    QWidget* leftPane_ = nullptr;
    QLabel* labels_[5] {};
};

}  // namespace tabulon::gui
