// Value lists of the text columns of one table: the master file <table>.lst
// (column index = mode, one line per list) and one value file per column
// (<table>_<index>.txt) in the library data folder. Every write is uploaded
// at once, so the files are the whole state.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TDM;

// A column's values and its mode: 0 Locked, 1 Editable, 2 Auto-Add.
class TTagStringList : public QStringList {
public:
    int Mode = 0;
};

class TDropDownListClass : public QObject {
    Q_OBJECT
public:
    // Reads the table's columns through dm (DM when null); a server error
    // there reaches the caller.
    TDropDownListClass(const QString &aDbName, const QString &aDataDir, TDM *dm = nullptr,
                       QObject *parent = nullptr);
    ~TDropDownListClass() override;

    QString DbName;
    QString DataDir; // ends in "/"

    // One entry per column of the table, in column order.
    struct TFldEntry {
        QString Name;
        bool IsString = false; // only string columns may have a list
        std::unique_ptr<TTagStringList> List;
    };
    std::vector<TFldEntry> FldList;
    int FieldCount() const { return int(FldList.size()); }

    bool CanBeDropdownList(int ndx) const;
    bool IsDropdown(int ndx) const;
    int DropdownMode(int ndx) const;
    void CreateList(int ndx, int mode);
    void RemoveList(int ndx);
    void SetListMode(int ndx, int mode);
    void ClearList(int ndx);
    void AssignListItems(int ndx, const QStringList &items);
    void GetListItems(int ndx, QStringList &items) const;
    void AddListItem(int ndx, const QString &item);
    int GetItemIndex(int ndx, const QString &item) const;
    void SaveList(int ndx);
    void LoadList(int ndx);
    void LoadMasterFile();
    void SaveMasterFile();
    void ClearAll();
    void GetFields(QStringList *lst) const;

    QString MasterFileName() const;
    QString ListFileName(int ndx) const;

private:
    TTagStringList *list(int ndx) const;
    void upload(const QString &path);
    TDM *FDM;
};
