// The record editors other windows open: the item editor (entry/) and the
// borrower editor (borrowers/). An opener fills the editor's fields, runs it
// and reads back what the editor left in them (the key it added, the row it
// ended on). The folders that own the editors register them at start-up, so
// openers need no header of theirs.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;
class TClientDataSet;
class TDropDownListClass;

struct TItemEditorFields {
    // Set by the opener.
    QString DbName;
    TClientDataSet *ADataset = nullptr;
    TClientDataSet *ACopyDataset = nullptr;
    bool IsNewRecord = false;
    bool IsLibDb = true;
    bool IsLoansFinesOrReservationsDb = false;
    QStringList ReadOnlyFields;
    TDropDownListClass *DropDownLists = nullptr;
    TDropDownListClass *CopyDropDownLists = nullptr;
    QString LastLibField, LastLibFieldText;
    QString ATitle, CopyNo;
    TClientDataSet *GridDS = nullptr;
    QString GridKeyField;
    QString Idno0;
    QString ItemTypeInit;
    const QStringList *FieldSQLLst = nullptr;
    QString AddMarkerFld;
    QString Caption;                     // the window title, when set
    QList<QPair<int, QString>> Dividers; // titled rules between the fields: position, title

    // Read by the opener.
    QString AddedKey;
};

struct TBorrowerEditorFields {
    // Set by the opener.
    TClientDataSet *ADataset = nullptr;
    bool IsPatronDb = false, IsNewPatronDb = false, IsOldPatronDb = false, IsNewRecord = false;
    QString GridKeyField;
    TClientDataSet *GridDS = nullptr;
    TDropDownListClass *DropDownLists = nullptr;

    // Read by the opener.
    QString AddedKey;
};

using TItemEditorRunner = std::function<int(QWidget *owner, TItemEditorFields &fields)>;
using TBorrowerEditorRunner = std::function<int(QWidget *owner, TBorrowerEditorFields &fields)>;
void SetItemEditorRunner(TItemEditorRunner run);
void SetBorrowerEditorRunner(TBorrowerEditorRunner run);
// The editor's modal result, the fields updated from the editor; mrCancel,
// after "This window is not available in this program.", without one.
int RunItemEditor(QWidget *owner, TItemEditorFields &fields);
int RunBorrowerEditor(QWidget *owner, TBorrowerEditorFields &fields);
