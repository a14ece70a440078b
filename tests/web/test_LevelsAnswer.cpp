/*
 * Checks that LevelsAnswer::answer turns each query into a status and a JSON body with an "error"
 * member. A query it cannot read gives 400; a readable one against a journal file that does not
 * exist gives 503.
 */
#include "web/LevelsAnswer.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(LevelsAnswer, AQueryThatDoesNotReadIs400AndAMissingJournal503)
{
    QTemporaryDir dir;
    const QString journal = QDir(dir.path()).filePath(QStringLiteral("journal.sqlite"));
    // Each query with the status it must give: "by=counter" reads and reaches the missing journal,
    // "by=week" does not.
    const std::vector<std::pair<const char*, int>> cases{
        {"", 400},
        {"from=2026-12-13", 400},
        {"from=2026-12-13&to=2026-12-12", 400},
        {"from=2026-13-01&to=2026-12-12", 400},
        {"from=2025-01-01&to=2026-12-13", 400},
        {"from=2026-12-13&to=2026-12-13&by=week", 400},
        {"from=2026-12-13&to=2026-12-13&by=counter", 503},
        {"from=2026-12-13&to=2026-12-13", 503},
    };
    for (const auto& [query, expected] : cases) {
        int status = 0;
        const QByteArray body = LevelsAnswer::answer(journal, QUrlQuery(QString::fromLatin1(query)), &status);
        EXPECT_EQ(status, expected) << query;
        EXPECT_TRUE(QJsonDocument::fromJson(body).object().contains("error")) << query;
    }
    // The journal path lies in a fresh temporary directory, so any file there was made by these
    // calls.
    EXPECT_FALSE(QFile::exists(journal)); // reading never makes a journal
}
