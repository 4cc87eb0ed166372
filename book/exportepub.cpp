/*
 * Builds an EPUB 3 book in memory from exported entries: a title page, one XHTML page per volume
 * and chapter, a navigation document, an NCX table and the package document. libzip packs them
 * into a buffer that build returns. Archive wraps libzip; add keeps every byte buffer alive until
 * finish closes the archive. After the first libzip failure in an add, the archive is discarded,
 * later adds return false, and finish reports the stored reason. Cancel is polled between entries,
 * every 2048 lines inside a chapter, and by libzip while it compresses at close; a cancel gives
 * nullopt with an empty error.
 */
#include "book/exportepub.h"

#include <zip.h>

#include <deque>

namespace {
const QString kFolder = QStringLiteral("OEBPS/");
// A name the file system allowed but a reader cannot show as a link or a title.
const QString kUntitled = QStringLiteral("（无题）");

// Blank or whitespace-only names show as kUntitled; other names are kept untrimmed.
QString shownName(const QString& name) { return name.trimmed().isEmpty() ? kUntitled : name; }

// Only title is escaped here; body is inserted as given, so callers pass markup they have already
// escaped. Every page links style.css.
QString page(const QString& title, const QString& body)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n"
                          "<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:epub=\"http://www.idpf.org/2007/ops\" "
                          "xml:lang=\"zh-CN\" lang=\"zh-CN\">\n<head>\n<title>")
           + EpubWriter::xmlEscaped(title)
           + QStringLiteral(
               "</title>\n<link rel=\"stylesheet\" type=\"text/css\" href=\"style.css\"/>\n</head>\n<body>\n")
           + body + QStringLiteral("</body>\n</html>\n");
}

// id is "v" or "c" plus a zero-padded number; file is id plus ".xhtml"; depth is taken from the
// outline entry.
struct Page {
    QString file; // inside OEBPS/
    QString id;
    QString name;
    int depth = 0;
};

// The zip archive in memory; every buffer it was handed must live until it is closed.
class Archive {
public:
    // An empty buffer source that grows as libzip writes into it, opened with ZIP_TRUNCATE as a
    // new archive. If opening fails, the source is freed here because no archive owns it. A null
    // m_zip then makes every add return false and finish report m_error.
    explicit Archive(const std::function<bool()>& cancelled) : m_cancelled(cancelled)
    {
        zip_error_init(&m_error);
        m_source = zip_source_buffer_create(nullptr, 0, 0, &m_error);
        if (!m_source) return;
        m_zip = zip_open_from_source(m_source, ZIP_TRUNCATE, &m_error);
        if (!m_zip) {
            zip_source_free(m_source);
            m_source = nullptr;
            return;
        }
        // Closing the archive must not free the buffer that holds it: its bytes are read after.
        zip_source_keep(m_source);
        // The callback returns 1 to make libzip stop. Its state is this, so the Archive must stay
        // at this address while m_zip is open.
        zip_register_cancel_callback_with_state(
            m_zip, [](zip_t*, void* self) { return static_cast<Archive*>(self)->m_cancelled() ? 1 : 0; }, nullptr,
            this);
    }
    // The zip is discarded only if it was never closed. The source is freed here because
    // zip_source_keep left a reference with this object.
    ~Archive()
    {
        if (m_zip) zip_discard(m_zip);
        if (m_source) zip_source_free(m_source);
        zip_error_fini(&m_error);
    }
    // store true keeps the entry uncompressed; otherwise it is deflated.
    bool add(const QString& name, QByteArray bytes, bool store)
    {
        if (!m_zip) return false;
        if (!EpubWriter::isSafeEntryName(name)) {
            m_why = QStringLiteral("“%1”不能作为 EPUB 里的文件名").arg(name);
            return false;
        }
        // The bytes move into the deque before libzip sees them. push_back on a deque never moves
        // existing elements, so earlier pointers stay valid.
        m_buffers.push_back(std::move(bytes));
        const QByteArray& held = m_buffers.back();
        zip_source_t* s = zip_source_buffer(m_zip, held.constData(), zip_uint64_t(held.size()), 0);
        if (!s) return fail();
        const zip_int64_t index = zip_file_add(m_zip, name.toUtf8().constData(), s, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // A source that zip_file_add did not accept still belongs to the caller and is freed
            // here.
            zip_source_free(s);
            return fail();
        }
        if (zip_set_file_compression(m_zip, zip_uint64_t(index), store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0) != 0)
            return fail();
        return true;
    }

    // The finished archive; nullopt when cancelled (*why empty) or when libzip failed.
    std::optional<QByteArray> finish(QString* why)
    {
        // A null m_zip means opening or an earlier add failed; the add's message takes precedence
        // over the open error.
        if (!m_zip) {
            *why = m_why.isEmpty() ? QString::fromUtf8(zip_error_strerror(&m_error)) : m_why;
            return std::nullopt;
        }
        // Close writes the whole archive into the source buffer, and this is where the cancel
        // callback can abort it. ZIP_ER_CANCELLED yields an empty reason. On failure m_zip stays
        // set, so the destructor discards it.
        if (zip_close(m_zip) != 0) {
            const bool cancelled = zip_error_code_zip(zip_get_error(m_zip)) == ZIP_ER_CANCELLED;
            *why = cancelled ? QString() : QString::fromUtf8(zip_strerror(m_zip));
            return std::nullopt;
        }
        // A successful close frees the handle, so it is cleared; the input buffers are no longer
        // read.
        m_zip = nullptr;
        m_buffers.clear();
        QByteArray out;
        zip_stat_t st;
        zip_stat_init(&st);
        // The source is opened again to read back the bytes that close wrote, its size taken from
        // stat.
        if (zip_source_stat(m_source, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || zip_source_open(m_source) != 0) {
            *why = QString::fromUtf8(zip_error_strerror(zip_source_error(m_source)));
            return std::nullopt;
        }
        out.resize(qsizetype(st.size));
        const zip_int64_t read = zip_source_read(m_source, out.data(), st.size);
        zip_source_close(m_source);
        if (read != zip_int64_t(st.size)) {
            *why = QStringLiteral("读取压缩结果出错");
            return std::nullopt;
        }
        return out;
    }

private:
    bool fail()
    {
        // The message is taken before discard, because m_zip is gone afterwards.
        m_why = QString::fromUtf8(zip_strerror(m_zip));
        zip_discard(m_zip);
        m_zip = nullptr;
        return false;
    }

    std::function<bool()> m_cancelled;
    zip_error_t m_error;
    zip_source_t* m_source = nullptr;
    zip_t* m_zip = nullptr;
    // Stable addresses for the buffers libzip reads at close.
    std::deque<QByteArray> m_buffers;
    QString m_why;
};

// nullopt when cancelled part way: a chapter may be millions of characters long.
std::optional<QString> chapterBody(const ExportedEntry& e, const std::function<bool()>& cancelled)
{
    // The heading always uses the shown name, so even an empty chapter has a titled page.
    QString body;
    // Room for the text plus a quarter for tags and escapes, plus 64 for the heading.
    body.reserve(e.text.size() + e.text.size() / 4 + 64);
    body += QStringLiteral("<h2>") + EpubWriter::xmlEscaped(shownName(e.name)) + QStringLiteral("</h2>\n");
    if (e.text.isEmpty()) return body;
    // Line ends are made LF first, so splitting on '\n' alone finds every line.
    const QString text = Codec::withLineEnds(e.text, LineEnd::Lf);
    qsizetype from = 0;
    // The loop runs while from <= size, so "a\nb" gives two paragraphs and "a\n" gives "a" and
    // then a blank one.
    for (int lines = 0; from <= text.size(); ++lines) {
        if (lines % 2048 == 2047 && cancelled && cancelled()) return std::nullopt;
        qsizetype to = text.indexOf(u'\n', from);
        if (to < 0) to = text.size();
        body += QStringLiteral("<p>");
        const QString line = EpubWriter::paragraphText(QStringView(text).mid(from, to - from));
        // An empty paragraph would take no room: a blank line stays a blank line.
        body += line.isEmpty() ? QStringLiteral("\u00A0") : line;
        body += QStringLiteral("</p>\n");
        from = to + 1;
    }
    return body;
}

// Paragraphs get no indent or spacing; any indent comes from the text itself, whose leading blanks
// paragraphText turns into no-break spaces.
const char kStyle[] = "body { margin: 0 4%; line-height: 1.7; }\n"
                      "h1, h2 { text-align: center; margin: 1em 0; }\n"
                      "p { margin: 0; text-indent: 0; }\n"
                      "p.author { text-align: center; margin-top: 2em; }\n";

// Points readers to OEBPS/content.opf, which build adds last.
const char kContainer[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">\n"
                          "<rootfiles>\n"
                          "<rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/>\n"
                          "</rootfiles>\n"
                          "</container>\n";
} // namespace

namespace EpubWriter {

QString xmlEscaped(QStringView text)
{
    QString out;
    out.reserve(text.size() + 16);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        switch (c) {
        case u'&': out += QStringLiteral("&amp;"); continue;
        case u'<': out += QStringLiteral("&lt;"); continue;
        case u'>': out += QStringLiteral("&gt;"); continue;
        case u'"': out += QStringLiteral("&quot;"); continue;
        case u'\'': out += QStringLiteral("&apos;"); continue;
        default: break;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            out += text[i];
            out += text[++i];
            continue;
        }
        const bool allowed =
            c == u'\t' || c == u'\n' || c == u'\r' || (c >= 0x20 && c < 0xD800) || (c >= 0xE000 && c <= 0xFFFD);
        out += allowed ? QChar(c) : QChar(0xFFFD);
    }
    return out;
}

// Each leading space becomes one no-break space and each leading tab four; the rest is escaped.
// For example, "\t x" gives five no-break spaces followed by "x".
QString paragraphText(QStringView line)
{
    qsizetype lead = 0;
    QString out;
    for (; lead < line.size() && (line[lead] == u' ' || line[lead] == u'\t'); ++lead)
        out += line[lead] == u'\t' ? QStringLiteral("\u00A0\u00A0\u00A0\u00A0") : QStringLiteral("\u00A0");
    return out + xmlEscaped(line.mid(lead));
}

bool isSafeEntryName(const QString& name)
{
    // Allows up to 200 ASCII letters, digits, '.', '-', '_' and '/'. The split below rejects
    // empty, "." and ".." segments, so "OEBPS/c0001.xhtml" passes while "/a", "a//b" and "../x"
    // fail.
    if (name.isEmpty() || name.size() > 200) return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'.'
                        || u == u'-' || u == u'_' || u == u'/';
        if (!ok) return false;
    }
    for (const QString& part : name.split(QLatin1Char('/')))
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) return false;
    return true;
}

namespace {
// The navigation document's body: nested lists in the tree's shape (the title page alone when
// the book has no pages).
QString navigation(const QList<Page>& pages, const QString& title)
{
    // Builds nested lists from the page depths; a depth-2 page directly after a depth-0 page is
    // nested only one level deeper.
    QString nav = QStringLiteral("<nav epub:type=\"toc\" id=\"toc\">\n<h1>目录</h1>\n<ol>\n");
    if (pages.isEmpty())
        nav += QStringLiteral("<li><a href=\"title.xhtml\">") + xmlEscaped(title) + QStringLiteral("</a>");
    int level = 0;
    // With no pages, the title item opened above also needs its closing tag.
    bool itemOpen = pages.isEmpty();
    for (const Page& p : pages) {
        // Depth is clamped to one more than the current level while an item is open, and to the
        // current level otherwise. Depths 0, 1, 1, 0 give A, then a nested list holding B and C,
        // then D.
        const int depth = qMin(p.depth, itemOpen ? level + 1 : level);
        if (depth > level) {
            nav += QStringLiteral("\n<ol>\n");
            ++level;
        } else {
            for (; level > depth; --level) nav += QStringLiteral("</li>\n</ol>\n");
            if (itemOpen) nav += QStringLiteral("</li>\n");
        }
        nav += QStringLiteral("<li><a href=\"") + p.file + QStringLiteral("\">") + xmlEscaped(p.name)
               + QStringLiteral("</a>");
        itemOpen = true;
    }
    if (itemOpen) nav += QStringLiteral("</li>\n");
    // Each level still open closes both its list and the item that holds it.
    for (; level > 0; --level) nav += QStringLiteral("</ol>\n</li>\n");
    nav += QStringLiteral("</ol>\n</nav>\n");
    return nav;
}

// The NCX table of contents for readers that predate EPUB 3; id is the escaped identifier.
QString ncxTable(const QList<Page>& pages, const QString& title, const QString& id)
{
    QString points;
    // open counts the navPoints not yet closed; deepest starts at 1 so dtb:depth is at least 1.
    int open = 0, deepest = 1, order = 0;
    for (const Page& p : pages) {
        // Each point nests at most one deeper than the open chain.
        const int depth = qMin(p.depth, open);
        for (; open > depth; --open) points += QStringLiteral("</navPoint>\n");
        // playOrder numbers the pages 1, 2, 3 in outline order; the title page has no point when
        // there are pages.
        ++order;
        points += QStringLiteral("<navPoint id=\"n%1\" playOrder=\"%1\"><navLabel><text>").arg(order)
                  + xmlEscaped(p.name) + QStringLiteral("</text></navLabel><content src=\"") + p.file
                  + QStringLiteral("\"/>\n");
        ++open;
        deepest = qMax(deepest, open);
    }
    for (; open > 0; --open) points += QStringLiteral("</navPoint>\n");
    // With no pages, the map holds a single point to the title page.
    if (pages.isEmpty())
        points = QStringLiteral("<navPoint id=\"n1\" playOrder=\"1\"><navLabel><text>") + xmlEscaped(title)
                 + QStringLiteral("</text></navLabel><content src=\"title.xhtml\"/></navPoint>\n");
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" version=\"2005-1\" xml:lang=\"zh-CN\">\n"
                          "<head>\n<meta name=\"dtb:uid\" content=\"%1\"/>\n<meta name=\"dtb:depth\" content=\"%2\"/>\n"
                          "<meta name=\"dtb:totalPageCount\" content=\"0\"/>\n"
                          "<meta name=\"dtb:maxPageNumber\" content=\"0\"/>\n</head>\n")
               .arg(id)
               .arg(deepest)
           + QStringLiteral("<docTitle><text>") + xmlEscaped(title) + QStringLiteral("</text></docTitle>\n<navMap>\n")
           + points + QStringLiteral("</navMap>\n</ncx>\n");
}

// The package document: metadata, every file in the manifest, the reading order in the spine.
QString packageDocument(const QList<Page>& pages, const EpubInfo& info, const QString& title, const QString& id)
{
    QString manifest =
        QStringLiteral("<item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" properties=\"nav\"/>\n"
                       "<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>\n"
                       "<item id=\"css\" href=\"style.css\" media-type=\"text/css\"/>\n"
                       "<item id=\"title\" href=\"title.xhtml\" media-type=\"application/xhtml+xml\"/>\n");
    // The title page comes first in the spine, followed by every page in outline order.
    QString spine = QStringLiteral("<itemref idref=\"title\"/>\n");
    for (const Page& p : pages) {
        manifest +=
            QStringLiteral("<item id=\"%1\" href=\"%2\" media-type=\"application/xhtml+xml\"/>\n").arg(p.id, p.file);
        spine += QStringLiteral("<itemref idref=\"%1\"/>\n").arg(p.id);
    }
    // id arrives already escaped and is inserted as is.
    QString metadata = QStringLiteral("<dc:identifier id=\"bookid\">") + id + QStringLiteral("</dc:identifier>\n")
                       + QStringLiteral("<dc:title>") + xmlEscaped(title) + QStringLiteral("</dc:title>\n");
    // The creator element is left out when the author is blank.
    if (!info.author.trimmed().isEmpty())
        metadata += QStringLiteral("<dc:creator>") + xmlEscaped(info.author) + QStringLiteral("</dc:creator>\n");
    // UTC to the second with a Z suffix, the form dcterms:modified takes.
    metadata += QStringLiteral("<dc:language>zh-CN</dc:language>\n<meta property=\"dcterms:modified\">")
                + info.modified.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"))
                + QStringLiteral("</meta>\n");
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" unique-identifier=\"bookid\" "
               "xml:lang=\"zh-CN\">\n<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n")
           + metadata + QStringLiteral("</metadata>\n<manifest>\n") + manifest
           + QStringLiteral("</manifest>\n<spine toc=\"ncx\">\n") + spine + QStringLiteral("</spine>\n</package>\n");
}
} // namespace

std::optional<QByteArray> build(const QList<ExportedEntry>& entries, const EpubInfo& info,
                                const std::function<bool()>& cancelled, QString* error)
{
    // Clears *error so that the caller reads nullopt as a cancel.
    auto stopped = [&] {
        if (error) error->clear();
        return std::nullopt;
    };
    // The add results below are not checked one by one; after a failure the archive is discarded
    // and finish reports the reason.
    Archive zip(cancelled);
    // The mimetype first and stored, so the file announces what it is in its first bytes.
    zip.add(QStringLiteral("mimetype"), QByteArrayLiteral("application/epub+zip"), true);
    zip.add(QStringLiteral("META-INF/container.xml"), QByteArray(kContainer), false);
    zip.add(kFolder + QStringLiteral("style.css"), QByteArray(kStyle), false);

    // The shown title is used everywhere: title page, navigation, NCX and package document.
    const QString title = shownName(info.title);
    QString titleBody = QStringLiteral("<h1>") + xmlEscaped(title) + QStringLiteral("</h1>\n");
    if (!info.author.trimmed().isEmpty())
        titleBody += QStringLiteral("<p class=\"author\">") + xmlEscaped(info.author) + QStringLiteral("</p>\n");
    zip.add(kFolder + QStringLiteral("title.xhtml"), page(title, titleBody).toUtf8(), false);

    QList<Page> pages;
    int folders = 0, chapters = 0;
    for (const ExportedEntry& e : entries) {
        if (cancelled && cancelled()) return stopped();
        Page p;
        p.depth = e.depth;
        p.name = shownName(e.name);
        if (e.kind == ExportEntry::Kind::Folder) {
            // Folders and chapters are numbered separately and zero-padded to at least four
            // digits: the third volume is v0003 and the twelfth chapter c0012.
            p.id = QStringLiteral("v%1").arg(++folders, 4, 10, QLatin1Char('0'));
            const QString body = QStringLiteral("<h1>") + xmlEscaped(p.name) + QStringLiteral("</h1>\n");
            p.file = p.id + QStringLiteral(".xhtml");
            zip.add(kFolder + p.file, page(p.name, body).toUtf8(), false);
        } else {
            p.id = QStringLiteral("c%1").arg(++chapters, 4, 10, QLatin1Char('0'));
            p.file = p.id + QStringLiteral(".xhtml");
            // nullopt here only means the author cancelled part way through the chapter.
            const std::optional<QString> body = chapterBody(e, cancelled);
            if (!body) return stopped();
            zip.add(kFolder + p.file, page(p.name, *body).toUtf8(), false);
        }
        pages.append(p);
    }

    const QString nav = navigation(pages, title);
    zip.add(kFolder + QStringLiteral("nav.xhtml"), page(QStringLiteral("目录"), nav).toUtf8(), false);
    // Escaped once, then used by both the NCX and the package document.
    const QString id = xmlEscaped(info.identifier);
    const QString ncx = ncxTable(pages, title, id);
    zip.add(kFolder + QStringLiteral("toc.ncx"), ncx.toUtf8(), false);

    const QString opf = packageDocument(pages, info, title, id);
    zip.add(kFolder + QStringLiteral("content.opf"), opf.toUtf8(), false);

    // The last check before compression; after this, libzip polls for cancel itself while closing.
    if (cancelled && cancelled()) return stopped();
    QString why;
    std::optional<QByteArray> bytes = zip.finish(&why);
    if (!bytes) {
        // An empty reason from finish is a cancel, and leaves *error empty.
        if (error) *error = why.isEmpty() ? QString() : QStringLiteral("无法生成 EPUB：%1").arg(why);
        return std::nullopt;
    }
    return bytes;
}

} // namespace EpubWriter
