#include "toolkit/codec.h"

#include <QStringDecoder>
#include <QStringEncoder>

// Placeholder until the table codec lands.
namespace Codec {
DecodedText decode(QByteArrayView bytes) { return {decodeGbk(bytes), TextEncoding::Gbk, true}; }
QString decodeGbk(QByteArrayView bytes, bool* lossless)
{
    QStringDecoder d("GBK", QStringConverter::Flag::Stateless);
    QString s = d.decode(bytes);
    if (lossless) *lossless = !d.hasError();
    return s;
}
QByteArray encodeGbk(QStringView text)
{
    QStringEncoder e("GBK");
    return e.encode(text);
}
QByteArray encode(QStringView text, TextEncoding encoding)
{
    if (encoding == TextEncoding::Gbk) return encodeGbk(text);
    QByteArray out = encoding == TextEncoding::Utf8Bom ? QByteArray("\xEF\xBB\xBF") : QByteArray();
    return out + text.toUtf8();
}
int gbkCode(char16_t unit) { return unit < 256 ? unit : 0x8000; }
} // namespace Codec
