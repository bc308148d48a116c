// TDM: what the list windows share: the catalogues (custom views, saved
// searches, reports, labels), the drop-down list objects and the letter tabs.
#include "DataModule.h"

#include "DropDownLists.h"
#include "IniFiles.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QToolButton>
#include <exception>

namespace {

// Keeps the catalogues as INI files in the current library's data folder, with the category or
// table as section and the entry's name as key. Reads go through TMemIniFile and writes through
// TIniFile, opened afresh for each call, so a library switch takes effect at once. Reports and
// labels share AddEntry and DeleteEntry, which also keep the server in step. The drop-down list
// objects remember their folder instead and need ReloadDropdownLists after a switch.
const QString CustViewIni = QStringLiteral("custview.ini");
const QString FiltersIni = QStringLiteral("filters.ini");
const QString ReportsIni = QStringLiteral("reports.ini");
const QString LabelsIni = QStringLiteral("labels.ini");

// Each carriage return and line feed of a value becomes a blank.
QString OneLine(QString v)
{
    // An INI value ends with its line, so a multi-line query has to be flattened or its tail would
    // be lost. A CR LF pair becomes two blanks.
    return v.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

void Names(const QString &file, QStringList *lst, const QString &section)
{
    // A null list is accepted and the file is then not read. Otherwise the list's old content is
    // replaced, not added to; Values and Sections work the same way.
    if (lst)
        *lst = TMemIniFile(file).ReadSection(section);
}

void Values(const QString &file, QStringList *lst, const QString &section)
{
    if (lst)
        *lst = TMemIniFile(file).ReadSectionValues(section);
}

void Sections(const QString &file, QStringList *lst)
{
    if (lst)
        *lst = TMemIniFile(file).ReadSections();
}

} // namespace

// ---------------------------------------------------------------------------
// Custom views and statistics

void TDM::SaveCustomView(const QString &sql, const QString &viewName, const QString &category)
{
    if (viewName.isEmpty())
        return;
    const QString path = FLibDataFolder + CustViewIni;
    TIniFile(path).WriteString(category, viewName, OneLine(sql));
    if (QFile::exists(path))
        try {
            // The view is already stored locally at this point. A transport error still reaches
            // the caller, but other standard exceptions from the upload are dropped and the save
            // counts as done.
            UploadDataFile(path);
        } catch (const ETransportError &) {
            throw;
        } catch (const std::exception &) {
        }
}

void TDM::LoadCustomView(QString &sql, const QString &viewName, const QString &category)
{
    sql = TMemIniFile(FLibDataFolder + CustViewIni).ReadString(category, viewName, QString());
}

void TDM::GetCustomViewNames(QStringList *lst, const QString &category)
{
    Names(FLibDataFolder + CustViewIni, lst, category);
}

void TDM::GetCustomViewSQL(QStringList *lst, const QString &category)
{
    Values(FLibDataFolder + CustViewIni, lst, category);
}

void TDM::DeleteCustomView(const QString &viewName, const QString &category)
{
    TIniFile(FLibDataFolder + CustViewIni).DeleteKey(category, viewName);
}

void TDM::DeleteAllCustomViews(const QString &category)
{
    TIniFile(FLibDataFolder + CustViewIni).EraseSection(category);
}

void TDM::UploadStat(const QString &, const QString &statName)
{
    const QString path = FLibDataFolder + QStringLiteral("stat.ini");
    // statName serves only as a guard: the whole stat.ini is sent, and only if it already exists.
    if (statName.isEmpty() || !QFile::exists(path))
        return;
    try {
        UploadDataFile(path);
    } catch (const ETransportError &) {
        throw;
    } catch (const std::exception &) {
    }
}

// ---------------------------------------------------------------------------
// Saved searches: this workstation only

void TDM::SaveFilter(const QString &txt, const QString &dbName, const QString &filterName)
{
    // The filter name is unique only within its dbName section; saving under an existing name
    // replaces the old text.
    TIniFile(FLibDataFolder + FiltersIni).WriteString(dbName, filterName, OneLine(txt));
}

void TDM::LoadFilter(QString &txt, const QString &dbName, const QString &filterName)
{
    txt = TMemIniFile(FLibDataFolder + FiltersIni).ReadString(dbName, filterName, QString());
}

void TDM::GetFilters(QStringList *lst, const QString &dbName)
{
    Values(FLibDataFolder + FiltersIni, lst, dbName);
}

void TDM::GetFilterNames(QStringList *lst, const QString &dbName)
{
    Names(FLibDataFolder + FiltersIni, lst, dbName);
}

void TDM::GetFilterCategories(QStringList *lst)
{
    Sections(FLibDataFolder + FiltersIni, lst);
}

void TDM::DeleteFilter(const QString &dbName, const QString &filterName)
{
    TIniFile(FLibDataFolder + FiltersIni).DeleteKey(dbName, filterName);
}

void TDM::DeleteAllFilters(const QString &dbName)
{
    TIniFile(FLibDataFolder + FiltersIni).EraseSection(dbName);
}

// ---------------------------------------------------------------------------
// Reports and labels: the server keeps the shared catalogue and sends it back
// in reports.zip. A name new to the local section (the organiser's reorder
// rewrites the section) is sent, then taken off the server and sent again, so
// that the server appends it too and keeps the new order. The server's copy is
// only taken off once a send of the same definition has succeeded.

namespace {

// What differs between reports and labels. The member pointers let one routine serve both: remove
// is called on the server client, upload on the TDM object.
struct TCatalogue {
    QString ini, ext;
    bool (TServerMethods1Client::*remove)(const QString &, const QString &);
    bool (TDM::*upload)(const QString &, const QString &, const QString &);
};

const TCatalogue &ReportCat()
{
    static const TCatalogue c{ReportsIni, QStringLiteral(".rpt"), &TServerMethods1Client::ExecDeleteReport,
                              &TDM::UploadReport};
    return c;
}

const TCatalogue &LabelCat()
{
    static const TCatalogue c{LabelsIni, QStringLiteral(".lab"), &TServerMethods1Client::ExecDeleteLabel,
                              &TDM::UploadLabel};
    return c;
}

// The definition file that UploadReport/UploadLabel send: name + extension.
QString DefinitionFile(const QString &folder, const QString &name, const QString &ext)
{
    // The extension is added before the check, so the complete file name has to pass SafeFileName
    // unchanged. Name Overdue with .rpt gives Overdue.rpt in the folder; an empty or altered name
    // gives an empty string, which callers take as no file.
    const QString bare = TDM::SafeFileName(name + ext);
    return name.isEmpty() || bare != name + ext ? QString() : folder + bare;
}

void AddEntry(TDM &dm, const TCatalogue &c, const QString &dbName, const QString &name, const QString &desc)
{
    const QString path = dm.LibraryDataFolder() + c.ini;
    bool wasListed = false;
    std::exception_ptr writeError;
    try {
        TIniFile ini(path);
        // Has to be asked before WriteString, which would make the answer true for every name.
        wasListed = ini.ValueExists(dbName, name);
        ini.WriteString(dbName, name, OneLine(desc));
    } catch (...) {
        // Held back so that a failed local write does not stop the upload; it is thrown again at
        // the end.
        writeError = std::current_exception();
    }
    const QString def = DefinitionFile(dm.LibraryDataFolder(), name, c.ext);
    QFile::remove(CacheRoot() + QStringLiteral("reports.zip"));
    // The order of the conditions matters: the upload runs whenever the definition file exists,
    // and wasListed only decides what follows. A listed name is sent once; a new one is sent,
    // removed and sent again.
    if (!def.isEmpty() && QFile::exists(def) && (dm.*c.upload)(name, desc, dbName) && !wasListed) {
        bool removed = false;
        try {
            // If the server refuses the removal, removed stays false and the second send is
            // skipped, leaving the entry from the first send in place.
            removed = (dm.ServerMethods1Client()->*c.remove)(name, dbName);
        } catch (const EServerError &) {
        }
        if (removed)
            (dm.*c.upload)(name, desc, dbName);
    }
    if (writeError)
        std::rethrow_exception(writeError);
}

// Removes the local key, the definition file and the server's entry, in that order. A failure on
// the local key is held back so that the other two steps still run. With an empty name neither the
// file nor the server is touched.
void DeleteEntry(TDM &dm, const TCatalogue &c, const QString &dbName, const QString &name)
{
    std::exception_ptr localError;
    try {
        TIniFile(dm.LibraryDataFolder() + c.ini).DeleteKey(dbName, name);
    } catch (...) {
        localError = std::current_exception();
    }
    const QString def = DefinitionFile(dm.LibraryDataFolder(), name, c.ext);
    if (!def.isEmpty())
        QFile::remove(def);
    if (!name.isEmpty()) {
        (dm.ServerMethods1Client()->*c.remove)(name, dbName);
        // The cached archive dates from before the removal and could still contain the entry.
        QFile::remove(CacheRoot() + QStringLiteral("reports.zip"));
    }
    if (localError)
        std::rethrow_exception(localError);
}

} // namespace

void TDM::AddReport(const QString &dbName, const QString &reportName, const QString &reportDesc)
{
    AddEntry(*this, ReportCat(), dbName, reportName, reportDesc);
}

QString TDM::GetReportDesc(const QString &dbName, const QString &reportName)
{
    return TMemIniFile(FLibDataFolder + ReportsIni).ReadString(dbName, reportName, QString());
}

void TDM::GetReports(QStringList *lst, const QString &dbName)
{
    Values(FLibDataFolder + ReportsIni, lst, dbName);
}

void TDM::GetReportNames(QStringList *lst, const QString &dbName)
{
    Names(FLibDataFolder + ReportsIni, lst, dbName);
}

void TDM::GetReportCategories(QStringList *lst)
{
    Sections(FLibDataFolder + ReportsIni, lst);
}

void TDM::DeleteReport(const QString &dbName, const QString &reportName)
{
    DeleteEntry(*this, ReportCat(), dbName, reportName);
}

// Erases only the local section. Names added again afterwards count as new in AddEntry, so each is
// sent, removed and sent again, which gives the server the new order.
void TDM::DeleteAllReports(const QString &dbName)
{
    TIniFile(FLibDataFolder + ReportsIni).EraseSection(dbName);
}

void TDM::AddLabel(const QString &dbName, const QString &labelName, const QString &labelDesc)
{
    AddEntry(*this, LabelCat(), dbName, labelName, labelDesc);
}

QString TDM::GetLabelDesc(const QString &dbName, const QString &labelName)
{
    return TMemIniFile(FLibDataFolder + LabelsIni).ReadString(dbName, labelName, QString());
}

void TDM::GetLabels(QStringList *lst, const QString &dbName)
{
    Values(FLibDataFolder + LabelsIni, lst, dbName);
}

void TDM::GetLabelNames(QStringList *lst, const QString &dbName)
{
    Names(FLibDataFolder + LabelsIni, lst, dbName);
}

void TDM::GetLabelCategories(QStringList *lst)
{
    Sections(FLibDataFolder + LabelsIni, lst);
}

void TDM::DeleteLabel(const QString &dbName, const QString &labelName)
{
    DeleteEntry(*this, LabelCat(), dbName, labelName);
}

void TDM::DeleteAllLabels(const QString &dbName)
{
    TIniFile(FLibDataFolder + LabelsIni).EraseSection(dbName);
}

// ---------------------------------------------------------------------------
// Drop-down list objects

void TDM::CreateDropdownLists()
{
    // Frees the old objects first, so a repeated call does not leak them.
    FreeDropdownLists();
    const auto make = [this](const QString &table) {
        return new TDropDownListClass(table, FLibDataFolder, this, this);
    };
    LibDropdownFieldList = make(INVENTORY);
    LibNewDropdownFieldList = make(INVENTORY_NEW);
    BorDropdownFieldList = make(BORROWERS);
    BorNewDropdownFieldList = make(BORROWERS_NEW);
    LibCopiesDropdownFieldList = make(ITEMS);
}

void TDM::FreeDropdownLists()
{
    // Addresses of the members are needed here, as the pointers themselves are reset. Deleting a
    // null pointer is harmless, so this may run before any list was created.
    for (TDropDownListClass **l : {&LibDropdownFieldList, &LibNewDropdownFieldList, &BorDropdownFieldList,
                                   &BorNewDropdownFieldList, &LibCopiesDropdownFieldList}) {
        delete *l;
        *l = nullptr;
    }
}

void TDM::ReloadDropdownLists()
{
    for (TDropDownListClass *l : {LibDropdownFieldList, LibNewDropdownFieldList, BorDropdownFieldList,
                                  BorNewDropdownFieldList, LibCopiesDropdownFieldList})
        if (l) {
            // The folder was fixed when the object was created, so it is renewed before the master
            // file is loaded. The objects stay the same, and pointers held elsewhere remain valid.
            l->DataDir = FLibDataFolder;
            l->LoadMasterFile();
        }
}

bool TDM::MyLocate(const QString &fldName, const QString &fldVal)
{
    TClientDataSet *ds = ClientDataSet1;
    // Locate finds a starting row; the loop then checks the prefix itself and moves on until it
    // fits. For "smi" the row "Smith" is cut to "Smi" and matches as "SMI". On true the cursor
    // stands on the match; if the loop finds none, it is left at the end.
    if (!ds->Locate(fldName, fldVal, loCaseInsensitive | loPartialKey))
        return false;
    const QString want = fldVal.toUpper();
    for (; !ds->Eof(); ds->Next())
        if (ds->FieldByName(fldName)->AsString().left(fldVal.size()).toUpper() == want)
            return true;
    return false;
}
