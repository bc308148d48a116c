// The new-items window over a real library: list, delete, copies, the move
// into the inventory with an abort, and the server's refusal to other kinds.
#include "ClientDataSet.h"
#include "LibNewForm.h"
#include "TdmFixture.h"
#include "ednewlib.h"

#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <atomic>
#include <httplib.h>
#include <thread>

namespace {
QByteArray jpeg(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    QByteArray b;
    QBuffer buf(&b);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPG");
    return b;
}
void writeFile(const QString &path, const QByteArray &b)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(b);
}
DialogScript &confirmMove(DialogScript &s)
{
    return s.form([](QDialog *) { return int(mrOk); }, QStringLiteral("TConfirmForm"));
}
} // namespace

class NewItemsTest : public TdmTest {
protected:
    void SetUp() override
    {
        TdmTest::SetUp();
        start();
        dm->IsAdminLoggedIn = true;
        dm->DeleteOrUpdateQuery(QStringLiteral("DELETE FROM INVENTORY_NEW"));
        for (int i = 1; i <= 10; ++i)
            dm->DeleteOrUpdateQuery(QStringLiteral("INSERT INTO INVENTORY_NEW (ITEM_NAME, MODEL, DATE_ADDED) "
                                                   "VALUES ('New tool %2', 'M%1', '2020-01-02')")
                                        .arg(i)
                                        .arg(i, 2, 10, QLatin1Char('0')));
        dm->PageSize = 0;
    }
    std::unique_ptr<TLibNewForm> open()
    {
        auto w = std::make_unique<TLibNewForm>();
        w->show();
        w->Timer1Timer();
        w->GridTimerTimer();
        return w;
    }
    int staged() { return dm->GetRecordCount(QStringLiteral("SELECT ID FROM INVENTORY_NEW")); }
};

TEST_F(NewItemsTest, ListsDeletesAndCopies)
{
    auto w = open();
    ASSERT_EQ(w->Rows->RecordCount(), 10);
    EXPECT_GE(w->PageControl2->indexOf(w->MoveItemsTab), 0);

    // Delete logs the key of the deleted row.
    w->Rows->SetRecNo(2);
    const QString key = w->Rows->FieldByName(QStringLiteral("ID"))->AsString();
    {
        DialogScript s;
        s.answer(mrYes, QStringLiteral("DELETE the selected Item"));
        w->BitBtn5Click();
    }
    EXPECT_EQ(w->Rows->RecordCount(), 9);
    EXPECT_EQ(staged(), 9);
    EXPECT_EQ(w->StatusBar1->text(), QStringLiteral("Record deleted."));
    dm->ExecQueryTmp(QStringLiteral("SELECT NOTES FROM LOG WHERE OPERATION = 'Delete Record'"));
    EXPECT_EQ(dm->TmpClientDataSet->Fields(0)->AsString(), QStringLiteral("ID: ") + key);

    // "Execute" with nothing chosen does nothing; "Barcode Verify" of a "!!" code asks nothing.
    w->ActionLB->setCurrentRow(-1);
    w->BitBtn29Click();
    w->Edit1->setText(QStringLiteral("!!123"));
    {
        DialogScript s;
        s.expect(QStringLiteral("marked with !! characters"));
        w->VerifyBarcode();
    }
}

TEST_F(NewItemsTest, CopySelectedItemLandsOnTheCopy)
{
    auto w = open();
    // "Copy Selected Item" leaves the list on the new copy, with the title unchanged.
    w->Rows->First();
    const QString title = w->Rows->FieldByName(QStringLiteral("ITEM_NAME"))->AsString();
    const int original = w->Rows->FieldByName(QStringLiteral("ID"))->AsInteger();
    const QString model = w->Rows->FieldByName(QStringLiteral("MODEL"))->AsString();
    {
        DialogScript s;
        s.expect(QStringLiteral("Item copied successfully."));
        w->ActionLB->setCurrentRow(1);
        w->BitBtn29Click();
    }
    EXPECT_EQ(staged(), 11);
    EXPECT_NE(w->Rows->FieldByName(QStringLiteral("ID"))->AsInteger(), original);
    EXPECT_EQ(w->Rows->FieldByName(QStringLiteral("ITEM_NAME"))->AsString(), title);
    EXPECT_EQ(w->Rows->FieldByName(QStringLiteral("MODEL"))->AsString(), model);
    // The copy is added today, not on the source's date.
    EXPECT_NE(w->Rows->FieldByName(QStringLiteral("DATE_ADDED"))->AsDateTime().date(), QDate(2020, 1, 2));
    EXPECT_EQ(dm->GetRecordCount(QStringLiteral("SELECT ID FROM INVENTORY_NEW WHERE ITEM_NAME = '") + title +
                                 QLatin1Char('\'')),
              2);
    // "Add Copy" leaves it on the row that was copied.
    w->Rows->First();
    const int copied = w->Rows->FieldByName(QStringLiteral("ID"))->AsInteger();
    w->BitBtn17Click();
    EXPECT_EQ(staged(), 12);
    EXPECT_EQ(w->Rows->FieldByName(QStringLiteral("ID"))->AsInteger(), copied);
}

// Add and Edit hand the row to the item editor: key and date read-only, a new
// page after CUSTOM9; the list lands on the added row, or on the row the
// editor ended on.
TEST_F(NewItemsTest, AddAndEditThroughTheItemEditor)
{
    auto w = open();
    auto fill = [](const QString &title) {
        return [title](QDialog *d) {
            auto *f = static_cast<TEditNewLibForm *>(d);
            const TEntryFormPages *p = f->Pages();
            for (const char *c : {"ID", "DATE_ADDED"})
                EXPECT_EQ(p->FindColumn(TEntrySection::Main, QLatin1String(c))->Kind,
                          TEntryControlKind::ReadOnlyLabel)
                    << c;
            EXPECT_LT(p->FindColumn(TEntrySection::Main, QStringLiteral("CUSTOM9"))->Page,
                      p->FindColumn(TEntrySection::Main, QStringLiteral("BARCODE"))->Page);
            qobject_cast<QLineEdit *>(
                p->FindColumn(TEntrySection::Main, QStringLiteral("ITEM_NAME"))->Control)
                ->setText(title);
            f->BitBtn1Click();
            return DialogScript::FormResult;
        };
    };
    {
        DialogScript s;
        s.form(fill(QStringLiteral("Added in the editor")), QStringLiteral("TEditNewLibForm"));
        w->BitBtn21Click();
    }
    EXPECT_EQ(staged(), 11);
    EXPECT_EQ(w->Rows->FieldByName(QStringLiteral("ITEM_NAME"))->AsString(),
              QStringLiteral("Added in the editor"));
    EXPECT_EQ(w->TitleLbl->text(), QStringLiteral("Added in the editor"));

    w->Rows->First();
    const QString key = w->Rows->FieldByName(QStringLiteral("ID"))->AsString();
    {
        DialogScript s;
        s.form(fill(QStringLiteral("Renamed in the editor")), QStringLiteral("TEditNewLibForm"));
        w->BitBtn4Click();
    }
    EXPECT_EQ(w->Rows->FieldByName(QStringLiteral("ID"))->AsString(), key);
    EXPECT_EQ(w->Rows->FieldByName(QStringLiteral("ITEM_NAME"))->AsString(),
              QStringLiteral("Renamed in the editor"));
    EXPECT_EQ(dm->GetRecordCount(
                  QStringLiteral("SELECT ID FROM INVENTORY_NEW WHERE ITEM_NAME = 'Renamed in the editor'")),
              1);
}

// A picture name is looked for among the covers first and the graphics second;
// a row with no picture but an ISBN gets its cover downloaded once.
TEST_F(NewItemsTest, ItemPictureAndCoverDownload)
{
    httplib::Server srv;
    std::atomic<int> hits{0};
    const QByteArray cover = jpeg(20, 60);
    srv.Get(R"(/c/(.+)\.jpg)", [&](const httplib::Request &r, httplib::Response &res) {
        ++hits;
        if (r.matches[1] == "0306406152")
            res.set_content(std::string(cover.constData(), size_t(cover.size())), "image/jpeg");
        else
            res.status = 404;
    });
    const int port = srv.bind_to_any_port("127.0.0.1");
    std::thread t([&] { srv.listen_after_bind(); });
    struct Stop {
        httplib::Server &s;
        std::thread &t;
        ~Stop()
        {
            s.stop();
            t.join();
        }
    } stop{srv, t};
    dm->CoverImgURL = QStringLiteral("http://127.0.0.1:%1/c/&0.jpg").arg(port);
    dm->CoverImgMode = 1;
    writeFile(dm->GraphicDir + QStringLiteral("wide.jpg"), jpeg(60, 20));
    writeFile(dm->GraphicDir + QStringLiteral("both.jpg"), jpeg(60, 20));
    writeFile(dm->CoverImageFolder + QStringLiteral("both.jpg"), jpeg(20, 60));
    dm->DeleteOrUpdateQuery(QStringLiteral("DELETE FROM INVENTORY_NEW"));
    dm->DeleteOrUpdateQuery(QStringLiteral(
        "INSERT INTO INVENTORY_NEW (ITEM_NAME, ISBN) VALUES ('Cover row', 'ISBN 0-306-40615-2')"));
    dm->DeleteOrUpdateQuery(
        QStringLiteral("INSERT INTO INVENTORY_NEW (ITEM_NAME, IMAGE) VALUES ('Graphic row', 'wide.jpg')"));
    dm->DeleteOrUpdateQuery(
        QStringLiteral("INSERT INTO INVENTORY_NEW (ITEM_NAME, IMAGE) VALUES ('Both row', 'both.jpg')"));
    auto w = open();
    // Landscape (true) or portrait picture shown for the row; false when none.
    auto shows = [&](const char *title) -> std::optional<bool> {
        EXPECT_TRUE(w->Rows->Locate(QStringLiteral("ITEM_NAME"), QLatin1String(title)));
        w->GridTimerTimer();
        w->ShowItemPicture(w->Row);
        const QPixmap p = w->Image1->pixmap();
        if (p.isNull())
            return std::nullopt;
        return p.width() > p.height();
    };
    EXPECT_EQ(shows("Cover row"), std::optional<bool>(false));
    EXPECT_EQ(hits, 1);
    EXPECT_TRUE(QFileInfo(dm->CoverImageFolder + QStringLiteral("0306406152.jpg")).isFile());
    EXPECT_EQ(shows("Graphic row"), std::optional<bool>(true));
    EXPECT_EQ(shows("Both row"), std::optional<bool>(false));
    EXPECT_EQ(shows("Cover row"), std::optional<bool>(false));
    EXPECT_EQ(hits, 1); // the second visit finds it in the cover folder
}

TEST(CoverIsbn, DigitsAndAFinalX)
{
    const struct {
        const char *in, *out;
    } cases[] = {{"0-306-40615-2", "0306406152"},
                 {"ISBN 978 0 306 40615 7", "9780306406157"},
                 {" 0-8044-2957-x ", "080442957X"},
                 {"../../etc/x", ""},
                 {"X", ""},
                 {"", ""}};
    for (const auto &c : cases)
        EXPECT_EQ(CoverIsbn(QLatin1String(c.in)), QLatin1String(c.out)) << c.in;
}

TEST_F(NewItemsTest, MovingAllRowsStopsAfterTheAbortedRow)
{
    auto w = open();
    w->RadioGroup2->setCurrentIndex(1);
    w->AfterMoveRow = [](int processed) {
        if (processed == 3)
            MoveStatusForm->BitBtn1Click();
    };
    {
        DialogScript s;
        confirmMove(s);
        w->MoveItemsBtnClick();
    }
    ASSERT_TRUE(MoveStatusForm);
    EXPECT_EQ(MoveStatusForm->L1->text(), QStringLiteral("10"));
    EXPECT_EQ(MoveStatusForm->L3->text(), QStringLiteral("30%"));
    EXPECT_EQ(MoveStatusForm->L8->text(), QStringLiteral("3"));
    EXPECT_TRUE(MoveStatusForm->BitBtn2->isEnabled());
    EXPECT_FALSE(w->isEnabled());
    EXPECT_EQ(w->Rows->RecordCount(), 7);
    EXPECT_EQ(staged(), 7);
    EXPECT_EQ(
        dm->GetRecordCount(QStringLiteral("SELECT ID FROM ITEMS WHERE IDNO IN (SELECT IDNO FROM INVENTORY "
                                          "WHERE ITEM_NAME LIKE 'New tool %')")),
        3);
    MoveStatusForm->BitBtn2Click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(MoveStatusForm);
    EXPECT_TRUE(w->isEnabled());
}

TEST(MoveProgress, PercentAndElapsedText)
{
    EXPECT_EQ(MovePercent(1, 8), 12); // a half goes to the even neighbour
    EXPECT_EQ(MovePercent(3, 8), 38);
    EXPECT_EQ(MovePercent(3, 10), 30);
    EXPECT_EQ(ElapsedText(3661), QStringLiteral("01:01:01"));
    EXPECT_EQ(ElapsedText(25 * 3600 + 5), QStringLiteral("25:00:05"));
}

TEST_F(TdmTest, NewItemsMoveRefusedToOtherKindsAndTabHidden)
{
    start(QLatin1Char('A'));
    dm->DeleteOrUpdateQuery(QStringLiteral("INSERT INTO INVENTORY_NEW (ID, ITEM_NAME) VALUES (77, 'Kept')"));
    int a = 0, b = 0, c = 0;
    EXPECT_THROW(dm->MoveNewItem(a, b, c, 77, QStringLiteral("BARCODE"), 0, QStringLiteral("ISBN"),
                                 QStringLiteral("ITEM_NAME"), QString(), QString(), QString(), 6, false),
                 std::exception);
    EXPECT_EQ(dm->GetRecordCount(QStringLiteral("SELECT ID FROM INVENTORY_NEW WHERE ID = 77")), 1);
    dm->IsAdminLoggedIn = false;
    TLibNewForm w;
    w.show();
    EXPECT_LT(w.PageControl2->indexOf(w.MoveItemsTab), 0);
}
