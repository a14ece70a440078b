#include "central/CentralConnection.h"

#include <gtest/gtest.h>

namespace {

struct Case
{
    const char* text;
    const char* conninfo; // empty: refused
};

// What the driver is handed, or that the text is refused. connect_timeout and application_name are
// added unless given.
TEST(CentralConnection, TurnsSettingsIntoConninfoAndRefusesPasswords)
{
    const Case cases[] = {
        {"host=ho.bank.example dbname=central user=branch sslmode=verify-full",
         "host='ho.bank.example' dbname='central' user='branch' sslmode='verify-full' connect_timeout='10' "
         "application_name='quvelcall'"},
        {"  host = h  dbname='my db' connect_timeout=3 application_name=x",
         "host='h' dbname='my db' connect_timeout='3' application_name='x'"},
        {"dbname='it\\'s'", "dbname='it\\'s' connect_timeout='10' application_name='quvelcall'"},
        {"headoffice", "service='headoffice' connect_timeout='10' application_name='quvelcall'"},
        {"postgresql://branch@ho.example:5433/central?sslmode=verify-full",
         "host='ho.example' port='5433' user='branch' dbname='central' sslmode='verify-full' "
         "connect_timeout='10' application_name='quvelcall'"},
        {"host=h password=secret", ""},
        {"host=h PASSWORD = 'se cret'", ""},
        {"postgresql://branch:secret@h/central", ""},
        {"host=h dbname='unclosed", ""},
        {"host name", ""},
        {"", ""},
        {"host=a;b", ""},
    };
    for (const Case& c : cases) {
        QString error;
        const std::optional<QString> got = CentralConnection::conninfo(QString::fromUtf8(c.text), &error);
        if (*c.conninfo == 0) {
            EXPECT_FALSE(got) << c.text;
            EXPECT_FALSE(error.isEmpty()) << c.text;
            EXPECT_FALSE(error.contains(QStringLiteral("secret"))) << "the error repeats the password";
        } else {
            ASSERT_TRUE(got) << c.text << ": " << error.toStdString();
            EXPECT_EQ(got->toStdString(), c.conninfo);
        }
    }
}

TEST(CentralConnection, PasswordRefusalSaysWhereItBelongs)
{
    QString error;
    EXPECT_FALSE(CentralConnection::conninfo(QStringLiteral("host=h password=secret"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral(".pgpass"))) << error.toStdString();
}

TEST(CentralConnection, RedactedHidesPasswordsForTheLog)
{
    EXPECT_EQ(CentralConnection::redacted(QStringLiteral("host=h password=secret user=u")).toStdString(),
              "host=h password=*** user=u");
    EXPECT_FALSE(CentralConnection::redacted(QStringLiteral("postgresql://u:secret@h/db"))
                     .contains(QStringLiteral("secret")));
    EXPECT_FALSE(CentralConnection::redacted(QStringLiteral("password='unclosed secret"))
                     .contains(QStringLiteral("secret")));
}

} // namespace
