#pragma once
// Names the author gave (books, volumes, chapters) inside the text of a widget, shown as written.
#include <QString>

// A name in the text of a button, action, menu item or tab: '&' doubled, so it shows as written
// instead of underlining the next character as a shortcut. (Labels that show a name are set to
// Qt::PlainText instead, so a '<' never makes the text rich.)
inline QString captionOf(QString name) { return name.replace(u'&', QStringLiteral("&&")); }
