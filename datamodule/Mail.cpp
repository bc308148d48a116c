/*
 * Packs recipients, subject and body into a CBOR map, has the server send it over the connection
 * the data module already holds, and unpacks the reply into a result record. Two helpers split an
 * address column and read a notice template; the functions share no state.
 */
#include "Mail.h"

#include "DataModule.h"
#include "ServerProxy.h"

#include <QCborArray>
#include <QCborMap>
#include <QFile>

QStringList SplitMailAddresses(const QString &column)
{
    QStringList out;
    // Empty parts are kept: "a@x;" gives "a@x" and an empty text.
    for (const QString &part : column.split(QLatin1Char(';')))
        out << part.trimmed();
    return out;
}

TMailResult SendMail(TDM &dm, const QStringList &to, const QString &subject, const QString &body)
{
    QCborMap req;
    QCborArray list;
    for (const QString &a : to)
        list.append(a);
    req.insert(QStringLiteral("to"), list);
    req.insert(QStringLiteral("subject"), subject);
    req.insert(QStringLiteral("body"), body);
    QList<wire::Param> p{wire::Param::packet(req)};
    wire::Param r{'p', QVariant::fromValue(QCborMap())};
    TMailResult out;
    try {
        dm.ServerMethods1Client()->DBXConnection()->call(QStringLiteral("TServerMethods1.SendMail"), p, &r);
    } catch (const EServerError &e) {
        // Ok and ConnectFailed keep their false defaults and Log stays empty; only the reason is
        // filled in.
        out.Error = e.message();
        return out;
    }
    const QCborMap m = r.toPacket();
    out.Ok = m.value(QStringLiteral("ok")).toBool();
    out.Error = m.value(QStringLiteral("error")).toString();
    out.Log = m.value(QStringLiteral("log")).toString();
    out.ConnectFailed = !out.Ok && m.value(QStringLiteral("connectFailed")).toBool();
    return out;
}

bool ReadNoticeTemplate(const QString &path, QString &subject, QStringList &body, bool &hasBody)
{
    QFile f(path);
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly))
        return false;
    QString text = QString::fromUtf8(f.readAll());
    text.remove(QLatin1Char('\r'));
    // One final line break is dropped before splitting, so "Hi\n" is a subject without a body,
    // while "Hi\n\n" has one empty body line.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    const QStringList lines = text.split(QLatin1Char('\n'));
    if (text.isEmpty())
        return false;
    subject = lines.first();
    hasBody = lines.size() > 1;
    body = lines.mid(1);
    return true;
}
