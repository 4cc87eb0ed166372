/*
 * The handlers' state lives at file scope: the pipe, the latch and the list of signals. catchNow
 * installs the handlers once; instance() then wraps the pipe's read end in a socket notifier owned
 * by the application.
 */
#include "shell/endsignals.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
// Both ends stay -1 until catchNow succeeds; s_pipe[0] >= 0 is what marks the handlers as
// installed.
int s_pipe[2] = {-1, -1};
volatile sig_atomic_t s_caught = 0;
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

void onSignal(int number)
{
    if (s_caught) {
        // Asked twice: the first request is stuck, so end now.
        ::signal(number, SIG_DFL);
        ::raise(number);
        return;
    }
    s_caught = 1;
    // write() inside a handler may change errno under the interrupted code, so it is put back
    // afterwards.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    // The write end is non-blocking, so a full pipe loses the byte instead of stalling the
    // handler; the latch is already set either way.
    [[maybe_unused]] const ssize_t n = ::write(s_pipe[1], &byte, 1);
    errno = saved;
}
} // namespace

void EndSignals::catchNow()
{
    if (s_pipe[0] >= 0) return;
    if (::pipe2(s_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        s_pipe[0] = s_pipe[1] = -1;
        return;
    }
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls interrupted by these signals resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (int number : kSignals) ::sigaction(number, &action, nullptr);
}

bool EndSignals::caught() { return s_caught != 0; }

EndSignals* EndSignals::instance()
{
    static QPointer<EndSignals> s_instance;
    if (!s_instance && QCoreApplication::instance()) {
        catchNow();
        // Without a pipe there is no reader; later calls try catchNow again.
        if (s_pipe[0] < 0) return nullptr;
        s_instance = new EndSignals(QCoreApplication::instance());
    }
    return s_instance;
}

EndSignals::EndSignals(QObject* parent) : QObject(parent)
{
    m_notifier = new QSocketNotifier(s_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &EndSignals::readPipe);
}

void EndSignals::readPipe()
{
    unsigned char byte = 0;
    int last = 0;
    while (::read(s_pipe[0], &byte, 1) == 1) last = byte;
    if (last) emit received(last);
}
