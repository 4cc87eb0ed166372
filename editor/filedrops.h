#pragma once
// Files dropped on the text open as the open command opens a file; their addresses never go into
// the text, which the text box would otherwise do with the drag's text/plain or its list. Text
// dragged from another program (text/plain alone) still goes in where it is dropped.
#include <QObject>
#include <QStringList>

class QWidget;

class FileDrops : public QObject {
    Q_OBJECT
public:
    // Watches the widget the drags reach (the text box's viewport).
    explicit FileDrops(QWidget* target, QObject* parent = nullptr);

signals:
    // Files were dropped; told once the drop has ended, so that what opens them may ask questions
    // without holding up the program the files came from.
    void filesDropped(const QStringList& files);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_target;
};
