// Cost of decoding a translation reply as it grows: hostile shapes (only '<', only '&',
// tags never closed) and plain prose, at 160 000 to 2.56 million characters. Prints the time
// per million characters at each size, so that growth faster than the text shows at a
// glance: a linear decoder keeps that figure flat.
//
//   bench_html_text_decoding [largest size in characters, default 2560000]

#include "translation/HTMLTextDecoding.h"

#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

using namespace rezuror;
using Clock = std::chrono::steady_clock;

int main(int argc, char** argv)
{
    const qsizetype largest = argc > 1 ? std::max(160000LL, std::atoll(argv[1])) : 2560000;
    struct Shape {
        const char* name;
        const char* piece;
    };
    const Shape shapes[] = {
        {"only '<'", "<"},
        {"tags never closed", "<a"},
        {"only '&'", "&"},
        {"references", "&amp; "},
        {"prose with markup", "Good <b>morning</b> &amp; welcome.<br>"},
    };
    std::printf("%-20s %10s %10s %14s\n", "shape", "characters", "decoded", "ms per million");
    for (const Shape& shape : shapes) {
        for (qsizetype size = 160000; size <= largest; size *= 2) {
            const QString piece = QString::fromLatin1(shape.piece);
            const QString fragment = piece.repeated(size / piece.size());
            const Clock::time_point start = Clock::now();
            const QString text = decodedHTMLText(fragment);
            const double milliseconds =
                std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            std::printf(
                "%-20s %10lld %10lld %14.1f\n", shape.name, static_cast<long long>(fragment.size()),
                static_cast<long long>(text.size()), milliseconds * 1e6 / double(fragment.size()));
        }
    }
    return 0;
}
