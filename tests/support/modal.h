#pragma once
// Answering a modal dialog the program opens: the step runs on it once it is up, from the event
// loop the dialog runs; a dialog the step left open is cancelled, so a failing test does not hang.
#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <functional>

inline void whenModal(std::function<void(QDialog*)> step)
{
    auto* timer = new QTimer(qApp);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, qApp, [timer, step] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        timer->stop();
        timer->deleteLater();
        step(dialog);
        if (dialog->isVisible() && QApplication::activeModalWidget() == dialog) dialog->reject();
    });
    timer->start();
}
