/*
 * Builds the button row and log for a mail dialog and hands the widgets back, leaving the caller
 * to connect Send and Cancel. The widgets start without a parent; the layouts pass them to the
 * widget that root is set on.
 */
#include "SendControls.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

std::tuple<QPushButton *, QPushButton *, QPushButton *, QPlainTextEdit *>
AddSendControls(QDialog *dialog, QVBoxLayout *root, QHBoxLayout *buttons)
{
    auto *send = new QPushButton(QStringLiteral("Send"));
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setEnabled(false);
    auto *close = new QPushButton(QStringLiteral("Close"));
    buttons->addStretch();
    for (QPushButton *b : {send, cancel, close})
        buttons->addWidget(b);
    root->addLayout(buttons);
    auto *log = new QPlainTextEdit;
    log->setReadOnly(true);
    log->setMaximumHeight(90);
    root->addWidget(log);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    return {send, cancel, close, log};
}
