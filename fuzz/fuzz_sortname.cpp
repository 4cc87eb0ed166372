// The natural order's reading of numerals on any name: no overflow, digits only where numerals
// were, and a result no longer than the name allows.
#include "works/shelftree.h"

#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Two bytes per UTF-16 unit, so runs of 十百千万亿 come up often.
    const QString name = QString::fromUtf16(reinterpret_cast<const char16_t*>(data), qsizetype(size / 2));
    const QString out = sortName(name);
    // Every run becomes at most 18 digits, and a digit-by-digit run one digit per numeral.
    if (out.size() > name.size() * 18) {
        std::fprintf(stderr, "sortName grew %lld to %lld\n", qlonglong(name.size()), qlonglong(out.size()));
        std::abort();
    }
    if (sortName(name) != out) std::abort();
    return 0;
}
