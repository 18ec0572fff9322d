#pragma once
// The window's side of WorkerEvents: every call, made on a worker's thread, becomes a queued signal,
// so that only the window's own thread ever touches a widget.

#include <QObject>
#include <QString>

#include "app/worker_events.h"

namespace tabulon::gui {

class QueuedWorkerEvents : public QObject, public WorkerEvents {
    Q_OBJECT
public:
    explicit QueuedWorkerEvents(QObject* parent = nullptr) : QObject(parent) {}

    void WorkStarted() override { emit workStarted(); }
    void WorkEnded() override { emit workEnded(); }
    void Notice(std::u16string_view text) override;
    void FileSaved(std::string_view path, bool whole) override;

signals:
    void workStarted();
    void workEnded();
    void notice(const QString& text);
    void fileSaved(const QString& path, bool whole);
};

}  // namespace tabulon::gui
