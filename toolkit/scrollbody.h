#pragma once
// A docked panel's body inside a frameless scroll area: a panel squeezed below what its body needs
// (a large interface font, a large scale, other panels beside it) scrolls its body instead of
// reaching over its neighbours or the status bar.
class QWidget;

QWidget* scrollingBody(QWidget* body, QWidget* parent);
