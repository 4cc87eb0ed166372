#pragma once
// What the window keeps of the checks: the lists, read and made into their matcher in the
// background once per change of the list files or their switches and then shared by the marks,
// the book check and the export; and the words ignored in the book of the open chapter, which
// follow the book when it is renamed.
#include "checks/checklists.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QSet>

#include <functional>
#include <memory>

template <typename T> class QPromise;
template <typename T> class QFutureWatcher;

using SharedCheckLists = std::shared_ptr<const CheckLists>;

class CheckDesk : public QObject {
    Q_OBJECT
public:
    explicit CheckDesk(AppFolder folder, QObject* parent = nullptr);
    ~CheckDesk() override;

    // The lists last made; empty lists until the first are ready.
    SharedCheckLists lists() const { return m_lists; }
    // Whether lists are being read.
    bool isLoading() const { return m_building.has_value(); }
    // Reads the lists again in the background when a list file or a switch changed since they were
    // last read (always when forced); listsChanged() follows when the new lists are ready.
    void refresh(bool force = false);
    // The lists as the folder holds them now: ready at once when nothing changed, else when the
    // lists being read are made.
    QFuture<SharedCheckLists> upToDate();
    // Switches a list on or off and reads the lists again; false when config.ini did not take it.
    bool setListEnabled(const QString& fileName, bool enabled);

    // The open chapter's book ("Book\书名", empty when it lies in no book) and its ignored words.
    void chapterOpened(const QString& path);
    const QString& book() const { return m_book; }
    const QSet<QString>& ignored() const { return m_ignored; }
    // Ignores word in the open chapter's book from now on; false with the reason when it could not
    // be kept.
    bool ignore(const QString& word, QString* error);
    // The ignored words of the books these chapter files lie in, by book.
    QHash<QString, QSet<QString>> ignoredByBook(const QStringList& chapterFiles) const;
    // An entry renamed in the tree: the words ignored in a book go with it. false with the reason
    // when the file of ignored words could not be rewritten.
    bool entryRenamed(const QString& oldPath, const QString& newPath, QString* error);
    // The open chapter's file is now at newPath. When its whole book went along (renamed or moved,
    // in the tree or by another program), the words ignored in it go with it.
    bool chapterMoved(const QString& oldPath, const QString& newPath, QString* error);

    // For chapters about to leave the program: a counter, safe on any thread, of the places of
    // 禁止-level words in (file, text) pairs as the marks give them. It waits for lists being read,
    // asks keepGoing(chapters counted) on the way and gives -1 when that says to stop.
    using ForbiddenCounter = std::function<qsizetype(const QList<std::pair<QString, QString>>& chapters,
                                                     const std::function<bool(int counted)>& keepGoing)>;
    ForbiddenCounter forbiddenCounter();

signals:
    // New lists are ready.
    void listsChanged();
    // The words ignored in the open chapter's book changed.
    void ignoredChanged();

private:
    QByteArray stamp() const;
    void build();
    void built();

    AppFolder m_folder;
    SharedCheckLists m_lists;
    QByteArray m_wanted; // the stamp of the folder the lists (being) made are for
    std::optional<QFuture<SharedCheckLists>> m_building;
    QFutureWatcher<SharedCheckLists>* m_watcher = nullptr;
    bool m_started = false;
    bool m_again = false; // the folder changed while lists were being read
    QList<std::shared_ptr<QPromise<SharedCheckLists>>> m_waiting;
    QString m_book;
    QSet<QString> m_ignored;
};
