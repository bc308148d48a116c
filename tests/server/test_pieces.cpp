// The search pieces of the items: kept by every writing kind's changes,
// filled when a server opens a library made before them, and given up (not
// refused) when the administrator renames a column they read.
#include "TestServer.h"
#include "WireClient.h"

#include <gtest/gtest.h>
#include <memory>

using wire::Param;

namespace {

// The pieces as the trigger wrote them, and as the library's items make
// them: every 3 characters of each upper-cased searchable column, a piece
// found twice in a value listed twice.
const char *const Kept = "SELECT PIECE, COL, IDNO FROM INVENTORY_PIECES ORDER BY 3, 2, 1";
const char *const Made =
    "WITH RECURSIVE N (I) AS (SELECT 1 FROM RDB$DATABASE UNION ALL SELECT I + 1 FROM N WHERE I < 250), "
    "V (IDNO, COL, T) AS (SELECT IDNO, 1, UPPER(ITEM_NAME) FROM INVENTORY UNION ALL SELECT IDNO, 2, "
    "UPPER(AUTHOR) FROM INVENTORY UNION ALL SELECT IDNO, 3, UPPER(CATEGORY) FROM INVENTORY UNION ALL "
    "SELECT IDNO, 4, UPPER(ISBN) FROM INVENTORY UNION ALL SELECT IDNO, 5, UPPER(MANUFACTURER) FROM INVENTORY "
    "UNION ALL SELECT IDNO, 6, UPPER(MODEL) FROM INVENTORY) "
    "SELECT SUBSTRING(T FROM I FOR 3), COL, IDNO FROM V JOIN N ON N.I <= CHAR_LENGTH(V.T) - 2 ORDER BY 3, 2, "
    "1";

class PiecesTest : public SharedServerTest {
protected:
    QStringList rows(WireClient &w, const char *sql)
    {
        const WireReply r = w.select(QString::fromLatin1(sql));
        EXPECT_EQ(r.status, 200) << r.error().toStdString();
        QStringList out;
        for (const QCborValue &row : resultPacket(r).value(QStringLiteral("rows")).toArray()) {
            QStringList cells;
            for (const QCborValue &v : row.toArray())
                cells << (v.isString() ? v.toString() : QString::number(v.toInteger()));
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }
    void exec(WireClient &w, const QString &sql)
    {
        const WireReply r = w.call(QStringLiteral("ExecDeleteOrUpdateQuery"), {Param::str(sql)});
        ASSERT_EQ(r.status, 200) << sql.toStdString() << ": " << r.error().toStdString();
    }
    bool triggerThere(WireClient &w)
    {
        return rows(w,
                    "SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = 'INVENTORY_PIECES_KEEP'") ==
               QStringList{QStringLiteral("1")};
    }
    // The pieces the library keeps are the pieces of its items.
    void expectKept(WireClient &w, const char *when)
    {
        const QStringList kept = rows(w, Kept), made = rows(w, Made);
        EXPECT_EQ(kept, made) << when;
        EXPECT_FALSE(made.isEmpty()) << when;
    }
};

} // namespace

TEST_F(PiecesTest, EveryWritingKindKeepsThePieces)
{
    for (const char *kind : {"I", "A"}) {
        WireClient w(server->port());
        ASSERT_TRUE(w.login(QString::fromLatin1(kind)));
        exec(w, QString::fromUtf8(
                    "INSERT INTO INVENTORY (IDNO, ITEM_NAME, AUTHOR, CATEGORY, ISBN, MANUFACTURER, "
                    "MODEL, NOTES) VALUES (8801, 'Caf\xc3\xa9 drill drill', 'O''Brien', 'ab', "
                    "'978-3', 'Gr\xc3\xbc\xc3\x9f"
                    "e Werk', 'M\xf0\x9d\x84\x9e"
                    "18', 'not kept')"));
        exec(w, QStringLiteral(
                    "INSERT INTO INVENTORY (IDNO, ITEM_NAME, MODEL) VALUES (8802, 'Saw', 'HS 7601')"));
        expectKept(c, kind);
        exec(w, QStringLiteral("UPDATE INVENTORY SET MODEL = 'HS 7700', PRICE = 3 WHERE IDNO = 8802"));
        exec(w, QStringLiteral("UPDATE INVENTORY SET ITEM_NAME = 'CAF' || SUBSTRING(ITEM_NAME FROM 4) WHERE "
                               "IDNO = 8801")); // the same pieces
        exec(w, QStringLiteral("UPDATE INVENTORY SET NOTES = 'other', AUTHOR = NULL WHERE IDNO = 8801"));
        expectKept(c, kind);
        exec(w, QStringLiteral("UPDATE INVENTORY SET IDNO = 8803 WHERE IDNO = 8802"));
        exec(w, QStringLiteral("DELETE FROM INVENTORY WHERE IDNO = 8801"));
        expectKept(c, kind);
        exec(w, QStringLiteral("DELETE FROM INVENTORY WHERE IDNO = 8803"));
        EXPECT_EQ(rows(c, Kept), rows(c, Made)) << kind;
    }
    // The search program's kind reads them.
    WireClient s(server->port());
    ASSERT_TRUE(s.login(QStringLiteral("S")));
    EXPECT_EQ(rows(s, "SELECT COUNT(*) FROM INVENTORY_PIECES"),
              rows(c, "SELECT COUNT(*) FROM INVENTORY_PIECES"));
}

// A library made before the pieces gets them when a server opens it; a
// renamed column gives them up, and its standard name back brings them again.
TEST_F(PiecesTest, UpgradeFillsAndRenamesGiveUpThePieces)
{
    TestServer own;
    ASSERT_TRUE(own.started()) << own.output().toStdString();
    {
        WireClient w(own.port());
        ASSERT_TRUE(w.login(QStringLiteral("L")));
        ASSERT_EQ(
            resultOf(w.call(QStringLiteral("CreateNewLibrary"),
                            {Param::str(QStringLiteral("Older")), Param::str(QStringLiteral("older.fdb"))}))
                .toBool(),
            true);
        ASSERT_TRUE(
            resultOf(w.call(QStringLiteral("SetLibraryDB"), {Param::str(QStringLiteral("older.fdb"))}))
                .toBool());
        for (const char *s :
             {"DROP TRIGGER INVENTORY_PIECES_KEEP", "DROP TABLE INVENTORY_PIECES",
              "INSERT INTO INVENTORY (IDNO, ITEM_NAME, MODEL) VALUES (1, 'Drill', 'DHP 485')",
              "INSERT INTO INVENTORY (IDNO, ITEM_NAME, CATEGORY) VALUES (2, 'Saw saw', 'Tools')"})
            exec(w, QString::fromLatin1(s));
    }
    std::unique_ptr<WireClient> client;
    const auto reopen = [&] {
        client.reset();
        ASSERT_TRUE(own.restart()) << own.output().toStdString();
        client = std::make_unique<WireClient>(own.port());
        ASSERT_TRUE(client->login(QStringLiteral("L")));
        ASSERT_TRUE(
            resultOf(client->call(QStringLiteral("SetLibraryDB"), {Param::str(QStringLiteral("older.fdb"))}))
                .toBool());
    };
    reopen();
    WireClient &w = *client;
    ASSERT_TRUE(triggerThere(w));
    expectKept(w, "filled");
    exec(w, QStringLiteral("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (3, 'Jigsaw')"));
    expectKept(w, "kept");

    // The rename goes through; the pieces are left, and nothing fills them
    // while the column has another name.
    const auto rename = [&](const char *renames) {
        const WireReply r =
            client->call(QStringLiteral("ExecRenameFields"),
                         {Param::str(QStringLiteral("INVENTORY")), Param::str(QString::fromLatin1(renames))});
        EXPECT_EQ(r.status, 200) << r.error().toStdString();
        return resultOf(r).toString();
    };
    EXPECT_TRUE(rename("MODEL=TYPENR").contains(QStringLiteral("INVENTORY.MODEL=TYPENR")));
    EXPECT_FALSE(triggerThere(*client));
    exec(*client,
         QStringLiteral("INSERT INTO INVENTORY (IDNO, ITEM_NAME, TYPENR) VALUES (4, 'Plane', 'P 1')"));
    reopen();
    EXPECT_FALSE(triggerThere(*client));
    EXPECT_EQ(rows(*client, "SELECT COUNT(*) FROM INVENTORY_PIECES WHERE IDNO = 4"),
              QStringList{QStringLiteral("0")});

    EXPECT_TRUE(rename("TYPENR=MODEL").contains(QStringLiteral("INVENTORY.TYPENR=MODEL")));
    reopen();
    ASSERT_TRUE(triggerThere(*client));
    expectKept(*client, "filled again");
}
