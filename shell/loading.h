#pragma once
// The splash window `loading`: stages the start (phrase table at 20, library at 60), fades out and
// opens the main window; also the download window of the phrase-library update and the about box.
// Every opening starts afresh (a new window object); it owns its download while open.
#include "toolkit/appfolder.h"

#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>

class MainWindow;
class PhraseDownload;
class PhraseLibrary;
class Prompts;
class QLabel;
class QNetworkAccessManager;
class QProgressBar;
class QTimer;

class Loading : public QWidget {
    Q_OBJECT
public:
    // The blocking pauses of the staged start; by default the thread sleeps.
    using Pause = std::function<void(int ms)>;

    // main: the main window it opens; library: the phrase library it builds and reloads.
    Loading(const AppFolder& folder, Prompts& prompts, MainWindow* main, PhraseLibrary* library,
            QNetworkAccessManager* network, Pause pause = {});
    ~Loading() override;

    // Run on every opening: a new download object, then either the staged start (when "late"
    // exists) or, on the first run, the library's download. atProgramStart: the window is the
    // program's first, and the main window opens at once under it.
    void loadStep(bool atProgramStart);
    // Starts the download of url; false when one is running already.
    bool BeginLoad(const QUrl& url);
    // Turns the window into the about box (the caller shows it modally): the maker's lines, and in
    // the progress bar's place a link to the about window with the version and licences.
    void becomeAboutBox();
    // The about window over the about box, opened by the link; shown modally, closed by 关闭.
    void openAboutWindow();

    // What the timers run, public so tests can drive them without waiting. advanceStart: the
    // `Start` timer's tick, 5 more on the progress bar and the stage's work at 20, 60 and 90;
    // fadeStep: the `Timout` timer's tick, 5 less opacity, and at none the main window opens.
    void advanceStart();
    void fadeStep();
    // Sets the window's opacity when alpha is 0..255; anything else changes nothing.
    void SetWindowAlpha(qint16 alpha);

    QTimer* stageTimer() const { return m_start; }
    QTimer* fadeTimer() const { return m_timout; }
    QProgressBar* prgLoad() const { return m_prgLoad; }
    QLabel* lblLoad() const { return m_lblLoad; }
    QLabel* lab() const { return m_lab; }
    QLabel* aboutLink() const { return m_aboutLink; }
    PhraseDownload* HttpRequest() const { return m_download; }

signals:
    // The window closed (by a click on it while nothing runs, the end of the fade or the download).
    void closed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void openMainWindow();

    AppFolder m_folder;
    Prompts& m_prompts;
    QPointer<MainWindow> m_main;
    PhraseLibrary* m_library;
    QNetworkAccessManager* m_network;
    Pause m_pause;
    PhraseDownload* m_download = nullptr;
    QLabel* m_label1 = nullptr;
    QLabel* m_version = nullptr;
    QLabel* m_lblLoad = nullptr;
    QLabel* m_lab = nullptr;
    QLabel* m_lblStart = nullptr;
    QLabel* m_aboutLink = nullptr;
    QProgressBar* m_prgLoad = nullptr;
    QTimer* m_start = nullptr;
    QTimer* m_timout = nullptr;
    QString m_downloadHeading; // the `lblLoad` text the download last set
    qint16 m_fadeAlpha = 255;
    QPixmap m_picture;
};
