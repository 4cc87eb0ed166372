#pragma once
// Focus mode of a window: entering keeps how the window stood (its geometry, maximised or full
// screen, which of its bars and panes showed) and shows it full screen with those hidden; leaving
// puts every one of them back as it was. A guard may hold the window in the room.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

class FocusMode : public QObject {
    Q_OBJECT
public:
    explicit FocusMode(QWidget* window, QObject* parent = nullptr);

    // The widgets the room hides (menu bar, toolbar, tree, status bar...); each is shown again on
    // leaving only if it showed on entering.
    void setChrome(const QList<QWidget*>& chrome);
    // Asked before leaving; false keeps the room (a locked room until its goal is met).
    void setLeaveGuard(std::function<bool()> guard);

    void enter();
    // False when the guard held the room; true when the room is left or was not entered.
    bool leave();
    // Leaves without asking the guard: the program is ending and the window goes anyway.
    void forceLeave();
    bool isActive() const { return m_active; }

signals:
    void entered();
    void left();

private:
    struct Saved {
        QByteArray geometry;
        Qt::WindowStates states;
        QList<QPointer<QWidget>> shown;
    };

    QPointer<QWidget> m_window;
    QList<QPointer<QWidget>> m_chrome;
    std::function<bool()> m_guard;
    Saved m_saved;
    bool m_active = false;
};
