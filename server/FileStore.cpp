#include "FileStore.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <stdexcept>
#include <sys/stat.h>
#include <zip.h>

namespace filestore {

namespace {

[[noreturn]] void raise(const QString &msg)
{
    throw std::runtime_error(msg.toStdString());
}

QString join(const QString &dir, const QString &name)
{
    return dir + QLatin1Char('/') + name;
}

struct IniSection {
    QString name;
    QList<std::pair<QString, QString>> keys;
};

QList<IniSection> parseIni(QByteArray bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QList<IniSection> out;
    for (QString line : QString::fromUtf8(bytes).split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString t = line.trimmed();
        if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) {
            out.append({t.mid(1, t.size() - 2), {}});
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq > 0 && !out.isEmpty() && !t.startsWith(QLatin1Char(';')))
            out.last().keys.append({line.left(eq).trimmed(), line.mid(eq + 1)});
    }
    return out;
}

QByteArray formatIni(const QList<IniSection> &sections)
{
    QString text;
    for (const auto &sec : sections) {
        text += QLatin1Char('[') + sec.name + QStringLiteral("]\r\n");
        for (const auto &[k, v] : sec.keys)
            text += k + QLatin1Char('=') + v + QStringLiteral("\r\n");
        text += QStringLiteral("\r\n");
    }
    return text.toUtf8();
}

IniSection *findSection(QList<IniSection> &secs, const QString &name)
{
    for (auto &s : secs)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

bool safeEntryName(const QString &name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QLatin1Char(':')))
        return false;
    QStringList parts = name.split(QLatin1Char('/'));
    if (name.endsWith(QLatin1Char('/')))
        parts.removeLast();
    for (const QString &p : parts)
        if (!safeName(p))
            return false;
    return !parts.isEmpty();
}

// The smallest valid zip: an end-of-central-directory record and nothing else.
QByteArray emptyZip()
{
    return QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0');
}

void addEntries(zip_t *za, const QList<ZipEntry> &entries)
{
    for (const ZipEntry &e : entries) {
        zip_source_t *src = zip_source_file(za, QFile::encodeName(e.file).constData(), 0, -1);
        if (!src)
            raise(QStringLiteral("cannot read %1: %2").arg(e.file, QString::fromUtf8(zip_strerror(za))));
        if (zip_file_add(za, e.name.toUtf8().constData(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(src);
            raise(QStringLiteral("cannot add %1: %2").arg(e.name, QString::fromUtf8(zip_strerror(za))));
        }
    }
}

} // namespace

std::optional<QString> safeName(const QString &name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || name.contains(QStringLiteral("..")) ||
        name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.toUtf8().size() > 255)
        return std::nullopt;
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control)
            return std::nullopt;
    return name;
}

std::optional<QString> safeBaseName(const QString &name)
{
    static const QRegularExpression sep(QStringLiteral("[/\\\\]"));
    const QStringList parts = name.split(sep);
    if (parts.contains(QStringLiteral("..")))
        return std::nullopt;
    return safeName(parts.last());
}

QString sharedDir(const QString &dataDir)
{
    return join(dataDir, QStringLiteral("shared"));
}

QString stylesDir(const QString &dataDir)
{
    return join(sharedDir(dataDir), QStringLiteral("styles"));
}

QString scriptsDir(const QString &dataDir)
{
    return join(sharedDir(dataDir), QStringLiteral("scripts"));
}

QString backupsDir(const QString &dataDir)
{
    return join(dataDir, QStringLiteral("backups"));
}

QString libraryDir(const QString &dataDir, const QString &dbFile)
{
    return join(join(dataDir, QStringLiteral("libdata")), QFileInfo(dbFile).completeBaseName());
}

QString itemPictureDir(const QString &libDir)
{
    return join(libDir, QStringLiteral("db_img"));
}

QString borrowerPictureDir(const QString &libDir)
{
    return join(libDir, QStringLiteral("bor_img"));
}

QString viewDir(const QString &libDir)
{
    return join(libDir, QStringLiteral("view"));
}

QString reportDir(const QString &libDir)
{
    return join(libDir, QStringLiteral("reports"));
}

QString labelDir(const QString &libDir)
{
    return join(libDir, QStringLiteral("labels"));
}

QByteArray readFile(const QString &path, qint64 max)
{
    const QFileInfo fi(path);
    if (fi.isSymLink() || !fi.isFile() || fi.size() > max)
        return {};
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray data = f.readAll();
    if (data.isNull())
        data = QByteArray(""); // an empty file is still a file
    return data;
}

bool writeFile(const QString &path, const QByteArray &data)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(data);
    return f.commit();
}

bool iniSetValue(const QString &path, const QString &section, const QString &key, const QString &value)
{
    QList<IniSection> secs = parseIni(readFile(path));
    IniSection *sec = findSection(secs, section);
    if (!sec) {
        secs.append({section, {}});
        sec = &secs.last();
    }
    QString v = value;
    v.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    for (auto &[k, old] : sec->keys)
        if (k.compare(key, Qt::CaseInsensitive) == 0) {
            old = v;
            return writeFile(path, formatIni(secs));
        }
    sec->keys.append({key, v});
    return writeFile(path, formatIni(secs));
}

bool iniDeleteKey(const QString &path, const QString &section, const QString &key)
{
    QList<IniSection> secs = parseIni(readFile(path));
    IniSection *sec = findSection(secs, section);
    if (!sec)
        return true;
    const auto n =
        sec->keys.removeIf([&](const auto &kv) { return kv.first.compare(key, Qt::CaseInsensitive) == 0; });
    return n == 0 || writeFile(path, formatIni(secs));
}

bool iniHasKeyAnywhere(const QString &path, const QString &key)
{
    for (const auto &sec : parseIni(readFile(path)))
        for (const auto &kv : sec.keys)
            if (kv.first.compare(key, Qt::CaseInsensitive) == 0)
                return true;
    return false;
}

QList<ZipEntry> filesUnder(const QString &dir)
{
    QList<ZipEntry> out;
    const QDir base(dir);
    QDirIterator it(dir, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (QFileInfo(path).isSymLink())
            continue;
        const QString rel = base.relativeFilePath(path);
        if (safeEntryName(rel))
            out.append({rel, path});
    }
    std::sort(out.begin(), out.end(), [](const ZipEntry &a, const ZipEntry &b) { return a.name < b.name; });
    return out;
}

QByteArray zipToMemory(const QList<ZipEntry> &entries)
{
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
    zip_source_keep(buf);
    try {
        addEntries(za, entries);
    } catch (...) {
        zip_discard(za);
        zip_source_free(buf);
        throw;
    }
    if (zip_close(za) < 0) {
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
        if (zip_source_read(buf, out.data(), zip_uint64_t(out.size())) != n)
            out.clear();
        zip_source_close(buf);
    }
    zip_source_free(buf);
    if (out.isEmpty())
        raise(QStringLiteral("zip: cannot read the archive back"));
    return out;
}

void zipToFile(const QList<ZipEntry> &entries, const QString &toFile)
{
    QFile::remove(toFile);
    if (entries.isEmpty()) {
        if (!writeFile(toFile, emptyZip()))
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
        QFile::remove(toFile);
        raise(QStringLiteral("cannot write %1: %2").arg(toFile, msg));
    }
}

int unzipInto(const QString &zipFile, const QString &targetDir)
{
    int code = 0;
    zip_t *za = zip_open(QFile::encodeName(zipFile).constData(), ZIP_RDONLY, &code);
    if (!za)
        raise(QStringLiteral("cannot open %1 (libzip error %2)").arg(zipFile).arg(code));
    struct Closer {
        zip_t *z;
        ~Closer() { zip_discard(z); }
    } closer{za};

    const zip_int64_t n = zip_get_num_entries(za, 0);
    if (n < 0 || n > MaxZipEntries)
        raise(QStringLiteral("%1: too many entries").arg(zipFile));
    // Every entry is checked before anything is written.
    qint64 total = 0;
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        if (zip_stat_index(za, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) ||
            !(st.valid & ZIP_STAT_SIZE))
            raise(QStringLiteral("%1: unreadable entry %2").arg(zipFile).arg(i));
        const QString name = QString::fromUtf8(st.name);
        if (!safeEntryName(name))
            raise(QStringLiteral("%1: refused entry name \"%2\"").arg(zipFile, name));
        zip_uint8_t opsys = 0;
        zip_uint32_t attr = 0;
        if (zip_file_get_external_attributes(za, zip_uint64_t(i), 0, &opsys, &attr) == 0 &&
            opsys == ZIP_OPSYS_UNIX) {
            const mode_t type = (attr >> 16) & S_IFMT;
            if (type != 0 && type != S_IFREG && type != S_IFDIR)
                raise(QStringLiteral("%1: \"%2\" is a link or special file").arg(zipFile, name));
        }
        if (st.size > zip_uint64_t(MaxZipEntry))
            raise(QStringLiteral("%1: \"%2\" is too large").arg(zipFile, name));
        total += qint64(st.size);
        if (total > MaxZipTotal)
            raise(QStringLiteral("%1: the archive is too large").arg(zipFile));
    }
    int files = 0;
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_index(za, zip_uint64_t(i), 0, &st);
        const QString name = QString::fromUtf8(st.name);
        const QString path = join(targetDir, name);
        if (name.endsWith(QLatin1Char('/'))) {
            QDir().mkpath(path);
            continue;
        }
        zip_file_t *zf = zip_fopen_index(za, zip_uint64_t(i), 0);
        if (!zf)
            raise(QStringLiteral("%1: cannot read \"%2\"").arg(zipFile, name));
        // One byte more than declared shows an entry that lies about its size.
        QByteArray data(qsizetype(st.size) + 1, Qt::Uninitialized);
        qint64 got = 0;
        for (;;) {
            const zip_int64_t r = zip_fread(zf, data.data() + got, zip_uint64_t(data.size() - got));
            if (r < 0) {
                zip_fclose(zf);
                raise(QStringLiteral("%1: \"%2\" is damaged").arg(zipFile, name));
            }
            if (r == 0)
                break;
            got += r;
            if (got == data.size())
                break;
        }
        zip_fclose(zf);
        if (got != qint64(st.size))
            raise(QStringLiteral("%1: \"%2\" does not match its size").arg(zipFile, name));
        data.resize(qsizetype(got));
        if (!writeFile(path, data))
            raise(QStringLiteral("cannot write %1").arg(path));
        ++files;
    }
    return files;
}

void mergeInto(const QString &from, const QString &to)
{
    const QDir base(from);
    QDirIterator it(from, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
    QStringList files;
    while (it.hasNext())
        files << it.next();
    for (const QString &src : std::as_const(files)) {
        const QString dst = join(to, base.relativeFilePath(src));
        QDir().mkpath(QFileInfo(dst).absolutePath());
        if (QFileInfo(dst).isDir())
            QDir(dst).removeRecursively();
        QFile::remove(dst);
        if (!QFile::rename(src, dst))
            raise(QStringLiteral("cannot move %1 into place").arg(dst));
    }
    QDir(from).removeRecursively();
}

} // namespace filestore
