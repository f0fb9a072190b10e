#pragma once

#include <QString>

// The desktop's services the recorder uses.

// The user's documents folder (XDG), empty when there is none.
QString DocumentsFolder();
// The login name of the current user; "utilisateur" when the system has none for us.
QString CurrentUserName();
// Opens a web address in the default browser; false when nothing could.
bool OpenWebAddress(const QString& address);
// Moves a file or folder to the desktop's Trash (freedesktop), from where the user can restore
// it. False when it could not (a disk without a trash folder, no permission): nothing was removed.
bool MoveToTrash(const QString& path);
