// The main window's panels and the function search against a real server:
// a probe for every window they open, and a fixture that seeds the library.
#pragma once

#include "Admin1.h"
#include "AdminFixture.h"
#include "AppEvents.h"
#include "WindowRegistry.h"

#include <QMetaProperty>
#include <QTimer>

// Stands in for the windows of later subsystems with every field the main
// window may set; describe() gives "Class owned Field=value,...".
class TPanelProbe : public QDialog {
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
    Q_PROPERTY(QString InitStat MEMBER InitStat)
    Q_PROPERTY(QString InitView MEMBER InitView)
    Q_PROPERTY(QString SQLQuery0 MEMBER SQLQuery0)
    Q_PROPERTY(QString ReportCategory MEMBER ReportCategory)
    Q_PROPERTY(QString TempReportFile MEMBER TempReportFile)
    Q_PROPERTY(QString LabelCategory MEMBER LabelCategory)
    Q_PROPERTY(QString TempLabelFile MEMBER TempLabelFile)
    Q_PROPERTY(bool IsFromMainWindow MEMBER IsFromMainWindow)
public:
    TPanelProbe(const QString &cls, QWidget *owner) : QDialog(owner), Cls(cls) {}
    QString Cls;
    int Tag = 0, InitOp = 0;
    bool IsOldLoans = false, IsFines = false, IsReservations = false, IsManageLoans = false,
         IsManageReservations = false, IsManageFines = false, IsAddItems = false, IsAddPatrons = false,
         IsCalibration = false, IsInOut = false, HideTransactionTables = false, IsFromMainWindow = false;
    QString InitStat, InitView, SQLQuery0, ReportCategory, TempReportFile, LabelCategory, TempLabelFile;
    TClientDataSet *DataSet = nullptr;
    Q_INVOKABLE void SetClientDataSet(TClientDataSet *ds) { DataSet = ds; }

    QString describe() const
    {
        QStringList set;
        for (int i = QDialog::staticMetaObject.propertyCount(); i < metaObject()->propertyCount(); ++i) {
            const QMetaProperty p = metaObject()->property(i);
            const QVariant v = p.read(this);
            if (QLatin1String(p.name()) == QLatin1String("Tag"))
                continue;
            if (v.typeId() == QMetaType::Bool && v.toBool())
                set << QLatin1String(p.name());
            else if (v.typeId() == QMetaType::Int && v.toInt() != 0)
                set << QLatin1String(p.name()) + QLatin1Char('=') + v.toString();
            else if (v.typeId() == QMetaType::QString && !v.toString().isEmpty())
                set << QLatin1String(p.name()) + QLatin1Char('=') + v.toString();
        }
        return Cls + (parent() ? QStringLiteral(" owned") : QString()) +
               (set.isEmpty() ? QString() : QStringLiteral(" ") + set.join(QLatin1Char(',')));
    }
};

// Registers probes for the named windows while it lives; each window shown
// is described in Opened (and the last one kept in Last, until it is freed).
struct TPanelProbes {
    explicit TPanelProbes(const QStringList &classes) : Classes(classes)
    {
        for (const QString &cls : Classes)
            RegisterWindow(cls, [cls](QWidget *owner) { return new TPanelProbe(cls, owner); });
    }
    ~TPanelProbes()
    {
        for (const QString &cls : Classes)
            UnregisterWindow(cls);
    }
    // A form step that records the probe and closes it with OK.
    DialogScript::FormHandler handler()
    {
        return [this](QDialog *d) {
            auto *p = static_cast<TPanelProbe *>(d);
            Opened << p->describe();
            DataSets << p->DataSet;
            return int(mrOk);
        };
    }
    QStringList Classes, Opened;
    QList<TClientDataSet *> DataSets;
};

class PanelsTest : public TdmTest {
protected:
    void TearDown() override
    {
        form.reset();
        TApplication::OnException = nullptr;
        TdmTest::TearDown();
    }
    // Starts TDM, lets `prepare` seed the library and its files, then shows
    // the main window with its start-screen timers stopped.
    void showMain(const std::function<void()> &prepare = {})
    {
        start();
        if (prepare)
            prepare();
        form = std::make_unique<TAdminForm>();
        form->show();
        form->Timer2->stop();
        form->Timer4->stop();
    }
    void exec(const QString &sql) { dm->DeleteOrUpdateQuery(sql); }
    int count(const QString &sql)
    {
        dm->ExecQuery3(sql);
        dm->ClientDataSet3->First();
        return dm->ClientDataSet3->Fields(0)->AsInteger();
    }
    void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        f.write(bytes);
    }
    void writeLibFile(const QString &name, const QByteArray &bytes)
    {
        writeFile(dm->LibraryDataFolder() + name, bytes);
    }
    std::unique_ptr<TAdminForm> form;
};
