// Request signing: hash and MAC vectors, and signatures made by the server
// for a fixed time and secret, recomputed independently (Python's hmac).
#include "AutoCatalogueOptions.h"
#include "Dialogs.h"
#include "ServiceSigning.h"
#include "TdmFixture.h"

#include <QTimeZone>
#include <gtest/gtest.h>

TEST(AutocatSignVectors, HashMacBase64)
{
    // Known input and output pairs check the primitives first, so a wrong signature in the later
    // tests points at how the request is put together.
    EXPECT_EQ(aws::Sha256Hex(QStringLiteral("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(aws::Sha256Hex(QString()), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // The message comes first and the key second; swapping them still gives 32 bytes, but a
    // different MAC.
    EXPECT_EQ(aws::BytesToLowerHex(aws::HmacSha256(QStringLiteral("Hi There"), QByteArray(20, '\x0b'))),
              "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
    EXPECT_EQ(aws::BytesToLowerHex(aws::HmacSha256(QStringLiteral("what do ya want for nothing?"), "Jefe")),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    // The lengths 0, 1, 2 and 3 cover every padding: one byte left over gives two equals signs,
    // two bytes give one, and a full group of three none.
    for (const auto &[in, out] : {std::pair{"", ""}, std::pair{"f", "Zg=="}, std::pair{"fo", "Zm8="},
                                  std::pair{"foo", "Zm9v"}, std::pair{"foobar", "Zm9vYmFy"}})
        EXPECT_EQ(aws::EncodeBase64(QByteArray(in)), QLatin1String(out));
    // The signing key is derived from the secret, the date, the region and the service in that
    // order, so a key for one day does not fit a signature of another.
    EXPECT_EQ(aws::BytesToLowerHex(aws::DeriveSigningKeyV4(
                  QStringLiteral("wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY"), QStringLiteral("20240309"),
                  QStringLiteral("us-east-1"), QStringLiteral("ProductAdvertisingAPI"))),
              "53adb8b4356c8d8c98cc4cfaa6ed7b87cba430598c02e2c2b0ce33c212fdd7e5");
}

TEST(AutocatSignVectors, RequestPieces)
{
    // UTC, also while the local zone keeps summer time; the date stamp comes from the same instant.
    const QDateTime t(QDate(2024, 7, 1), QTime(0, 3, 0), QTimeZone("Europe/Berlin"));
    // Three minutes past midnight on 1 July in Berlin is 22:03 on 30 June in UTC. The stamp is cut
    // from the finished date text, so the two cannot fall on different days.
    EXPECT_EQ(aws::UtcAmzDate(t), "20240630T220300Z");
    EXPECT_EQ(aws::UtcDateStamp(aws::UtcAmzDate(t)), "20240630");

    // The name passed in is the default: it stays when the body has no blank after the colon and
    // is replaced when the operation is found.
    QString op = QStringLiteral("GetItems");
    aws::GetPaapiOperation(QStringLiteral("{\"Operation\":\"SearchItems\"}"), op);
    EXPECT_EQ(op, "GetItems");
    aws::GetPaapiOperation(QStringLiteral("{\"Operation\": \"SearchItems\"}"), op);
    EXPECT_EQ(op, "SearchItems");

    QStringList headers;
    // Fills the list with the headers to be signed; the canonical request below is built from this
    // list.
    aws::AddPaapiHeaders(headers, QStringLiteral("webservices.example.test"),
                         QStringLiteral("20240309T070501Z"), QStringLiteral("GetItems"));
    QString signedHeaders;
    const QString canonical = aws::BuildCanonicalRequest(
        signedHeaders, QStringLiteral("{\"ItemIds\": [\"0306406152\"], \"Operation\": \"GetItems\"}"),
        headers, QStringLiteral("/paapi5/GetItems"));
    // The names come back in sorted order through the first argument. The authorization header has
    // to repeat this list exactly, since the receiver rebuilds the text from it.
    EXPECT_EQ(signedHeaders, "content-encoding;content-type;host;x-amz-date;x-amz-target");
    // The path is lower-cased in the signed text, and the empty line after it stands for the
    // missing query.
    EXPECT_TRUE(canonical.startsWith("POST\n/paapi5/getitems\n\ncontent-encoding:amz-1.0\n"));
    EXPECT_EQ(aws::Sha256Hex(canonical), "a3d9bb84807e9498e2b103b24b55245944154d52b60fd44c1dd8465199aaffab");
}

// The server keeps the keys: each test starts on a server and library of its own.
class AutocatSignServer : public TdmTest {
protected:
    // The base class lets go of its connection before the server is ended, so the next test finds
    // no keys stored by this one.
    void TearDown() override
    {
        TdmTest::TearDown();
        EndServer();
    }
};

TEST_F(AutocatSignServer, ServerSignsWithItsKeysAndKeepsTheSecret)
{
    start();
    // A fatal failure inside start() returns only from that function, so it has to be asked for
    // here before dm is used.
    ASSERT_FALSE(HasFatalFailure());
    const QString host = QStringLiteral("webservices.example.test");
    aws::WriteServiceSettings(*dm, QStringLiteral("AKIDEXAMPLE"), host,
                              QStringLiteral("wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY"));
    // Reading the settings back gives the access key and the host, but of the secret only whether
    // there is one.
    const aws::TServiceSettings s = aws::ReadServiceSettings(*dm);
    EXPECT_EQ(s.AccessKey, "AKIDEXAMPLE");
    EXPECT_EQ(s.Host, host);
    EXPECT_TRUE(s.HasSecret);

    // A fixed time makes the signatures repeatable. Both request forms use it; the REST form
    // writes it as 2024-03-09T07:05:01Z. There A1=x sorts before A=x because the whole text is
    // compared and "1" comes before "=".
    const QString amz = QStringLiteral("20240309T070501Z");
    const QStringList headers = aws::SignJsonRequest(
        *dm, host, QStringLiteral("{\"ItemIds\": [\"0306406152\"], \"Operation\": \"GetItems\"}"),
        QStringLiteral("GetItems"), amz);
    // The five signed headers plus the authorization header, which is put first.
    ASSERT_EQ(headers.size(), 6);
    EXPECT_EQ(
        headers.first(),
        "Authorization:AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20240309/us-east-1/ProductAdvertisingAPI/"
        "aws4_request SignedHeaders=content-encoding;content-type;host;x-amz-date;x-amz-target "
        "Signature=5939db2baf7ddce5c9afb2d7429645058fcc771e63f4634d02be658f53f5c37c");

    // The REST form: parameters sorted by their whole text, "," and ";"
    // escaped, "+" and "=" of the signature escaped and "/" left alone.
    EXPECT_EQ(
        aws::SignQueryUrlV2(
            *dm,
            "http://" + host +
                "/onca/xml?Service=AWSECommerceService&Operation=ItemLookup&ItemId=0306406152,x;y"
                "&b=1&a=2&a=1&A1=x&A=x",
            amz),
        "http://webservices.example.test/onca/"
        "xml?A1=x&A=x&AWSAccessKeyId=AKIDEXAMPLE&ItemId=0306406152%2Cx%3By"
        "&Operation=ItemLookup&Service=AWSECommerceService&SignatureMethod=HmacSHA256&Timestamp=2024-03-"
        "09T07%"
        "3A05%3A01Z&Version=2009-01-01&a=1&a=2&b=1&Signature=EydJEk/yDzEsbM3nRQpG9oShszLsosvZsFSrMJqmgss%3D");
    // An address with https, without a path or with a host other than the stored one gives an
    // empty text here, while the JSON form throws.
    for (const char *bad : {"https://webservices.example.test/onca/xml?a=1",
                            "http://webservices.example.test?a=1", "http://other.example/onca/xml?a=1"})
        EXPECT_EQ(aws::SignQueryUrlV2(*dm, QLatin1String(bad), amz), "") << bad;

    // A canonical request for another host, or a malformed time, is not signed.
    EXPECT_THROW(
        aws::SignJsonRequest(*dm, QStringLiteral("evil.example"), QString(), QStringLiteral("GetItems"), amz),
        std::exception);
    // The date stamp is taken from this text, so a time that is too short is refused before
    // anything is signed.
    EXPECT_THROW(
        aws::SignJsonRequest(*dm, host, QString(), QStringLiteral("GetItems"), QStringLiteral("2024")),
        std::exception);
    // No client reads the secret table.
    EXPECT_THROW(dm->ExecQueryTmp(QStringLiteral("SELECT * FROM SRV_SECRET")), std::exception);
}

TEST_F(AutocatSignServer, OnlyTheAdministratorKindSetsKeys)
{
    // Signs in as a user of another kind. The refusal comes back as an exception, so the caller
    // learns that nothing was stored.
    start(QLatin1Char('I'));
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_THROW(
        aws::WriteServiceSettings(*dm, QStringLiteral("X"), QStringLiteral("h"), QStringLiteral("s")),
        std::exception);
}

TEST_F(AutocatSignServer, OptionsDialogSavesKeysAndKeepsAnUntypedSecret)
{
    start();
    ASSERT_FALSE(HasFatalFailure());
    {
        // The first dialog lives in a block of its own, so the second one below has to get its
        // values from the server and not from fields still in memory.
        THtmlOptForm dlg;
        EXPECT_TRUE(dlg.AccessKeyEd->text().isEmpty());
        // The blanks around the key are typed on purpose; the second dialog shows it without them.
        dlg.AccessKeyEd->setText(QStringLiteral(" AKID1 "));
        dlg.ServiceHostEd->setText(QStringLiteral("webservices.example.test"));
        dlg.SecretKeyEd->setText(QStringLiteral("first-secret"));
        DialogScript script;
        script.expect(QStringLiteral("keys of the product data service are saved"));
        dlg.SaveKeysBtnClick();
        EXPECT_TRUE(dlg.SecretKeyEd->text().isEmpty()); // never shown back
    }
    const QString amz = QStringLiteral("20240309T070501Z");
    const QString url = QStringLiteral("http://webservices.example.test/onca/xml?Service=A&Operation=B");
    // The secret cannot be read back, so a signature serves as its fingerprint: the same address
    // and time give the same text only while the access key and the secret are unchanged.
    const QString signedFirst = aws::SignQueryUrlV2(*dm, url, amz);
    {
        THtmlOptForm dlg;
        EXPECT_EQ(dlg.AccessKeyEd->text(), "AKID1");
        // The field itself stays empty; the placeholder is the only sign that a secret is stored.
        EXPECT_FALSE(dlg.SecretKeyEd->placeholderText().isEmpty());
        // A blank and a slash cannot be part of a host name, so saving throws before any message,
        // which is why the expected dialog is announced only afterwards.
        dlg.ServiceHostEd->setText(QStringLiteral("bad host/name"));
        DialogScript script;
        EXPECT_THROW(dlg.SaveKeysBtnClick(), std::exception);
        dlg.ServiceHostEd->setText(QStringLiteral("webservices.example.test"));
        script.expect(QStringLiteral("are saved"));
        dlg.SaveKeysBtnClick(); // secret left empty: the stored one stays
    }
    // An empty secret field means "leave as it is". Had the second save stored the empty text,
    // this signature would differ.
    EXPECT_EQ(aws::SignQueryUrlV2(*dm, url, amz), signedFirst);
    EXPECT_TRUE(aws::ReadServiceSettings(*dm).HasSecret);
}
