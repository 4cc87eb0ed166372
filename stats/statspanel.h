#pragma once
// The status bar's panel of today's writing; a click on it asks for the statistics window.
#include <QLabel>

class StatsPanel : public QLabel {
    Q_OBJECT
public:
    explicit StatsPanel(QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};
