#include "SafeZip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <stdexcept>
#include <sys/stat.h>
#include <zip.h>

namespace {

[[noreturn]] void refuse(const QString &msg)
{
    throw std::runtime_error(msg.toStdString());
}

} // namespace

bool IsSafeZipEntryName(const QString &name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QLatin1Char(':')))
        return false;
    QStringList parts = name.split(QLatin1Char('/'));
    if (name.endsWith(QLatin1Char('/'))) // a folder entry
        parts.removeLast();
    for (const QString &p : parts) {
        if (p.isEmpty() || p.startsWith(QLatin1Char('.')))
            return false;
        for (QChar c : p)
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                return false;
    }
    return !parts.isEmpty();
}

int UnzipChecked(const QString &zipFile, const QString &targetDir)
{
    int code = 0;
    zip_t *za = zip_open(QFile::encodeName(zipFile).constData(), ZIP_RDONLY, &code);
    if (!za)
        refuse(QStringLiteral("cannot open %1 (libzip error %2)").arg(zipFile).arg(code));
    struct Closer {
        zip_t *z;
        ~Closer() { zip_discard(z); }
    } closer{za};

    const zip_int64_t n = zip_get_num_entries(za, 0);
    if (n < 0 || n > MaxZipEntries)
        refuse(QStringLiteral("%1: too many entries").arg(zipFile));
    qint64 total = 0;
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        if (zip_stat_index(za, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) ||
            !(st.valid & ZIP_STAT_SIZE))
            refuse(QStringLiteral("%1: unreadable entry %2").arg(zipFile).arg(i));
        const QString name = QString::fromUtf8(st.name);
        if (!IsSafeZipEntryName(name))
            refuse(QStringLiteral("%1: refused entry name \"%2\"").arg(zipFile, name));
        zip_uint8_t opsys = 0;
        zip_uint32_t attr = 0;
        if (zip_file_get_external_attributes(za, zip_uint64_t(i), 0, &opsys, &attr) == 0 &&
            opsys == ZIP_OPSYS_UNIX) {
            const mode_t type = (attr >> 16) & S_IFMT;
            if (type != 0 && type != S_IFREG && type != S_IFDIR)
                refuse(QStringLiteral("%1: \"%2\" is a link or special file").arg(zipFile, name));
        }
        if (st.size > zip_uint64_t(MaxZipEntry))
            refuse(QStringLiteral("%1: \"%2\" is too large").arg(zipFile, name));
        total += qint64(st.size);
        if (total > MaxZipTotal)
            refuse(QStringLiteral("%1: the archive is too large").arg(zipFile));
    }
    int files = 0;
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_index(za, zip_uint64_t(i), 0, &st);
        const QString name = QString::fromUtf8(st.name);
        const QString path = targetDir + QLatin1Char('/') + name;
        if (name.endsWith(QLatin1Char('/'))) {
            QDir().mkpath(path);
            continue;
        }
        zip_file_t *zf = zip_fopen_index(za, zip_uint64_t(i), 0);
        if (!zf)
            refuse(QStringLiteral("%1: cannot read \"%2\"").arg(zipFile, name));
        // One byte more than declared shows an entry that lies about its size.
        QByteArray data(qsizetype(st.size) + 1, Qt::Uninitialized);
        qint64 got = 0;
        for (;;) {
            const zip_int64_t r = zip_fread(zf, data.data() + got, zip_uint64_t(data.size() - got));
            if (r < 0) {
                zip_fclose(zf);
                refuse(QStringLiteral("%1: \"%2\" is damaged").arg(zipFile, name));
            }
            if (r == 0)
                break;
            got += r;
            if (got == data.size())
                break;
        }
        zip_fclose(zf);
        if (got != qint64(st.size))
            refuse(QStringLiteral("%1: \"%2\" does not match its size").arg(zipFile, name));
        QDir().mkpath(QFileInfo(path).absolutePath());
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(data.constData(), got) != got || !out.commit())
            refuse(QStringLiteral("cannot write %1").arg(path));
        ++files;
    }
    return files;
}
