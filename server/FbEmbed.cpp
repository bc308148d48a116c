/*
 * Prepares the process for Firebird's embedded engine and keeps small helpers for paths, users and
 * error texts. prepareEmbeddedRoot() fills a root folder with links and a configuration, then
 * points the engine at it through environment variables, which child processes such as gbak
 * inherit. It therefore has to run before the first attachment and before a tool is started. An
 * empty host means the embedded engine throughout.
 */
#include "FbEmbed.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <ibase.h>
#include <stdexcept>

namespace fb {

namespace {
// Tried in this order; the first one with a plugins folder is taken.
const char *const systemRoots[] = {"/usr/lib/x86_64-linux-gnu/firebird/3.0",
                                   "/usr/lib/aarch64-linux-gnu/firebird/3.0", "/usr/lib/firebird/3.0"};
} // namespace

QString statusText(const ISC_STATUS *status)
{
    QString text;
    char buf[512];
    const ISC_STATUS *p = status;
    // fb_interpret() moves p along the vector and returns 0 once no message is left.
    while (fb_interpret(buf, sizeof buf, &p)) {
        if (!text.isEmpty())
            text += QLatin1Char(' ');
        text += QString::fromUtf8(buf);
    }
    return text;
}

QString embeddedRoot(const QString &dataDir)
{
    return dataDir + QStringLiteral("/.firebird");
}

QString prepareEmbeddedRoot(const QString &rootDir)
{
    QString system;
    for (const char *r : systemRoots)
        if (QFileInfo::exists(QString::fromLatin1(r) + QStringLiteral("/plugins"))) {
            system = QString::fromLatin1(r);
            break;
        }
    if (system.isEmpty())
        return QStringLiteral("Firebird 3 engine not found (install firebird3.0-server-core)");
    QDir().mkpath(rootDir);
    for (const char *name : {"plugins", "intl", "plugins.conf", "firebird.msg", "UDF"}) {
        const QString link = rootDir + QLatin1Char('/') + QString::fromLatin1(name);
        const QString target = system + QLatin1Char('/') + QString::fromLatin1(name);
        const QFileInfo now(link);
        if (now.isSymLink() && now.symLinkTarget() == target)
            continue;
        // Both tests are needed: exists() is false for a link whose target is gone, yet that link
        // would block the new one.
        if (now.isSymLink() || now.exists())
            QFile::remove(link);
        // A part the system does not have is passed over without an error.
        if (QFileInfo::exists(target) && !QFile::link(target, link))
            return QStringLiteral("cannot link %1 into %2").arg(target, rootDir);
    }
    // Each attachment of SuperClassic has a page cache of its own, 256 pages
    // by default: a page of a list joining rows all over a large library
    // read most of its pages from the file again.
    const QByteArray config =
        "ServerMode = SuperClassic\nProviders = Remote,Engine12,Loopback\n"
        "AuthClient = Srp, Legacy_Auth\nWireCrypt = Enabled\nDefaultDbCachePages = 1024\n";
    QFile conf(rootDir + QStringLiteral("/firebird.conf"));
    // Rewritten only when the content differs; QSaveFile puts the new file in place whole, so
    // another process never reads half of it.
    if (!conf.open(QIODevice::ReadOnly) || conf.readAll() != config) {
        conf.close();
        QSaveFile fresh(conf.fileName());
        if (!fresh.open(QIODevice::WriteOnly) || fresh.write(config) != config.size() || !fresh.commit())
            return QStringLiteral("cannot write %1").arg(conf.fileName());
    }
    qputenv("FIREBIRD", QFile::encodeName(rootDir));
    // Lock files of the engine go beside the databases' root, not /tmp.
    const QString lock = rootDir + QStringLiteral("/lock");
    QDir().mkpath(lock);
    qputenv("FIREBIRD_LOCK", QFile::encodeName(lock));
    return {};
}

QString toolPath(const QString &name)
{
    // Debian's names; gstat is installed as fbstat there.
    static const QHash<QString, QString> tools{
        {QStringLiteral("isql-fb"), QStringLiteral("/usr/bin/isql-fb")},
        {QStringLiteral("gbak"), QStringLiteral("/usr/bin/gbak")},
        {QStringLiteral("gfix"), QStringLiteral("/usr/bin/gfix")},
        {QStringLiteral("gstat"), QStringLiteral("/usr/bin/fbstat")}};
    // An unknown name gives an empty string.
    return tools.value(name);
}

QString connectString(const QString &host, const QString &path)
{
    return host.isEmpty() ? path : host + QLatin1Char(':') + path;
}

void createDatabase(const QString &host, const QString &path)
{
    ISC_STATUS_ARRAY status{};
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    QString target = connectString(host, path);
    // The path stands inside an SQL string literal, so a quote is doubled: it's.fdb becomes
    // it''s.fdb.
    target.replace(QLatin1Char('\''), QStringLiteral("''"));
    const QByteArray sql =
        QStringLiteral("CREATE DATABASE '%1' USER '%2' PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8")
            .arg(target, QString::fromLatin1(OwnerUser))
            .toUtf8();
    // CREATE DATABASE makes its own attachment, hence the empty handles going in. On success db is
    // attached and must be detached again.
    if (isc_dsql_execute_immediate(status, &db, &tr, 0, sql.constData(), 3, nullptr))
        throw std::runtime_error(
            QStringLiteral("cannot create database %1: %2").arg(path, statusText(status)).toStdString());
    isc_detach_database(status, &db);
}

QString userForKind(QChar kind)
{
    switch (kind.toLatin1()) {
    case 'L':
        return QStringLiteral("Q_ADMIN");
    case 'I':
        return QStringLiteral("Q_DESK");
    case 'A':
        return QStringLiteral("Q_INTAKE");
    case 'S':
        return QStringLiteral("Q_SEARCH");
    }
    // A kind not named above gets the search user.
    return QStringLiteral("Q_SEARCH");
}

} // namespace fb
