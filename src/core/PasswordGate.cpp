/*
 * Checks and changes the configuration password held in the settings store, keeping it as an
 * Argon2 hash string made by libsodium. Each public check reads the stored value afresh and first
 * asks uncheckable(), which refuses a store that could not be read or a hash cut short, so
 * check(), isSet() and change() never take a damaged value for "no password". A plain-text value
 * from an older store is still compared, in constant time, and is then replaced by its hash
 * through migrate(). change() checks the old text before writing, and puts the old value back when
 * the store cannot be synced.
 */
#include "core/PasswordGate.h"

#include "platform/Logging.h"
#include "platform/SettingsStore.h"

#include <sodium.h>

const QString PasswordGate::kSection = QStringLiteral("Password");
const QString PasswordGate::kKey = QStringLiteral("Now");
const QString PasswordGate::kSupportKey = QStringLiteral("Support");

namespace {
// The result of the first sodium_init is kept in a function-local static, so later calls from any
// method return it at once; a failed start makes hash() return empty and isWholeHash() return
// false.
bool sodiumReady()
{
    // sodium_init is safe to call again, but once is all it needs.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// The stored hash is ASCII, so Latin-1 keeps its bytes; the entry goes in as UTF-8, the same
// encoding hash() used, so a password with non-ASCII letters matches the text it was set from.
bool verifyHash(const QString& stored, const QString& entry)
{
    const QByteArray hashText = stored.toLatin1();
    const QByteArray bytes = entry.toUtf8();
    // Constant-time comparison inside libsodium.
    return crypto_pwhash_str_verify(hashText.constData(), bytes.constData(), quint64(bytes.size())) == 0;
}
} // namespace

PasswordGate::PasswordGate(SettingsStore& store) : m_store(store)
{
    if (!sodiumReady())
        qCCritical(lcCore) << "libsodium failed to initialise; no password can be checked";
}

QString PasswordGate::hash(const QString& text)
{
    if (!sodiumReady())
        return QString();
    const QByteArray bytes = text.toUtf8();
    // libsodium fills this buffer with a NUL-terminated string, so fromLatin1 stops at the
    // terminator.
    char out[crypto_pwhash_STRBYTES];
    // Interactive limits: the prompt answers at once on the hall PC.
    if (crypto_pwhash_str(out, bytes.constData(), quint64(bytes.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return QString();
    return QString::fromLatin1(out);
}

bool PasswordGate::isHash(const QString& stored)
{
    // Both prefixes are needed: "$argon2id$..." does not start with "$argon2i$", since 'd' stands
    // where '$' would. What follows the prefix may still be cut or garbled, which isWholeHash
    // decides.
    return stored.startsWith(QLatin1String("$argon2id$")) || stored.startsWith(QLatin1String("$argon2i$"));
}

bool PasswordGate::isWholeHash(const QString& stored)
{
    if (!isHash(stored) || !sodiumReady())
        return false;
    const QByteArray text = stored.toLatin1();
    // libsodium writes a 32-byte hash: 43 characters of unpadded base64 after the last '$'.
    constexpr qsizetype kHashChars = 43;
    // Example: a string of 100 characters whose last '$' is at index 56 gives 100 - 56 - 1 = 43
    // and passes; the same string cut two characters short gives 41 and fails. isHash guarantees a
    // '$' exists.
    if (text.size() - text.lastIndexOf('$') - 1 != kHashChars)
        return false;
    // Decoding the parameters and salt; the limits only decide whether a rehash is due, not validity.
    const int decoded =
        stored.startsWith(QLatin1String("$argon2id$"))
            ? crypto_pwhash_argon2id_str_needs_rehash(text.constData(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                                      crypto_pwhash_MEMLIMIT_INTERACTIVE)
            : crypto_pwhash_argon2i_str_needs_rehash(text.constData(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                                     crypto_pwhash_MEMLIMIT_INTERACTIVE);
    // The needs_rehash functions return -1 only when the string cannot be decoded; 0 and 1 both
    // mean it could.
    return decoded != -1;
}

QString PasswordGate::uncheckable() const
{
    const QString problem = m_store.readProblem();
    if (!problem.isEmpty())
        return QStringLiteral("the settings store cannot be read (%1)").arg(problem);
    const QString stored = m_store.value(kSection, kKey, QString());
    // Also a hash cut before its "$argon2..." prefix was whole: not a password anyone typed.
    const bool hashLike =
        isHash(stored) || (stored.size() > 1 && QStringLiteral("$argon2i").startsWith(stored));
    // Example: a stored "$a" has two characters and begins "$argon2i", so it counts as hash-like,
    // fails isWholeHash and is reported damaged; a lone "$" is too short and is taken as a typed
    // password.
    if (hashLike && !isWholeHash(stored))
        return QStringLiteral("the stored password hash is damaged (cut off or garbled)");
    return {};
}

QString PasswordGate::reportAtStart()
{
    const QString why = uncheckable();
    if (why.isEmpty())
        return why;
    const QString message = QStringLiteral("No password can be checked: %1. The configuration stays closed "
                                           "until the store is mended or its key %2/%3 is removed.")
                                .arg(why, kSection, kKey);
    qCCritical(lcCore).noquote() << message;
    return message;
}

void PasswordGate::migrate(const QString& plain)
{
    // A plain text from an older store stays the password, but from now on only as its hash.
    const QString hashed = hash(plain);
    // On a hashing failure the plain text stays in the store and keeps working as the password.
    if (hashed.isEmpty()) {
        qCWarning(lcCore) << "the stored password could not be hashed; it is left as it was";
        return;
    }
    m_store.setValue(kSection, kKey, hashed);
    // The hashed value is not put back here: the plain text and its hash accept the same entry.
    if (!m_store.sync()) {
        qCWarning(lcCore) << "the stored password is plain text and its hash could not be written; the "
                             "next start tries again";
        return;
    }
    qCInfo(lcCore) << "the stored password was plain text and is now kept as a hash";
}

bool PasswordGate::isSet()
{
    // A password that cannot be checked counts as set, so the dialogs ask for one that every entry
    // then fails.
    if (!uncheckable().isEmpty())
        return true;
    const QString stored = m_store.value(kSection, kKey, QString());
    if (!stored.isEmpty() && !isHash(stored))
        migrate(stored);
    // stored was read before migrate, so a plain text just hashed still counts as set.
    return !stored.isEmpty();
}

bool PasswordGate::check(const QString& entry)
{
    if (const QString why = uncheckable(); !why.isEmpty()) {
        qCWarning(lcCore).noquote() << "password refused: no password can be checked," << why;
        return false;
    }
    const QString stored = m_store.value(kSection, kKey, QString());
    bool ok = false;
    if (stored.isEmpty()) {
        // With no password stored, only an empty entry passes.
        ok = entry.isEmpty();
    } else if (isHash(stored)) {
        ok = verifyHash(stored, entry);
    } else {
        const QByteArray a = stored.toUtf8();
        const QByteArray b = entry.toUtf8();
        // Sizes are compared first because sodium_memcmp needs equal lengths. migrate runs whether
        // the entry was right or not, so the plain text is hashed at its first check.
        ok = a.size() == b.size() && sodium_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
        migrate(stored);
    }
    qCInfo(lcCore) << (ok ? "password accepted" : "password refused");
    return ok;
}

PasswordGate::Change PasswordGate::change(const QString& oldText, const QString& newText,
                                          const QString& confirm)
{
    // The confirmation is tested before check(), so a mismatch costs no verification and logs no
    // refusal.
    if (confirm != newText)
        return Change::ConfirmMismatch;
    // check() refuses every entry when no password can be checked, so a damaged store gives
    // WrongOld here.
    if (!check(oldText))
        return Change::WrongOld;
    QString value;
    // An empty new text leaves value empty, which removes the password: afterwards only an empty
    // entry passes.
    if (!newText.isEmpty()) {
        value = hash(newText);
        if (value.isEmpty()) {
            qCWarning(lcCore) << "the new password could not be hashed; the old one stays";
            return Change::StoreFailed;
        }
    }
    // Read after check(), so when check() has just migrated a plain text, before is its hash.
    const QString before = m_store.value(kSection, kKey, QString());
    m_store.setValue(kSection, kKey, value);
    if (!m_store.sync()) {
        // Told that the old password still holds, the operator must find it so now and after a restart.
        m_store.setValue(kSection, kKey, before);
        qCWarning(lcCore) << "the new password could not be written to the settings; the old one stays";
        return Change::StoreFailed;
    }
    qCInfo(lcCore) << (newText.isEmpty() ? "password removed" : "password changed");
    return Change::Changed;
}

QString PasswordGate::supportLine() const
{
    // Read afresh on every call; empty when the key is missing.
    return m_store.value(kSection, kSupportKey, QString());
}
