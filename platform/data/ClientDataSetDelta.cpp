// TClientDataSet, continued: the change log, deltas and ApplyUpdates.
#include "ClientDataSet.h"

#include <QCborArray>
#include <algorithm>

// ---- change log

int TClientDataSet::ChangeCount() const
{
    // Counts changed records, not single edits: a record has one status however often it was
    // edited. ApplyUpdates uses a count of zero to return before it needs a connection.
    int n = 0;
    for (const Record &r : FRecords)
        if (r.status != usUnmodified)
            ++n;
    return n;
}

void TClientDataSet::CancelUpdates()
{
    checkActive();
    Cancel();
    // A bookmark here is a record id, not a row number, so it still names the same record after
    // the rebuild. If that record was an insert now dropped, rebuildView keeps the old row number,
    // clamped to the new view.
    const TBookmark keep = GetBookmark();
    for (int id = 0; id < int(FRecords.size()); ++id) {
        Record &r = FRecords[id];
        switch (r.status) {
        case usUnmodified:
            break;
        case usInserted:
            // The slot in FRecords stays and is just emptied. FBase and FView hold indexes into
            // FRecords, so erasing an element would shift the ids of the records behind it.
            FBase.removeOne(id);
            r.cur.clear();
            break;
        case usModified:
        case usDeleted:
            // A deleted record still has its id in FBase, so restoring its values and status is
            // enough for rebuildView to show it again, in its old place.
            r.cur = r.orig;
            break;
        }
        r.status = usUnmodified;
        r.orig.clear();
    }
    rebuildView(keep);
    FBof = FEof = FView.isEmpty();
    notifyReset();
    emit afterScroll();
}

void TClientDataSet::RevertRecord()
{
    checkActive();
    Cancel();
    // The record is reached through the view, which leaves out deleted records. A deletion is
    // therefore undone by CancelUpdates, not here.
    if (FCur < 0)
        return;
    const int id = FView[FCur];
    Record &r = FRecords[id];
    if (r.status == usModified) {
        r.cur = r.orig;
    } else if (r.status == usInserted) {
        FBase.removeOne(id);
        r.cur.clear();
    } else {
        return;
    }
    r.status = usUnmodified;
    r.orig.clear();
    rebuildView(id);
    notifyReset();
    emit afterScroll();
}

void TClientDataSet::MergeChangeLog()
{
    for (int id = 0; id < int(FRecords.size()); ++id) {
        Record &r = FRecords[id];
        if (r.status == usDeleted) {
            // The id has to leave FBase before the status is reset, or the next rebuildView would
            // show the emptied record as a row of nulls.
            FBase.removeOne(id);
            r.cur.clear();
        }
        r.status = usUnmodified;
        r.orig.clear();
    }
}

QCborMap TClientDataSet::BuildDelta() const
{
    // Only columns of the origin table go back; without origin information, all.
    QList<int> cols;
    // With FTable "ORDERS" and the origins "orders", "CUSTOMERS" and none, just the first column
    // is sent. If no column has an origin, the whole row goes.
    bool anyOrigin = false;
    for (const TFieldDef &d : FFieldDefs)
        anyOrigin = anyOrigin || !d.Origin.isEmpty();
    for (int i = 0; i < FFieldDefs.size(); ++i)
        if (!anyOrigin || FFieldDefs[i].Origin.compare(FTable, Qt::CaseInsensitive) == 0)
            cols << i;

    QCborArray fields;
    for (int i : cols)
        fields.append(QCborMap{{QStringLiteral("name"), FFieldDefs[i].PacketName()},
                               {QStringLiteral("type"), wire::fieldTypeName(FFieldDefs[i].DataType)}});
    // Values carry no names: each array follows the order of cols, the same order as the "fields"
    // array, so the two must be built from the same list.
    const auto values = [&](const QList<QVariant> &row) {
        QCborArray a;
        for (int i : cols)
            a.append(wire::encodeValue(row.value(i), FFieldDefs[i].DataType));
        return a;
    };

    std::vector<int> logged;
    for (int id = 0; id < int(FRecords.size()); ++id)
        if (FRecords[id].status != usUnmodified)
            logged.push_back(id);
    // FRecords is in id order, but changes are sent in the order of logSeq. If record 5 has logSeq
    // 1 and record 2 has logSeq 2, record 5 goes first.
    std::sort(logged.begin(), logged.end(),
              [&](int a, int b) { return FRecords[a].logSeq < FRecords[b].logSeq; });

    QCborArray changes;
    for (int id : logged) {
        const Record &r = FRecords[id];
        QCborMap c;
        switch (r.status) {
        case usInserted:
            c.insert(QStringLiteral("op"), QStringLiteral("i"));
            c.insert(QStringLiteral("new"), values(r.cur));
            break;
        case usModified:
            c.insert(QStringLiteral("op"), QStringLiteral("m"));
            c.insert(QStringLiteral("old"), values(r.orig));
            c.insert(QStringLiteral("new"), values(r.cur));
            break;
        case usDeleted:
            c.insert(QStringLiteral("op"), QStringLiteral("d"));
            // The row is described by orig, so a record that was edited and then deleted is sent
            // with its values from before the edit.
            c.insert(QStringLiteral("old"), values(r.orig));
            break;
        case usUnmodified:
            break;
        }
        changes.append(c);
    }
    QCborArray keys;
    for (const QString &k : FKeys)
        keys.append(k);
    return QCborMap{{QStringLiteral("table"), FTable},
                    {QStringLiteral("keys"), keys},
                    {QStringLiteral("fields"), fields},
                    {QStringLiteral("changes"), changes}};
}

int TClientDataSet::ApplyUpdates(int /*maxErrors: the server applies all or nothing*/)
{
    checkActive();
    CheckBrowseMode();
    FLastApplyError.clear();
    if (ChangeCount() == 0)
        return 0;
    if (!FConnection)
        throw EDatabaseError(QStringLiteral("Missing data provider or data packet"));
    const QCborMap result =
        FConnection->applyDelta(FRowsProvider.isEmpty() ? FProviderName : FRowsProvider, BuildDelta());
    const int errors = int(result.value(QLatin1String("errors")).toInteger());
    FLastApplyError = result.value(QLatin1String("message")).toString();
    // The log is merged just when no errors are reported. After a refusal, or if applyDelta
    // throws, the changes stay logged and can be sent again or cancelled.
    if (errors == 0)
        MergeChangeLog();
    return errors;
}
