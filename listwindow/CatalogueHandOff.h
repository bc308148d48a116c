// Opening the report or the label window over the rows of another window:
// the statement, the category, the chosen template and the current row go
// in through the window's fields, the data set through its invokable
// SetClientDataSet(TClientDataSet *). Every opener hands off this way.
#pragma once

#include <QString>
#include <optional>

class QWidget;
class TClientDataSet;

struct TCatalogueHandOff {
    bool Labels = false;        // the label window, else the report window
    QString Category;           // ReportCategory / LabelCategory
    QString TemplateName;       // TempReportFile / TempLabelFile, see CatalogueTemplateName
    QString Sql;                // SQLQuery0
    QString KeyField, KeyValue; // the current row
    QString SortField;          // "A; B" as TDM::GetOrderByFieldFromSQL gives it
    std::optional<bool> IsSortAsc;
    QString SortField1Value;
    bool FromMainWindow = false;
    bool SelectAllFields = false;   // report window only
    TClientDataSet *Data = nullptr; // null: a new set on the main connection, owned by the window
};

// The template name of a chosen catalogue entry: an older entry's own
// extension (".rpt", ".lab") goes; any other dot belongs to the name.
QString CatalogueTemplateName(const QString &chosen, bool labels);
// Shows the window modally; false, after telling the user, when this
// program has no such window.
bool RunCatalogueWindow(const TCatalogueHandOff &handOff, QWidget *owner = nullptr);
