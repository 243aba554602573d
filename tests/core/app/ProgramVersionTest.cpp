/*
 * Checks that version texts are brought to four numbers, that the build's own version belongs to
 * 1.3, and that the version marker in an address is filled in.
 */
#include "core/app/TProgramVersion.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

TEST(ProgramVersion, AlwaysFourNumbers) {
    // clang-format off
    const struct { const char* in; const char* out; } cases[] = {
        {"1.3.1.1", "1.3.1.1"},
        {"1.3.0",   "1.3.0.0"},
        {"2",       "2.0.0.0"},
        {" 1.3.0.7 ", "1.3.0.7"},
        {"",        "0.0.0.0"},
        {"1.x.0.0", "0.0.0.0"},
        {"1.2.3.4.5", "0.0.0.0"},
        {"1.-3",    "0.0.0.0"},
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(FourPartVersion(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
}

TEST(ProgramVersion, ComesFromTheBuild) {
    const QString version = ProgramVersion();
    // Only 1.3 is pinned, so the last two numbers can change without an edit here.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^1\\.3\\.\\d+\\.\\d+$")).match(version).hasMatch())
        << version.toStdString();
}

TEST(ProgramVersion, UpdateAddressCarriesTheVersion) {
    EXPECT_EQ(ExpandVersionMarker(QStringLiteral("https://h/download/update.html?pid=1&eid=1&ver=${VERSION}"),
                                  QStringLiteral("1.3.1.1")),
              QStringLiteral("https://h/download/update.html?pid=1&eid=1&ver=1.3.1.1"));
    EXPECT_EQ(ExpandVersionMarker(QStringLiteral("https://h/"), QStringLiteral("1.3.1.1")),
              QStringLiteral("https://h/"));
}

}  // namespace
