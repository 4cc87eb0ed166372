#include "toolkit/resolvedfont.h"

#include <QEvent>
#include <QFontInfo>
#include <QGlyphRun>
#include <QPlainTextEdit>
#include <QRawFont>
#include <QTextDocument>
#include <QTextLayout>

namespace {
// The face that draws sample in font, after fallback; empty when no installed face has it.
QString drawingFace(const QFont& font, const QString& sample)
{
    QTextLayout layout(sample, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (runs.isEmpty() || runs.first().glyphIndexes().value(0) == 0) return {};
    const QRawFont raw = runs.first().rawFont();
    // The stand-in that draws boxes for characters no face has is no face of its own.
    if (!raw.isValid() || raw.fontTable("cmap").isEmpty()) return {};
    return raw.familyName();
}

class DocumentFont : public QObject {
public:
    explicit DocumentFont(QPlainTextEdit* edit) : QObject(edit), m_edit(edit)
    {
        edit->installEventFilter(this);
        apply();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_edit || event->type() != QEvent::FontChange) return false;
        // The edit gives its document its own font first; the resolved one replaces it.
        static_cast<QObject*>(m_edit)->event(event);
        apply();
        return true;
    }

private:
    void apply() { m_edit->document()->setDefaultFont(resolvedFont(m_edit->font())); }

    QPlainTextEdit* m_edit;
};
} // namespace

QFont resolvedFont(const QFont& font)
{
    QStringList faces;
    for (const QString& face : {QFontInfo(font).family(), drawingFace(font, QStringLiteral("中"))})
        if (!face.isEmpty() && !faces.contains(face, Qt::CaseInsensitive)) faces.append(face);
    if (faces.isEmpty()) return font;
    QFont out(font);
    out.setFamilies(faces);
    return out;
}

void keepDocumentFontResolved(QPlainTextEdit* edit) { new DocumentFont(edit); }
