#pragma once
#include <QString>

#include <QCoro/QCoroTask>

class QWidget;

// The second half of a sign-in that needs the authenticator code: a modal dialog (barrier of black
// at 55 %, not closed by a click outside or Esc) with a 6-character field that checks the code by
// itself. True when the code was accepted and the session installed (remembered as the sign-in
// asked); false when closed.
QCoro::Task<bool> showTwoFactorVerifyDialog(QWidget* context, QString tempToken, bool remember);
