// bench-libs: qh_toolkit
// Decoding and encoding 8 MB of Chinese text with the program's codec, against Qt's bare "GBK"
// converter on the same bytes. The codec must keep at least half the converter's speed.
#include "toolkit/codec.h"

#include <benchmark/benchmark.h>

#include <QRandomGenerator>
#include <QStringDecoder>
#include <QStringEncoder>

namespace {

// Chinese prose as an author writes it: GB2312 characters, full-width punctuation, some ASCII,
// paragraphs ended by CR LF.
const QByteArray& chineseBytes()
{
    static const QByteArray bytes = [] {
        constexpr qsizetype kSize = 8 * 1024 * 1024;
        QRandomGenerator random(936);
        const QByteArray punctuation[] = {"\xA3\xAC", "\xA1\xA3", "\xA3\xA1", "\xA1\xB0", "\xA1\xB1"};
        QByteArray out;
        out.reserve(kSize + 64);
        while (out.size() < kSize) {
            const quint32 r = random.bounded(100);
            if (r < 85) {
                out.append(char(0xB0 + random.bounded(0xF7 - 0xB0 + 1)));
                out.append(char(0xA1 + random.bounded(0xFE - 0xA1 + 1)));
            } else if (r < 95) {
                out.append(punctuation[random.bounded(5)]);
            } else if (r < 99) {
                out.append(char('a' + random.bounded(26)));
            } else {
                out.append("\r\n");
            }
        }
        return out;
    }();
    return bytes;
}

const QString& chineseText()
{
    static const QString text = QStringDecoder("GBK", QStringConverter::Flag::Stateless).decode(chineseBytes());
    return text;
}

void QtGbkDecode(benchmark::State& state)
{
    const QByteArray& bytes = chineseBytes();
    for (auto _ : state) {
        QStringDecoder decoder("GBK", QStringConverter::Flag::Stateless);
        QString text = decoder.decode(bytes);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void CodecDecodeGbk(benchmark::State& state)
{
    const QByteArray& bytes = chineseBytes();
    for (auto _ : state) {
        QString text = Codec::decodeGbk(bytes);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

// With the encoding detection a file read goes through.
void CodecDecodeDetect(benchmark::State& state)
{
    const QByteArray& bytes = chineseBytes();
    for (auto _ : state) {
        DecodedText decoded = Codec::decode(bytes);
        benchmark::DoNotOptimize(decoded.text.data());
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void QtGbkEncode(benchmark::State& state)
{
    const QString& text = chineseText();
    for (auto _ : state) {
        QStringEncoder encoder("GBK", QStringConverter::Flag::Stateless);
        QByteArray bytes = encoder.encode(text);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * chineseBytes().size());
}

void CodecEncodeGbk(benchmark::State& state)
{
    const QString& text = chineseText();
    for (auto _ : state) {
        QByteArray bytes = Codec::encodeGbk(text);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * chineseBytes().size());
}

// A save into an LF file rewrites every break of the text; a CR LF file's text is only scanned.
void CodecWithLineEnds(benchmark::State& state)
{
    const QString& text = chineseText();
    const LineEnd lineEnd = state.range(0) ? LineEnd::Lf : LineEnd::CrLf;
    for (auto _ : state) {
        QString written = Codec::withLineEnds(text, lineEnd);
        benchmark::DoNotOptimize(written.data());
    }
    state.SetBytesProcessed(state.iterations() * chineseBytes().size());
}

// The tables are built once per process: the code page 936 ones on first use, the four-byte
// ones when a character beyond code page 936 first turns up. Each runs once, first.
void CodecFirstUseGbkTables(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(Codec::gbkCode(u'中'));
}

void CodecFirstUseFourByteTables(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(Codec::encodeGbk(QStringView(u"\u1E3F")));
}

} // namespace

BENCHMARK(CodecFirstUseGbkTables)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(CodecFirstUseFourByteTables)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(QtGbkDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(CodecDecodeGbk)->Unit(benchmark::kMillisecond);
BENCHMARK(CodecDecodeDetect)->Unit(benchmark::kMillisecond);
BENCHMARK(QtGbkEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(CodecWithLineEnds)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(CodecEncodeGbk)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
