// The main window's panels and the function search against a real server:
// a probe for every window they open, and a fixture that seeds the library.
#pragma once

#include "AdminFixture.h"
#include "AdminWindow.h"
#include "AppEvents.h"
#include "ProbeWindow.h"
#include "TestFiles.h"
#include "WindowRegistry.h"

#include <QMetaProperty>
#include <QTimer>

// Registers probes for the named windows while it lives; each window shown
// is described in Opened (and the last one kept in Last, until it is freed).
struct TPanelProbes {
    explicit TPanelProbes(const QStringList &classes) : Classes(classes)
    {
        for (const QString &cls : Classes)
            RegisterWindow(cls, [cls](QWidget *owner) { return new TProbeWindow(cls, owner); });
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
            auto *p = static_cast<TProbeWindow *>(d);
            Opened << p->describe();
            DataSets << p->DataSet;
            return int(mrOk);
        };
    }
    QStringList Classes, Opened;
    QList<TClientDataSet *> DataSets;
};

// The server keeps the custom views and catalogues the panels list: each
// test starts on a server and library of its own.
class PanelsTest : public TdmTest {
protected:
    void TearDown() override
    {
        form.reset();
        TApplication::OnException = nullptr;
        TdmTest::TearDown();
        EndServer();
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
    void writeLibFile(const QString &name, const QByteArray &bytes)
    {
        writeFile(dm->LibraryDataFolder() + name, bytes);
    }
    std::unique_ptr<TAdminForm> form;
};
