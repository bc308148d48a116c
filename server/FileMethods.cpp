// The server methods of files: pictures, text and data files, skins, views, reports, labels and the bundles
// of them.
#include "FileStore.h"
#include "IniFiles.h"
#include "Schema.h"
#include "ServerContext.h"
#include "ServerMethods.h"
#include "Session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

using wire::Param;

namespace methods {

namespace {

// The folder is worked out at each call from the library the session has open at that moment, so a
// path built from it must not be kept for a later call.
QString libDir(Session &s)
{
    return filestore::libraryDir(s.context().dataDir(), s.libraryFile());
}

// A download's two outputs: the var size and the stream (null when there is no file).
void giveBytes(QList<Param> &p, Param &r, const QByteArray &data)
{
    // An empty file and a missing one give the same answer, size 0 and a null stream, so a client
    // can't tell them apart.
    if (data.isEmpty()) {
        p[0] = Param::int64(0);
        r = Param{'y', QVariant()};
        return;
    }
    // p[0] is overwritten here, so a method that ends in giveBytes has to declare its size
    // variable first, as the "l" in its signature. A file of 5 bytes sets p[0] to 5 and returns
    // those 5 bytes.
    p[0] = Param::int64(data.size());
    r = Param::bytes(data);
}

// A refused name takes the same way as a file without content: giveBytes gets an empty array and
// reports size 0 instead of an error.
void giveFile(QList<Param> &p, Param &r, const QString &dir, const QString &name)
{
    const auto base = filestore::safeBaseName(name);
    giveBytes(p, r, base ? filestore::readFile(dir + QLatin1Char('/') + *base) : QByteArray());
}

// The checks come before the write, so a refused name, a null stream or too large an upload leaves
// a stored file of that name as it was. Data of exactly MaxUpload bytes is still accepted.
bool storeFile(const QString &dir, const QString &name, const Param &stream)
{
    const auto base = filestore::safeBaseName(name);
    if (!base || stream.value.isNull())
        return false;
    const QByteArray data = stream.toBytes();
    return data.size() <= filestore::MaxUpload && filestore::writeFile(dir + QLatin1Char('/') + *base, data);
}

// A refused name answers the same as a missing file, and so does a name that belongs to a folder.
bool fileExists(const QString &dir, const QString &name)
{
    const auto base = filestore::safeBaseName(name);
    return base && QFileInfo(dir + QLatin1Char('/') + *base).isFile();
}

// Catalogue entries: a bare name (no "=", which ends an ini key) and a category
// that can stand in brackets.
std::optional<QString> entryName(const QString &name)
{
    // With the key "a=b" and the value "x" the ini line would be "a=b=x", which reads back as key
    // "a" with the value "b=x".
    if (name.contains(QLatin1Char('=')))
        return std::nullopt;
    return filestore::safeName(name);
}

std::optional<QString> categoryName(const QString &cat)
{
    // An "=" isn't refused here, since a section header has no key to end. Statistics use this
    // check too, because their names also become sections.
    if (cat.contains(QLatin1Char('[')) || cat.contains(QLatin1Char(']')))
        return std::nullopt;
    return filestore::safeName(cat);
}

// One folder of definitions and the ini that lists them. The entry N has its definition in dir/N
// plus ext (ext includes the dot), its category is the ini section and N is the key. The category
// is not part of the file name, so the same N in two categories shares one file.
struct Catalogue {
    QString dir, ini, ext;
};

// A report name: letters, digits, blank and -_.() only, no "..".
bool reportName(const QString &name)
{
    // The loop below lets single dots through, so ".." needs its own test: "Loans (v1.2)" passes,
    // "a..b" fails here and "a/b" fails in the loop. Letters of other alphabets pass as well.
    if (name.trimmed().isEmpty() || name.contains(QStringLiteral("..")))
        return false;
    for (const QChar c : name)
        if (!(c.isLetterOrNumber() || c == QLatin1Char(' ') || c == QLatin1Char('-') ||
              c == QLatin1Char('_') || c == QLatin1Char('.') || c == QLatin1Char('(') ||
              c == QLatin1Char(')')))
            return false;
    return true;
}

// A report definition with a stored query: the query runs for everyone who
// opens the report, so only the administrator may store one.
bool carriesHiddenQuery(const Param &stream)
{
    // No stream means no query to object to; addToCatalogue then refuses the upload for the same
    // missing stream.
    if (stream.value.isNull())
        return false;
    TMemIniFile ini;
    ini.SetStrings(DecodeTextFile(stream.toBytes()).split(QLatin1Char('\n')));
    // A value of blanks alone counts as no query, as does a missing section or key.
    return !ini.ReadString(QStringLiteral("Advanced"), QStringLiteral("HiddenQuery"), {}).trimmed().isEmpty();
}

Catalogue reportCatalogue(Session &s)
{
    const QString d = filestore::reportDir(libDir(s));
    return {d, d + QStringLiteral("/reports.ini"), QStringLiteral(".rpt")};
}

Catalogue labelCatalogue(Session &s)
{
    const QString d = filestore::labelDir(libDir(s));
    return {d, d + QStringLiteral("/labels.ini"), QStringLiteral(".lab")};
}

bool addToCatalogue(const Catalogue &c, QList<Param> &p)
{
    // The parameters are name, ini value, category and definition, in that order. They are checked
    // before the lock is taken, so a refused call never waits for it.
    const auto name = entryName(p[0].toString());
    const auto cat = categoryName(p[2].toString());
    if (!name || !cat || p[3].value.isNull())
        return false;
    const QByteArray data = p[3].toBytes();
    // The definition and its entry change together: no delete in between
    // takes the file of an entry that is being added.
    filestore::FileLock lock(c.ini);
    // The definition is written before its entry, so a failed write doesn't leave a new entry in
    // the catalogue that points to nothing.
    if (data.size() > filestore::MaxUpload ||
        !filestore::writeFile(c.dir + QLatin1Char('/') + *name + c.ext, data))
        return false;
    return filestore::iniSetValue(c.ini, *cat, *name, p[1].toString());
}

bool removeFromCatalogue(const Catalogue &c, QList<Param> &p)
{
    // The category is p[1] here, but p[2] in addToCatalogue.
    const auto name = entryName(p[0].toString());
    const auto cat = categoryName(p[1].toString());
    if (!name || !cat)
        return false;
    // This is the lock addToCatalogue takes on the same ini. It has to span the key's deletion,
    // the search in the other categories and the file's removal, or an entry added in between
    // could lose its definition.
    filestore::FileLock lock(c.ini);
    // If the key can't be deleted, the definition is left alone. With "A" listed under X and Y,
    // deleting it from X keeps the file, and deleting it from Y as well removes it.
    if (!filestore::iniDeleteKey(c.ini, *cat, *name))
        return false;
    // A definition that another category still lists stays.
    if (!filestore::iniHasKeyAnywhere(c.ini, *name))
        QFile::remove(c.dir + QLatin1Char('/') + *name + c.ext);
    // The result speaks of the catalogue entry; whether a file was removed too does not change it.
    return true;
}

QByteArray reportBundle(Session &s)
{
    // Each entry pairs the name inside the archive with the path on disk. Reports, labels and both
    // catalogues lie side by side in the archive without folders, so the names of the two inis and
    // the two extensions must stay different.
    QList<ZipEntry> entries;
    for (const Catalogue &c : {reportCatalogue(s), labelCatalogue(s)}) {
        const QString iniName = QFileInfo(c.ini).fileName();
        // The catalogue always travels, so that deletions reach the workstations.
        if (!QFileInfo(c.ini).isFile())
            filestore::writeFile(c.ini, QByteArray());
        entries.append({iniName, c.ini});
        for (const QString &f :
             QDir(c.dir).entryList({QLatin1Char('*') + c.ext}, QDir::Files | QDir::NoSymLinks, QDir::Name))
            if (filestore::safeName(f))
                entries.append({f, c.dir + QLatin1Char('/') + f});
    }
    // The custom views travel with the reports but, unlike the catalogues, are not created when
    // missing. A symbolic link is left out, as it is among the definitions.
    const QString custView = libDir(s) + QStringLiteral("/custview.ini");
    if (QFileInfo(custView).isFile() && !QFileInfo(custView).isSymLink())
        entries.append({QStringLiteral("custview.ini"), custView});
    return ZipToMemory(entries);
}

QByteArray dropdownBundle(Session &s)
{
    // The first group is greedy and takes all it can before the ending: "books.lst" and
    // "BOOKS_12.txt" both yield the table, while "BOOKS_1_2.txt" yields "BOOKS_1".
    static const QRegularExpression re(QStringLiteral("^(.+)(\\.lst|_[0-9]+\\.txt)$"),
                                       QRegularExpression::CaseInsensitiveOption);
    // The table list decides which files go along, so other text files in the data folder that
    // happen to fit the pattern stay out. The captured name is put in upper case before the
    // comparison.
    const QStringList tables = Schema::userTables(s.library());
    const QString dir = libDir(s);
    QList<ZipEntry> entries;
    for (const QString &f : QDir(dir).entryList(QDir::Files | QDir::NoSymLinks, QDir::Name)) {
        const auto m = re.match(f);
        if (m.hasMatch() && tables.contains(m.captured(1).toUpper()) && filestore::safeName(f))
            entries.append({f, dir + QLatin1Char('/') + f});
    }
    return ZipToMemory(entries);
}

QString skinList(const QString &dataDir)
{
    // "Windows" is listed without a file behind it, and first, ahead of the sorted names.
    QStringList names{QStringLiteral("Windows")};
    const QStringList files = QDir(filestore::stylesDir(dataDir))
                                  .entryList({QStringLiteral("*.qss"), QStringLiteral("*.vsf")}, QDir::Files,
                                             QDir::Name | QDir::IgnoreCase);
    for (const QString &f : files) {
        // Only the last extension is cut, so "dark.v2.qss" is listed as "dark.v2". The same skin
        // stored as both .qss and .vsf appears once, even if the case differs.
        const QString n = QFileInfo(f).completeBaseName();
        if (filestore::safeName(n) && !names.contains(n, Qt::CaseInsensitive))
            names << n;
    }
    return names.join(QStringLiteral("\r\n"));
}

bool isLogName(const QString &name)
{
    // The comparison uses the base name that storeFile would write to, not the text as it was
    // sent.
    const auto base = filestore::safeBaseName(name);
    return base && (base->compare(QLatin1String("last_backup.log"), Qt::CaseInsensitive) == 0 ||
                    base->compare(QLatin1String("last_restore.log"), Qt::CaseInsensitive) == 0);
}

} // namespace

// In the signatures "l" is a size variable, "s" a string and "y" a stream, one letter for each
// element of p in order. The character after it is the type of the result, with 0 for none. The
// handlers index p without checking its length, so a changed signature needs its indexes changed
// too.
void registerFileMethods(Registry &m)
{

    // Pictures of the open library: items in db_img, borrowers in bor_img.
    add(m, "ExecItemPictureExists", "s", 'b', [](Session &s, QList<Param> &p, Param &r) {
        r = Param::boolean(fileExists(filestore::itemPictureDir(libDir(s)), p[0].toString()));
    });
    add(m, "ExecBorrowerPictureExists", "s", 'b', [](Session &s, QList<Param> &p, Param &r) {
        r = Param::boolean(fileExists(filestore::borrowerPictureDir(libDir(s)), p[0].toString()));
    });
    add(m, "ExecUploadItemPicture", "sy", 'b', [](Session &s, QList<Param> &p, Param &r) {
        r = Param::boolean(storeFile(filestore::itemPictureDir(libDir(s)), p[0].toString(), p[1]));
    });
    add(m, "ExecUploadBorrowerPicture", "sy", 'b', [](Session &s, QList<Param> &p, Param &r) {
        r = Param::boolean(storeFile(filestore::borrowerPictureDir(libDir(s)), p[0].toString(), p[1]));
    });
    add(m, "ExecDownloadItemPicture", "ls", 'y', [](Session &s, QList<Param> &p, Param &r) {
        giveFile(p, r, filestore::itemPictureDir(libDir(s)), p[1].toString());
    });
    add(m, "ExecDownloadBorrowerPicture", "lss", 'y', [](Session &s, QList<Param> &p, Param &r) {
        // A given file name wins, and the barcode in p[2] is then not looked at.
        QString name = p[1].toString();
        if (name.isEmpty()) {
            // Asked by barcode alone: the picture is stored as <barcode>.jpg.
            const auto bc = filestore::safeName(p[2].toString());
            // The barcode 1001 becomes "1001.jpg". A refused barcode leaves the name empty, so
            // that no path is made from it.
            name = bc ? *bc + QStringLiteral(".jpg") : QString();
        }
        giveFile(p, r, filestore::borrowerPictureDir(libDir(s)), name);
    });

    // Shared server files.
    add(m, "ExecDownloadTextFile", "ls", 'y', [](Session &s, QList<Param> &p, Param &r) {
        giveFile(p, r, filestore::sharedDir(s.context().dataDir()), p[1].toString());
    });
    add(m, "ExecUploadTextFile", "sy", 'b', [](Session &s, QList<Param> &p, Param &r) {
        // The right is checked before anything is written. Its result is not looked at, so a
        // refusal has to leave the handler by an exception.
        requireAdmin(s, QStringLiteral("ExecUploadTextFile"));
        r = Param::boolean(storeFile(filestore::sharedDir(s.context().dataDir()), p[0].toString(), p[1]));
    });
    add(m, "ExecDownloadSkin", "ls", 'y', [](Session &s, QList<Param> &p, Param &r) {
        const QString dir = filestore::stylesDir(s.context().dataDir());
        // The exact name is tried first, so a .vsf file that is there is sent as it is. Otherwise
        // "Dark.vsf" is looked up as "Dark.qss".
        QString name = p[1].toString();
        // Clients name the file with the extension of their kind of style file; ours are .qss.
        if (!fileExists(dir, name))
            if (const auto base = filestore::safeBaseName(name))
                name = QFileInfo(*base).completeBaseName() + QStringLiteral(".qss");
        giveFile(p, r, dir, name);
    });
    add(m, "GetSkinList", "", 's',
        [](Session &s, QList<Param> &, Param &r) { r = Param::str(skinList(s.context().dataDir())); });

    // Files of the open library's data folder.
    add(m, "ExecDownloadDataFile", "ls", 'y',
        [](Session &s, QList<Param> &p, Param &r) { giveFile(p, r, libDir(s), p[1].toString()); });
    add(m, "ExecUploadDataFile", "sy", 'b', [](Session &s, QList<Param> &p, Param &r) {
        // The job logs are the server's word on a backup; no client writes them.
        // The search settings are the administrator's.
        if (p[0].toString().compare(QLatin1String("search.ini"), Qt::CaseInsensitive) == 0)
            requireAdmin(s, QStringLiteral("Saving the search settings"));
        // A log's name gives a plain false, not an error, and the test stands first so that
        // storeFile isn't reached.
        r = Param::boolean(!isLogName(p[0].toString()) && storeFile(libDir(s), p[0].toString(), p[1]));
    });
    // A data file that no longer says anything (an entry-form layout without
    // pages) goes, so that no workstation takes it up again.
    add(m, "ExecDeleteDataFile", "s", 'b', [](Session &s, QList<Param> &p, Param &r) {
        requireAdmin(s, QStringLiteral("Deleting data files"));
        const auto base = filestore::safeBaseName(p[0].toString());
        // Removing a file that isn't there also gives false, so a second deletion of the same name
        // reports failure.
        r = Param::boolean(base && !isLogName(*base) && QFile::remove(libDir(s) + QLatin1Char('/') + *base));
    });
    add(m, "ExecUploadViewFile", "ssy", 'b', [](Session &s, QList<Param> &p, Param &r) {
        // The table becomes a folder name in the path, so it must pass both isIdentifier and
        // safeName before storeFile is called.
        const QString table = p[1].toString();
        r = Param::boolean(
            isIdentifier(table) && filestore::safeName(table) &&
            storeFile(filestore::viewDir(libDir(s)) + QLatin1Char('/') + table, p[0].toString(), p[2]));
    });
    add(m, "ExecDeleteViewFile", "ss", 'b', [](Session &s, QList<Param> &p, Param &r) {
        requireWriter(s, QStringLiteral("ExecDeleteViewFile"));
        const QString table = p[1].toString();
        const auto base = filestore::safeBaseName(p[0].toString());
        // The path is built as in ExecUploadViewFile and needs the same checks on its table and
        // file name; QFile::remove runs only when they have all passed.
        r = Param::boolean(isIdentifier(table) && filestore::safeName(table) && base &&
                           QFile::remove(filestore::viewDir(libDir(s)) + QLatin1Char('/') + table +
                                         QLatin1Char('/') + *base));
    });

    // Report and label definitions with their catalogues.
    add(m, "ExecUploadReport", "sssy", 'b', [](Session &s, QList<Param> &p, Param &r) {
        // For an administrator the definition isn't parsed at all. Others get an error message
        // here, where a bad name or a failed write merely returns false.
        if (!s.admin && carriesHiddenQuery(p[3]))
            fail(QStringLiteral("ERROR! Only the administrator may store a query in a report."));
        r = Param::boolean(reportName(p[0].toString()) && addToCatalogue(reportCatalogue(s), p));
    });
    add(m, "ExecUploadLabel", "sssy", 'b', [](Session &s, QList<Param> &p, Param &r) {
        // reportName comes on top of the checks in addToCatalogue and is narrower than they are
        // about characters.
        r = Param::boolean(reportName(p[0].toString()) && addToCatalogue(labelCatalogue(s), p));
    });
    add(m, "ExecDeleteReport", "ss", 'b', [](Session &s, QList<Param> &p, Param &r) {
        requireWriter(s, QStringLiteral("ExecDeleteReport"));
        r = Param::boolean(removeFromCatalogue(reportCatalogue(s), p));
    });
    add(m, "ExecDeleteLabel", "ss", 'b', [](Session &s, QList<Param> &p, Param &r) {
        requireWriter(s, QStringLiteral("ExecDeleteLabel"));
        r = Param::boolean(removeFromCatalogue(labelCatalogue(s), p));
    });

    // Single entries of the shared custom views and statistics.
    add(m, "ExecUploadCustView", "sss", 'b', [](Session &s, QList<Param> &p, Param &r) {
        // The order differs from the report methods: p[0] is the value to store, p[1] the name and
        // p[2] the category.
        const auto name = entryName(p[1].toString());
        const auto cat = categoryName(p[2].toString());
        r = Param::boolean(name && cat &&
                           filestore::iniSetValue(libDir(s) + QStringLiteral("/custview.ini"), *cat, *name,
                                                  p[0].toString()));
    });
    add(m, "ExecUploadStat", "sss", 'b', [](Session &s, QList<Param> &p, Param &r) {
        // stat.ini keeps one section per statistic; it has no categories.
        const auto name = categoryName(p[1].toString());
        const QString ini = libDir(s) + QStringLiteral("/stat.ini");
        const QString sql = p[0].toString();
        // Both keys are set within one iniUpdate call, so name and query belong to the same change
        // of the file. A statistic stored again under its name has its query replaced.
        r = Param::boolean(name && filestore::iniUpdate(ini, [&](TMemIniFile &f) {
                               f.WriteString(*name, QStringLiteral("name"), *name);
                               f.WriteString(*name, QStringLiteral("sql"), sql);
                               return true;
                           }));
    });
    // The string that is sent isn't read; the session itself knows what to close.
    add(m, "ExecCloseBlankDb", "s", 0, [](Session &s, QList<Param> &, Param &) { s.closeBlank(); });

    // Bundles, built from the current files at each call.
    add(m, "ExecDownloadDropdownListFiles", "l", 'y',
        [](Session &s, QList<Param> &p, Param &r) { giveBytes(p, r, dropdownBundle(s)); });
    add(m, "ExecDownloadViewFiles", "l", 'y', [](Session &s, QList<Param> &p, Param &r) {
        // View files lie in one folder per table, so the tree under the view folder is gathered,
        // not a single directory.
        giveBytes(p, r, ZipToMemory(filestore::filesUnder(filestore::viewDir(libDir(s)))));
    });
    add(m, "ExecDownloadReportFiles", "l", 'y',
        [](Session &s, QList<Param> &p, Param &r) { giveBytes(p, r, reportBundle(s)); });
    add(m, "ExecDownloadScriptFiles", "l", 'y', [](Session &s, QList<Param> &p, Param &r) {
        // Scripts come from the server's data directory and not from a library's folder, so each
        // session gets the same ones whatever library it has open.
        giveBytes(p, r, ZipToMemory(filestore::filesUnder(filestore::scriptsDir(s.context().dataDir()))));
    });
}

} // namespace methods
