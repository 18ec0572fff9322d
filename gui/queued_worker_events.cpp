/*
 * Turns worker text and paths into QString, reading the path as UTF-8, and emits them as signals.
 */
#include "gui/queued_worker_events.h"

#include "gui/ui_text.h"

namespace tabulon::gui {

void QueuedWorkerEvents::Notice(std::u16string_view text) { emit notice(FromU16(text)); }

void QueuedWorkerEvents::FileSaved(std::string_view path, bool whole) {
    emit fileSaved(QString::fromUtf8(path.data(), qsizetype(path.size())), whole);
}

}  // namespace tabulon::gui
