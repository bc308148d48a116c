// Stands in for a window of another folder in the main window's tests.
#pragma once

#include "ClientDataSet.h"

#include <QDialog>
#include <QMetaProperty>
#include <QStringList>

// Stands in for the windows the main window opens, with every field the main
// window may set; describe() gives "Class owned Field=value,...".
class TProbeWindow : public QDialog {
    Q_OBJECT
    Q_PROPERTY(int Tag MEMBER Tag)
    Q_PROPERTY(bool IsOldLoans MEMBER IsOldLoans)
    Q_PROPERTY(bool IsFines MEMBER IsFines)
    Q_PROPERTY(bool IsReservations MEMBER IsReservations)
    Q_PROPERTY(bool IsManageLoans MEMBER IsManageLoans)
    Q_PROPERTY(bool IsManageReservations MEMBER IsManageReservations)
    Q_PROPERTY(bool IsManageFines MEMBER IsManageFines)
    Q_PROPERTY(bool IsAddItems MEMBER IsAddItems)
    Q_PROPERTY(bool IsAddPatrons MEMBER IsAddPatrons)
    Q_PROPERTY(bool IsCalibration MEMBER IsCalibration)
    Q_PROPERTY(int InitOp MEMBER InitOp)
    Q_PROPERTY(bool IsInOut MEMBER IsInOut)
    Q_PROPERTY(bool HideTransactionTables MEMBER HideTransactionTables)
    Q_PROPERTY(bool IsSimpleMode MEMBER IsSimpleMode)
    Q_PROPERTY(int IOAllow MEMBER IOAllow)
    Q_PROPERTY(QString InitStat MEMBER InitStat)
    Q_PROPERTY(QString InitView MEMBER InitView)
    Q_PROPERTY(QString SQLQuery0 MEMBER SQLQuery0)
    Q_PROPERTY(QString ReportCategory MEMBER ReportCategory)
    Q_PROPERTY(QString TempReportFile MEMBER TempReportFile)
    Q_PROPERTY(QString LabelCategory MEMBER LabelCategory)
    Q_PROPERTY(QString TempLabelFile MEMBER TempLabelFile)
    Q_PROPERTY(bool IsFromMainWindow MEMBER IsFromMainWindow)
    Q_PROPERTY(QString KeyField MEMBER KeyField)
    Q_PROPERTY(QString KeyValue MEMBER KeyValue)
    Q_PROPERTY(QString SortField MEMBER SortField)
    Q_PROPERTY(QString SortField1Value MEMBER SortField1Value)
    Q_PROPERTY(bool IsSortAsc MEMBER IsSortAsc)
    Q_PROPERTY(bool SelectAllFields MEMBER SelectAllFields)
    Q_PROPERTY(QString SQLQuery MEMBER SQLQuery)
    Q_PROPERTY(QString ItemName MEMBER ItemName)
    Q_PROPERTY(QString ItemType MEMBER ItemType)
    Q_PROPERTY(QString Barcode MEMBER Barcode)
    Q_PROPERTY(QString Item MEMBER Item)
    Q_PROPERTY(QString Id MEMBER Id)
    Q_PROPERTY(int TotalQty MEMBER TotalQty)
    Q_PROPERTY(int MinAmount MEMBER MinAmount)
    Q_PROPERTY(int MaxAmount MEMBER MaxAmount)
    Q_PROPERTY(int Amount MEMBER Amount)
    Q_PROPERTY(bool IsLost MEMBER IsLost)
    Q_PROPERTY(bool LostOnLoan MEMBER LostOnLoan)
public:
    // The owner becomes the Qt parent, which is what describe() later checks for " owned". The
    // class name is plain text kept in Cls: the meta-object stays that of TProbeWindow whatever
    // name is passed, so one class can play many windows.
    TProbeWindow(const QString &cls, QWidget *owner) : QDialog(owner), Cls(cls) {}
    QString Cls;
    // Zero, false and the empty string mean "not set" to describe(), so the fields must start with
    // these values. A field that is deliberately set to its default cannot be told from one left
    // alone.
    int Tag = 0, InitOp = 0, IOAllow = 0, TotalQty = 0, MinAmount = 0, MaxAmount = 0, Amount = 0;
    bool IsOldLoans = false, IsFines = false, IsReservations = false, IsManageLoans = false,
         IsManageReservations = false, IsManageFines = false, IsAddItems = false, IsAddPatrons = false,
         IsCalibration = false, IsInOut = false, HideTransactionTables = false, IsFromMainWindow = false,
         IsSimpleMode = false, IsSortAsc = false, SelectAllFields = false, IsLost = false, LostOnLoan = false;
    QString InitStat, InitView, SQLQuery0, ReportCategory, TempReportFile, LabelCategory, TempLabelFile,
        KeyField, KeyValue, SortField, SortField1Value, SQLQuery, ItemName, ItemType, Barcode, Item, Id;
    // This has no Q_PROPERTY line, so describe() does not list it; a test reads the pointer
    // itself. The window does not own the data set and never deletes it.
    TClientDataSet *DataSet = nullptr;
    // Q_INVOKABLE lets a caller that knows only a QObject or QDialog reach this by name through
    // the meta-object.
    Q_INVOKABLE void SetClientDataSet(TClientDataSet *ds) { DataSet = ds; }

    // Builds the text from the meta-object, so a new field shows up here once it has a Q_PROPERTY
    // line of type bool, int or QString; other types are passed over. A name set with
    // setProperty() but not declared becomes a dynamic property, which this loop does not see.
    QString describe() const
    {
        QStringList set;
        // Property indexes run through the base classes first, so starting at QDialog's count
        // skips everything inherited, such as geometry and title. The rest come in the order of
        // the Q_PROPERTY lines, which makes that order part of the text tests compare.
        for (int i = QDialog::staticMetaObject.propertyCount(); i < metaObject()->propertyCount(); ++i) {
            const QMetaProperty p = metaObject()->property(i);
            const QVariant v = p.read(this);
            if (QLatin1String(p.name()) == QLatin1String("Tag"))
                continue;
            // A bool is given by its name alone, while numbers and strings carry their value.
            // Negative numbers count as set, because only 0 is left out.
            if (v.typeId() == QMetaType::Bool && v.toBool())
                set << QLatin1String(p.name());
            else if (v.typeId() == QMetaType::Int && v.toInt() != 0)
                set << QLatin1String(p.name()) + QLatin1Char('=') + v.toString();
            else if (v.typeId() == QMetaType::QString && !v.toString().isEmpty())
                set << QLatin1String(p.name()) + QLatin1Char('=') + v.toString();
        }
        // With Cls "TX", an owner, IsFines true and InitOp 2 this gives "TX owned
        // IsFines,InitOp=2". With no owner and nothing set it is just "TX", without a trailing
        // space.
        return Cls + (parent() ? QStringLiteral(" owned") : QString()) +
               (set.isEmpty() ? QString() : QStringLiteral(" ") + set.join(QLatin1Char(',')));
    }
};
