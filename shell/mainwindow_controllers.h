#pragma once
// The subsystem controllers the main window holds (QObjects parented to the window). All are
// built by MainWindow::createControllers before any is wired; each is wired in shell/mainwindow_<subsystem>.cpp.
#include "editor/recovery.h"
#include "shell/mainwindow.h"
#include "sync/passwordkeeper.h"
#include "sync/synclog.h"

#include <QSet>

#include <memory>

class Manuscript;
class TreeCommands;
class Editing;
class PhraseLibrary;
class ReadAloud;
class Looks;
class Notice;
class History;
class ExportCommand;
class BookSearchPanel;
class Statistics;
class StatsWindow;
class WritingRoom;
class ChapterReminder;
class MarkLayer;
class WordChecks;
class SettingCards;
class ChapterOutlines;
class OutlineWindow;
namespace Sync {
class SyncController;
}

struct MainWindow::Controllers {
    Manuscript* manuscript = nullptr;
    TreeCommands* treeCommands = nullptr;
    Editing* editing = nullptr;
    PhraseLibrary* phrases = nullptr;
    ReadAloud* readAloud = nullptr;
    Looks* looks = nullptr;
    Notice* notice = nullptr;
    History* history = nullptr;
    ExportCommand* exporter = nullptr;
    BookSearchPanel* bookSearch = nullptr;
    Statistics* stats = nullptr;
    QPointer<StatsWindow> statsWindow;
    std::unique_ptr<RecoveryCopy> recovery;
    // The writing room with 小黑屋, and 分章提醒.
    WritingRoom* room = nullptr;
    ChapterReminder* chapterReminder = nullptr;
    // The one layer of marks over the text, which the word lists and the card names mark through.
    MarkLayer* marks = nullptr;
    WordChecks* checks = nullptr;
    SettingCards* cards = nullptr;
    ChapterOutlines* outlines = nullptr;
    // The sync's password for the whole run, and its log with the window that shows it.
    std::unique_ptr<Sync::PasswordKeeper> syncPasswords;
    std::unique_ptr<Sync::SyncLog> syncLog;
    QPointer<Sync::SyncLogWindow> syncLogWindow;
    QPointer<OutlineWindow> outlineWindow;
    // When syncs run; taken down first as the window goes, so no sync waits for it meanwhile.
    Sync::SyncController* sync = nullptr;
};
