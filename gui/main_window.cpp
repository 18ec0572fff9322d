/*
 * Main window that loads a source, shows its results tree and a preview, and runs loads, saves and
 * fragment scans on a single worker thread. Every long job goes through startWorker, which claims
 * the shared progress state, records the job kind in job_ and starts a thread. That thread runs
 * the body and queues onWorkerFinished back to the window's thread. onWorkerFinished joins the
 * thread, resets the progress bar and hands over to finishLoad, finishSave or finishFragmentScan.
 * While job_ is not None, commands are disabled and no node is inspected, because workers write
 * into the shared ScanContext. Previews are read on a one-thread pool, and a generation counter
 * drops results for selections that have since changed. All questions and notices go through a
 * UserDialogs object, either supplied or owned.
 */
#include "gui/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>

#include <chrono>

#include "app/fragment_request.h"
#include "app/node_bytes.h"
#include "app/result_tree.h"
#include "app/save_target_check.h"
#include "app/strings.h"
#include "fragment/records/record_succession_table.h"
#include "fragment/search/search_context.h"
#include "fs/code_page.h"
#include "gui/preview_panel.h"
#include "gui/program_icon.h"
#include "gui/queued_worker_events.h"
#include "gui/result_tree_model.h"
#include "gui/status_progress_bar.h"
#include "gui/ui_text.h"
#include "gui/user_dialogs.h"
#include "preview/preview_workbook.h"
#include "source/sector_reader.h"
#include "source/source_discovery.h"

namespace tabulon::gui {
namespace {

// The window polls the shared progress state at this period instead of the worker signalling each
// step.
constexpr int kProgressPeriodMs = 300;
// Row of the top-level category that receives fragment-scan results; its children are fetched
// before a scan and it is expanded afterwards.
constexpr int kFragmentCategoryRow = 3;

// CandidatesFound maps to an empty text, which tell ignores. So when a scan reports candidates but
// no added folder, finishFragmentScan shows nothing.
QString FragmentOutcomeText(FragmentScanOutcome outcome) {
    switch (outcome) {
        case FragmentScanOutcome::CandidatesFound: break;
        case FragmentScanOutcome::NoCandidates: return Text(StringId::FragmentNoCandidates);
        case FragmentScanOutcome::NoBlockSize: return Text(StringId::FragmentNoBlockSize);
        case FragmentScanOutcome::NoBlocks: return Text(StringId::FragmentNoBlocks);
        case FragmentScanOutcome::Stopped: return Text(StringId::FragmentStopped);
        case FragmentScanOutcome::NotOnBlockGrid: return Text(StringId::FragmentNotOnBlockGrid);
        case FragmentScanOutcome::FirstBlockInUse: return Text(StringId::FragmentFirstBlockInUse);
        case FragmentScanOutcome::NoCompoundDocument: return Text(StringId::FragmentNoCompoundDocument);
        case FragmentScanOutcome::NoWorkbookStream: return Text(StringId::FragmentNoWorkbookStream);
        case FragmentScanOutcome::OutOfMemory: return Text(StringId::FragmentOutOfMemory);
    }
    return {};
}

}  // namespace

// dialogs_ points to the caller's object when one is given, and otherwise to the interactive
// dialogs this window owns.
MainWindow::MainWindow(UserDialogs* dialogs, QWidget* parent)
    : QMainWindow(parent),
      context_(ScanContext::Global()),
      progress_(ProgressState::Global()),
      ownedDialogs_(dialogs ? nullptr : std::make_unique<InteractiveDialogs>()),
      dialogs_(dialogs ? dialogs : ownedDialogs_.get()),
      events_(new QueuedWorkerEvents(this)) {
    settings_.scan = ScanSettings::Global();
    settings_.codePage = ShortNameCodePage();
    setWindowTitle(Text(StringId::WindowTitle, {QStringLiteral(TABULON_VERSION)}));
    setWindowIcon(ProgramIcon());
    setMinimumSize(800, 600);
    resize(1000, 680);
    buildWidgets();

    // Workers emit these signals from their own thread, so both are queued to the window's thread.
    // Notices are gathered and shown when the job finishes.
    connect(events_, &QueuedWorkerEvents::workStarted, this, &MainWindow::onWorkStarted, Qt::QueuedConnection);
    connect(events_, &QueuedWorkerEvents::notice, this, [this](const QString& text) { notices_ << text; }, Qt::QueuedConnection);
    connect(&progressTimer_, &QTimer::timeout, this, &MainWindow::onTimer);
    progressTimer_.setInterval(kProgressPeriodMs);
    // A single thread makes preview reads run one after another instead of competing for the same
    // device.
    previewPool_.setMaxThreadCount(1);
    updateLabels();
    updateCommands();
}

MainWindow::~MainWindow() {
    // Nothing a worker or a preview read uses may go before they have ended.
    if (job_ != Job::None) {
        // Makes tell and the save summary stay silent while the finishing code runs during
        // destruction.
        closing_ = true;
        waitForWorker();
    }
    // Pool tasks capture this and post back to it, so they must end before the members they touch
    // are destroyed.
    previewPool_.waitForDone();
}

void MainWindow::buildWidgets() {
    auto* about = menuBar()->addMenu(Text(StringId::ProductName));
    about->addAction(Text(StringId::AboutMenu), this, &MainWindow::showAbout);

    const int captions[5] = {StringId::SaveButton, StringId::DataButton, StringId::SettingsButton, StringId::HelpButton,
                             StringId::StopButton};
    auto* commands = new QHBoxLayout;
    for (int i = 0; i < 5; ++i) {
        buttons_[i] = new QPushButton(Text(captions[i]), this);
        buttons_[i]->setMinimumWidth(72);
        commands->addWidget(buttons_[i]);
    }
    connect(buttons_[int(Command::Save)], &QPushButton::clicked, this, &MainWindow::saveSelected);
    connect(buttons_[int(Command::Data)], &QPushButton::clicked, this, &MainWindow::chooseData);
    connect(buttons_[int(Command::Settings)], &QPushButton::clicked, this, &MainWindow::editSettings);
    connect(buttons_[int(Command::Help)], &QPushButton::clicked, this, &MainWindow::showHelp);
    connect(buttons_[int(Command::Stop)], &QPushButton::clicked, this, &MainWindow::stop);
    progressBar_ = new StatusProgressBar(this);
    // Range 0 to 1 at value 0 is the idle look that onWorkerFinished also restores.
    progressBar_->setRange(0, 1);
    progressBar_->setValue(0);
    commands->addWidget(progressBar_, 1);

    model_ = new ResultTreeModel(context_, this);
    tree_ = new QTreeView(this);
    tree_->setModel(model_);
    tree_->setHeaderHidden(true);
    tree_->setUniformRowHeights(true);  // lets the view skip measuring rows it does not show
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    tree_->setContextMenuPolicy(Qt::CustomContextMenu);
    tree_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tree_->header()->setStretchLastSection(false);
    // Every change of current row both refreshes command states and starts a preview.
    connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { onCurrentChanged(current); });
    connect(tree_, &QTreeView::customContextMenuRequested, this, &MainWindow::onContextMenu);
    // A reset (a load starting or ending) replaces the selection model's indexes.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { onCurrentChanged({}); });

    leftPane_ = new QWidget(this);
    auto* left = new QVBoxLayout(leftPane_);
    left->setContentsMargins(0, 0, 0, 0);
    left->addWidget(tree_, 1);
    // Five labels, filled by index in updateLabels and read back in order by labelTexts.
    for (QLabel*& label : labels_) {
        label = new QLabel(leftPane_);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        left->addWidget(label);
    }
    preview_ = new PreviewPanel(this);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setHandleWidth(5);
    splitter->addWidget(leftPane_);
    splitter->addWidget(preview_);
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 3);
    splitter->setChildrenCollapsible(false);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(10, 8, 10, 10);
    layout->addLayout(commands);
    layout->addWidget(splitter, 1);
    setCentralWidget(central);
}

QPushButton* MainWindow::button(Command command) const { return buttons_[int(command)]; }

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    leftPane_->setMaximumWidth(width() / 2);  // the tree takes at most half the width
}

// --- Workers -------------------------------------------------------------------------------------

bool MainWindow::startWorker(Job job, std::function<void()> body) {
    // Refuses while a job runs or when the shared progress state cannot be claimed; callers do not
    // check the result, so a refused start simply does nothing.
    if (job_ != Job::None || !progress_.ClaimIdle()) return false;
    job_ = job;
    stopWanted_ = false;
    notices_.clear();
    // Cleared before the thread exists, so waitForWorker cannot mistake the previous job's
    // completion for this one.
    workerDone_.store(false);
    // An empty range until onWorkStarted reports the job's real maximum.
    progressBar_->setRange(0, 0);
    progressBar_->setValue(0);
    progressTimer_.start();
    updateCommands();
    // The thread is joined in onWorkerFinished, never detached.
    worker_ = std::thread([this, body = std::move(body)] {
        body();
        workerDone_.store(true);
        // The window outlives the thread: it joins it before it goes.
        QMetaObject::invokeMethod(this, &MainWindow::onWorkerFinished, Qt::QueuedConnection);
    });
    return true;
}

void MainWindow::waitForWorker() {
    // A worker clears the stop request when it starts, so the request is repeated until it has ended.
    while (!workerDone_.load()) {
        progress_.RequestStop();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    onWorkerFinished();
}

// Reached twice per job when closing: directly from waitForWorker and later through the queued
// call from the thread. The first call clears job_, so the second one returns at once.
void MainWindow::onWorkerFinished() {
    if (job_ == Job::None) return;  // already finished by close
    if (worker_.joinable()) worker_.join();
    const Job finished = job_;
    job_ = Job::None;
    progressTimer_.stop();
    progressBar_->setRange(0, 1);
    progressBar_->setValue(0);
    progressBar_->setStatusText({});
    switch (finished) {
        case Job::Load: finishLoad(); break;
        case Job::SaveFolder:
        case Job::SaveFile: finishSave(finished); break;
        case Job::FragmentScan: finishFragmentScan(); break;
        case Job::None: break;
    }
    updateCommands();
    emit workFinished();
}

// Queued from the worker, it can arrive after the job has already finished, which is why a
// finished job is ignored.
void MainWindow::onWorkStarted() {
    if (job_ == Job::None) return;
    progressBar_->setRange(0, progress_.Max());
    progressBar_->setValue(0);
}

void MainWindow::onTimer() {
    // The stop request is repeated on each tick for the same reason waitForWorker repeats it.
    if (stopWanted_) progress_.RequestStop();
    const int max = progress_.Max();
    // The range is reset only when the maximum changes, so an unchanged bar is not touched each
    // tick.
    if (max != progressBar_->maximum()) progressBar_->setRange(0, max);
    progressBar_->setStatusText(FromU16(progress_.StatusText()));
    progressBar_->setValue(progress_.Pos());
}

void MainWindow::stop() {
    if (job_ == Job::None) return;
    // Disables Stop through updateCommands until the job ends.
    stopWanted_ = true;
    progress_.RequestStop();
    updateCommands();
}

// --- Load ----------------------------------------------------------------------------------------

void MainWindow::loadSource(const std::string& source) {
    if (job_ != Job::None) return;
    SectorReader reader;
    // Opened only to check it and to read its size, then closed. Size is counted in 512-byte
    // sectors, so 1000000000 bytes gives 1953125.
    if (!reader.Open(source)) {
        tell(Text(StringId::SourceUnopenable, {QString::fromStdString(source)}));
        pendingNodeId_.clear();
        return;
    }
    const uint64_t sectors = reader.TotalBytes() / 512;
    reader.Close();
    // Asked before anything is cleared, so declining leaves results, preview and labels as they
    // were.
    if (context_.hasResults && !dialogs_->confirm(this, Text(StringId::ConfirmDiscard))) return;

    // Makes any preview read still in flight be dropped when it returns.
    previewGeneration_++;
    preview_->clear();
    model_->showTitlesOnly();
    // Kept so a load that cannot open the source can restore the previous name beside the previous
    // results.
    previousSource_ = context_.sourceName;
    context_.sourceName = source;
    sourceSectors_ = sectors;
    // The worker works on its own copy of the settings; finishLoad reads the block size back from
    // it.
    jobSettings_ = settings_.scan;
    // Preset so a worker that never sets an outcome is reported as unopenable.
    loadOutcome_ = LoadOutcome::SourceUnopenable;
    // Owned here until finishLoad resets it, because the worker holds a reference to it for the
    // whole load.
    loadJob_ = std::make_unique<LoadJob>(LoadJob {context_, progress_, jobSettings_, events_, &loadOutcome_});
    updateLabels();
    startWorker(Job::Load, [this] { RunLoadWorker(*loadJob_); });
}

void MainWindow::finishLoad() {
    settings_.scan.blockSectors = jobSettings_.blockSectors;  // the load sets it from the cluster size
    ScanSettings::Global().blockSectors = jobSettings_.blockSectors;
    model_->showTree();
    switch (loadOutcome_) {
        case LoadOutcome::SourceUnopenable:
            // Nothing was loaded: the previous results stay, with the source they came from.
            tell(Text(StringId::SourceUnopenable, {QString::fromStdString(context_.sourceName)}));
            context_.sourceName = previousSource_;
            break;
        case LoadOutcome::SectorZeroUnreadable: tell(Text(StringId::SectorZeroUnreadable)); break;
        case LoadOutcome::NotFatVolume: tell(Text(StringId::NotFatVolume)); break;
        case LoadOutcome::AnalysisUnavailable: tell(Text(StringId::AnalysisUnavailable)); break;
        case LoadOutcome::OutOfMemory: tell(Text(StringId::LoadOutOfMemory)); break;
        case LoadOutcome::FatAnalysed:
        case LoadOutcome::RawScanned: break;
    }
    for (const QString& notice : notices_) tell(notice);
    loadJob_.reset();
    updateLabels();

    // The first top-level row is selected unless a pending node id names a node that exists.
    QModelIndex selected = model_->index(0, 0);
    if (!pendingNodeId_.empty()) {
        const QModelIndex wanted = model_->indexOfId(pendingNodeId_);
        if (wanted.isValid()) selected = wanted;
        else tell(Text(StringId::NodeNotFound, {QString::fromStdString(pendingNodeId_)}));
        pendingNodeId_.clear();
    }
    // Every ancestor is expanded so the selected node is visible.
    for (QModelIndex up = selected.parent(); up.isValid(); up = up.parent()) tree_->expand(up);
    tree_->setCurrentIndex(selected);
    tree_->expand(selected);
}

bool MainWindow::selectNodeById(const std::string& nodeId) {
    // Refused during a load, while the model shows only titles.
    if (job_ == Job::Load) return false;
    const QModelIndex index = model_->indexOfId(nodeId);
    if (!index.isValid()) return false;
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) tree_->expand(up);
    tree_->setCurrentIndex(index);
    return true;
}

// --- Selection and preview -----------------------------------------------------------------------

ResultNode* MainWindow::selectedNode() const { return model_->nodeAt(tree_->currentIndex()); }

void MainWindow::onCurrentChanged(const QModelIndex& current) {
    updateCommands();
    showSelection(current);
}

void MainWindow::showSelection(const QModelIndex& index) {
    // Incremented for every change, including ones that clear the preview, so any older read in
    // flight is dropped.
    const uint64_t generation = ++previewGeneration_;
    const ResultNode* node = model_->nodeAt(index);
    // Only file nodes with sectors have bytes to preview.
    if (node == nullptr || !node->IsFile() || node->sectors.empty()) {
        preview_->clear();
        return;
    }
    // Read off the window's thread: a damaged stick can take seconds per sector. A result whose
    // selection has changed meanwhile is dropped.
    const QString info = FromU16(InfoText(*node));
    // The sectors and source name are copied so the pool task never touches the node or the shared
    // context.
    std::vector<uint32_t> sectors = node->sectors;
    std::string source = context_.sourceName;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    previewPool_.start([this, generation, info, sectors = std::move(sectors), source = std::move(source)]() mutable {
        NodeBytes read = ReadNodeBytes(std::move(sectors), source, kPreviewByteLimit);
        QMetaObject::invokeMethod(this, [this, generation, info, bytes = std::move(read.bytes)]() mutable {
            // The cursor is restored before the generation check, so each override set in
            // showSelection is undone even when the result is dropped.
            QApplication::restoreOverrideCursor();
            // For example, selecting A takes generation 5 and then selecting B takes 6; A's bytes
            // arrive tagged 5 and are discarded.
            if (generation != previewGeneration_) return;
            const qsizetype count = qsizetype(bytes.size());
            preview_->showWorkbook(info, std::move(bytes));
            emit previewShown(info, count);
        }, Qt::QueuedConnection);
    });
}

// --- Commands --------------------------------------------------------------------------------------

void MainWindow::updateCommands() {
    const bool busy = job_ != Job::None;
    // While a worker runs no node is inspected: a fragment scan appends to its category meanwhile.
    const ResultNode* node = busy ? nullptr : selectedNode();
    const bool savable = node != nullptr && (node->IsFile() || !node->children.empty());
    button(Command::Save)->setEnabled(!busy && savable);
    button(Command::Data)->setEnabled(!busy);
    button(Command::Settings)->setEnabled(!busy);
    button(Command::Help)->setEnabled(true);
    // Stop is never offered for a single-file save, and it goes grey once a stop has been
    // requested.
    button(Command::Stop)->setEnabled(busy && !stopWanted_ && job_ != Job::SaveFile);
}

MainWindow::MenuState MainWindow::menuStateFor(const QModelIndex& index) const {
    MenuState state;
    const ResultNode* node = model_->nodeAt(index);
    if (node == nullptr) return state;
    state.offered = true;
    // During a job the menu still opens, but with both actions disabled.
    if (job_ != Job::None) return state;  // both offered, both disabled
    state.save = node->IsFile() || !node->children.empty();
    state.fragmentScan = CanFragmentScan(*node);
    return state;
}

void MainWindow::onContextMenu(const QPoint& position) {
    const QModelIndex index = tree_->indexAt(position);
    // A click on blank space beside a row finds an index but lies outside its rectangle, so no
    // menu opens.
    if (!index.isValid() || !tree_->visualRect(index).contains(position)) return;
    // Right-clicking also selects the row, so the menu's actions act on the node under the
    // pointer.
    tree_->setCurrentIndex(index);
    const MenuState state = menuStateFor(index);
    if (!state.offered) return;
    QMenu menu(this);
    QAction* save = menu.addAction(Text(StringId::SaveButton), this, &MainWindow::saveSelected);
    menu.addSeparator();
    QAction* scan = menu.addAction(Text(StringId::FragmentScanMenu), this, &MainWindow::fragmentScanSelected);
    save->setEnabled(state.save);
    scan->setEnabled(state.fragmentScan);
    menu.exec(tree_->viewport()->mapToGlobal(position));
}

void MainWindow::chooseData() {
    if (job_ != Job::None) return;
    // loadSource itself asks before discarding current results.
    if (auto source = dialogs_->chooseSource(this)) loadSource(*source);
}

void MainWindow::applySettings(const SettingsValues& values) {
    settings_ = values;
    ScanSettings::Global() = values.scan;
    // When the code page is not accepted, the stored settings keep the page actually in use.
    if (!SetShortNameCodePage(values.codePage)) settings_.codePage = ShortNameCodePage();
    updateLabels();
}

void MainWindow::editSettings() {
    if (job_ != Job::None) return;
    if (auto edited = dialogs_->editSettings(this, settings_)) applySettings(*edited);
}

void MainWindow::showHelp() { dialogs_->showHelp(this); }

void MainWindow::showAbout() { dialogs_->showAbout(this); }

void MainWindow::tell(const QString& text) {
    // Empty texts are dropped, and nothing is shown once the window is closing.
    if (!closing_ && !text.isEmpty()) dialogs_->inform(this, text);
}

// --- Saving ----------------------------------------------------------------------------------------

bool MainWindow::refuseTargetOnSource(const QString& folder) {
    // Refuses a target that SaveTargetIsOnSource places on the source being read.
    if (!SaveTargetIsOnSource(folder.toStdString(), context_.sourceName)) return false;
    tell(Text(StringId::SaveOntoSource, {folder}));
    return true;
}

void MainWindow::saveSelected() {
    if (job_ != Job::None) return;
    const ResultNode* node = selectedNode();
    if (node == nullptr) return;
    if (!node->IsFile()) {
        if (node->children.empty()) return;
        const auto chosen = dialogs_->chooseSaveFolder(this);
        if (!chosen || chosen->isEmpty()) return;
        // Made absolute so the source check and the summary use the full path.
        const QString folder = QFileInfo(*chosen).absoluteFilePath();
        if (refuseTargetOnSource(folder)) return;
        saveTarget_ = folder;
        saveReport_ = {};
        startWorker(Job::SaveFolder, [this, node, target = folder.toStdString(), source = context_.sourceName] {
            saveReport_ = RunSaveWorker(*node, target, source, progress_, events_);
        });
        return;
    }
    const auto chosen = dialogs_->chooseSaveFile(this, FromU16(node->name));
    if (!chosen || chosen->isEmpty()) return;
    QString path = QFileInfo(*chosen).absoluteFilePath();
    // Checked case-insensitively on the last four characters: "Book.XLS" is kept, while "Book" and
    // "a.xlsx" get ".xls" appended.
    if (!path.right(4).toLower().endsWith(QStringLiteral(".xls"))) path += QStringLiteral(".xls");
    // The folder that will hold the file is what is checked against the source.
    if (refuseTargetOnSource(QFileInfo(path).absolutePath())) return;
    saveTarget_ = path;
    saveFileOutcome_ = {};
    startWorker(Job::SaveFile, [this, node, target = path.toStdString(), source = context_.sourceName] {
        // The status text reaches the bar through onTimer's polling.
        progress_.SetStatusText(FormatText(LoadString(StringId::Saving), {node->name}));
        saveFileOutcome_ = SaveFile(*node, source, target);
        progress_.SetStatusText(u"");
        progress_.SetBusy(false);
    });
}

void MainWindow::finishSave(Job job) {
    // A folder save takes the worker's report as it is; a single-file save becomes one written
    // file or one problem entry for its target.
    SaveSummary summary;
    summary.target = saveTarget_;
    if (job == Job::SaveFolder) {
        summary.report = std::move(saveReport_);
    } else {
        const SaveFileOutcome& outcome = saveFileOutcome_;
        if (!outcome.path.empty()) summary.target = QString::fromStdString(outcome.path);  // numbering may change it
        if (outcome.result == SaveResult::Written) summary.report.filesWritten = 1;
        else summary.report.problems.push_back({summary.target.toStdString(), outcome.result});
    }
    // Only a save that wrote every file whole may let the window close without asking.
    if (summary.report.Ok() && !summary.report.stopped) context_.hasResults = false;
    // Skipped while closing, since the window is about to go.
    if (!closing_) dialogs_->showSaveSummary(this, summary);
}

// --- Fragment scan ---------------------------------------------------------------------------------

void MainWindow::fragmentScanSelected() {
    if (job_ != Job::None) return;
    const ResultNode* node = selectedNode();
    if (node == nullptr) return;
    const FragmentRequest request = MakeFragmentRequest(*node, context_, settings_.scan);
    // An unopenable source gets its own message and every other refusal the generic one.
    switch (request.refusal) {
        case FragmentRequestRefusal::None: break;
        case FragmentRequestRefusal::SourceUnopenable:
            tell(Text(StringId::SourceUnopenable, {QString::fromStdString(context_.sourceName)}));
            return;
        default: tell(Text(StringId::FragmentNotScannable)); return;
    }
    // Scans of a large source run only after the user confirms the advice.
    if (request.largeSource && !dialogs_->confirm(this, Text(StringId::FragmentScanAdvice))) return;
    if (request.needsBlockSize) {
        // Asked here, before the worker starts. Only the block size is taken from the answer: the other
        // settings stay as they were.
        tell(Text(StringId::SetBlockSize));
        SettingsValues asked = settings_;
        // The dialog opens with 8 sectors suggested, which is 4096 bytes.
        asked.scan.blockSectors = 8;
        const auto answered = dialogs_->editSettings(this, asked);
        if (!answered) return;
        // Accepted answers run from 1 to 128 sectors, that is 512 bytes to 64 KiB.
        if (answered->scan.blockSectors < 1 || answered->scan.blockSectors > 128) {
            tell(Text(StringId::FragmentNoBlockSize));
            return;
        }
        settings_.scan.blockSectors = answered->scan.blockSectors;
        ScanSettings::Global().blockSectors = answered->scan.blockSectors;
        updateLabels();
    }
    // The request's size limit is narrowed to 32 bits for the shared context.
    context_.fragmentTargetSize = uint32_t(request.sizeLimit);
    // The category's rows are made now, so that nothing reads its children while the worker appends.
    model_->fetchChildrenOf(model_->index(kFragmentCategoryRow, 0));
    jobSettings_ = settings_.scan;
    // Preset so a worker that reports nothing is shown as having found no blocks.
    fragmentOutcome_ = FragmentScanOutcome::NoBlocks;
    // Stays null unless the worker reports the folder it added.
    addedFolder_ = nullptr;
    fragmentJob_ = std::make_unique<FragmentScanJob>(FragmentScanJob {
        context_, progress_, jobSettings_, RecordSuccessionTable::Process(), events_, request.baseName,
        request.firstSector, request.sizeLimit, SearchContext::kDefaultMaxSteps, {}, &fragmentOutcome_, &addedFolder_});
    startWorker(Job::FragmentScan, [this] { RunFragmentScanWorker(*fragmentJob_); });
}

void MainWindow::finishFragmentScan() {
    fragmentJob_.reset();
    // Adds the rows for the children the worker appended to the category.
    model_->appendNewChildren(context_.fragmentCategory);
    // The block-size notice is not repeated, because the window asks for the block size itself
    // before starting.
    for (const QString& notice : notices_)
        if (notice != Text(StringId::SetBlockSize)) tell(notice);
    // Either failure or no folder to select: report it and leave the selection where it is.
    if (fragmentOutcome_ != FragmentScanOutcome::CandidatesFound || addedFolder_ == nullptr) {
        tell(FragmentOutcomeText(fragmentOutcome_));
        updateLabels();
        return;
    }
    const QModelIndex category = model_->index(kFragmentCategoryRow, 0);
    tree_->expand(category);
    const QModelIndex folder = model_->indexOfNode(addedFolder_);
    tree_->setCurrentIndex(folder);
    tree_->expand(folder);
    progressBar_->setStatusText(
        Text(StringId::FragmentFound, {QString::number(addedFolder_->children.size()), FromU16(addedFolder_->name)}));
    updateLabels();
}

// --- Labels and closing ----------------------------------------------------------------------------

void MainWindow::updateLabels() {
    // True as soon as a source name is set, including while its load is still running.
    const bool loaded = !context_.sourceName.empty();
    const QString none = QStringLiteral("-");
    labels_[0]->setText(Text(StringId::SourceCaption,
                             {loaded ? QString::fromStdString(context_.sourceName) : Text(StringId::NoSourceYet)}));
    labels_[1]->setText(Text(StringId::SizeCaption, {loaded ? QString::fromStdString(SourceSizeText(sourceSectors_)) : none}));
    QString kind = none;
    int64_t files = 0;
    // During a load the kind and file count stay "-", since the worker is still building the
    // categories.
    if (job_ != Job::Load && loaded) {
        kind = context_.fatFound ? QString::fromLatin1(context_.FileSystemName())
                                 : Text(StringId::NoFileSystem);
        for (const ResultCategory* category : std::as_const(context_).Categories()) files += CountFiles(*category);
    }
    labels_[2]->setText(Text(StringId::VolumeKindCaption, {kind}));
    const int32_t block = settings_.scan.blockSectors;
    // For example 8 sectors is shown as the size of 4096 bytes; zero or a negative value shows
    // "-".
    labels_[3]->setText(Text(StringId::BlockSizeStatus, {block > 0 ? FromU16(SizeText(uint64_t(block) * 512)) : none}));
    labels_[4]->setText(Text(StringId::FilesListedCaption, {job_ == Job::Load || !loaded ? none : QString::number(files)}));
}

// Returns the five label texts in display order.
QStringList MainWindow::labelTexts() const {
    QStringList texts;
    for (const QLabel* label : labels_) texts << label->text();
    return texts;
}

// With a job running, closing needs confirmation and then stops and waits for the worker. When
// idle, it asks only when results exist.
void MainWindow::closeEvent(QCloseEvent* event) {
    if (job_ != Job::None) {
        // A worker runs: ask, stop it, wait for it, then close.
        if (!dialogs_->confirm(this, Text(StringId::ConfirmExit))) {
            event->ignore();
            return;
        }
        closing_ = true;
        progressBar_->setStatusText(Text(StringId::Stopping));
        QApplication::setOverrideCursor(Qt::WaitCursor);
        waitForWorker();
        QApplication::restoreOverrideCursor();
        event->accept();
        return;
    }
    // hasResults is cleared by a save that wrote every file whole, so closing after such a save
    // does not ask.
    if (context_.hasResults && !dialogs_->confirm(this, Text(StringId::ConfirmExit))) {
        event->ignore();
        return;
    }
    closing_ = true;
    event->accept();
}

}  // namespace tabulon::gui
