// E-mail through the server: the server holds the SMTP settings and the
// password and sends; the client names recipients, subject and body.
#pragma once

#include <QString>
#include <QStringList>

class TDM;

struct TMailResult {
    bool Ok = false;
    QString Error; // the server's reason when not sent
    QString Log;   // the lines the SMTP server answered
    // Not sent because the SMTP server was not reached or refused the
    // session (settings, TLS, login): the next message would fail alike.
    bool ConnectFailed = false;
};

// Splits a stored e-mail column ("a@x; b@y") into its addresses, blanks removed.
QStringList SplitMailAddresses(const QString &column);

// Sends one message; a refusal or a failed transport comes back as !Ok with
// the reason, never as an exception (a lost server link still throws).
TMailResult SendMail(TDM &dm, const QStringList &to, const QString &subject, const QString &body);

// A notice template: line 1 the subject, the rest the body (hasBody: there
// was a second line); false when the file cannot be read or is empty.
bool ReadNoticeTemplate(const QString &path, QString &subject, QStringList &body, bool &hasBody);
