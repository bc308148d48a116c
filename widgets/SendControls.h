// The sending end of the mail dialogs: Send, Cancel (off until a run starts)
// and Close at the end of a row of buttons, and the read-only log of the
// transport below the row.
#pragma once

#include <tuple>

class QDialog;
class QHBoxLayout;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

// Ends `buttons` (which may hold buttons of the dialog's own) with Send,
// Cancel and Close, adds it to `root` and the log below it; Close rejects
// the dialog. Returns Send, Cancel, Close and the log.
std::tuple<QPushButton *, QPushButton *, QPushButton *, QPlainTextEdit *>
AddSendControls(QDialog *dialog, QVBoxLayout *root, QHBoxLayout *buttons);
