// The multi-word matcher: places in the author's own text, seen through fillers, widths, case and
// traditional forms, every overlapping word reported, and the rule that keeps the longest.
#include "match/wordmatcher.h"

#include "match/fold.h"

#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>

namespace {

// Places as "start+length:word" joined by spaces, in the order the matcher reports them.
QString shown(const QList<WordHit>& hits)
{
    QStringList out;
    for (const WordHit& h : hits) out.append(QStringLiteral("%1+%2:%3").arg(h.start).arg(h.length).arg(h.word));
    return out.join(QLatin1Char(' '));
}

// The code point at i (a lone surrogate stands for itself) and its length in UTF-16 units.
char32_t codePointAt(const QString& text, qsizetype i, int* units)
{
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        *units = 2;
        return QChar::surrogateToUcs4(text[i], text[i + 1]);
    }
    *units = 1;
    return text[i].unicode();
}

bool isBreak(char32_t c) { return c == U'\r' || c == U'\n'; }
bool isLatin(char32_t c) { return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z'); }
bool latinAt(const QString& text, qsizetype i)
{
    return i >= 0 && i < text.size() && !text[i].isSurrogate() && isLatin(Fold::fold(text[i].unicode()));
}

// Every place by the rule the matcher's comments state, tried at every start against every word:
// the word's letters (fillers and breaks in it left out) folded, in order, with at most maxFillers
// fillers between two of them and no line break; an exact word as written, without fillers; a
// word that begins or ends with a Latin letter or digit not inside a longer run of them. In the
// matcher's order: by end, then longest first, then by the word's place in the list.
QList<WordHit> naiveFind(const QList<MatchWord>& words, int maxFillers, const QString& text)
{
    QList<WordHit> hits;
    for (int w = 0; w < words.size(); ++w) {
        std::vector<char32_t> letters;
        QString written;
        for (qsizetype i = 0; i < words[w].text.size();) {
            int units = 1;
            const char32_t c = codePointAt(words[w].text, i, &units);
            if (!Fold::isFiller(c) && !isBreak(c)) {
                letters.push_back(Fold::fold(c));
                written += words[w].text.mid(i, units);
            }
            i += units;
        }
        if (letters.empty()) continue;
        for (qsizetype start = 0; start < text.size();) {
            int startUnits = 1;
            codePointAt(text, start, &startUnits);
            qsizetype at = start;
            bool spread = false;
            bool found = true;
            for (size_t j = 0; j < letters.size() && found; ++j) {
                int gap = 0;
                int units = 1;
                while (j > 0 && at < text.size()) {
                    const char32_t c = codePointAt(text, at, &units);
                    if (!Fold::isFiller(c) || isBreak(c)) break;
                    ++gap;
                    at += units;
                }
                if (gap > maxFillers || at >= text.size()) {
                    found = false;
                    break;
                }
                spread = spread || gap > 0;
                const char32_t c = codePointAt(text, at, &units);
                found = !isBreak(c) && !Fold::isFiller(c) && Fold::fold(c) == letters[j];
                at += units;
            }
            if (found && words[w].exact) found = !spread && text.mid(start, at - start) == written;
            if (found && isLatin(letters.front()) && latinAt(text, start - 1)) found = false;
            if (found && isLatin(letters.back()) && latinAt(text, at)) found = false;
            if (found) hits.append({start, at - start, w});
            start += startUnits;
        }
    }
    std::stable_sort(hits.begin(), hits.end(), [](const WordHit& a, const WordHit& b) {
        if (a.end() != b.end()) return a.end() < b.end();
        if (a.length != b.length) return a.length > b.length;
        return a.word < b.word;
    });
    return hits;
}

} // namespace

class TestWordMatcher : public QObject {
    Q_OBJECT
private slots:
    void places_data();
    void places();
    void exactWords_data();
    void exactWords();
    void longestOnly();
    void emptyLists();
    void hugeList();
    void stopsWhenAsked();
    void agreesWithNaiveScan();
    void agreesWithPlainSearch();
};

void TestWordMatcher::places_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    const QStringList lin{QStringLiteral("林远")};
    QTest::newRow("plain") << lin << QStringLiteral("他叫林远。") << "2+2:0";
    QTest::newRow("twice in a line") << lin << QStringLiteral("林远和林远") << "0+2:0 3+2:0";
    QTest::newRow("absent") << lin << QStringLiteral("林中远山") << "";
    // Fillers between the letters, up to three in a row.
    QTest::newRow("space") << lin << QStringLiteral("叫林 远") << "1+3:0";
    QTest::newRow("full-width space") << lin << QStringLiteral("林\u3000远") << "0+3:0";
    QTest::newRow("star") << lin << QStringLiteral("林*远") << "0+3:0";
    QTest::newRow("full-width star") << lin << QStringLiteral("林＊远") << "0+3:0";
    QTest::newRow("dot") << lin << QStringLiteral("林.远") << "0+3:0";
    QTest::newRow("middle dot") << lin << QStringLiteral("林·远") << "0+3:0";
    QTest::newRow("underscore") << lin << QStringLiteral("林_远") << "0+3:0";
    QTest::newRow("zero-width space") << lin << QStringLiteral("林\u200b远") << "0+3:0";
    QTest::newRow("zero-width joiner") << lin << QStringLiteral("林\u200d远") << "0+3:0";
    QTest::newRow("three mixed") << lin << QStringLiteral("林 *·远") << "0+5:0";
    QTest::newRow("four is too many") << lin << QStringLiteral("林 * ·远") << "";
    // Characters in no word are passed over in runs; fillers around them still count.
    QTest::newRow("other letter among fillers") << lin << QStringLiteral("林 甲 远") << "";
    QTest::newRow("fillers after other letters") << lin << QStringLiteral("甲乙 * ·林远") << "6+2:0";
    QTest::newRow("words amid other letters") << QStringList{QStringLiteral("林远"), QStringLiteral("远山")}
                                              << QStringLiteral("甲乙林远山丙") << "2+2:0 3+2:1";
    QTest::newRow("fillers around stay outside") << lin << QStringLiteral(" *林远* ") << "2+2:0";
    QTest::newRow("filler in the listed word")
        << QStringList{QStringLiteral("林 远")} << QStringLiteral("林远") << "0+2:0";
    // Widths and case.
    const QStringList qq{QStringLiteral("QQ群")};
    QTest::newRow("full-width letters") << qq << QStringLiteral("加ＱＱ群") << "1+3:0";
    QTest::newRow("lower case") << qq << QStringLiteral("加qq群") << "1+3:0";
    QTest::newRow("listed full-width") << QStringList{QStringLiteral("ＡＢ")} << QStringLiteral("看ab片") << "1+2:0";
    QTest::newRow("full-width digits") << QStringList{QStringLiteral("64")} << QStringLiteral("第６４条") << "1+2:0";
    // A Latin word stands on its own: not inside a longer one, also not across a space.
    const QStringList av{QStringLiteral("av")};
    QTest::newRow("latin inside a word") << av << QStringLiteral("I have it") << "";
    QTest::newRow("latin beside hanzi") << av << QStringLiteral("看av片") << "1+2:0";
    QTest::newRow("latin spread") << av << QStringLiteral("看a v片") << "1+3:0";
    QTest::newRow("latin across words") << QStringList{QStringLiteral("sex")} << QStringLiteral("is example") << "";
    QTest::newRow("digits inside a number") << QStringList{QStringLiteral("64")} << QStringLiteral("1964年") << "";
    // Traditional and simplified, either way round.
    QTest::newRow("traditional text") << QStringList{QStringLiteral("后来")} << QStringLiteral("後來如此") << "0+2:0";
    QTest::newRow("traditional word") << QStringList{QStringLiteral("發財")} << QStringLiteral("恭喜发财") << "2+2:0";
    QTest::newRow("taiwan variant") << QStringList{QStringLiteral("里面")} << QStringLiteral("裡面") << "0+2:0";
    QTest::newRow("traditional and spread") << lin << QStringLiteral("林 遠") << "0+3:0";
    // Overlapping words: all of them, ending order, longest first at one end.
    const QStringList names{QStringLiteral("林远"), QStringLiteral("林远山"), QStringLiteral("远山")};
    QTest::newRow("inside a longer word") << names << QStringLiteral("见林远山") << "1+2:0 1+3:1 2+2:2";
    QTest::newRow("chained") << QStringList{QStringLiteral("ab"), QStringLiteral("bc")} << QStringLiteral("你abc")
                             << "";
    QTest::newRow("overlap hanzi") << QStringList{QStringLiteral("再接"), QStringLiteral("接再厉")}
                                   << QStringLiteral("再接再厉") << "0+2:0 1+3:1";
    QTest::newRow("suffix of another") << QStringList{QStringLiteral("大山"), QStringLiteral("山")}
                                       << QStringLiteral("大山") << "0+2:0 1+1:1";
    QTest::newRow("same word twice") << QStringList{QStringLiteral("林远"), QStringLiteral("林遠")}
                                     << QStringLiteral("林远") << "0+2:0 0+2:1";
    // Line ends: a word never crosses one, and one right before a break is found.
    QTest::newRow("across LF") << lin << QStringLiteral("林\n远") << "";
    QTest::newRow("across CR LF") << lin << QStringLiteral("林\r\n远") << "";
    QTest::newRow("across CR") << lin << QStringLiteral("林\r远") << "";
    QTest::newRow("at line end") << lin << QStringLiteral("甲林远\r\n乙林远") << "1+2:0 6+2:0";
    QTest::newRow("at text end") << lin << QStringLiteral("乙林远") << "1+2:0";
    // Characters beyond the BMP take two units in the text.
    QTest::newRow("surrogate pair word") << QStringList{QStringLiteral("𠀀好")} << QStringLiteral("a𠀀好") << "1+3:0";
    QTest::newRow("surrogate pair before") << lin << QStringLiteral("𠀀林远") << "2+2:0";
    QTest::newRow("surrogate pair between") << lin << QStringLiteral("林𠀀远") << "";
    QTest::newRow("lone surrogate") << lin << QStringLiteral("林") + QChar(0xD800) + QStringLiteral("林远") << "2+2:0";
    QTest::newRow("escaped byte") << lin << QStringLiteral("林") + QChar(0xDC81) + QStringLiteral("远") << "";
}

void TestWordMatcher::places()
{
    QFETCH(QStringList, words);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const WordMatcher matcher(words);
    QCOMPARE(shown(matcher.find(text)), expected);
    QCOMPARE(matcher.count(text), matcher.find(text).size());
}

void TestWordMatcher::exactWords_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // 着名 folds like 著名: as an exact word only the wrong form itself is a place.
    QTest::newRow("wrong form") << QStringLiteral("很着名") << "1+2:0";
    QTest::newRow("right form") << QStringLiteral("很著名") << "";
    QTest::newRow("spread") << QStringLiteral("着 名") << "";
    QTest::newRow("full-width") << QStringLiteral("ＡＢ着名") << "2+2:0";
}

void TestWordMatcher::exactWords()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const WordMatcher matcher(QList<MatchWord>{{QStringLiteral("着名"), true}});
    QCOMPARE(shown(matcher.find(text)), expected);
}

void TestWordMatcher::longestOnly()
{
    const WordMatcher matcher(
        QStringList{QStringLiteral("林远"), QStringLiteral("林远山"), QStringLiteral("远山"), QStringLiteral("山中")});
    QCOMPARE(shown(WordMatcher::longestOnly(matcher.find(QStringLiteral("林远山中")))), QStringLiteral("0+3:1"));
    QCOMPARE(shown(WordMatcher::longestOnly(matcher.find(QStringLiteral("远山中林远")))),
             QStringLiteral("0+2:2 3+2:0"));
}

void TestWordMatcher::emptyLists()
{
    const WordMatcher none;
    QVERIFY(none.isEmpty());
    QCOMPARE(none.find(QStringLiteral("林远")).size(), 0);
    // Blank words and words of fillers only keep their numbers and are never found.
    const WordMatcher blank(QStringList{QString(), QStringLiteral(" * "), QStringLiteral("林远")});
    QCOMPARE(blank.wordCount(), 3);
    QCOMPARE(shown(blank.find(QStringLiteral("林 远 *"))), QStringLiteral("0+3:2"));
    QCOMPARE(blank.find(QString()).size(), 0);
}

void TestWordMatcher::hugeList()
{
    // 50,000 two- and three-letter words from a small alphabet: a dense automaton with long fail
    // chains.
    QStringList words;
    const QString letters = QStringLiteral("天地玄黄宇宙洪荒日月盈昃辰宿列张寒来暑往秋收冬藏");
    for (int i = 0; words.size() < 50000; ++i) {
        QString w;
        int n = i;
        do {
            w.append(letters[n % letters.size()]);
            n /= letters.size();
        } while (n);
        if (w.size() >= 2) words.append(w);
    }
    const WordMatcher matcher(words);
    QCOMPARE(matcher.wordCount(), 50000);
    const QString text = QStringLiteral("甲") + words[12345] + QStringLiteral("乙");
    const QList<WordHit> hits = matcher.find(text);
    // Every word inside the one written is found, among them the word itself.
    bool whole = false;
    for (const WordHit& h : hits) {
        QCOMPARE(text.mid(h.start, h.length), words[h.word]);
        whole = whole || (h.start == 1 && h.word == 12345);
    }
    QVERIFY(whole);
}

void TestWordMatcher::stopsWhenAsked()
{
    const WordMatcher matcher(QStringList{QStringLiteral("林远")});
    int seen = 0;
    matcher.scan(QStringLiteral("林远林远林远"), [&](const WordHit&) { return ++seen < 2; });
    QCOMPARE(seen, 2);
}

void TestWordMatcher::agreesWithNaiveScan()
{
    // Letters with their other forms (traditional, full width, upper case), one beyond the BMP,
    // fillers of every kind, line breaks and a character no word holds.
    const QStringList letters = {QStringLiteral("林"), QStringLiteral("远"), QStringLiteral("遠"),
                                 QStringLiteral("山"), QStringLiteral("a"),  QStringLiteral("Ａ"),
                                 QStringLiteral("b"),  QStringLiteral("1"),  QString::fromUcs4(U"\U00020000")};
    const QStringList others = {QStringLiteral(" "),  QStringLiteral("　"),     QStringLiteral("*"),
                                QStringLiteral("·"),  QStringLiteral("\u200b"), QStringLiteral("\n"),
                                QStringLiteral("\r"), QStringLiteral("的")};
    QRandomGenerator random(20261214);
    const auto pick = [&random](const QStringList& from) { return from.at(random.bounded(int(from.size()))); };
    for (int round = 0; round < 400; ++round) {
        QList<MatchWord> words;
        const int wordCount = 1 + random.bounded(6);
        for (int w = 0; w < wordCount; ++w) {
            MatchWord word;
            const int length = 1 + random.bounded(4);
            for (int i = 0; i < length; ++i) {
                if (i > 0 && random.bounded(8) == 0) word.text += pick(others);
                word.text += pick(letters);
            }
            word.exact = random.bounded(4) == 0;
            words.append(word);
        }
        const int maxFillers = random.bounded(4);
        QString text;
        const int textLength = random.bounded(60);
        for (int i = 0; i < textLength; ++i) text += random.bounded(3) == 0 ? pick(others) : pick(letters);
        const WordMatcher matcher(words, maxFillers);
        const QList<WordHit> expected = naiveFind(words, maxFillers, text);
        if (matcher.find(text) != expected) {
            QStringList listed;
            for (const MatchWord& w : words) listed << (w.exact ? QStringLiteral("=") : QString()) + w.text;
            QFAIL(qPrintable(QStringLiteral("words %1, fillers %2, text \"%3\": %4 instead of %5")
                                 .arg(listed.join(QLatin1Char('|')))
                                 .arg(maxFillers)
                                 .arg(text, shown(matcher.find(text)), shown(expected))));
        }
    }
}

void TestWordMatcher::agreesWithPlainSearch()
{
    // Random words over a few letters (shared beginnings, words inside words, repeats, many
    // children to a state and long fail chains) against a letter-by-letter search of random text.
    const QString letters = QStringLiteral("天地玄黄宇宙洪荒日月盈昃辰宿列张寒来暑往秋收冬藏\U00020BB7");
    QRandomGenerator random(3);
    const auto randomText = [&](int length, int alphabet) {
        QString out;
        for (int i = 0; i < length; ++i) {
            const int k = int(random.bounded(alphabet));
            out += k == letters.size() - 2 ? letters.sliced(k, 2) : letters.sliced(k, 1);
        }
        return out;
    };
    for (int round = 0; round < 40; ++round) {
        const int alphabet = 2 + round % (int(letters.size()) - 3);
        QStringList words;
        const int count = 1 + int(random.bounded(round < 20 ? 20 : 400));
        for (int i = 0; i < count; ++i) words.append(randomText(1 + int(random.bounded(round % 2 ? 3 : 8)), alphabet));
        const QString text = randomText(500, alphabet);
        QList<WordHit> expected;
        for (qsizetype end = 1; end <= text.size(); ++end)
            for (int w = 0; w < words.size(); ++w)
                if (QStringView(text).first(end).endsWith(words[w]))
                    expected.append({end - words[w].size(), words[w].size(), w});
        std::stable_sort(expected.begin(), expected.end(), [](const WordHit& a, const WordHit& b) {
            if (a.end() != b.end()) return a.end() < b.end();
            if (a.length != b.length) return a.length > b.length;
            return a.word < b.word;
        });
        // A surrogate pair is one letter: a place never starts inside one.
        expected.removeIf([&](const WordHit& h) { return text[h.start].isLowSurrogate(); });
        const WordMatcher matcher(words);
        QCOMPARE(shown(matcher.find(text)), shown(expected));
    }
}

QTEST_GUILESS_MAIN(TestWordMatcher)
#include "test_wordmatcher.moc"
