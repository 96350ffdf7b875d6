#pragma once
#include <QCoro/QCoroTask>

#include "services/user_service.h"

class QWidget;

// "Continue as <name> (<e-mail>)?": the account a browser sign-in opened, shown before it becomes
// this program's session. A modal dialog that neither a click outside nor Esc closes; true for
// "Continue", false for "Not me" (or when it could not be shown).
QCoro::Task<bool> showAccountConfirmDialog(QWidget* context, UserProfile profile);

// The question for a profile: its full name, else its user name, and its e-mail address.
QString accountConfirmQuestion(const UserProfile& profile);
