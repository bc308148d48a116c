/*
 * Packs a hand-off record into named window fields, opens the registered label or report window
 * with them, then gives it a data set and shows it modally. The data set goes in by a call made by
 * name, and this must come before the modal show, which ends the work here.
 */
#include "CatalogueHandOff.h"

#include "ClientDataSet.h"
#include "DataModule.h"
#include "Dialogs.h"
#include "WindowRegistry.h"

#include <QDialog>
#include <QMetaObject>
#include <stdexcept>

QString CatalogueTemplateName(const QString &chosen, bool labels)
{
    // The extension must be that of the chosen kind: for reports "Stock.RPT" gives "Stock", but
    // "Stock.lab" stays whole.
    const QString ext = labels ? QStringLiteral(".lab") : QStringLiteral(".rpt");
    return chosen.endsWith(ext, Qt::CaseInsensitive) ? chosen.chopped(ext.size()) : chosen;
}

bool RunCatalogueWindow(const TCatalogueHandOff &h, QWidget *owner)
{
    TWindowFields fields{
        {"SQLQuery0", h.Sql},
        {h.Labels ? "LabelCategory" : "ReportCategory", h.Category},
        {h.Labels ? "TempLabelFile" : "TempReportFile", h.TemplateName},
        {"KeyField", h.KeyField},
        {"KeyValue", h.KeyValue},
        {"SortField", h.SortField},
        {"SortField1Value", h.SortField1Value},
    };
    if (h.IsSortAsc)
        fields.append({"IsSortAsc", *h.IsSortAsc});
    if (h.FromMainWindow)
        fields.append({"IsFromMainWindow", true});
    if (h.SelectAllFields)
        fields.append({"SelectAllFields", true});
    std::unique_ptr<QDialog> w = OpenRegisteredWindow(
        h.Labels ? QStringLiteral("TLabelForm") : QStringLiteral("TPrintForm"), owner, fields);
    if (!w)
        return false;
    TClientDataSet *ds = h.Data;
    if (!ds) {
        ds = new TClientDataSet(w.get());
        ds->setConnection(DM->SQLConnection1);
        ds->SetProviderName(QStringLiteral("DataSetProvider1"));
    }
    // Called by name since w is held as a plain QDialog; Qt returns false when the class has no
    // matching invokable.
    if (!QMetaObject::invokeMethod(w.get(), "SetClientDataSet", Qt::DirectConnection,
                                   Q_ARG(TClientDataSet *, ds)))
        throw std::logic_error(std::string(w->metaObject()->className()) + " has no SetClientDataSet");
    ShowModalForm(w.get());
    return true;
}
