/*
 * Turns the text that names the head office's database into one libpq keyword=value string, and
 * opens a QPSQL connection with it. conninfo first decides which form the text is in: a URI, a
 * bare service name, or keyword=value pairs. The helpers turn it into lowercase keys with their
 * values. conninfo then refuses a password or any ';', writes every pair back single-quoted, and
 * adds the timeout and keepalive defaults the text did not set. open takes that result unchanged
 * and is the only step that touches the driver.
 */
#include "central/CentralConnection.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QUrl>
#include <QUrlQuery>

#include <utility>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<QString, QString>>;

// libpq's keyword = value list: values bare or in single quotes, with \' and \\ escaped.
bool parsePairs(const QString& text, Pairs* pairs)
{
    // A cursor over the text, where each loop reads one pair: 'host=db port=5433' gives (host, db)
    // then (port, 5433). Running out of text between pairs is the only way to return true.
    int i = 0;
    const int n = text.size();
    auto skipSpace = [&] {
        while (i < n && text.at(i).isSpace())
            ++i;
    };
    while (true) {
        skipSpace();
        if (i >= n)
            return true;
        QString key;
        while (i < n && !text.at(i).isSpace() && text.at(i) != QLatin1Char('='))
            key += text.at(i++);
        skipSpace();
        // A key with no '=' after it, or nothing before the '=', makes the whole text unreadable
        // rather than skipping that pair.
        if (key.isEmpty() || i >= n || text.at(i) != QLatin1Char('='))
            return false;
        ++i;
        skipSpace();
        QString value;
        // Inside quotes a backslash takes the next character as it is, so 'a\'b' yields a'b, and
        // spaces are kept; a missing closing quote fails the whole text.
        if (i < n && text.at(i) == QLatin1Char('\'')) {
            ++i;
            bool closed = false;
            while (i < n) {
                const QChar c = text.at(i++);
                if (c == QLatin1Char('\\') && i < n) {
                    value += text.at(i++);
                } else if (c == QLatin1Char('\'')) {
                    closed = true;
                    break;
                } else {
                    value += c;
                }
            }
            if (!closed)
                return false;
        } else {
            // A bare value ends at the first space, so it cannot hold one.
            while (i < n && !text.at(i).isSpace())
                value += text.at(i++);
        }
        // Keys are lowercased here so hasKey finds 'Password' as well as 'password'.
        pairs->emplace_back(key.toLower(), value);
    }
}

bool uriPairs(const QString& text, Pairs* pairs, bool* hasPassword)
{
    // Only the postgresql and postgres schemes are taken; StrictMode makes QUrl reject malformed
    // input instead of repairing it.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() ||
        (url.scheme() != QLatin1String("postgresql") && url.scheme() != QLatin1String("postgres")))
        return false;
    *hasPassword = !url.password().isEmpty();
    if (!url.host().isEmpty())
        pairs->emplace_back(QStringLiteral("host"), url.host());
    // QUrl gives -1 for a URI without a port, hence the test for a positive one.
    if (url.port() > 0)
        pairs->emplace_back(QStringLiteral("port"), QString::number(url.port()));
    if (!url.userName().isEmpty())
        pairs->emplace_back(QStringLiteral("user"), url.userName());
    // The path starts with '/', which is dropped here to leave the database name.
    const QString db = url.path().mid(1);
    if (!db.isEmpty())
        pairs->emplace_back(QStringLiteral("dbname"), db);
    const QUrlQuery query(url);
    for (const auto& [k, v] : query.queryItems(QUrl::FullyDecoded))
        pairs->emplace_back(k.toLower(), v);
    return true;
}

// A service name is one word of letters, digits, '_', '-' or '.'; anything else falls through to
// the keyword=value parser.
bool isServiceName(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (!c.isLetterOrNumber() && c != QLatin1Char('_') && c != QLatin1Char('-') && c != QLatin1Char('.'))
            return false;
    }
    return true;
}

QString quoted(const QString& value)
{
    // Backslashes are doubled before quotes are escaped, so the backslash added for a quote is not
    // doubled again: it's becomes 'it\'s'. This is the escaping parsePairs undoes.
    QString v = value;
    v.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    v.replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}

bool hasKey(const Pairs& pairs, const char* key)
{
    for (const auto& p : pairs) {
        if (p.first == QLatin1String(key))
            return true;
    }
    return false;
}

} // namespace

namespace CentralConnection {

std::optional<QString> conninfo(const QString& text, QString* error)
{
    const QString t = text.trimmed();
    Pairs pairs;
    bool uriPassword = false;
    if (t.isEmpty()) {
        *error = QStringLiteral("no central database is named");
        return std::nullopt;
    }
    // A '://' anywhere means a URI, and a text with no '=' that is one plain word is a service
    // name. Everything else must parse as keyword=value pairs.
    if (t.contains(QLatin1String("://"))) {
        if (!uriPairs(t, &pairs, &uriPassword)) {
            *error =
                QStringLiteral("the central database's URI cannot be read (postgresql://user@host:port/db)");
            return std::nullopt;
        }
    } else if (!t.contains(QLatin1Char('=')) && isServiceName(t)) {
        pairs.emplace_back(QStringLiteral("service"), t);
    } else if (!parsePairs(t, &pairs)) {
        *error =
            QStringLiteral("the central database's connection string cannot be read (keyword=value ...)");
        return std::nullopt;
    }
    // A password is refused whether it came in the URI's user part or as a password key.
    if (uriPassword || hasKey(pairs, "password")) {
        *error =
            QStringLiteral("the central connection holds a password; it is not used: a password must not "
                           "be kept in the settings or on the command line (others can read them, and "
                           "logs repeat them). Put it in an owner-only ~/.pgpass (chmod 600) or the "
                           "file passfile= names");
        return std::nullopt;
    }
    QString out;
    for (const auto& [k, v] : pairs) {
        // The driver turns every ';' of its options into a space.
        if (v.contains(QLatin1Char(';')) || k.contains(QLatin1Char(';'))) {
            *error =
                QStringLiteral("the central connection string holds a ';', which the driver cannot pass on");
            return std::nullopt;
        }
        // Every value is quoted on output, even one that was bare, so a value holding spaces comes
        // through whole.
        if (!out.isEmpty())
            out += QLatin1Char(' ');
        out += k + QLatin1Char('=') + quoted(v);
    }
    // A server that does not answer must not hold the shipper for minutes.
    if (!hasKey(pairs, "connect_timeout"))
        out += QStringLiteral(" connect_timeout='10'");
    // A connection whose peer vanished (a cut line, a server gone without a word) is noticed within a
    // minute instead of the system's TCP timeout of a quarter of an hour; the shipper then starts afresh.
    if (!hasKey(pairs, "keepalives_idle"))
        out += QStringLiteral(" keepalives_idle='30' keepalives_interval='10' keepalives_count='3'");
    if (!hasKey(pairs, "tcp_user_timeout"))
        out += QStringLiteral(" tcp_user_timeout='60000'");
    // Like the defaults above, this is added only when the text names none, so any value the text
    // gives wins.
    if (!hasKey(pairs, "application_name"))
        out += QStringLiteral(" application_name='quvelcall'");
    return out;
}

bool open(QSqlDatabase& db, const QString& connectionName, const QString& conninfo, QString* error)
{
    // Checked first, so a missing driver gives a readable message instead of an unusable
    // connection from addDatabase.
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
        *error = QStringLiteral("Qt's PostgreSQL driver is not installed (Debian: libqt6sql6-psql)");
        return false;
    }
    // The connection is registered under connectionName until removeDatabase is called with that
    // name, as CentralDelivery::disconnect does.
    db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    db.setConnectOptions(conninfo);
    if (!db.open()) {
        *error = db.lastError().text();
        return false;
    }
    return true;
}

} // namespace CentralConnection
