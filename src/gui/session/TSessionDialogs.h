#pragma once

class QWidget;
class TPasswordStore;
class TVariables;

// Where the session's remembered password is kept (the system keychain), or null.
extern TPasswordStore* PasswordStore;

// The database selection dialog, modal; true when it closed with OK (DBName then holds
// the chosen file).
bool ShowSelectDBDialog(TVariables& variables, QWidget* parent = nullptr);
// The login dialog for the file in DBName, modal; true when it closed with OK (the session
// then names the new user). A file that cannot be read is reported to
// the error handler and counts as a cancelled login.
bool ShowLoginDialog(TVariables& variables, QWidget* parent = nullptr);
