// A bare QPlainTextEdit on a chapter file, for comparing keystroke costs with the program's: the
// floor that Qt itself sets. Nothing but the editor, configured as the program's text box is
// (wrapping at the widget's width, vertical scroll bar always on) in a window of the program's size,
// in the application's default font. Usage: bare_editor FILE [WIDTHxHEIGHT]
#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QStringDecoder>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bare_editor FILE [WIDTHxHEIGHT]\n");
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "bare_editor: cannot read %s\n", argv[1]);
        return 1;
    }
    const QByteArray bytes = file.readAll();
    // UTF-8 when it is well-formed, else code page 936 (Qt's GB18030 converter).
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (utf8.hasError()) {
        QStringDecoder gbk("GB18030");
        if (gbk.isValid()) text = gbk(bytes);
    }
    QSize size(792, 559);
    if (argc > 2) {
        const QStringList wh = QString::fromLatin1(argv[2]).split(QLatin1Char('x'));
        if (wh.size() == 2) size = QSize(wh[0].toInt(), wh[1].toInt());
    }
    QMainWindow window;
    auto* edit = new QPlainTextEdit(&window);
    edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    edit->setPlainText(text);
    window.setCentralWidget(edit);
    window.setWindowTitle(QStringLiteral("bare_editor"));
    window.resize(size);
    window.show();
    edit->setFocus();
    return app.exec();
}
