#include "shell/loading.h"

#include "phrases/phraseinstall.h"
#include "phrases/phraselibrary.h"
#include "phrases/phraseupdate.h"
#include "settings/config.h"
#include "shell/aboutwindow.h"
#include "shell/commandline.h"
#include "shell/mainwindow.h"
#include "toolkit/twips.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QThread>
#include <QTimer>

namespace {
// The window's layout in twips: its size, then each control's left, top, width and height.
constexpr int kWindowWidth = 6075;
constexpr int kWindowHeight = 2730;
constexpr QRect kTitlePlace(2040, 600, 3255, 615);
constexpr QRect kVersionPlace(4200, 240, 1575, 240);
constexpr QRect kHeadingPlace(2640, 1440, 1305, 180);
constexpr QRect kStatusPlace(1800, 1800, 2715, 180);
constexpr QRect kNoticePlace(1440, 2400, 3375, 195);
constexpr QRect kProgressPlace(120, 2040, 5775, 255);

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, const QRect& place)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setAttribute(Qt::WA_TranslucentBackground);
    l->setGeometry(twipRect(place));
    return l;
}

void setColour(QLabel* l, const QColor& c)
{
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, c);
    l->setPalette(p);
}

QFont makeFont(const QString& family, qreal points, bool bold, bool italic = false)
{
    QFont f(family);
    f.setPointSizeF(points);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

// A label sized to its text keeps the centre its layout place gives it.
void fitCentred(QLabel* l)
{
    const QPoint centre = l->geometry().center();
    l->adjustSize();
    l->move(centre.x() - l->width() / 2, l->y());
}

// Fonts standing in for the ones the layout was drawn with may be wider: a label grows to its
// text, never cuts it.
void growToText(QLabel* l, Qt::Alignment anchor)
{
    const int need = l->sizeHint().width();
    if (need <= l->width()) return;
    const QRect g = l->geometry();
    if (anchor & Qt::AlignRight)
        l->setGeometry(g.right() + 1 - need, g.y(), need, qMax(g.height(), l->sizeHint().height()));
    else l->setGeometry(g.center().x() - need / 2, g.y(), need, qMax(g.height(), l->sizeHint().height()));
}
} // namespace

Loading::Loading(const AppFolder& folder, Prompts& prompts, MainWindow* main, PhraseLibrary* library,
                 QNetworkAccessManager* network, Pause pause)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint), m_folder(folder), m_prompts(prompts), m_main(main),
      m_library(library), m_network(network), m_pause(std::move(pause))
{
    setObjectName(QStringLiteral("loading"));
    setWindowTitle(QStringLiteral("loading"));
    // The caption never shows; what a screen reader says of the window is its name.
    setAccessibleName(QStringLiteral("青禾写作"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(twips(kWindowWidth), twips(kWindowHeight));
    if (!m_pause) m_pause = [](int ms) { QThread::msleep(ulong(ms)); };
    m_picture = QPixmap(QStringLiteral(":/icons/splash.svg"))
                    .scaled(size() * devicePixelRatio(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    m_label1 = makeLabel(this, "Label1", QStringLiteral("青禾写作辅助"), kTitlePlace);
    m_label1->setFont(makeFont(QStringLiteral("宋体"), 24, true, true));
    setColour(m_label1, QColor(255, 0, 255));
    growToText(m_label1, Qt::AlignLeft);

    m_version = makeLabel(this, "lblVersionHeader", QStringLiteral("Version 2013.1.4"), kVersionPlace);
    m_version->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_version->setFont(makeFont(QStringLiteral("Arial"), 9.75, true));
    setColour(m_version, QColor(64, 0, 0));
    growToText(m_version, Qt::AlignRight);

    m_lblLoad = makeLabel(this, "lblLoad", QStringLiteral("加载程序中..."), kHeadingPlace);
    m_lblLoad->setAlignment(Qt::AlignCenter);
    m_lblLoad->setFont(makeFont(QStringLiteral("宋体"), 9, true));
    setColour(m_lblLoad, QColor(64, 0, 0));
    fitCentred(m_lblLoad);

    m_lab = makeLabel(this, "Lab", QStringLiteral("系统正在配置运行环境,请稍后..."), kStatusPlace);
    m_lab->setAlignment(Qt::AlignCenter);
    setColour(m_lab, palette().color(QPalette::Dark));
    fitCentred(m_lab);

    m_lblStart =
        makeLabel(this, "lblStart1", QStringLiteral("本软件供作者个人写作使用，作品版权归作者所有"), kNoticePlace);
    m_lblStart->setAlignment(Qt::AlignCenter);
    m_lblStart->setFont(makeFont(QStringLiteral("Tahoma"), 8.25, false));
    growToText(m_lblStart, Qt::AlignHCenter);

    m_prgLoad = new QProgressBar(this);
    m_prgLoad->setObjectName(QStringLiteral("prgLoad"));
    m_prgLoad->setRange(0, 100);
    m_prgLoad->setValue(0);
    m_prgLoad->setTextVisible(false);
    m_prgLoad->setGeometry(twipRect(kProgressPlace));

    // Only the about box shows it, where the progress bar was.
    m_aboutLink = makeLabel(this, "lblAbout", QString(), kProgressPlace);
    m_aboutLink->setAlignment(Qt::AlignCenter);
    m_aboutLink->setTextFormat(Qt::RichText);
    m_aboutLink->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    m_aboutLink->hide();
    connect(m_aboutLink, &QLabel::linkActivated, this, &Loading::openAboutWindow);

    m_start = new QTimer(this);
    m_start->setObjectName(QStringLiteral("Start"));
    m_start->setInterval(30);
    connect(m_start, &QTimer::timeout, this, &Loading::advanceStart);
    m_timout = new QTimer(this);
    m_timout->setObjectName(QStringLiteral("Timout"));
    m_timout->setInterval(10);
    connect(m_timout, &QTimer::timeout, this, &Loading::fadeStep);

    // Centred on the screen.
    if (const QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
    m_start->start();
}

Loading::~Loading() = default;

void Loading::loadStep(bool atProgramStart)
{
    m_fadeAlpha = 255;
    // A new request object for this opening; the old one (if any) goes with its reply.
    delete m_download;
    m_download = new PhraseDownload(m_network, m_folder, m_prompts, this);
    m_download->setPromptParent(this);
    connect(m_download, &PhraseDownload::captionsChanged, this, [this](const QString& load, const QString& lab) {
        // Progress only rewrites `Lab`: in the about box the heading keeps the maker's line.
        if (load != m_downloadHeading) {
            m_downloadHeading = load;
            m_lblLoad->setText(load);
            fitCentred(m_lblLoad);
        }
        m_lab->setText(lab);
        fitCentred(m_lab);
    });
    connect(m_download, &PhraseDownload::progressChanged, this,
            [this](int v) { m_prgLoad->setValue(qBound(0, v, 100)); });
    connect(m_download, &PhraseDownload::closeRequested, this, &QWidget::close);
    if (m_library) {
        PhraseLibrary* library = m_library;
        m_download->reloadLibrary = [library] {
            library->ReloadPhraseLibrary();
            library->closeEditor();
        };
    }

    // A file named "late" counts as present, as a folder does.
    if (QFileInfo::exists(m_folder.path(kPhraseFolderName))) return;

    QDir().mkpath(m_folder.path(kPhraseFolderName));
    BeginLoad(phraseLibraryUrl(Config(m_folder)));
    if (atProgramStart) openMainWindow();
}

bool Loading::BeginLoad(const QUrl& url)
{
    m_start->stop();
    return m_download && m_download->BeginLoad(url);
}

void Loading::becomeAboutBox()
{
    m_start->stop();
    m_lblLoad->setText(QStringLiteral("软件开发：青禾娱乐网"));
    fitCentred(m_lblLoad);
    // Without a number there is no line to show; none is made up.
    const QString group = Config(m_folder).qqGroup().trimmed();
    m_lab->setText(group.isEmpty() ? QString() : QStringLiteral("交流QQ群：") + group);
    fitCentred(m_lab);
    m_prgLoad->hide();
    m_aboutLink->setText(QStringLiteral("<a href=\"about\">版本 %1 · 许可证和用到的程序库</a>").arg(programVersion()));
    m_aboutLink->setAccessibleName(QStringLiteral("版本 %1，许可证和用到的程序库").arg(programVersion()));
    fitCentred(m_aboutLink);
    m_aboutLink->show();
}

void Loading::openAboutWindow()
{
    auto* about = findChild<AboutWindow*>(QString(), Qt::FindDirectChildrenOnly);
    if (!about) about = new AboutWindow(this);
    about->setWindowModality(Qt::ApplicationModal);
    about->show();
    about->raise();
    about->activateWindow();
}

void Loading::advanceStart()
{
    // The stages of the start: at a progress value the heading changes, the events it lets run
    // repaint it, the stage's work runs, and the start pauses a moment.
    struct Stage {
        int value;
        const char16_t* heading;
        void (PhraseLibrary::*work)();
        int pauseMs;
    };
    static constexpr Stage kStages[] = {
        {20, u"正在构建数据库", &PhraseLibrary::CreatePhraseTable, 200},
        {60, u"正在加载写作数据", &PhraseLibrary::ReloadPhraseLibrary, 200},
        {90, u"正在创建程序运行环境", nullptr, 100},
    };

    const int value = qMin(100, m_prgLoad->value() + 5);
    m_prgLoad->setValue(value);
    if (value == 100) {
        m_lblLoad->setText(QStringLiteral("系统加载完毕!"));
        fitCentred(m_lblLoad);
        m_start->stop();
        m_timout->start();
        return;
    }
    for (const Stage& stage : kStages) {
        if (stage.value != value) continue;
        m_lblLoad->setText(QString::fromUtf16(stage.heading));
        fitCentred(m_lblLoad);
        QCoreApplication::processEvents();
        if (m_library && stage.work) (m_library->*stage.work)();
        m_pause(stage.pauseMs);
        return;
    }
}

void Loading::fadeStep()
{
    // Wayland clients cannot set a window's opacity (every try only warns): the fade is skipped
    // there and the main window opens at once.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) m_fadeAlpha = 0;
    if (m_fadeAlpha <= 0) {
        m_timout->stop();
        if (m_library) m_library->closeEditor();
        // The window deletes itself once events run, which the main window's load lets them do.
        const QPointer<MainWindow> main = m_main;
        close();
        if (main) {
            main->load();
            main->show();
        }
        return;
    }
    QCoreApplication::processEvents();
    m_fadeAlpha = qint16(m_fadeAlpha - 5);
    SetWindowAlpha(m_fadeAlpha);
}

void Loading::SetWindowAlpha(qint16 alpha)
{
    if (alpha < 0 || alpha > 255) return;
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return;
    setWindowOpacity(alpha / 255.0);
    // On X11 the new opacity waits in the client's buffer until something else flushes it, which
    // during a fade is the window's closing: hand each step to the display server now.
    if (isVisible()) QGuiApplication::sync();
}

void Loading::openMainWindow()
{
    // The load lets pending events run, and a closed splash may be deleted among them: keep the
    // window pointer on the stack, not in this object.
    const QPointer<MainWindow> main = m_main;
    if (!main) return;
    main->load();
    if (main) main->show();
}

void Loading::mousePressEvent(QMouseEvent* event)
{
    // Clicks on the labels and the progress bar are not clicks on the window.
    if (childAt(event->position().toPoint())) return;
    if (!m_start->isActive() && m_prgLoad->value() == 0) close();
}

void Loading::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::WindowText));
    p.drawPixmap(rect(), m_picture);
}

void Loading::closeEvent(QCloseEvent* event)
{
    // Closing abandons a running download: nothing is written, expanded or reloaded.
    m_start->stop();
    m_timout->stop();
    if (m_download) m_download->abandon();
    event->accept();
    emit closed();
}
