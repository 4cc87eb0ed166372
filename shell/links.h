#pragma once
// The help box and the pages of the maker's site that open in the system's web browser.
#include <QString>
#include <QUrl>

#include <functional>

class Config;
class Prompts;
class QWidget;

namespace Links {
// Hands an address to the system's web browser and returns at once; false when nothing took it.
using Opener = std::function<bool(const QUrl&)>;
// Replaces the opener (tests record the addresses); an empty one restores the desktop services.
void setOpener(Opener opener);
bool open(const QUrl& url);
// Opens a page, or tells the author where it is when no browser takes it.
void openPage(Prompts& prompts, QWidget* parent, const QUrl& url);

inline const QString kNoticePage = QStringLiteral("/ad.htm");
inline const QString kDonationPage = QStringLiteral("/u.htm");
inline const QString kFeedbackPage = QStringLiteral("/book.asp");

// "使用帮助(&H)": four lines joined by CR LF.
QString helpText();
void showHelp(Prompts& prompts, QWidget* parent);
// "捐助支持(&D)" and "提交建议(&Y)".
void openDonation(const Config& config, Prompts& prompts, QWidget* parent);
void openFeedback(const Config& config, Prompts& prompts, QWidget* parent);
} // namespace Links
