#pragma once
// Counts the events of one type that reach the objects it is installed on.
#include <QEvent>
#include <QObject>

struct EventCounter : QObject {
    explicit EventCounter(QEvent::Type counted) : type(counted) {}
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == type) ++count;
        return false;
    }
    QEvent::Type type;
    int count = 0;
};
