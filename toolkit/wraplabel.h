#pragma once
// A word-wrapped label whose least height is that of all its lines at its present width, so that it
// keeps them also where what holds it (a splitter, a dock) does not size by height-for-width: there
// a plain QLabel's least height is one line's, and a larger font cuts its last lines off.
#include <QLabel>

class WrapLabel : public QLabel {
public:
    explicit WrapLabel(const QString& text, QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
};
