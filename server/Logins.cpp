/*
 * Keeps one login per kind, an id with a salted PBKDF2 hash, in the login table, and decides
 * whether a typed id and password match it. sweepOptions moves ids and passwords from the OPTIONS
 * row into that table, while resetAll clears both places. Changes go through read, alter and
 * upsert, because a row is written whole. verify works on a Record already read and needs no
 * database. Throttle is separate: it counts failures in memory under a mutex, and a caller puts
 * each try between begin and end with the same ticket.
 */
#include "Logins.h"

#include "Schema.h"

#include <QCryptographicHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <stdexcept>

namespace logins {

// Ties the KIND key of the login table to the id and password columns of OPTIONS. The lookups
// below return pointers into this array, so callers must not free them.
const KindColumns kindColumns[4] = {{QLatin1Char('L'), "ADMIN_ID", "ADMIN_PASS"},
                                    {QLatin1Char('I'), "IO_ID", "IO_PASS"},
                                    {QLatin1Char('A'), "ADD_ID", "ADD_PASS"},
                                    {QLatin1Char('S'), "SEARCH_ID", "SEARCH_PASS"}};

namespace {
// Applies to newly set passwords. Each record stores its own count, so raising this leaves
// existing hashes valid.
constexpr int DefaultIterations = 120000;

// Gives 32 hex characters for 16 random bytes. The hex text itself is what gets hashed and stored,
// so it must not be decoded before use.
QByteArray randomSalt()
{
    QByteArray salt(16, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(salt.data()), int(salt.size())) != 1)
        throw std::runtime_error("no random source for the password salt");
    return salt.toHex();
}

// Compares two texts in a time that does not depend on where they differ.
bool sameText(const QString &a, const QString &b)
{
    // CRYPTO_memcmp needs two buffers of one length. The digests are 32 bytes each, however long
    // the texts are.
    const QByteArray da = QCryptographicHash::hash(a.toUtf8(), QCryptographicHash::Sha256);
    const QByteArray db = QCryptographicHash::hash(b.toUtf8(), QCryptographicHash::Sha256);
    return CRYPTO_memcmp(da.constData(), db.constData(), size_t(da.size())) == 0;
}
} // namespace

const KindColumns *columnsForPassword(const QString &column)
{
    for (const auto &k : kindColumns)
        if (column.compare(QLatin1String(k.passColumn), Qt::CaseInsensitive) == 0)
            return &k;
    return nullptr;
}

const KindColumns *columnsForId(const QString &column)
{
    for (const auto &k : kindColumns)
        if (column.compare(QLatin1String(k.idColumn), Qt::CaseInsensitive) == 0)
            return &k;
    return nullptr;
}

// Returns 64 hex characters. The same password, salt and count give the same result, which is what
// verify relies on.
QByteArray hashPassword(const QString &password, const QByteArray &salt, int iterations)
{
    const QByteArray pw = password.toUtf8();
    unsigned char out[32];
    if (PKCS5_PBKDF2_HMAC(pw.constData(), int(pw.size()),
                          reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()),
                          iterations, EVP_sha256(), sizeof out, out) != 1)
        throw std::runtime_error("password hashing failed");
    return QByteArray(reinterpret_cast<const char *>(out), sizeof out).toHex();
}

// A kind without a row yields a default Record, not an error, so setId and setPassword can start
// from it and create the row.
Record read(QSqlDatabase &main, QChar kind)
{
    Record r;
    QSqlQuery q(main);
    q.prepare(QStringLiteral("SELECT LOGIN_ID, SALT, PASS_HASH, ITERATIONS FROM %1 WHERE KIND = ?")
                  .arg(QLatin1String(Schema::LoginTable)));
    q.addBindValue(QString(kind));
    if (!q.exec())
        throw std::runtime_error(q.lastError().text().toStdString());
    if (q.next()) {
        r.id = q.value(0).toString();
        r.salt = q.value(1).toString().toLatin1();
        r.hash = q.value(2).toString().toLatin1();
        r.iterations = q.value(3).toInt();
    }
    return r;
}

// Writes every column and keeps one row per kind through MATCHING. A caller that fills only some
// fields would wipe the others, so read the record first.
static void upsert(QSqlDatabase &main, QChar kind, const Record &r)
{
    QSqlQuery q(main);
    q.prepare(QStringLiteral("UPDATE OR INSERT INTO %1 (KIND, LOGIN_ID, SALT, PASS_HASH, ITERATIONS) "
                             "VALUES (?, ?, ?, ?, ?) MATCHING (KIND)")
                  .arg(QLatin1String(Schema::LoginTable)));
    q.addBindValue(QString(kind));
    q.addBindValue(r.id);
    q.addBindValue(QString::fromLatin1(r.salt));
    q.addBindValue(QString::fromLatin1(r.hash));
    q.addBindValue(r.iterations);
    if (!q.exec())
        throw std::runtime_error(q.lastError().text().toStdString());
}

void setId(QSqlDatabase &main, QChar kind, const QString &id)
{
    Record r = read(main, kind);
    r.id = id;
    upsert(main, kind, r);
}

void setPassword(QSqlDatabase &main, QChar kind, const QString &password)
{
    Record r = read(main, kind);
    // An empty password is stored as no hash at all, which verify accepts only with an empty
    // password. Otherwise each change draws a fresh salt, so setting the same password twice gives
    // different hashes.
    if (password.isEmpty()) {
        r.salt.clear();
        r.hash.clear();
        r.iterations = 0;
    } else {
        r.salt = randomSalt();
        r.iterations = DefaultIterations;
        r.hash = hashPassword(password, r.salt, r.iterations);
    }
    upsert(main, kind, r);
}

bool verify(const Record &r, const QString &id, const QString &password)
{
    // The same work whatever matches: a wrong id, a missing password and a
    // wrong password all cost one full hash, so the time of a reply tells nothing.
    static const QByteArray dummySalt = randomSalt();
    const bool hasHash = !r.hash.isEmpty();
    // Without a stored hash the result is thrown away; it is computed for its cost alone.
    const QByteArray h = hashPassword(password, hasHash ? r.salt : dummySalt,
                                      hasHash && r.iterations > 0 ? r.iterations : DefaultIterations);
    // Both results are worked out before they are joined. Writing the checks into one &&
    // expression would skip the second after a wrong id.
    const bool idOk = sameText(id, r.id);
    const bool passOk = hasHash ? h.size() == r.hash.size() &&
                                      CRYPTO_memcmp(h.constData(), r.hash.constData(), size_t(h.size())) == 0
                                : password.isEmpty();
    return idOk & passOk;
}

Throttle::Throttle(Policy p) : FPolicy(p) {}

// Grows by one step per failure beyond the free ones, up to maxDelay. With 3 free failures, the
// 3rd costs nothing and the 5th costs two steps.
std::chrono::milliseconds Throttle::penalty(int failures) const
{
    if (failures <= FPolicy.freeFailures)
        return std::chrono::milliseconds(0);
    return std::min(FPolicy.step * (failures - FPolicy.freeFailures), FPolicy.maxDelay);
}

// The caller must hold FMutex. Entries with a try in flight stay, since end() still has to lower
// their count. Shrinking to half the limit, not just below it, keeps the next calls from pruning
// again: with a limit of 1000, it stops at 500.
void Throttle::prune(Clock::time_point now)
{
    // Old entries first; under a flood of fresh ones, all that are not in use.
    for (bool all : {false, true}) {
        for (auto it = FEntries.begin(); it != FEntries.end();) {
            if (it->second.inFlight == 0 && (all || now - it->second.lastFailure > FPolicy.forgetAfter))
                it = FEntries.erase(it);
            else
                ++it;
        }
        if (FEntries.size() <= FPolicy.maxEntries / 2)
            return;
    }
}

// Map keys of a fixed size, whatever a client typed.
static QByteArray slot(char what, const QString &value)
{
    // The leading letter keeps an address and a key with the same text in separate entries.
    return what + QCryptographicHash::hash(value.toUtf8(), QCryptographicHash::Sha256);
}

Throttle::Ticket Throttle::begin(const QString &address, const QString &key)
{
    std::lock_guard lock(FMutex);
    const auto now = Clock::now();
    // Must come before the references below are taken, as erasing an entry would leave them
    // dangling.
    if (FEntries.size() > FPolicy.maxEntries)
        prune(now);
    Entry &a = FEntries[slot('a', address)];
    Entry &k = FEntries[slot('i', key)];
    for (Entry *e : {&a, &k})
        if (e->failures > 0 && now - e->lastFailure > FPolicy.forgetAfter)
            e->failures = 0;
    Ticket t;
    // The worse of the two records counts, so neither changing the id nor changing the address
    // alone escapes the delay.
    t.delay = std::max(penalty(a.failures), penalty(k.failures));
    // A delayed try holds a server thread; one address gets one at a time.
    if (t.delay.count() > 0 && a.inFlight > 0) {
        // A refused ticket has not raised inFlight, and end() returns at once for it. Tries
        // without a delay may overlap.
        t.refused = true;
        return t;
    }
    ++a.inFlight;
    t.address = address;
    t.key = key;
    return t;
}

void Throttle::end(const Ticket &t, bool success)
{
    if (t.refused)
        return;
    std::lock_guard lock(FMutex);
    const auto now = Clock::now();
    // Looked up anew, because the entries may have changed since begin(). The key's entry may even
    // have been pruned, in which case it starts again from zero.
    Entry &a = FEntries[slot('a', t.address)];
    Entry &k = FEntries[slot('i', t.key)];
    --a.inFlight;
    if (success) {
        // A right pair clears its id; the address's count only comes down by one.
        k.failures = 0;
        if (a.failures > 0)
            --a.failures;
        return;
    }
    ++a.failures;
    ++k.failures;
    a.lastFailure = k.lastFailure = now;
}

void sweepOptions(QSqlDatabase &main)
{
    QSqlQuery q(main);
    if (!q.exec(QStringLiteral("SELECT * FROM OPTIONS ROWS 1")) || !q.next())
        return;
    const QSqlRecord rec = q.record();
    QStringList sets;
    for (const auto &k : kindColumns) {
        // Columns are looked up by name and may be missing; such a column is skipped.
        const int ii = rec.indexOf(QLatin1String(k.idColumn));
        const int pi = rec.indexOf(QLatin1String(k.passColumn));
        if (ii >= 0)
            setId(main, k.kind, q.value(ii).toString());
        if (pi < 0)
            continue;
        // The marker means the password was moved earlier, so the stored hash must stay; hashing
        // the marker would make it the password. An empty value clears the hash and gets no
        // marker.
        const QString pass = q.value(pi).toString();
        if (pass == QLatin1String(PasswordMarker))
            continue;
        setPassword(main, k.kind, pass);
        if (!pass.isEmpty())
            sets << QStringLiteral("%1 = '%2'")
                        .arg(QLatin1String(k.passColumn), QLatin1String(PasswordMarker));
    }
    // Closes the cursor on OPTIONS before the same table is updated.
    q.finish();
    if (!sets.isEmpty())
        execOrThrow(main, QStringLiteral("UPDATE OPTIONS SET ") + sets.join(QStringLiteral(", ")));
    main.commit();
}

void resetAll(QSqlDatabase &main)
{
    execOrThrow(main, QStringLiteral("DELETE FROM %1").arg(QLatin1String(Schema::LoginTable)));
    QStringList sets;
    QSqlQuery q(main);
    if (q.exec(QStringLiteral("SELECT * FROM OPTIONS ROWS 1"))) {
        // Only the column names are needed, so no row is fetched and an empty OPTIONS table works
        // too. Ids are cleared along with passwords, or the next sweepOptions would bring them
        // back.
        const QSqlRecord rec = q.record();
        for (const auto &k : kindColumns)
            for (const char *c : {k.idColumn, k.passColumn})
                if (rec.indexOf(QLatin1String(c)) >= 0)
                    sets << QStringLiteral("%1 = NULL").arg(QLatin1String(c));
    }
    q.finish();
    if (!sets.isEmpty())
        execOrThrow(main, QStringLiteral("UPDATE OPTIONS SET ") + sets.join(QStringLiteral(", ")));
    main.commit();
}

} // namespace logins
