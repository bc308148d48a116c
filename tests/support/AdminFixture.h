// Shared helpers of the admin tests: a configured administrator login on the
// test server, and a fresh server for tests that change what it holds.
#pragma once

#include "TdmFixture.h"

// Sets (or, with empty texts, clears) the administrator login of the main
// library the way the Users page saves it: through the OPTIONS row.
inline void setAdminLogin(TDM &dm, const QString &id, const QString &pass)
{
    TClientDataSet *ds = dm.ClientDataSet3;
    dm.ExecQuery3(QStringLiteral("SELECT * FROM OPTIONS"));
    ds->First();
    ds->Edit();
    ds->FieldByName(QStringLiteral("ADMIN_ID"))->SetAsString(id);
    ds->FieldByName(QStringLiteral("ADMIN_PASS"))->SetAsString(pass);
    ds->Post();
    ASSERT_EQ(ds->ApplyUpdates(0), 0);
    dm.LoadDbOptions();
}

inline void useFreshServer(TestServer *&server)
{
    delete server;
    server = new TestServer();
    writeLinkIni(AppFolder, server->port());
}
