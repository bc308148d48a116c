/*
 * Keeps pick lists for the text columns of one table, in memory and in files. The constructor
 * reads the column descriptions from the server, then the master file says which columns own a
 * list, and each of those is filled from its own value file. Value edits go through list(), which
 * yields null for a column without a list, so such calls change nothing. A new mode rewrites the
 * master file, new values rewrite the value file, and either is uploaded once the local write has
 * succeeded.
 */
#include "DropDownLists.h"

#include "DataModule.h"
#include "IniFiles.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

namespace {

// Lines of a text file with its encoding; false when it cannot be read.
bool ReadLines(const QString &path, QStringList &lines, TIniEncoding &enc)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QString text = DecodeTextFile(f.readAll(), &enc);
    // One final line end is taken off, so "a\r\nb\r\n" gives two lines and not a third, empty one.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    // Splitting an empty text would give one empty line, so that case is handled apart. The
    // pattern tries "\r\n" first, so a CRLF pair ends one line, not two.
    lines = text.isEmpty() ? QStringList() : text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    return true;
}

// The encoding a file was read in, for writing it back: one with a byte-order
// mark keeps it, any other goes out in UTF-8 (the system code page here).
TIniEncoding EncodingOfFile(const QString &path)
{
    QStringList lines;
    TIniEncoding enc = TIniEncoding::Utf8;
    if (!ReadLines(path, lines, enc))
        return TIniEncoding::Utf8;
    return enc == TIniEncoding::Windows1252 ? TIniEncoding::Utf8 : enc;
}

bool WriteLines(const QString &path, const QStringList &lines, TIniEncoding enc)
{
    // QSaveFile replaces the old file only at commit, so a failure before that leaves the old
    // lines in place.
    QSaveFile f(path);
    QString text;
    for (const QString &l : lines)
        text += l + QStringLiteral("\r\n");
    return f.open(QIODevice::WriteOnly) && f.write(EncodeTextFile(text, enc)) >= 0 && f.commit();
}

int ToIntOr(const QString &s, int def)
{
    bool ok = false;
    const int v = s.trimmed().toInt(&ok);
    return ok ? v : def;
}

} // namespace

TDropDownListClass::TDropDownListClass(const QString &aDbName, const QString &aDataDir, TDM *dm,
                                       QObject *parent)
    : QObject(parent), DbName(aDbName), DataDir(aDataDir), FDM(dm ? dm : DM)
{
    // "ROWS 0" asks for no records, as only the column descriptions are used. The position in
    // FldList is the column index that the master file and the value file names hold.
    FDM->ExecQueryTmp(QStringLiteral("SELECT * FROM ") + aDbName + QStringLiteral(" ROWS 0"));
    const TClientDataSet *ds = FDM->TmpClientDataSet;
    for (int i = 0; i < ds->FieldCount(); ++i) {
        const TField *f = ds->Fields(i);
        FldList.push_back({f->FieldName(), f->DataType() == FieldType::String, nullptr});
    }
    // Has to follow the loop, since the indexes in the master file are checked against FldList.
    LoadMasterFile();
}

TDropDownListClass::~TDropDownListClass() = default;

QString TDropDownListClass::MasterFileName() const
{
    return DataDir + DbName + QStringLiteral(".lst");
}

QString TDropDownListClass::ListFileName(int ndx) const
{
    return DataDir + DbName + QLatin1Char('_') + QString::number(ndx) + QStringLiteral(".txt");
}

bool TDropDownListClass::CanBeDropdownList(int ndx) const
{
    return ndx >= 0 && ndx < FieldCount() && FldList[size_t(ndx)].IsString;
}

TTagStringList *TDropDownListClass::list(int ndx) const
{
    return CanBeDropdownList(ndx) ? FldList[size_t(ndx)].List.get() : nullptr;
}

bool TDropDownListClass::IsDropdown(int ndx) const
{
    return list(ndx) != nullptr;
}

int TDropDownListClass::DropdownMode(int ndx) const
{
    const TTagStringList *l = list(ndx);
    // 0 also stands for a column without a list; IsDropdown tells the two apart.
    return l ? l->Mode : 0;
}

void TDropDownListClass::CreateList(int ndx, int mode)
{
    if (!CanBeDropdownList(ndx))
        return;
    auto &e = FldList[size_t(ndx)];
    // An existing list keeps its values and just gets the new mode.
    if (!e.List)
        e.List = std::make_unique<TTagStringList>();
    e.List->Mode = mode;
    SaveMasterFile();
}

void TDropDownListClass::RemoveList(int ndx)
{
    if (!IsDropdown(ndx))
        return;
    FldList[size_t(ndx)].List.reset();
    SaveMasterFile();
}

void TDropDownListClass::SetListMode(int ndx, int mode)
{
    TTagStringList *l = list(ndx);
    if (!l || l->Mode == mode)
        return;
    l->Mode = mode;
    SaveMasterFile();
}

void TDropDownListClass::ClearList(int ndx)
{
    if (TTagStringList *l = list(ndx)) {
        l->clear();
        SaveList(ndx);
    }
}

void TDropDownListClass::AssignListItems(int ndx, const QStringList &items)
{
    if (TTagStringList *l = list(ndx)) {
        // Assigning through the base class replaces the strings and leaves Mode as it was.
        static_cast<QStringList &>(*l) = items;
        SaveList(ndx);
    }
}

void TDropDownListClass::GetListItems(int ndx, QStringList &items) const
{
    if (const TTagStringList *l = list(ndx))
        items = *l;
}

void TDropDownListClass::AddListItem(int ndx, const QString &item)
{
    TTagStringList *l = list(ndx);
    // A mode below 2 takes no new values. The comparison is case-sensitive, so "Red" and "red" can
    // both be in a list.
    if (!l || item.isEmpty() || item == QLatin1String(" ") || l->contains(item, Qt::CaseSensitive) ||
        l->Mode < 2)
        return;
    l->append(item);
    SaveList(ndx);
}

int TDropDownListClass::GetItemIndex(int ndx, const QString &item) const
{
    const TTagStringList *l = list(ndx);
    return l ? int(l->indexOf(item)) : -1;
}

void TDropDownListClass::SaveList(int ndx)
{
    TTagStringList *l = list(ndx);
    if (!l)
        return;
    // Goes from the end so that a removal does not shift the entries still to be looked at. The
    // blanks leave the list in memory too, which can change the index of later items.
    for (qsizetype i = l->size() - 1; i >= 0; --i)
        if (l->at(i).isEmpty() || l->at(i) == QLatin1String(" "))
            l->removeAt(i);
    const QString path = ListFileName(ndx);
    // The old file's encoding is read before the write replaces that file.
    if (WriteLines(path, *l, EncodingOfFile(path)))
        upload(path);
}

void TDropDownListClass::LoadList(int ndx)
{
    TTagStringList *l = list(ndx);
    if (!l)
        return;
    QStringList lines;
    TIniEncoding enc;
    if (ReadLines(ListFileName(ndx), lines, enc))
        static_cast<QStringList &>(*l) = lines;
}

void TDropDownListClass::LoadMasterFile()
{
    ClearAll();
    QStringList lines;
    TIniEncoding enc;
    if (!ReadLines(MasterFileName(), lines, enc))
        return;
    for (const QString &line : lines) {
        // A line without "=" names no column.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // "3=2" gives column 3 in mode 2, "3=7" gives column 3 in mode 0, and "x=1" gives index -1
        // and is skipped below.
        const int ndx = eq < 0 ? -1 : ToIntOr(line.left(eq), -1);
        int mode = ToIntOr(line.mid(eq + 1), 0);
        if (mode > 2)
            mode = 0;
        if (!CanBeDropdownList(ndx))
            continue;
        auto l = std::make_unique<TTagStringList>();
        l->Mode = mode;
        // The list has to be in FldList before LoadList runs, as that finds it by index.
        FldList[size_t(ndx)].List = std::move(l);
        LoadList(ndx);
    }
}

void TDropDownListClass::SaveMasterFile()
{
    QStringList lines;
    for (int i = 0; i < FieldCount(); ++i)
        if (const TTagStringList *l = list(i))
            lines << QString::number(i) + QLatin1Char('=') + QString::number(l->Mode);
    // A new list each time: the master file never keeps a byte-order mark.
    const QString path = MasterFileName();
    if (WriteLines(path, lines, TIniEncoding::Utf8))
        upload(path);
}

void TDropDownListClass::ClearAll()
{
    for (auto &e : FldList)
        e.List.reset();
}

void TDropDownListClass::GetFields(QStringList *lst) const
{
    if (!lst)
        return;
    for (const auto &e : FldList)
        lst->append(e.Name);
}

void TDropDownListClass::upload(const QString &path)
{
    // A transport error reaches the caller; other standard exceptions end here, with the local
    // file already written.
    try {
        FDM->UploadDataFile(path);
    } catch (const ETransportError &) {
        throw;
    } catch (const std::exception &) {
    }
}
