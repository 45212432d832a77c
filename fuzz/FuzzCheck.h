#pragma once

// What the fuzz targets share: a check that stops the run like a crash, so that libFuzzer
// keeps the input that broke a rule of the code.

#include <QByteArray>
#include <QDebug>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace kelu::fuzz
{

[[noreturn]] inline void fail(const char* rule, const QString& detail = {})
{
    std::fprintf(stderr, "fuzz check failed: %s\n%s\n", rule, qUtf8Printable(detail));
    std::abort();
}

#define KELU_FUZZ_CHECK(condition, detail)                                                                   \
    do {                                                                                                     \
        if (!(condition))                                                                                    \
            ::kelu::fuzz::fail(#condition, detail);                                                          \
    } while (false)

inline QByteArray bytes(const std::uint8_t* data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

} // namespace kelu::fuzz
