#include "central/CentralConnection.h"

#include <gtest/gtest.h>

namespace {

// KA is spliced into the expected literals, so its place shows the order of the output. Given keys
// come first, in their given order. Missing defaults follow: connect_timeout, then these keepalive
// settings, then application_name.
#define KA "keepalives_idle='30' keepalives_interval='10' keepalives_count='3' tcp_user_timeout='60000'"

struct Case
{
    const char* text;
    // An empty literal is detected by its first character being zero.
    const char* conninfo; // empty: refused
};

// What the driver is handed, or that the text is refused. A connect timeout, TCP keepalives and a TCP
// user timeout (a dead peer noticed within a minute) and the application's name are added unless given.
TEST(CentralConnection, TurnsSettingsIntoConninfoAndRefusesPasswords)
{
    // A bare word becomes service=. A URI is split into host, port, user and dbname. A password is
    // refused in any case and with spaces around "=". Refused as well: a URI with user:password,
    // an unclosed quote, a word without "=", an empty text and a semicolon in a value.
    const Case cases[] = {
        {"host=ho.bank.example dbname=central user=branch sslmode=verify-full",
         "host='ho.bank.example' dbname='central' user='branch' sslmode='verify-full' "
         "connect_timeout='10' " KA " application_name='quvelcall'"},
        {"  host = h  dbname='my db' connect_timeout=3 application_name=x",
         "host='h' dbname='my db' connect_timeout='3' application_name='x' " KA},
        {"dbname='it\\'s'", "dbname='it\\'s' connect_timeout='10' " KA " application_name='quvelcall'"},
        {"headoffice", "service='headoffice' connect_timeout='10' " KA " application_name='quvelcall'"},
        {"postgresql://branch@ho.example:5433/central?sslmode=verify-full",
         "host='ho.example' port='5433' user='branch' dbname='central' sslmode='verify-full' "
         "connect_timeout='10' " KA " application_name='quvelcall'"},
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
            // Every password case uses "secret", so its absence shows the error never echoes the
            // password.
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

} // namespace
