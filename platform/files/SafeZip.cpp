/*
 * Unpacks and builds zip archives through libzip. UnzipChecked goes over the entries twice on one
 * open archive: the first pass judges names, file types and declared sizes without writing, the
 * second reads each entry and writes it out. ZipToMemory and ZipToFile share addEntries and differ
 * in where libzip puts the result; a list without entries takes a hand-made empty archive instead.
 * Failures throw std::runtime_error, so each libzip handle has to be released on the way out.
 */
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
    // Splitting keeps empty parts: "a//b" gives "a", "", "b" and is refused below, while the empty
    // part that ends "a/b/" is dropped first because it only marks a folder.
    QStringList parts = name.split(QLatin1Char('/'));
    if (name.endsWith(QLatin1Char('/'))) // a folder entry
        parts.removeLast();
    for (const QString &p : parts) {
        // The test for a leading dot covers "." and ".." as well as names such as ".profile".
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
    // Discards the archive on every way out, including the throws from refuse(). It was opened
    // read-only, so there are no changes to lose.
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
        // libzip sets a bit in st.valid for each field it could fill in; without the bits for name
        // and size those fields must not be read.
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
            // The upper 16 bits hold the Unix mode. A symbolic link with mode 0120777 gives
            // 0120000 after the mask and is refused; 0 means that the archiver stored no file
            // type, and passes.
            const mode_t type = (attr >> 16) & S_IFMT;
            if (type != 0 && type != S_IFREG && type != S_IFDIR)
                refuse(QStringLiteral("%1: \"%2\" is a link or special file").arg(zipFile, name));
        }
        // Compared unsigned, before the cast below, so that a huge declared size cannot turn
        // negative and slip under the limit.
        if (st.size > zip_uint64_t(MaxZipEntry))
            refuse(QStringLiteral("%1: \"%2\" is too large").arg(zipFile, name));
        // The sum cannot overflow: an entry adds at most 64 MiB and the limit is tested after
        // each. Eight entries of 64 MiB just fit; one more byte is refused.
        total += qint64(st.size);
        if (total > MaxZipTotal)
            refuse(QStringLiteral("%1: the archive is too large").arg(zipFile));
    }
    int files = 0;
    // From here on files are written, and a throw leaves the entries before it on disk.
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
                // Closer only knows the archive, so the entry's own handle is closed before the
                // throw.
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
        // An archive need not have entries for its folders, so the parent is made for each file.
        QDir().mkpath(QFileInfo(path).absolutePath());
        // QSaveFile replaces an existing file only at commit(), so a failed write leaves the old
        // one in place.
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(data.constData(), got) != got || !out.commit())
            refuse(QStringLiteral("cannot write %1").arg(path));
        ++files;
    }
    return files;
}

// ---------------------------------------------------------------------------
// Writing

namespace {

[[noreturn]] void raise(const QString &msg)
{
    throw std::runtime_error(msg.toStdString());
}

// The smallest valid zip: an end-of-central-directory record and nothing else.
QByteArray emptyZip()
{
    // 4 bytes of signature and 18 zero bytes make the 22 bytes of the record: no entries, no
    // directory, no comment.
    return QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0');
}

void addEntries(zip_t *za, const QList<ZipEntry> &entries)
{
    for (const ZipEntry &e : entries) {
        // The source stands for the whole file, from offset 0 to its end. Its data is read when
        // the archive is closed, so read errors can also show up at zip_close.
        zip_source_t *src = zip_source_file(za, QFile::encodeName(e.file).constData(), 0, -1);
        if (!src)
            raise(QStringLiteral("cannot read %1: %2").arg(e.file, QString::fromUtf8(zip_strerror(za))));
        // On success the archive owns src; on failure it is still ours and must be freed. With
        // ZIP_FL_OVERWRITE a later entry of the same name replaces the earlier one.
        if (zip_file_add(za, e.name.toUtf8().constData(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(src);
            raise(QStringLiteral("cannot add %1: %2").arg(e.name, QString::fromUtf8(zip_strerror(za))));
        }
    }
}

} // namespace

QByteArray ZipToMemory(const QList<ZipEntry> &entries)
{
    // libzip writes no archive when there are no entries, hence the ready-made one.
    if (entries.isEmpty())
        return emptyZip();
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t *buf = zip_source_buffer_create(nullptr, 0, 0, &err);
    if (!buf)
        raise(QStringLiteral("zip: %1").arg(QString::fromUtf8(zip_error_strerror(&err))));
    zip_t *za = zip_open_from_source(buf, ZIP_TRUNCATE, &err);
    if (!za) {
        zip_source_free(buf);
        raise(QStringLiteral("zip: %1").arg(QString::fromUtf8(zip_error_strerror(&err))));
    }
    // The archive takes over one reference to buf and drops it when closed or discarded. This
    // second one keeps the finished bytes readable after zip_close, and is why the paths below
    // free buf as well.
    zip_source_keep(buf);
    try {
        addEntries(za, entries);
    } catch (...) {
        zip_discard(za);
        zip_source_free(buf);
        throw;
    }
    if (zip_close(za) < 0) {
        // A failed zip_close leaves za open. Its message is copied first, since zip_discard frees
        // the text too.
        const QString msg = QString::fromUtf8(zip_strerror(za));
        zip_discard(za);
        zip_source_free(buf);
        raise(QStringLiteral("zip: %1").arg(msg));
    }
    QByteArray out;
    if (zip_source_open(buf) == 0) {
        zip_source_seek(buf, 0, SEEK_END);
        const zip_int64_t n = zip_source_tell(buf);
        zip_source_seek(buf, 0, SEEK_SET);
        out.resize(qsizetype(std::max<zip_int64_t>(n, 0)));
        // A short or failed read empties out, which the test below turns into an error; a real
        // archive is never empty.
        if (zip_source_read(buf, out.data(), zip_uint64_t(out.size())) != n)
            out.clear();
        zip_source_close(buf);
    }
    zip_source_free(buf);
    if (out.isEmpty())
        raise(QStringLiteral("zip: cannot read the archive back"));
    return out;
}

void ZipToFile(const QList<ZipEntry> &entries, const QString &toFile)
{
    // ZIP_EXCL below fails on an existing file, so an old archive is removed first and its entries
    // cannot mix with the new ones.
    QFile::remove(toFile);
    if (entries.isEmpty()) {
        QFile f(toFile);
        if (!f.open(QIODevice::WriteOnly) || f.write(emptyZip()) != emptyZip().size())
            raise(QStringLiteral("cannot write %1").arg(toFile));
        return;
    }
    int code = 0;
    zip_t *za = zip_open(QFile::encodeName(toFile).constData(), ZIP_CREATE | ZIP_EXCL, &code);
    if (!za)
        raise(QStringLiteral("cannot create %1 (libzip error %2)").arg(toFile).arg(code));
    try {
        addEntries(za, entries);
    } catch (...) {
        zip_discard(za);
        throw;
    }
    if (zip_close(za) < 0) {
        const QString msg = QString::fromUtf8(zip_strerror(za));
        zip_discard(za);
        // Removes whatever the failed close may have left under the final name.
        QFile::remove(toFile);
        raise(QStringLiteral("cannot write %1: %2").arg(toFile, msg));
    }
}
