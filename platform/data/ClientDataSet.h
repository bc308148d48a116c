// An in-memory table of rows fetched from a server provider (wire.h packet),
// with a cursor, an edit buffer and a change log that ApplyUpdates sends back
// as a delta. Rows live as QList<QVariant> vectors; TField objects are views on
// the current row. Values: QString (string, memo), int, qint64, double (float,
// bcd), bool, QDate, QTime, QDateTime (local), QByteArray (blob); null is an
// invalid QVariant.
//
// The implementation is in three files: ClientDataSet.cpp (fields, rows, cursor
// and editing), ClientDataSetDelta.cpp (change log and delta) and
// ClientDataSetIndex.cpp (order, filter and searching).
//
// Field names are unique in a set: the second and later columns of one name
// (a join's IDNO twice) are named IDNO_1, IDNO_2 ... in packet order, passing
// over names the packet holds itself; ColumnName() keeps the provider's name,
// which deltas send back.
//
// Field texts (AsString) use FormatSettings(): the short date format for dates,
// the long time format for times, the decimal separator for floats,
// "True"/"False" for Booleans.
#pragma once

#include "ProviderConnection.h"
#include "wire.h"

#include <QCborMap>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

using wire::FieldType;

// A data set error: unknown field, wrong state, bad value, missing provider.
class EDatabaseError : public std::runtime_error {
public:
    explicit EDatabaseError(const QString &msg) : std::runtime_error(msg.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };
enum TUpdateStatus { usUnmodified, usModified, usInserted, usDeleted };

enum TLocateOption { loCaseInsensitive = 1, loPartialKey = 2 };
using TLocateOptions = int;
enum TFilterOption { foCaseInsensitive = 1, foNoPartialCompare = 2 };
using TFilterOptions = int;
enum TIndexOption { ixDescending = 1, ixCaseInsensitive = 2 };
using TIndexOptions = int;

using TBookmark = qint64; // -1: none

enum TDataPacketFormat { dfBinary, dfXML };

struct TFieldDef {
    QString Name;
    FieldType DataType = FieldType::String;
    int Size = 0;
    bool Required = false;
    QString Origin;          // table the column comes from
    QString ColumnName = {}; // the provider's name when Name was made unique; empty: Name
    QString PacketName() const { return ColumnName.isEmpty() ? Name : ColumnName; }
};

// The names a set gives a packet's fields, unique as described above.
QStringList UniqueFieldNames(const QList<wire::PacketField> &fields);

class TClientDataSet;

class TField {
public:
    QString FieldName() const { return FName; }
    QString ColumnName() const { return FColumnName.isEmpty() ? FName : FColumnName; }
    FieldType DataType() const { return FType; }
    int Size() const { return FSize; }
    bool Required() const { return FRequired; }
    void SetRequired(bool r) { FRequired = r; }
    QString Origin() const { return FOrigin; }
    int Index() const { return FIndex; }
    QString DisplayLabel() const { return FDisplayLabel.isEmpty() ? FName : FDisplayLabel; }
    void SetDisplayLabel(const QString &s);
    bool Visible() const { return FVisible; }
    void SetVisible(bool v);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool r) { FReadOnly = r; }
    int DisplayWidth() const { return FDisplayWidth; }
    void SetDisplayWidth(int w) { FDisplayWidth = w; }
    bool IsNumeric() const;
    bool IsDateTime() const;

    QVariant Value() const;
    QVariant AsVariant() const { return Value(); }
    bool IsNull() const { return Value().isNull(); }
    QString AsString() const;
    QString DisplayText() const { return AsString(); }
    int AsInteger() const;
    qint64 AsLargeInt() const;
    double AsFloat() const;
    bool AsBoolean() const;
    QDateTime AsDateTime() const;
    QDate AsDate() const { return AsDateTime().date(); }

    // Setters need the data set in edit or insert state; values are converted
    // to the field's type (EDatabaseError when they do not convert).
    void SetValue(const QVariant &v);
    void SetAsVariant(const QVariant &v) { SetValue(v); }
    void SetAsString(const QString &s);
    void SetAsInteger(int v) { SetValue(v); }
    void SetAsLargeInt(qint64 v) { SetValue(v); }
    void SetAsFloat(double v) { SetValue(v); }
    void SetAsBoolean(bool v) { SetValue(v); }
    void SetAsDateTime(const QDateTime &v) { SetValue(v); }
    void Clear() { SetValue(QVariant()); }

    TClientDataSet *DataSet() const { return FDataSet; }

    // Conversions the field uses, for a value of this field's type.
    QString textOf(const QVariant &v) const;
    QVariant convert(const QVariant &v) const; // to the field's type; throws

private:
    friend class TClientDataSet;
    TField(TClientDataSet *ds, const TFieldDef &def, int index);

    TClientDataSet *FDataSet;
    QString FName;
    QString FColumnName;
    FieldType FType;
    int FSize;
    bool FRequired;
    QString FOrigin;
    int FIndex;
    QString FDisplayLabel;
    bool FVisible = true;
    bool FReadOnly = false;
    int FDisplayWidth = 0;
};

class TClientDataSet : public QObject {
    Q_OBJECT
public:
    explicit TClientDataSet(QObject *parent = nullptr);
    ~TClientDataSet() override;

    // Provider link
    QString ProviderName() const { return FProviderName; }
    void SetProviderName(const QString &name) { FProviderName = name; }
    void setConnection(IProviderConnection *conn) { FConnection = conn; }
    IProviderConnection *connection() const { return FConnection; }
    int Tag = 0;

    // Opening and closing
    void Open(); // fetches the provider's packet; the set stays closed when that raises
    // Closes, has the server method command set sql, and opens on the
    // provider's rows: one exchange instead of a call and a fetch.
    void OpenFor(const QString &command, const QString &sql, const QVariantList &args = {});
    void Close(); // drops rows and change log; the sort and filter settings stay
    bool Active() const { return FState != dsInactive; }
    void SetActive(bool a) { a ? Open() : Close(); }
    void Refresh(); // fetches again and keeps the record number; needs an empty change log
    QList<TFieldDef> &FieldDefs() { return FFieldDefs; }
    void CreateDataSet(); // an empty local set from FieldDefs
    void EmptyDataSet();  // removes every row and the change log
    // Loads a packet directly (local copies, tests); the set opens on it.
    void SetData(const QCborMap &packet);
    // Opens on rows the provider sent by other means (several fills in one exchange).
    void OpenPacket(wire::Packet &&packet);
    QCborMap Data() const; // current rows as a packet (change log merged)
    // The rows as a data packet file: the XML data packet (field names as the
    // set has them; dates yyyyMMdd, times HH:mm:sszzz, numbers with ".") or the
    // binary packet, which is Data() in the link's encoding. Throws
    // EDatabaseError when a packet cannot be written or read;
    // ClientDataSetFile.cpp.
    QByteArray SaveToBytes(TDataPacketFormat format) const;
    void LoadFromBytes(const QByteArray &bytes); // either format
    void SaveToFile(const QString &fileName, TDataPacketFormat format) const;
    void LoadFromFile(const QString &fileName);
    // Same field names and the same rows with the same values, in server order.
    bool SameData(const TClientDataSet &other, QString *difference = nullptr) const;
    QString OriginTable() const { return FTable; }
    QStringList KeyFields() const { return FKeys; }

    // Fields
    int FieldCount() const { return int(FFields.size()); }
    TField *Fields(int i) const;
    TField *FieldByName(const QString &name) const; // throws "Field 'X' not found"
    TField *FindField(const QString &name) const;   // nullptr when missing
    QStringList GetFieldNames() const;
    QVariant FieldValues(const QString &name) const { return FieldByName(name)->Value(); }

    // Cursor
    void First();
    void Last();
    void Next();
    void Prior();
    int MoveBy(int distance); // returns the distance moved
    bool Eof() const { return FEof; }
    bool Bof() const { return FBof; }
    int RecNo() const; // 1-based; -1 when empty, inactive or inserting
    void SetRecNo(int recNo);
    int RecordCount() const { return int(FView.size()); }
    bool IsEmpty() const { return FView.isEmpty(); }

    // Editing
    TDataSetState State() const { return FState; }
    void Edit();
    void Insert(); // new row before the current one
    void Append(); // new row at the end
    void Post();
    void Cancel();
    void Delete();
    void CheckBrowseMode(); // posts a pending edit
    bool Modified() const { return FModified; }
    void AppendRecord(const QVariantList &values);
    void InsertRecord(const QVariantList &values);
    TUpdateStatus UpdateStatus() const;

    // Change log
    int ChangeCount() const;
    void CancelUpdates();
    void MergeChangeLog();
    void RevertRecord();
    bool LogChanges() const { return FLogChanges; }
    void SetLogChanges(bool on) { FLogChanges = on; }
    // Sends the change log as a delta; returns the server's error count. The
    // log is merged on 0 errors and kept otherwise (see LastApplyError()).
    int ApplyUpdates(int maxErrors);
    QString LastApplyError() const { return FLastApplyError; }
    QCborMap BuildDelta() const; // the delta ApplyUpdates would send

    // Searching
    bool Locate(const QString &keyFields, const QVariant &keyValues, TLocateOptions options = 0);
    QVariant Lookup(const QString &keyFields, const QVariant &keyValues, const QString &resultFields) const;

    // Client-side order: fields separated by ';', ascending, stable; nulls
    // first; texts in dictionary order (case ignored, then lower before upper).
    // Kept across Close/Open; Open fails when a named field is gone.
    QString IndexFieldNames() const { return FIndexFieldNames; }
    void SetIndexFieldNames(const QString &names);
    void AddIndex(const QString &name, const QString &fields, TIndexOptions options = 0,
                  const QString &descFields = QString(), const QString &caseInsFields = QString());
    void DeleteIndex(const QString &name);
    QString IndexName() const { return FIndexName; }
    void SetIndexName(const QString &name); // clearing it clears IndexFieldNames too

    // Filter: FIELD = 'x', <>, <, >, <=, >=, LIKE 'a%_', IS [NOT] NULL, numbers,
    // AND, OR, NOT, parentheses. "= 'ab*'" matches a prefix unless foNoPartialCompare.
    QString Filter() const { return FFilter; }
    void SetFilter(const QString &expr);
    bool Filtered() const { return FFiltered; }
    void SetFiltered(bool on);
    TFilterOptions FilterOptions() const { return FFilterOptions; }
    void SetFilterOptions(TFilterOptions o);
    // A record filter (OnFilterRecord): fields read the record being tested.
    void SetOnFilterRecord(std::function<bool(TClientDataSet &)> fn);

    // Bookmarks stay valid across sorting and filtering while the row exists.
    TBookmark GetBookmark() const;
    bool BookmarkValid(TBookmark bm) const;
    void GotoBookmark(TBookmark bm); // throws "Record not found"

    // Grid notifications are held back while controls are disabled; events
    // (afterScroll and the like) are not.
    void DisableControls() { ++FDisableCount; }
    void EnableControls();
    bool ControlsDisabled() const { return FDisableCount > 0; }

    // Rows in view order without moving the cursor (grids).
    QVariant valueAt(int row, int field) const;
    TBookmark bookmarkAt(int row) const;
    int rowOfBookmark(TBookmark bm) const;
    int currentRow() const { return FCur; } // 0-based, -1 none

    struct FilterNode; // a compiled filter expression

signals:
    void beforeOpen();
    void afterOpen();
    void beforeClose();
    void afterClose();
    void afterScroll();
    void beforeEdit();
    void afterEdit();
    void beforeInsert();
    void afterInsert();
    void beforePost();
    void afterPost();
    void afterCancel();
    void beforeDelete();
    void afterDelete();
    void stateChanged();
    void fieldChanged(TField *field);

    // For views: rows of the view order changed.
    void controlsReset(); // anything may have changed (fields too)
    void controlsRowAboutToBeInserted(int row);
    void controlsRowInserted(int row);
    void controlsRowAboutToBeRemoved(int row);
    void controlsRowRemoved(int row);
    void controlsRowChanged(int row);
    void controlsCurrentChanged(int row);

private:
    friend class TField;
    struct Record {
        QList<QVariant> cur;
        QList<QVariant> orig; // values as fetched, kept while modified or deleted
        TUpdateStatus status = usUnmodified;
        qint64 logSeq = 0; // order of the change log
    };
    struct IndexDef {
        QString name;
        QStringList fields;
        TIndexOptions options = 0;
        QStringList descFields;
        QStringList caseInsFields;
    };
    struct SortKey {
        int field;
        bool desc;
        bool caseIns;
    };
    void openOn(wire::Packet &&packet);
    void buildFields();
    void clearData();
    void rebuildView(TBookmark keep);
    bool passesFilter(int recId) const;
    std::vector<SortKey> sortKeys() const;
    const QList<QVariant> &rowValues() const;
    QVariant fieldValue(int index) const;
    void setFieldValue(int index, const QVariant &v);
    void setState(TDataSetState s);
    void startInsert(bool atEnd);
    void postRecord(bool atEnd, const QVariantList &values);
    void reorder();  // after the order changed: keeps the current record
    void refilter(); // after the filter changed: back to the first record
    void setCursor(int row);
    void notifyReset();
    void notifyRow(void (TClientDataSet::*sig)(int), int row);
    void checkActive() const;
    QList<int> fieldList(const QString &names) const;
    bool matches(int recId, const QList<int> &fields, const QVariantList &values, TLocateOptions opts) const;
    void compileFilter();
    void layoutChanged();

    IProviderConnection *FConnection = nullptr;
    QString FProviderName;
    QString FRowsProvider; // the provider the open rows were read from; changes go back through it
    QString FTable;
    QStringList FKeys;
    QList<TFieldDef> FFieldDefs;
    std::vector<std::unique_ptr<TField>> FFields;

    std::vector<Record> FRecords; // by record id (bookmark); ids are never reused while open
    QList<int> FBase;             // live records in server order
    QList<int> FView;             // records shown, in index order
    int FCur = -1;                // position in FView
    bool FEof = true;
    bool FBof = true;
    TDataSetState FState = dsInactive;
    QList<QVariant> FBuffer; // edit/insert buffer
    int FInsertAt = -1;      // position in FBase for an inserted row (-1: end)
    bool FModified = false;
    bool FLogChanges = true;
    qint64 FLogSeq = 0;
    int FFilterRec = -1; // record being tested by the record filter

    QString FIndexFieldNames;
    QString FIndexName;
    QList<IndexDef> FIndexes;

    QString FFilter;
    bool FFiltered = false;
    TFilterOptions FFilterOptions = 0;
    std::shared_ptr<FilterNode> FFilterTree;
    std::function<bool(TClientDataSet &)> FOnFilterRecord;

    int FDisableCount = 0;
    bool FPendingReset = false;
    QString FLastApplyError;
};

// The current row's (or the row being edited's) text of the column; empty
// for no set, no name, no row, or a column the set does not have.
QString FieldText(const TClientDataSet *ds, const QString &name);
