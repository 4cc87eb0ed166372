#include "shell/fmwt.h"

#include "shell/fmwt_parts.h"
#include "shell/links.h"
#include "shell/notice.h"

#include <QDateTime>
#include <QTimer>

// The notice window, the help box and the pages opened in the system's browser.
void Fmwt::setupNotice()
{
    // One network access manager for the notice page and its pictures; the phrase-library download
    // keeps a cookie-free one of its own.
    m_parts->notice = new Notice(m_config, m_prompts, this, m_network, this);
    setCommand(QStringLiteral("Load.Notice"), [this] { m_parts->notice->open(); });
    connect(m_timer1, &QTimer::timeout, this, [this] { m_parts->notice->hourlyCheck(QDateTime::currentDateTime()); });
    setCommand(QStringLiteral("Help"), [this] { Links::showHelp(m_prompts, this); });
    setCommand(QStringLiteral("mDon"), [this] { Links::openDonation(m_config, m_prompts, this); });
    setCommand(QStringLiteral("mBug"), [this] { Links::openFeedback(m_config, m_prompts, this); });
}
