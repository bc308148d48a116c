// The one hand-off to the report and label windows: template names, and the
// fields and data set a window receives, through its real modal run.
#include "CatalogueHandOff.h"
#include "ClientDataSet.h"
#include "Dialogs.h"
#include "WindowRegistry.h"

#include <QDialog>
#include <QScopeGuard>
#include <QTimer>
#include <gtest/gtest.h>
#include <optional>

namespace {

// What a window was given when it was shown.
struct Given {
    QString SQLQuery0, Category, Template, KeyField, KeyValue, SortField, SortField1Value;
    bool IsSortAsc = true, IsFromMainWindow = false, SelectAllFields = false;
    TClientDataSet *Data = nullptr;
};
// A copy kept outside the window, so it can be read after the modal run has ended. Empty until a
// window is shown.
std::optional<Given> shown;

// Stands in for the report or label window: declares the same fields and
// closes itself once shown.
class Catalogue : public QDialog, public Given {
    Q_OBJECT
    Q_PROPERTY(QString SQLQuery0 MEMBER SQLQuery0)
    Q_PROPERTY(QString ReportCategory MEMBER Category)
    Q_PROPERTY(QString LabelCategory MEMBER Category)
    Q_PROPERTY(QString TempReportFile MEMBER Template)
    Q_PROPERTY(QString TempLabelFile MEMBER Template)
    Q_PROPERTY(QString KeyField MEMBER KeyField)
    Q_PROPERTY(QString KeyValue MEMBER KeyValue)
    Q_PROPERTY(QString SortField MEMBER SortField)
    Q_PROPERTY(QString SortField1Value MEMBER SortField1Value)
    Q_PROPERTY(bool IsSortAsc MEMBER IsSortAsc)
    Q_PROPERTY(bool IsFromMainWindow MEMBER IsFromMainWindow)
public:
    // Keeps the pointer only; the data set stays with the caller, and the test compares addresses.
    Q_INVOKABLE void SetClientDataSet(TClientDataSet *ds) { Data = ds; }

protected:
    void showEvent(QShowEvent *e) override
    {
        QDialog::showEvent(e);
        // Copies just the Given part, so every field must already be set by the time the window is
        // shown.
        shown = static_cast<const Given &>(*this);
        // The zero timer fires from the event loop of the modal run, after the show event is done.
        // Without it the run would wait for a user.
        QTimer::singleShot(0, this, &QDialog::accept);
    }
};

// The report window alone declares SelectAllFields.
class ReportCatalogue : public Catalogue {
    Q_OBJECT
    Q_PROPERTY(bool SelectAllFields MEMBER SelectAllFields)
};

} // namespace

TEST(CatalogueHandOff, TemplateNamesLoseOnlyTheirOwnExtension)
{
    // An extension goes only if it belongs to the chosen kind, in either letter case: "Stock.RPT"
    // gives "Stock" for reports, while "Stock.rpt" stays whole for labels. The ".2" of "Stock
    // v1.2" is part of the name.
    struct Case {
        const char *chosen;
        bool labels;
        const char *name;
    } cases[] = {
        {"Stock v1.2", false, "Stock v1.2"}, {"Stock v1.2", true, "Stock v1.2"},
        {"Stock.rpt", false, "Stock"},       {"Stock.RPT", false, "Stock"},
        {"Stock.rpt", true, "Stock.rpt"},    {"Tags.lab", true, "Tags"},
        {"NEW REPORT", false, "NEW REPORT"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CatalogueTemplateName(QString::fromUtf8(c.chosen), c.labels), QString::fromUtf8(c.name))
            << c.chosen;
}

TEST(CatalogueHandOff, EachWindowGetsItsFieldsAndTheDataSet)
{
    RegisterWindow(QStringLiteral("TPrintForm"), [](QWidget *) { return new ReportCatalogue; });
    RegisterWindow(QStringLiteral("TLabelForm"), [](QWidget *) { return new Catalogue; });
    const auto unregister = qScopeGuard([] {
        UnregisterWindow(QStringLiteral("TPrintForm"));
        UnregisterWindow(QStringLiteral("TLabelForm"));
    });
    TClientDataSet rows;
    // Held in an optional so that it can be ended before the scripted dialog at the end.
    std::optional<LiveDialogs> live(std::in_place); // real modal runs; each window closes itself
    TCatalogueHandOff report{false,
                             QStringLiteral("KITS"),
                             CatalogueTemplateName(QStringLiteral("Stock v1.2"), false),
                             QStringLiteral("SELECT * FROM KITS"),
                             QStringLiteral("KIT_ID"),
                             QStringLiteral("7")};
    report.IsSortAsc = false;
    report.SelectAllFields = true;
    report.Data = &rows;
    ASSERT_TRUE(RunCatalogueWindow(report));
    ASSERT_TRUE(shown);
    const Given r = *shown;
    EXPECT_EQ(r.SQLQuery0, QStringLiteral("SELECT * FROM KITS"));
    EXPECT_EQ(r.Category, QStringLiteral("KITS"));
    EXPECT_EQ(r.Template, QStringLiteral("Stock v1.2"));
    EXPECT_EQ(r.KeyField + r.KeyValue, QStringLiteral("KIT_ID7"));
    EXPECT_FALSE(r.IsSortAsc);
    EXPECT_FALSE(r.IsFromMainWindow);
    EXPECT_TRUE(r.SelectAllFields);
    EXPECT_EQ(r.Data, &rows);

    TCatalogueHandOff labels{true, QStringLiteral("INVENTORY"), QStringLiteral("NEW LABELS")};
    labels.FromMainWindow = true;
    labels.Data = &rows;
    // Otherwise the record of the report run would satisfy the check below even if no label window
    // came up.
    shown.reset();
    ASSERT_TRUE(RunCatalogueWindow(labels));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->Category + shown->Template, QStringLiteral("INVENTORYNEW LABELS"));
    EXPECT_TRUE(shown->IsFromMainWindow);
    EXPECT_TRUE(shown->IsSortAsc);

    // With no window under that name the run has to return false and show the message, not fail
    // silently.
    UnregisterWindow(QStringLiteral("TLabelForm"));
    live.reset();
    DialogScript script;
    script.expect(QStringLiteral("This window is not available in this program."));
    EXPECT_FALSE(RunCatalogueWindow(labels));
}

#include "test_cataloguehandoff.moc"
