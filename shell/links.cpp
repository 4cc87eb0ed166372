/*
 * Opens web pages for the help, donation and feedback commands, only for http and https addresses.
 * A replacement opener set through setOpener takes the place of the desktop's browser call. When a
 * page cannot be opened, the user is shown its address in a message instead.
 */
#include "shell/links.h"

#include "settings/site.h"
#include "toolkit/prompts.h"

#include <QDesktopServices>

namespace Links {
namespace {
// A function-local static: one opener for the program, empty until setOpener fills it.
Opener& opener()
{
    static Opener current;
    return current;
}
} // namespace

void setOpener(Opener replacement) { opener() = std::move(replacement); }

bool open(const QUrl& url)
{
    // Only web pages: an address from the site or a page must not start local programs or files.
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return false;
    // A set replacement's answer is returned as it is; the desktop is not asked as well.
    if (opener()) return opener()(url);
    return QDesktopServices::openUrl(url);
}

void openPage(Prompts& prompts, QWidget* parent, const QUrl& url)
{
    if (open(url)) return;
    // The message carries the address so the user can visit it by hand.
    prompts.message(parent, QStringLiteral("无法打开网页浏览器，请访问：\r\n") + url.toString(), MsgIcon::Information);
}

QString helpText()
{
    return QStringLiteral("先添加作品(书籍)及章节\r\n"
                          "然后撰写文稿会自动保存\r\n"
                          "本程序提供快速书写功能\r\n"
                          "按F7添加编辑书写的词条");
}

void showHelp(Prompts& prompts, QWidget* parent)
{
    prompts.message(parent, helpText(), MsgIcon::Question, QStringLiteral("帮助说明"));
}

void openDonation(const Config& config, Prompts& prompts, QWidget* parent)
{
    openPage(prompts, parent, siteUrl(config, kDonationPage));
}

void openFeedback(const Config& config, Prompts& prompts, QWidget* parent)
{
    openPage(prompts, parent, siteUrl(config, kFeedbackPage));
}
} // namespace Links
