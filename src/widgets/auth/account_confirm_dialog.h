#pragma once
#include <QCoro/QCoroTask>

#include "services/user_service.h"

class QWidget;

// "Continue as this account?": the account a browser sign-in opened (its e-mail address, then its
// name), shown before it becomes this program's session. A modal dialog that neither a click
// outside nor Esc closes, with no default and no focus on "Continue"; true for "Continue", false
// for "Not me" (or when it could not be shown).
QCoro::Task<bool> showAccountConfirmDialog(QWidget* context, UserProfile profile);

// The name the prompt shows: the full name, else the user name, hidden characters as marks.
QString accountConfirmName(const UserProfile& profile);
