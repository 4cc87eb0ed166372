#pragma once
// The status bar's panel of the sync: how the last run went, hidden while no target is set; a
// click on it asks for a sync now.
#include <QLabel>

namespace Sync {

class SyncPanel : public QLabel {
    Q_OBJECT
public:
    explicit SyncPanel(QWidget* parent = nullptr);
    // Shows text with its tip; empty text hides the panel.
    void showStatus(const QString& text, const QString& tip);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

} // namespace Sync
