#pragma once
// The progress bar with the worker's status text drawn on it. A plain QProgressBar hides its text
// while its range is 0..0 (the busy animation), which is exactly when a worker has nothing to count
// yet, so the text is drawn over the bar here.

#include <QProgressBar>
#include <QString>

namespace tabulon::gui {

class StatusProgressBar : public QProgressBar {
    Q_OBJECT
public:
    explicit StatusProgressBar(QWidget* parent = nullptr);
    void setStatusText(const QString& text);
    const QString& statusText() const { return statusText_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString statusText_;
};

}  // namespace tabulon::gui
