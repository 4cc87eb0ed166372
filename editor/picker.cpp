#include "editor/picker.h"

#include "toolkit/twips.h"

#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>
#include <QListWidget>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTabBar>

#include <algorithm>

namespace {

// Twenty rows of twenty characters each, the last of seven. The private-use characters stand where
// the system font of the author's platform has its extra radicals and phonetic letters.
const char16_t kSymbols[] =
    u"⊙●○⊕◎Θ⊙¤㈱㊣★☆♀♂◆◇◣◢◥▲"
    u"▼△▽⊿◤◥▁▂▃▄▅▆▇██■▋▌▍▎"
    u"▏▓回□〓≡╝╚╔╗╬═╓╩┠┨┯┷┏┓"
    u"┗┛┳⊥﹃﹄┌┐└┘∟「」↑↓→←↘↙┇"
    u"┅﹉﹊﹍﹎╮╰╭╯∵∴‖︱︳︴﹏﹋﹌︵︶"
    u"︹︺【】〖〗＠﹕﹗≈{}~～『』√$卐々"
    u"∞Ψ∪∩∈∏の℡ぁ§∮〝〞ミ灬ξ№∑⌒ξ"
    u"ζω＊\uE7E7\uE7F3ㄨ≮≯＋－×÷﹢﹣±／＝∫∮∝"
    u"∧∨∑∏∥∠≌∽≦≧≒﹤﹥ㄅㄆㄇㄈㄉㄊㄋ"
    u"ㄌㄍㄎㄏㄐㄑㄒㄓㄔㄕㄖㄗㄘㄙㄧㄨㄩㄚㄛㄜ"
    u"ㄝㄞㄟㄠㄡㄢㄣㄤㄥㄦじ丨丩丬丶丷丿乀乙乂"
    u"乄乆乛亅亠亻冂冫冖凵刂讠辶釒钅阝飠牜饣卩"
    u"卪厸厶厽孓宀川巜彳廴三彐彳忄扌攵氵灬爫犭"
    u"疒癶礻糹纟罒罓耂艹虍訁覀\uE81C\uE81D\uE815\uE816\uE817\uE818\uE819\uE81E"
    u"\uE822\uE823\uE82B\uE82C\uE830\uE831\uE832\uE833\uE836\uE838\uE839\uE83A\uE83B\uE83E\uE848\uE81A\uE81B兦亼亽"
    u"亖亗盲凸凹卝卍卐匸皕旡玊尐幵朩囘囙囚四囜"
    u"囝回囟因囡團団囤囥囦囧囨囩囪囫囬園囮囯困"
    u"囪囲図圍囵囶囷囸囹固囻囼國圖囿圀圁圂圃圄"
    u"圅圓圇圈圉圊國圌圍園圏圐圑圔圕图圗圙圖圗"
    u"團圙圚圛圜圝圞";
const char16_t kPhonetics[] = u"①②③④⑤⑥⑦⑧⑨⑩⑴⑵⑶⑷⑸⑹⑺⑻⑼⑽"
                              u"⑾⑿⒀⒁⒂⒃⒄⒅⒆⒇⒈⒉⒊⒋⒌⒍⒎⒏⒐⒑"
                              u"⒒⒓⒔⒕⒖⒗⒘⒙⒚⒛㈠㈡㈢㈣㈤㈥㈦㈧㈨㈩"
                              u"㎎㎏㎜㎝㎞㎡㏄㏎㏑㏒㏕āáǎàōóǒòê"
                              u"ēéěèīíǐìūúǔùǖǘǚǜüΑΒΓ"
                              u"ΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧΨ"
                              u"Ωαβγδεζηθικλμνξοπρστ"
                              u"υφχψωАБВГДЕЖЗИЙКЛМНО"
                              u"ПРСТУФХЦЧШЩЪЫЬЭЮЯЁаб"
                              u"вгдежзийклмнопрстуфх"
                              u"цчшщъыьэюяёюぁあぃいぅうぇえ"
                              u"ぉおかがきぎくぐけげこごさざしじすずせぜ"
                              u"そぞただちぢっつづてでとどなにぬねのはば"
                              u"ひびぴふぶぷへべぺほぼぽまみむめもゃやゅ"
                              u"ゆょよらりるれろゎわゐゑをん゛゜ゝゞァア"
                              u"ィイゥウェエォオカガキギクグケゲコゴサザ"
                              u"シジスズセゼソゾタダチヂッツヅテデトドナ"
                              u"ニヌネノハバパヒビピフブプヘベペホボポマ"
                              u"ミムメモャヤュユョヨラリルレロヮワヰヱヲ"
                              u"ンヴヵヶーヽヾ";

constexpr int kColumns = 20;
constexpr int kRows = 20; // 387 characters down twenty columns
// The window's size in twips, and the least height of the tab headers above the list.
constexpr int kWindowWidth = 5535;
constexpr int kWindowHeight = 5970;
constexpr int kHeadersHeight = 240;

// The character list: the keyboard focus arriving gives it no current item, so the first arrow
// key picks the first character rather than the second.
class CharacterList : public QListWidget {
public:
    using QListWidget::QListWidget;

protected:
    void focusInEvent(QFocusEvent* event) override
    {
        QListWidget::focusInEvent(event);
        if (selectedItems().isEmpty() && selectionModel()) selectionModel()->clearCurrentIndex();
    }
};

} // namespace

namespace SpecialCharacters {
QString symbols() { return QString::fromUtf16(kSymbols); }
QString phonetics() { return QString::fromUtf16(kPhonetics); }
} // namespace SpecialCharacters

Picker::Picker(TextBox box, QWidget* parent) : QDialog(parent), m_box(box)
{
    setObjectName(QStringLiteral("code"));
    setWindowTitle(QStringLiteral("特殊字符"));
    // A fixed tool window, modal, outside the task bar.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(twips(kWindowWidth), twips(kWindowHeight));
    setModal(true);

    TS = new QTabBar(this);
    TS->setObjectName(QStringLiteral("TS"));
    TS->setExpanding(false);
    TS->setDrawBase(true);
    TS->addTab(QStringLiteral("特殊字符"));
    TS->addTab(QStringLiteral("音标符号"));
    // The headers take what this platform's tabs need; the list lies over the rest.
    const int headers = std::max(twips(kHeadersHeight), TS->sizeHint().height());
    TS->setGeometry(0, 0, twips(kWindowWidth), headers);
    TS->setCurrentIndex(0);

    Lst = new CharacterList(this);
    Lst->setObjectName(QStringLiteral("Lst"));
    Lst->setGeometry(0, headers, twips(kWindowWidth), twips(kWindowHeight) - headers);
    // Items run down a column, then down the next; twenty columns across, the rest by scrolling.
    Lst->setFlow(QListView::TopToBottom);
    Lst->setWrapping(true);
    Lst->setResizeMode(QListView::Fixed);
    Lst->setUniformItemSizes(true);
    Lst->setSelectionMode(QAbstractItemView::SingleSelection);
    // Rows are sized below so that twenty fit, and cells so that twenty columns do: a table never
    // needs the scroll bar, and a bar that might appear would take a row's room from the layout.
    Lst->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Lst->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Lst->setSortingEnabled(false);
    QFont font(QStringLiteral("宋体"));
    // Where 宋体 is missing, faces that show the same characters.
    font.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("Noto Serif CJK SC"),
                      QStringLiteral("AR PL UMing CN"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("WenQuanYi Zen Hei")});
    font.setPointSizeF(14.25);
    Lst->setFont(font);
    // Rows as tall as the glyphs (the em), not as the font's line, which for the CJK faces standing
    // in for 宋体 is half as tall again; never so tall that a table's twenty rows need scrolling.
    const int cell = (twips(kWindowWidth) - 2 * Lst->frameWidth()) / kColumns;
    const int rows = (Lst->height() - 2 * Lst->frameWidth()) / kRows;
    Lst->setGridSize(QSize(cell, qMax(1, qMin(QFontInfo(font).pixelSize(), rows))));
    // A glyph a pixel wider than its cell is shown centred, not replaced by "…".
    Lst->setTextElideMode(Qt::ElideNone);

    connect(TS, &QTabBar::currentChanged, this, &Picker::tabChanged);
    // A click and a move of the selection with the keys both change the selection; filling the
    // list leaves none.
    connect(Lst, &QListWidget::itemSelectionChanged, this, &Picker::pick);

    FillCharacterList(SpecialCharacters::symbols());
    // Arrow keys act on the list from the start, not on the tab strip.
    Lst->setFocus();

    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
        const QRect avail = screen->availableGeometry();
        move(avail.center() - rect().center());
    }
}

void Picker::FillCharacterList(const QString& text)
{
    const QSignalBlocker blocker(Lst);
    Lst->clear();
    QStringList items;
    items.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair would be one character; the tables hold none.
        const qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        items.append(text.mid(i, n));
        i += n - 1;
    }
    Lst->addItems(items);
    // Each item fills its grid cell exactly: an item as tall as the font's line would push the
    // twentieth row into a further column.
    for (int i = 0; i < Lst->count(); ++i) {
        Lst->item(i)->setTextAlignment(Qt::AlignCenter);
        Lst->item(i)->setSizeHint(Lst->gridSize());
    }
    Lst->setCurrentRow(-1);
    Lst->clearSelection();
    // A table always shows from its first character.
    Lst->horizontalScrollBar()->setValue(0);
}

void Picker::tabChanged(int index)
{
    if (index == 0) FillCharacterList(SpecialCharacters::symbols());
    else if (index == 1) FillCharacterList(SpecialCharacters::phonetics());
}

void Picker::pick()
{
    const QList<QListWidgetItem*> selected = Lst->selectedItems();
    if (selected.isEmpty() || m_picked) return;
    m_picked = true;
    m_box.setSelText(selected.first()->text());
    accept();
}
