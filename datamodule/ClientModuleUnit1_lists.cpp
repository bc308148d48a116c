// TDM: what the list windows share: the catalogues (custom views, saved
// searches, reports, labels), the drop-down list objects and the letter tabs.
#include "ClientModuleUnit1.h"

#include "IniFiles.h"
#include "dlists.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QToolButton>
#include <exception>

namespace {

// These names are joined straight onto FLibDataFolder, so that folder has to end in a separator.
const QString CustViewIni = QStringLiteral("custview.ini");
const QString FiltersIni = QStringLiteral("filters.ini");
const QString ReportsIni = QStringLiteral("reports.ini");
const QString LabelsIni = QStringLiteral("labels.ini");

// Each carriage return and line feed of a value becomes a blank.
QString OneLine(QString v)
{
    // A line break left in a value would split its ini entry in two. Each character is replaced
    // singly, so a "\r\n" pair becomes two blanks.
    return v.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

// A null list is skipped without reading the file. Otherwise the list is replaced, not added to;
// Values and Sections follow the same rule.
void Names(const QString &file, QStringList *lst, const QString &section)
{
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
    // The temporary TIniFile is destroyed at the end of this statement, so the writer is gone
    // before the path is handed to UploadDataFile.
    TIniFile(path).WriteString(category, viewName, OneLine(sql));
    if (QFile::exists(path))
        try {
            UploadDataFile(path);
        } catch (const ETransportError &) {
            // A transport failure goes on to the caller, while other standard exceptions from the
            // upload are dropped. In both cases the view is already in the local file.
            throw;
        } catch (const std::exception &) {
        }
}

void TDM::LoadCustomView(QString &sql, const QString &viewName, const QString &category)
{
    // The default is an empty string, so a view that is not found clears sql instead of leaving
    // the caller's old text in it.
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

// Sends the whole stat.ini. statName only decides whether to send at all, and the first argument
// is not used.
void TDM::UploadStat(const QString &, const QString &statName)
{
    const QString path = FLibDataFolder + QStringLiteral("stat.ini");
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

// What differs between reports and labels, so that AddEntry and DeleteEntry serve both. remove is
// called on the server proxy with (name, dbName), upload on TDM with (name, desc, dbName). All
// arguments are strings, so the compiler does not notice a swapped order.
struct TCatalogue {
    QString ini, ext;
    bool (TServerMethods1Client::*remove)(const QString &, const QString &);
    bool (TDM::*upload)(const QString &, const QString &, const QString &);
};

const TCatalogue &ReportCat()
{
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid.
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
    const QString bare = TDM::SafeFileName(name + ext);
    // An empty result means there is no usable file. A name that SafeFileName would alter is
    // refused rather than altered, so callers never send or delete a file under a different name.
    // An unaltered "Loans" with ".rpt" gives folder + "Loans.rpt"; an empty name would leave only
    // ".rpt" and is refused too.
    return name.isEmpty() || bare != name + ext ? QString() : folder + bare;
}

// Writes the entry to the local section first, then sends the definition file if there is one. A
// failed local write does not stop the sending; it is reported at the end.
void AddEntry(TDM &dm, const TCatalogue &c, const QString &dbName, const QString &name, const QString &desc)
{
    const QString path = dm.LibraryDataFolder() + c.ini;
    bool wasListed = false;
    std::exception_ptr writeError;
    try {
        TIniFile ini(path);
        // Has to be asked before WriteString, which makes the name exist. If opening the file
        // throws, wasListed stays false and the name counts as new.
        wasListed = ini.ValueExists(dbName, name);
        ini.WriteString(dbName, name, OneLine(desc));
    } catch (...) {
        writeError = std::current_exception();
    }
    const QString def = DefinitionFile(dm.LibraryDataFolder(), name, c.ext);
    // The cached archive goes before anything is sent, so it is dropped even when the upload fails
    // or throws.
    QFile::remove(CacheRoot() + QStringLiteral("reports.zip"));
    // The order of the tests matters: the upload runs for every existing definition, listed or
    // not, and wasListed only decides about the removal and second send. Testing wasListed before
    // the upload would keep changed definitions of known names from being sent.
    if (!def.isEmpty() && QFile::exists(def) && (dm.*c.upload)(name, desc, dbName) && !wasListed) {
        bool removed = false;
        try {
            // An EServerError leaves removed false, so the second send is skipped and the first
            // one stands. Other exceptions leave the method here, and a held writeError is then
            // not reported.
            removed = (dm.ServerMethods1Client()->*c.remove)(name, dbName);
        } catch (const EServerError &) {
        }
        if (removed)
            (dm.*c.upload)(name, desc, dbName);
    }
    if (writeError)
        std::rethrow_exception(writeError);
}

// Deletes in the order ini entry, definition file, server entry. An error in the ini file is held
// back so that the other two are still tried.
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
    // With an empty name neither the definition file nor the server is touched; only the ini
    // deletion has been attempted.
    if (!name.isEmpty()) {
        (dm.ServerMethods1Client()->*c.remove)(name, dbName);
        // Reached whenever the server call returns, whatever its result; if the call throws, the
        // cached archive stays.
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

// Works on the local section alone: definition files and the server's entries are left, unlike in
// DeleteReport. DeleteAllLabels does the same for labels.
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
    // Frees the earlier objects first, so the method can be called again without leaking them.
    FreeDropdownLists();
    const auto make = [this](const QString &table) {
        // Table and folder are taken as they stand at this moment. ReloadDropdownLists later
        // renews the folder, but not the table name.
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
    // The loop runs over the addresses of the fields, so that the fields themselves become null.
    // With plain pointers only a copy would be cleared, and the next call would delete the same
    // object twice. Deleting a null pointer does nothing.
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
            // The folder is set before the load, so that lists made for another library folder
            // read from the current one.
            l->DataDir = FLibDataFolder;
            l->LoadMasterFile();
        }
}

// ---------------------------------------------------------------------------
// Letter tabs

namespace {

QList<QToolButton *> ButtonsOf(QWidget *panel)
{
    // Only direct children count; buttons nested deeper in the panel are left out. A null panel
    // gives an empty list, so callers can loop without a test.
    return panel ? panel->findChildren<QToolButton *>(QString(), Qt::FindDirectChildrenOnly)
                 : QList<QToolButton *>();
}

// The edge tabs "0" and "9" stand for the first and last record, not for a letter, and are
// recognised by their text alone.
bool IsEdgeTab(const QToolButton *b)
{
    return b->text() == QLatin1String("0") || b->text() == QLatin1String("9");
}

bool Shown(const QWidget *panel)
{
    // isHidden asks about the panel's own state. A panel inside a window that is not visible can
    // still count as shown, which a test with isVisible would not allow.
    return panel && !panel->isHidden();
}

void RaiseTab(QToolButton *b)
{
    if (b)
        b->setChecked(false);
}

// Makes one tab in the looks of tmpl. The panel owns the button, and the object name is prefix
// plus letter, such as "LTB".
QToolButton *CloneTab(QToolButton *tmpl, QWidget *panel, const QString &name, QChar letter,
                      const std::function<void(QToolButton *)> &click)
{
    auto *b = new QToolButton(panel);
    b->setObjectName(name + letter);
    b->setText(QString(letter));
    b->setFont(tmpl->font());
    b->setCheckable(true);
    b->setAutoRaise(tmpl->autoRaise());
    b->setFocusPolicy(tmpl->focusPolicy());
    b->resize(tmpl->size());
    TDM::SetLTDisabled(b);
    // The button is also the context of the connection, which therefore ends with it. The lambda
    // keeps its own copy of click and passes the pressed button along.
    if (click)
        QObject::connect(b, &QToolButton::clicked, b, [click, b] { click(b); });
    return b;
}

} // namespace

// None of the six buttons may be null. Each call adds 25 new tabs, B to Z, to either panel, so it
// is meant for one call per window. LTClick is connected to the new tabs only; the six given
// buttons get no handler here.
void TDM::CreateLetterTabs(QToolButton *LT0, QToolButton *HLT0, QToolButton *LTA, QToolButton *HLTA,
                           QToolButton *LT9, QToolButton *HLT9, QWidget *LTPanel, QWidget *LTPanelH,
                           const std::function<void(QToolButton *)> &LTClick)
{
    for (QToolButton *b : {LT0, LTA, LT9, HLT0, HLTA, HLT9}) {
        b->setCheckable(true);
        SetLTDisabled(b);
    }
    // Comes before the loop because the clones copy this size. At a height of 15 and LTA at y =
    // 20, B lands at 35 and Z at 20 + 25 * 15 = 395, and LT9 follows at 395 + 15 + 2 = 412.
    LTA->resize(LTA->width(), 15);
    QToolButton *prev = LTA;
    for (char c = 'B'; c <= 'Z'; ++c) {
        QToolButton *b = CloneTab(LTA, LTPanel, QStringLiteral("LT"), QLatin1Char(c), LTClick);
        b->move(LTA->x(), prev->y() + prev->height());
        prev = b;
    }
    LT9->move(LT9->x(), prev->y() + prev->height() + 2);
    prev = HLTA;
    for (char c = 'B'; c <= 'Z'; ++c) {
        QToolButton *b = CloneTab(HLTA, LTPanelH, QStringLiteral("HLT"), QLatin1Char(c), LTClick);
        // The row grows by width instead: with HLTA at x = 20 and 18 wide, B is at 38, Z at 470
        // and HLT9 at 490.
        b->move(prev->x() + prev->width(), HLTA->y());
        prev = b;
    }
    HLT9->move(prev->x() + prev->width() + 2, HLT9->y());
}

void TDM::ResetLetterTabs(QWidget *LTPanel, QWidget *LTPanelH)
{
    for (QWidget *p : {LTPanel, LTPanelH})
        for (QToolButton *b : ButtonsOf(p))
            SetLTDisabled(b);
}

void TDM::SetLTDisabled(QToolButton *Sender)
{
    Sender->setEnabled(false);
    Sender->setChecked(false);
}

// Active means that the tab can be clicked, not that it is chosen; SelectLT does the choosing.
void TDM::SetLTActive(QToolButton *Sender)
{
    Sender->setEnabled(true);
    Sender->setChecked(false);
}

void TDM::SelectLT(QToolButton *Sender, QWidget *LTPanel)
{
    if (!Shown(LTPanel))
        return;
    // Keeps at most one letter checked. Edge tabs are passed over, so a letter and an edge can be
    // down together, as on the first record. With a null Sender this only clears the letters.
    for (QToolButton *b : ButtonsOf(LTPanel))
        if (!IsEdgeTab(b))
            b->setChecked(false);
    if (Sender)
        Sender->setChecked(true);
}

void TDM::SelectLTH(QToolButton *Sender, QWidget *LTPanelH)
{
    SelectLT(Sender, LTPanelH);
}

// Letter tabs make sense only when the query is sorted by a text column. Of several sort fields
// the first counts: "TITLE;AUTHOR" gives "TITLE". On false sortFld comes back empty.
bool TDM::AreLetterTabsEnabled(QString &sortFld, const QString &FOldQuery)
{
    sortFld = GetOrderByFieldFromSQL(FOldQuery);
    const qsizetype semi = sortFld.indexOf(QLatin1Char(';'));
    if (semi >= 0)
        sortFld.truncate(semi);
    sortFld = sortFld.trimmed();
    const TField *f = sortFld.isEmpty() ? nullptr : ClientDataSet1->FindField(sortFld);
    if (!f || f->DataType() != FieldType::String) {
        sortFld.clear();
        return false;
    }
    return true;
}

// Locate jumps to the first candidate, then the loop compares the leading characters itself: for
// "B" a value "banana" matches. The cursor stays on the match, or at the end of the set when the
// loop finds none, so a caller that needs its row must restore it.
bool TDM::MyLocate(const QString &fldName, const QString &fldVal)
{
    TClientDataSet *ds = ClientDataSet1;
    if (!ds->Locate(fldName, fldVal, loCaseInsensitive | loPartialKey))
        return false;
    const QString want = fldVal.toUpper();
    for (; !ds->Eof(); ds->Next())
        if (ds->FieldByName(fldName)->AsString().left(fldVal.size()).toUpper() == want)
            return true;
    return false;
}

// Finds out which letters occur by a MyLocate for each of the 26, then enables the matching tabs.
// The probes move the cursor, so the row is remembered by its id and sought again afterwards.
// Errors are held until the controls are enabled and the tabs are set.
void TDM::SetActiveLetterTabs(QWidget *LTPanel, QWidget *LTPanelH, QObject *context,
                              const std::function<void()> &CDSAfterScroll, const QString &idFld,
                              const QString &sortFld)
{
    TClientDataSet *ds = ClientDataSet1;
    bool flags[26] = {};
    const TField *idField = ds->FindField(idFld);
    // An empty key, from a missing id field, an empty set or a blank id, skips the probing, and
    // all letters are then disabled.
    const QString key = idField && !ds->IsEmpty() ? idField->AsString() : QString();
    ds->DisableControls();
    // Only the handler an earlier call connected goes; the grid's and other
    // windows' handlers stay.
    QObject::disconnect(FLetterTabScroll);
    std::exception_ptr scanError;
    bool empty = true;
    try {
        ds->First();
        empty = ds->IsEmpty();
        if (!key.isEmpty() && !empty)
            for (int i = 0; i < 26; ++i) {
                ds->First();
                // flags[0] belongs to A and flags[25] to Z. An exception leaves the remaining
                // flags false.
                flags[i] = MyLocate(sortFld, QString(QLatin1Char(char('A' + i))));
            }
    } catch (...) {
        scanError = std::current_exception();
    }
    // Connected after the probes, so that they do not run the handler 26 times over, but before
    // the row is restored, so that it is in place for that move. Without a context the connection
    // lives as long as the data set.
    if (CDSAfterScroll)
        FLetterTabScroll =
            QObject::connect(ds, &TClientDataSet::afterScroll, context ? context : ds, CDSAfterScroll);
    try {
        if (!key.isEmpty() && !empty && ds->FieldByName(idFld)->AsString() != key)
            ds->Locate(idFld, key);
    } catch (...) {
        // The first error is the one reported; a failure while restoring the row does not replace
        // it.
        if (!scanError)
            scanError = std::current_exception();
    }
    ds->EnableControls();
    for (QWidget *p : {LTPanel, LTPanelH})
        for (QToolButton *b : ButtonsOf(p)) {
            // A button without text gets a null character, which fits no range and so is disabled.
            const QChar c = b->text().isEmpty() ? QChar() : b->text().at(0);
            bool active;
            if (c == QLatin1Char('0') || c == QLatin1Char('9'))
                active = !empty;
            else
                active = c >= QLatin1Char('A') && c <= QLatin1Char('Z') && flags[c.unicode() - 'A'];
            active ? SetLTActive(b) : SetLTDisabled(b);
        }
    if (scanError)
        std::rethrow_exception(scanError);
}

// Makes both panels follow the current record: first the two edges by record number, then the
// letter by the start of the sort field's value.
void TDM::UpdateLetterTab(QWidget *LTPanel, QWidget *LTPanelH, QToolButton *LT0, QToolButton *LT9,
                          QToolButton *HLT0, QToolButton *HLT9, const QString &sortFld)
{
    TClientDataSet *ds = ClientDataSet1;
    const auto edge = [&](bool on, QToolButton *v, QToolButton *h) {
        if (on) {
            SelectLT(v, LTPanel);
            SelectLTH(h, LTPanelH);
            return;
        }
        if (Shown(LTPanel))
            RaiseTab(v);
        if (Shown(LTPanelH))
            RaiseTab(h);
    };
    // In a set of 40, record 1 checks "0", record 40 checks "9" and record 12 neither. A single
    // record is first and last at once and checks both.
    edge(ds->RecNo() <= 1, LT0, HLT0);
    edge(ds->RecNo() >= ds->RecordCount(), LT9, HLT9);
    const TField *f = ds->FindField(sortFld);
    const QString value = f ? f->AsString() : QString();
    // An empty value or a missing field becomes "0". The loop below skips the edge tabs, so then
    // no letter is checked.
    QChar letter = value.isEmpty() ? QLatin1Char('0') : value.at(0);
    // Only a to z are raised: "b" is 98 - 97 + 65 = 66, "B". An accented letter stays as it is and
    // matches none of the tabs B to Z made here.
    if (letter >= QLatin1Char('a') && letter <= QLatin1Char('z'))
        letter = QChar(letter.unicode() - 'a' + 'A');
    const QList<QToolButton *> vb = ButtonsOf(LTPanel), hb = ButtonsOf(LTPanelH);
    for (qsizetype i = 0; i < vb.size(); ++i) {
        // The panels are paired by position, so their buttons must be in the same order. A shorter
        // horizontal panel yields null, which RaiseTab and SelectLT accept.
        QToolButton *h = i < hb.size() ? hb[i] : nullptr;
        if (!IsEdgeTab(vb[i])) {
            if (Shown(LTPanel))
                RaiseTab(vb[i]);
            if (Shown(LTPanelH))
                RaiseTab(h);
            if (vb[i]->text() == QString(letter)) {
                SelectLT(vb[i], LTPanel);
                SelectLTH(h, LTPanelH);
            }
        }
    }
}

void TDM::SaveLetterTabs(int LTLocation, bool ltOn, const QString &fName)
{
    // QSaveFile puts the new content in place only at commit, so an interrupted write leaves the
    // old file whole. If the file cannot be opened, nothing is saved and the caller is not told.
    QSaveFile f(fName);
    if (f.open(QIODevice::WriteOnly)) {
        f.write(QStringLiteral("%1\r\n%2\r\n")
                    .arg(LTLocation)
                    .arg(ltOn ? QLatin1String("on") : QLatin1String("off"))
                    .toUtf8());
        f.commit();
    }
}

void TDM::LoadLetterTabs(int &LTLocation, bool &ltOn, const QString &fName)
{
    QFile f(fName);
    if (!f.open(QIODevice::ReadOnly)) {
        // Without a file ltOn keeps the caller's value, so it must be set before the call.
        LTLocation = 3;
        return;
    }
    QString text = DecodeTextFile(f.readAll());
    // A final line break ends the last line; it does not start another.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    // "\r\n" has to come first in the pattern, or each pair would split twice with an empty line
    // between. The saved "3\r\non\r\n" has lost its last break by now and gives "3" and "on".
    const QStringList lines =
        text.isEmpty() ? QStringList() : text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    ltOn = true;
    if (!lines.isEmpty()) {
        bool ok = false;
        const int v = lines[0].trimmed().toInt(&ok);
        // An unreadable number gives 2, not the 3 of a missing file. An empty file leaves
        // LTLocation unchanged.
        LTLocation = ok ? v : 2;
    }
    // The comparison is exact, so "On" or "on " counts as off; without a second line the tabs stay
    // on.
    if (lines.size() > 1)
        ltOn = lines[1] == QLatin1String("on");
}
